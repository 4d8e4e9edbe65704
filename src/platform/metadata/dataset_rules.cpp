/*
 * Keeps the rules of a dataset in lists, one per rule type or per type and field, and connects
 * these lists to the events of the dataset and its fields. The Add overloads check that the type
 * suits the method's signature; Activate then hooks the lists, and from there most dataset events
 * pass through RunDatasetList. That method brackets posts and deletes with the metadataset's
 * BeginChange, EndChange and UndoChange, and can put off after-scroll rules until the data source
 * reports a data change. The hooks hold plain pointers to the lists, so a list must live as long
 * as it is hooked.
 */
#include "platform/metadata/dataset_rules.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "db/dataset/data_source.hpp"
#include "platform/metadata/metadataset.hpp"

namespace vor {

namespace {

// The ranges depend on the order in which TRuleType declares its values, so moving or inserting a
// value there changes what is accepted here. Types without a dataset event pass as well; Activate
// hooks nothing for them and they run through CallEventHandler.
bool IsDatasetNotifyType(TRuleType aRuleType) {
    return (aRuleType >= drAfterCancel && aRuleType <= drOnCalcFields) || aRuleType == drOnNewRecord ||
           (aRuleType >= drCustomInsert && aRuleType <= drOverrideDelete);
}

bool IsFormNotifyType(TRuleType aRuleType) {
    return aRuleType == frBeforeViewDefInit || aRuleType == frBeforeDatasetActivate ||
           aRuleType == frAfterDatasetActivate || aRuleType == frOnClose || aRuleType == frOnFinalize;
}

bool IsDatasetErrorType(TRuleType aRuleType) {
    return aRuleType == drOnDeleteError || aRuleType == drOnEditError || aRuleType == drOnPostError;
}

bool IsFieldNotifyType(TRuleType aRuleType) {
    return (aRuleType >= crOnChange && aRuleType <= crOnDialogShow) ||
           (aRuleType >= crOnLookupAdd && aRuleType <= crOnForeignKeySearch);
}

//! The data-set event a dataset notify list of the type is hooked onto;
//! nullptr for the types that have none (drCustomDelete and the like).
TDataSetNotifyEvent TDataSet::*DatasetEventOf(TRuleType aRuleType) {
    switch (aRuleType) {
    case drAfterCancel:
        return &TDataSet::AfterCancel;
    case drAfterClose:
        return &TDataSet::AfterClose;
    case drAfterDelete:
        return &TDataSet::AfterDelete;
    case drAfterEdit:
        return &TDataSet::AfterEdit;
    case drAfterInsert:
        return &TDataSet::AfterInsert;
    case drAfterOpen:
        return &TDataSet::AfterOpen;
    case drAfterPost:
        return &TDataSet::AfterPost;
    case drAfterRefresh:
        return &TDataSet::AfterRefresh;
    case drAfterScroll:
        return &TDataSet::AfterScroll;
    case drBeforeCancel:
        return &TDataSet::BeforeCancel;
    case drBeforeClose:
        return &TDataSet::BeforeClose;
    case drBeforeDelete:
        return &TDataSet::BeforeDelete;
    case drBeforeEdit:
        return &TDataSet::BeforeEdit;
    case drBeforeInsert:
        return &TDataSet::BeforeInsert;
    case drBeforeOpen:
        return &TDataSet::BeforeOpen;
    case drBeforePost:
        return &TDataSet::BeforePost;
    case drBeforeRefresh:
        return &TDataSet::BeforeRefresh;
    case drBeforeScroll:
        return &TDataSet::BeforeScroll;
    case drOnCalcFields:
        return &TDataSet::OnCalcFields;
    case drOnNewRecord:
        return &TDataSet::OnNewRecord;
    default:
        return nullptr;
    }
}

// The default stands for drOnPostError: Add lets only the three error types into an error list.
TDataSetErrorEvent TDataSet::*ErrorEventOf(TRuleType aRuleType) {
    switch (aRuleType) {
    case drOnDeleteError:
        return &TDataSet::OnDeleteError;
    case drOnEditError:
        return &TDataSet::OnEditError;
    default:
        return &TDataSet::OnPostError;
    }
}

} // namespace

void TcDatasetRules::Add(TRuleType aRuleType, TRulePriority aPriority, TcDatasetNotifyMethod aMethod) {
    if (!IsDatasetNotifyType(aRuleType)) InvalidRuleType();
    HandlerFor<TcDataset_EventHandler>(aRuleType, this).Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

// A method without arguments suits two kinds of list, so the type decides: form types go to a
// notify list, dataset types to a dataset list, and anything else is refused.
void TcDatasetRules::Add(TRuleType aRuleType, TRulePriority aPriority, TcEmptyMethod aMethod) {
    if (IsFormNotifyType(aRuleType)) {
        HandlerFor<TcNotify_EventHandler>(aRuleType).Add(TcRuleInfo(aPriority, std::move(aMethod)));
        return;
    }
    if (!IsDatasetNotifyType(aRuleType)) InvalidRuleType();
    HandlerFor<TcDataset_EventHandler>(aRuleType, this).Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcDatasetRules::Add(TRuleType aRuleType, TRulePriority aPriority, TcNotifyMethod aMethod) {
    if (!IsFormNotifyType(aRuleType)) InvalidRuleType();
    HandlerFor<TcNotify_EventHandler>(aRuleType).Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcDatasetRules::Add(TRuleType aRuleType, TRulePriority aPriority, TcDatasetErrorMethod aMethod) {
    if (!IsDatasetErrorType(aRuleType)) InvalidRuleType();
    HandlerFor<TcDatasetError_EventHandler>(aRuleType).Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcDatasetRules::Add(TRuleType aRuleType, TRulePriority aPriority, TcFilterRecordMethod aMethod) {
    if (aRuleType != drOnFilterRecord) InvalidRuleType();
    HandlerFor<TcFilterRecord_EventHandler>(aRuleType).Add(TcRuleInfo(aPriority, std::move(aMethod)));
    // Turns filtering on when the rule is added; the handler itself is attached to OnFilterRecord
    // in Activate.
    if (TDataSet* ds = fMDS->Dataset()) ds->SetFiltered(true);
}

void TcDatasetRules::Add(TRuleType aRuleType, const std::string& aFieldName, TRulePriority aPriority,
                         TcFieldNotifyMethod aMethod) {
    if (!IsFieldNotifyType(aRuleType)) InvalidRuleType();
    IdentifierHandlerFor<TcField_EventHandler>(aRuleType, aFieldName)
        .Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcDatasetRules::Add(TRuleType aRuleType, const std::string& aFieldName, TRulePriority aPriority,
                         TcFieldGetTextMethod aMethod) {
    if (aRuleType != crOnGetText) InvalidRuleType();
    IdentifierHandlerFor<TcFieldGetText_EventHandler>(aRuleType, aFieldName)
        .Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

void TcDatasetRules::Add(TRuleType aRuleType, const std::string& aFieldName, TRulePriority aPriority,
                         TcFieldSetTextMethod aMethod) {
    if (aRuleType != crOnSetText) InvalidRuleType();
    IdentifierHandlerFor<TcFieldSetText_EventHandler>(aRuleType, aFieldName)
        .Add(TcRuleInfo(aPriority, std::move(aMethod)));
}

// Hooks the list of a single field without a full Activate. Only crOnChange and crOnValidate have
// an effect, and nothing happens when the field or its list does not exist.
void TcDatasetRules::HookFieldList(TRuleType aRuleType, const std::string& aFieldName) {
    TDataSet* ds = fMDS->Dataset();
    TField* field = ds ? ds->FindField(aFieldName) : nullptr;
    auto* list = dynamic_cast<const TcField_EventHandler*>(FindEventHandler(aRuleType, aFieldName));
    if (!field || !list) return;
    if (aRuleType == crOnChange)
        field->OnChange = [list](TField& aField) { list->Run(aField); };
    else if (aRuleType == crOnValidate)
        field->OnValidate = [list](TField& aField) { list->Run(aField); };
}

// Each list is recognised by its class and assigned to the matching event, replacing the handler
// that was there. Without a dataset only the base class's activation takes place.
void TcDatasetRules::Activate() {
    TcRules::Activate();
    TDataSet* ds = fMDS->Dataset();
    if (!ds) return;
    for (const auto& handler : EventHandlers()) {
        const TRuleType type = handler->RuleType();
        if (auto* list = dynamic_cast<const TcDataset_EventHandler*>(handler.get())) {
            if (TDataSetNotifyEvent TDataSet::*event = DatasetEventOf(type))
                ds->*event = [this, list](TDataSet& aDataSet) { RunDatasetList(*list, aDataSet); };
        } else if (auto* error = dynamic_cast<const TcDatasetError_EventHandler*>(handler.get())) {
            // Only posts and deletes are guarded, since RunDatasetList begins a change for these
            // two; a failed edit has none to undo.
            const bool guarded = type == drOnPostError || type == drOnDeleteError;
            ds->*ErrorEventOf(type) = [this, error, guarded](TDataSet&, EDatabaseError& aError,
                                                             TDataAction& aAction) {
                // A failed write that is not retried undoes what the change did so far.
                try {
                    error->Run(aError, aAction);
                } catch (...) {
                    if (guarded) fMDS->UndoChange(false);
                    throw;
                }
                // With daRetry the write is attempted again within the same change, so undoing it
                // here would lose what the before handlers did.
                if (guarded && aAction != daRetry) fMDS->UndoChange(false);
            };
        } else if (auto* filter = dynamic_cast<const TcFilterRecord_EventHandler*>(handler.get())) {
            ds->OnFilterRecord = [filter](TDataSet&, bool& aAccept) { filter->Run(aAccept); };
        } else if (auto* field = dynamic_cast<const TcIdentifierEventHandler*>(handler.get());
                   field && type != rAction) {
            if (type >= frBeforeViewDefInit && type <= wrBeforeViewDefInit) InvalidRuleType();
            if (type == frOnLinkEvent || type == frOnSubmitEvent) InvalidRuleType();
            TField* target = ds->FindField(field->Identifier());
            // A rule for a field the dataset does not have is passed over, not reported.
            // HookFieldList can still attach change and validate lists once the field exists.
            if (!target) continue;
            // Other field types in such a list, such as crOnDialogShow, have no event on the field
            // and stay unhooked here.
            if (auto* notify = dynamic_cast<const TcField_EventHandler*>(field)) {
                if (type == crOnChange)
                    target->OnChange = [notify](TField& aField) { notify->Run(aField); };
                else if (type == crOnValidate)
                    target->OnValidate = [notify](TField& aField) { notify->Run(aField); };
            } else if (auto* getText = dynamic_cast<const TcFieldGetText_EventHandler*>(field)) {
                target->OnGetText = [getText](TField& aField, std::string& aText, bool aDisplayText) {
                    getText->Run(aField, aText, aDisplayText);
                };
            } else if (auto* setText = dynamic_cast<const TcFieldSetText_EventHandler*>(field)) {
                target->OnSetText = [setText](TField& aField, const std::string& aText) {
                    setText->Run(aField, aText);
                };
            }
        } else if (type >= frBeforeViewDefInit && type <= wrBeforeViewDefInit) {
            InvalidRuleType();
        }
    }
    // The data change is the signal that ends a delay: after-scroll lists put aside by
    // RunDatasetList run now.
    fMDS->DataSource().OnDataChange = [this](TDataSource&, TField*) { HandleDelayedEventHandlers(); };
    // A dataset that is already open fired its opening events before the hooks existed, so their
    // lists are run now, in the order in which opening would have fired them.
    if (ds->Active())
        for (const TRuleType type : {drBeforeOpen, drAfterOpen, drAfterScroll})
            if (auto* list = dynamic_cast<const TcDataset_EventHandler*>(FindEventHandler(type)))
                RunDatasetList(*list, *ds);
}

// Runs a dataset list directly and not through RunDatasetList, so nothing is delayed and no change
// is begun, ended or undone. Without a dataset the call does nothing.
void TcDatasetRules::CallEventHandler(TRuleType aRuleType) {
    if (auto* list = dynamic_cast<TcDataset_EventHandler*>(FindEventHandler(aRuleType))) {
        if (TDataSet* ds = fMDS->Dataset()) list->Run(*ds);
        return;
    }
    TcRules::CallEventHandler(aRuleType);
}

void TcDatasetRules::ClearDatasetEvents() {
    TDataSet* ds = fMDS->Dataset();
    if (!ds) return;
    // Walks the enum values and skips those without an event. A type added to DatasetEventOf must
    // lie between these two bounds, or its hook would survive the clearing.
    for (int type = drAfterCancel; type <= drOnNewRecord; ++type)
        if (TDataSetNotifyEvent TDataSet::*event = DatasetEventOf(static_cast<TRuleType>(type)))
            ds->*event = nullptr;
    ds->OnPostError = ds->OnEditError = ds->OnDeleteError = nullptr;
    ds->OnFilterRecord = nullptr;
}

// Runs a list with the handling its type needs. A change begun before a post or delete stays open
// when this method returns; it is closed by the after list here, or undone by the error hook set
// in Activate.
void TcDatasetRules::RunDatasetList(const TcDataset_EventHandler& aHandler, TDataSet& aDataSet) {
    switch (aHandler.RuleType()) {
    case drAfterScroll:
        // While rules are delayed, moving over three rows queues the list once, and it runs for
        // the row that is current when the data change arrives.
        if (fMDS->DelayRules()) {
            AddDelayedEventHandler(aHandler);
            return;
        }
        break;
    case drBeforeScroll:
        // The after-scroll rules of the current row have not run yet, so its before-scroll rules
        // are left out too. In a delayed move over three rows they run before the first step only.
        if (fDelayedEventHandlerInitialized) return;
        break;
    case drBeforePost:
    case drBeforeDelete:
        // The change starts here: whatever a handler or the write does from
        // now on is undone when a handler refuses it.
        fMDS->BeginChange();
        // BeginChange stands outside the try, so a failure to begin does not lead to an undo. The
        // exception is passed on after the undo, which lets the caller stop the write.
        try {
            aHandler.Run(aDataSet);
        } catch (...) {
            fMDS->UndoChange(false);
            throw;
        }
        return;
    case drAfterPost:
    case drAfterDelete:
        // These handlers still belong to the change, so it ends only after all of them have
        // succeeded. UndoChange gets true here, unlike in the other calls, because the row has
        // already been written or deleted.
        try {
            aHandler.Run(aDataSet);
        } catch (...) {
            fMDS->UndoChange(true);
            throw;
        }
        fMDS->EndChange();
        return;
    default:
        break;
    }
    aHandler.Run(aDataSet);
}

// Lists are compared by address, so one that is already waiting keeps its place and is not queued
// twice. The flag set here is what silences before-scroll lists.
void TcDatasetRules::AddDelayedEventHandler(const TcDataset_EventHandler& aHandler) {
    if (std::find(fDelayedEventHandlers.begin(), fDelayedEventHandlers.end(), &aHandler) ==
        fDelayedEventHandlers.end())
        fDelayedEventHandlers.push_back(&aHandler);
    fDelayedEventHandlerInitialized = true;
}

void TcDatasetRules::HandleDelayedEventHandlers() {
    // Reset before the handlers run, so that a scroll made by one of them fires its before-scroll
    // rules again.
    fDelayedEventHandlerInitialized = false;
    TDataSet* ds = fMDS->Dataset();
    while (!fDelayedEventHandlers.empty()) {
        const TcDataset_EventHandler* handler = fDelayedEventHandlers.front();
        // Removed before it runs: a handler may scroll and queue the same list again, or cause a
        // data change that enters this method anew. If the handler throws, it is not repeated, and
        // the lists behind it wait for the next data change.
        fDelayedEventHandlers.erase(fDelayedEventHandlers.begin());
        // Without a dataset the queue is emptied and nothing is run.
        if (ds) handler->Run(*ds);
    }
}

} // namespace vor
