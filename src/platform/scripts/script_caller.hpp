// `TcScriptCaller`: the bridge between a rules container and one procedure
// of a compiled view script. The rule engine stores one of the caller's
// event methods; when the event fires, the caller turns the event's
// arguments into script values, runs the procedure and copies the var
// arguments back.
//
// Arguments go to the script in the order of the procedure's heading;
// objects are handed over as values of their exported script class, so a
// class no library exports fails the call with "%s is not exported.".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pascal/executer.hpp"
#include "platform/rules/rule_info.hpp"

namespace vor {

class TcBaseSession;
class TcScript;

class TcScriptCaller {
public:
    //! aSession (may be null) answers the close-query question in development mode.
    TcScriptCaller(TcScript& aScripter, std::string aHandlerIdentifier, TcBaseSession* aSession = nullptr);

    //! Clears the thread's stored exception and runs the procedure with aParams.
    void RunProc(std::vector<pascal::Arg>& aParams, pascal::Arg* aResult = nullptr);

    void Handle_EmptyEvent();
    void Handle_NotifyEvent(TcRules& aSender);
    void Handle_CloseQueryEvent(TcRules& aSender, bool aFormCancelled);
    //! The function's answer; false when it does not set its result.
    bool Handle_CloseQuery4Event(bool aFormCancelled);
    void Handle_DatasetEvent(TDataSet& aDataSet);
    void Handle_DatasetErrorEvent(EDatabaseError& aError, TDataAction& aAction);
    //! Accept is copied back also when the procedure fails.
    void Handle_FilterRecordEvent(bool& aAccept);
    void Handle_FieldEvent(TField& aField);
    void Handle_FieldGetTextEvent(TField& aField, std::string& aText, bool aDisplayText);
    void Handle_FieldSetTextEvent(TField& aField, const std::string& aText);
    void Handle_FrameEvent(TcBaseFrameHandler*& aNewFrame);
    //! State is passed as it is, CacheState preset to true; both come back.
    void Handle_UpdateFrameEvent(uint8_t& aState, uint8_t& aCacheState);
    void Handle_StringListEvent(TStringList& aParams);
    //! Process events are not called through scripts: internal error "NYI".
    [[noreturn]] void Handle_ActionProcessEvent();

    const std::string& HandlerIdentifier() const noexcept { return fHandlerIdentifier; }

private:
    pascal::Arg Object(const char* aType, void* aObject) const;
    //! Runs a close-query procedure; in development mode the session may be
    //! told to drop a failure (answered true), else it propagates.
    bool RunCloseQuery(std::vector<pascal::Arg>& aParams, pascal::Arg* aResult);

    TcScript* fScripter;
    std::string fHandlerIdentifier;
    TcBaseSession* fSession;
};

} // namespace vor
