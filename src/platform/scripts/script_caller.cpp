/*
 * Lets C++ events be answered by one script procedure, named when the caller is built. A handler
 * packs its arguments into a vector in the order the script procedure declares them and passes it
 * to RunProc. Where the event has in/out parameters, the handler reads the changed slots back from
 * the same vector and checks or converts them before they reach the C++ side. Close queries take a
 * detour that can suppress an error in development mode.
 */
#include "platform/scripts/script_caller.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "platform/rules/rules.hpp"
#include "platform/scripts/script.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

// The script class every frame handler is bound as (its kinds derive from it).
constexpr const char* kFrameHandlerClass = "TcFrameHandler";

} // namespace

// Script and session are kept as plain pointers and must outlive the caller. The session may be
// null; close errors are then always passed on.
TcScriptCaller::TcScriptCaller(TcScript& aScripter, std::string aHandlerIdentifier, TcBaseSession* aSession)
    : fScripter(&aScripter), fHandlerIdentifier(std::move(aHandlerIdentifier)), fSession(aSession) {}

// Clears the last exception first, so that one left by an earlier run is not taken for this run's.
void TcScriptCaller::RunProc(std::vector<pascal::Arg>& aParams, pascal::Arg* aResult) {
    ClearLastException();
    fScripter->RunProcedure(fHandlerIdentifier, &aParams, aResult);
}

// The object is passed untyped, so aType must name the script class that its C++ type is bound as.
pascal::Arg TcScriptCaller::Object(const char* aType, void* aObject) const {
    return fScripter->InitHeapVariant(aType, aObject);
}

void TcScriptCaller::Handle_EmptyEvent() {
    std::vector<pascal::Arg> params;
    RunProc(params);
}

void TcScriptCaller::Handle_NotifyEvent(TcRules& aSender) {
    std::vector<pascal::Arg> params{Object("TObject", &aSender)};
    RunProc(params);
}

// Returns true only when an error was suppressed, and false after a normal run; otherwise the
// exception leaves the function.
bool TcScriptCaller::RunCloseQuery(std::vector<pascal::Arg>& aParams, pascal::Arg* aResult) {
    try {
        RunProc(aParams, aResult);
        return false;
    } catch (const EAbort&) {
        // An abort is a deliberate stop, so it is passed on without asking.
        throw;
    } catch (const Exception& e) {
        if (!fSession || !fSession->InDevelopmentMode()) throw;
        const std::string question = Format("Developer warning during close; exception: %s\r\n\r\nSuppress "
                                            "raising the exception and continue "
                                            "execution?",
                                            {e.Message()});
        // Declining the question rethrows the original exception unchanged.
        if (!fSession->MessageDialogConfirmation(question)) throw;
        return true;
    }
}

void TcScriptCaller::Handle_CloseQueryEvent(TcRules& aSender, bool aFormCancelled) {
    std::vector<pascal::Arg> params{Object("TObject", &aSender), pascal::Arg(Variant(aFormCancelled))};
    RunCloseQuery(params, nullptr);
}

bool TcScriptCaller::Handle_CloseQuery4Event(bool aFormCancelled) {
    std::vector<pascal::Arg> params{pascal::Arg(Variant(aFormCancelled))};
    pascal::Arg result;
    // A suppressed error counts as consent to close, since the result was never set.
    if (RunCloseQuery(params, &result)) return true;
    // A function that never set its result answers false.
    return !result.value.IsNull() && result.value.AsBoolean();
}

void TcScriptCaller::Handle_DatasetEvent(TDataSet& aDataSet) {
    std::vector<pascal::Arg> params{Object("TDataSet", &aDataSet)};
    RunProc(params);
}

void TcScriptCaller::Handle_DatasetErrorEvent(EDatabaseError& aError, TDataAction& aAction) {
    std::vector<pascal::Arg> params{pascal::Arg(Variant(aError.Message())),
                                    pascal::Arg(Variant(static_cast<int>(aAction)))};
    RunProc(params);
    // A null slot keeps the action passed in. The range check comes before the assignment, so an
    // invalid number such as -1 raises and leaves aAction untouched.
    const int32_t action = params[1].value.IsNull() ? aAction : params[1].value.AsInteger();
    if (action < daFail || action > daRetry)
        RaiseDeveloperErrorFmt("%s: invalid data action %d.", {fHandlerIdentifier, action});
    aAction = static_cast<TDataAction>(action);
}

void TcScriptCaller::Handle_FilterRecordEvent(bool& aAccept) {
    std::vector<pascal::Arg> params{pascal::Arg(Variant(aAccept))};
    // The engine writes var arguments back also when the run fails.
    struct TCopyBack {
        // Its destructor copies the answer back both on return and while an exception unwinds. It
        // is declared after params, so it is destroyed first and the vector still exists.
        std::vector<pascal::Arg>& Params;
        bool& Accept;
        ~TCopyBack() {
            if (!Params[0].value.IsNull()) Accept = Params[0].value.AsBoolean();
        }
    } copyBack{params, aAccept};
    RunProc(params);
}

void TcScriptCaller::Handle_FieldEvent(TField& aField) {
    std::vector<pascal::Arg> params{Object("TField", &aField)};
    RunProc(params);
}

void TcScriptCaller::Handle_FieldGetTextEvent(TField& aField, std::string& aText, bool aDisplayText) {
    std::vector<pascal::Arg> params{Object("TField", &aField), pascal::Arg(Variant(aText)),
                                    pascal::Arg(Variant(aDisplayText))};
    RunProc(params);
    // A text the script left null becomes an empty string.
    aText = params[1].value.IsNull() ? std::string() : params[1].value.AsString();
}

void TcScriptCaller::Handle_FieldSetTextEvent(TField& aField, const std::string& aText) {
    std::vector<pascal::Arg> params{Object("TField", &aField), pascal::Arg(Variant(aText))};
    RunProc(params);
}

void TcScriptCaller::Handle_FrameEvent(TcBaseFrameHandler*& aNewFrame) {
    std::vector<pascal::Arg> params{Object("TcFrameHandler", aNewFrame)};
    RunProc(params);
    const pascal::Arg& back = params[0];
    if (!back.object) {
        aNewFrame = nullptr;
        return;
    }
    // Only a frame handler may become the new frame.
    const pascal::Executer* executer = fScripter->GetScriptExecuter();
    // The object comes back as an untyped pointer, so its script class is the only evidence for
    // the cast below. An unknown class is refused like a wrong one.
    const pascal::HostClass* cls = executer ? executer->FindClass(back.className) : nullptr;
    const pascal::HostClass* frameClass = executer ? executer->FindClass(kFrameHandlerClass) : nullptr;
    if (!cls || !frameClass || !cls->InheritsFrom(frameClass))
        RaiseDeveloperErrorFmt("%s: the new frame handler must be a %s.",
                               {fHandlerIdentifier, kFrameHandlerClass});
    aNewFrame = static_cast<TcBaseFrameHandler*>(back.object);
}

void TcScriptCaller::Handle_UpdateFrameEvent(uint8_t& aState, uint8_t& aCacheState) {
    // The cache state always starts as true, whatever aCacheState held; the state is reduced to a
    // boolean. Both come back as 1 or 0, with null as 0, so an aState of 5 left alone returns as
    // 1.
    std::vector<pascal::Arg> params{pascal::Arg(Variant(aState != 0)), pascal::Arg(Variant(true))};
    RunProc(params);
    aState = !params[0].value.IsNull() && params[0].value.AsBoolean() ? 1 : 0;
    aCacheState = !params[1].value.IsNull() && params[1].value.AsBoolean() ? 1 : 0;
}

void TcScriptCaller::Handle_StringListEvent(TStringList& aParams) {
    std::vector<pascal::Arg> params{Object("TStringList", &aParams)};
    RunProc(params);
}

void TcScriptCaller::Handle_ActionProcessEvent() {
    RaiseInternalError("TcScriptCaller.Handle_ActionProcessEvent", "NYI");
}

} // namespace vor
