/*
 * Inserts rules into priority-ordered handler lists and runs a list with the arguments of its
 * event. Add picks the slot; the Run methods walk the list through ForEach and ask each rule info
 * for the kind of method they can call. Arguments taken by non-const reference are shared by the
 * whole run, so a rule sees what earlier rules wrote and the caller gets the final state.
 */
#include "platform/rules/event_handlers.hpp"

#include <algorithm>

namespace vor {

void TcEventHandler::Add(TcRuleInfo aRuleInfo) {
    // The strict comparison puts a new rule behind those of equal priority: adding 20 to 10, 20,
    // 30 gives 10, 20, new 20, 30.
    const auto place = std::find_if(fRuleInfos.begin(), fRuleInfos.end(),
                                    [&](const auto& aInfo) { return aInfo->Priority > aRuleInfo.Priority; });
    // Each rule info is its own heap object, so its address survives when the vector shifts or
    // grows. ForEach needs that when a running rule adds another.
    fRuleInfos.insert(place, std::make_unique<TcRuleInfo>(std::move(aRuleInfo)));
}

namespace {

//! Calls a notify method with the sender, any other method that takes no
//! arguments without them.
void CallNotify(const TcRuleInfo& aInfo, TcRules& aSender) {
    if (aInfo.Kind() == TcRuleInfo::ritNotifyEvent) {
        aInfo.NotifyEvent()(aSender);
    } else if (const TcEmptyMethod& method = aInfo.EmptyEvent()) {
        method();
    }
}

} // namespace

void TcNotify_EventHandler::Run(TcRules& aSender) const {
    ForEach([&](const TcRuleInfo& aInfo) { CallNotify(aInfo, aSender); });
}

void TcAction_EventHandler::Run(TcRules& aSender) const {
    ForEach([&](const TcRuleInfo& aInfo) { CallNotify(aInfo, aSender); });
}

// With CloseQuery4 answers true, false, true the third method is not called and the result is
// false. An empty list answers true.
bool TcCloseQuery_EventHandler::Run(TcRules& aSender, bool aFormCancelled) const {
    bool canClose = true;
    ForEach([&](const TcRuleInfo& aInfo) {
        if (const TcCloseQueryMethod& method = aInfo.CloseQueryEvent())
            method(aSender, aFormCancelled);
        else if (const TcCloseQuery4Method& method4 = aInfo.CloseQuery4Event(); method4 && canClose)
            canClose = method4(aFormCancelled);
    });
    return canClose;
}

void TcDataset_EventHandler::Run(TDataSet& aDataSet) const {
    ForEach([&](const TcRuleInfo& aInfo) {
        if (const TcDatasetNotifyMethod& method = aInfo.DatasetNotifyEvent())
            method(aDataSet);
        else if (const TcEmptyMethod& empty = aInfo.EmptyEvent())
            empty();
    });
}

void TcDatasetError_EventHandler::Run(EDatabaseError& aError, TDataAction& aAction) const {
    ForEach([&](const TcRuleInfo& aInfo) {
        if (const TcDatasetErrorMethod& method = aInfo.DatasetErrorEvent()) method(aError, aAction);
    });
}

// The caller supplies the starting value, which comes back unchanged when no rule writes it. The
// run does not stop at false, so a later rule can accept again.
void TcFilterRecord_EventHandler::Run(bool& aAccept) const {
    ForEach([&](const TcRuleInfo& aInfo) {
        if (const TcFilterRecordMethod& method = aInfo.FilterRecordEvent()) method(aAccept);
    });
}

void TcField_EventHandler::Run(TField& aSender) const {
    ForEach([&](const TcRuleInfo& aInfo) {
        if (const TcFieldNotifyMethod& method = aInfo.FieldNotifyEvent()) method(aSender);
    });
}

void TcFieldGetText_EventHandler::Run(TField& aSender, std::string& aText, bool aDisplayText) const {
    ForEach([&](const TcRuleInfo& aInfo) {
        if (const TcFieldGetTextMethod& method = aInfo.FieldGetTextEvent())
            method(aSender, aText, aDisplayText);
    });
}

void TcFieldSetText_EventHandler::Run(TField& aSender, const std::string& aText) const {
    ForEach([&](const TcRuleInfo& aInfo) {
        if (const TcFieldSetTextMethod& method = aInfo.FieldSetTextEvent()) method(aSender, aText);
    });
}

// The pointer itself is passed by reference, so a rule can replace the frame handler for the rules
// after it and for the caller.
void TcFrame_EventHandler::Run(TcBaseFrameHandler*& aFrameHandler) const {
    ForEach([&](const TcRuleInfo& aInfo) {
        if (const TcFrameMethod& method = aInfo.FrameEvent()) method(aFrameHandler);
    });
}

void TcUpdateFrameEvent_EventHandler::Run(uint8_t& aState, uint8_t& aCacheState) const {
    ForEach([&](const TcRuleInfo& aInfo) {
        if (const TcUpdateFrameMethod& method = aInfo.UpdateFrameEvent()) method(aState, aCacheState);
    });
}

void TcStringListEvent_EventHandler::Run(TStringList& aParams) const {
    ForEach([&](const TcRuleInfo& aInfo) {
        if (const TcStringListMethod& method = aInfo.StringListEvent()) method(aParams);
    });
}

} // namespace vor
