// `TcDatasetRules`: the rules of one metadataset. Activating them hooks each
// dataset list onto the data set's event of the same name and each field
// list onto the named field's event; the data set then runs the lists.
//
// While the metadataset delays its rules (a refresh or locate that moves
// through many rows), an AfterScroll list is queued once instead of run and
// BeforeScroll lists are skipped; the queue runs on the next data-change
// notice of the metadataset's data source, when the controls are enabled
// again.
#pragma once

#include <string>
#include <vector>

#include "platform/rules/rules.hpp"

namespace vor {

class TcMetadataset;

class TcDatasetRules : public TcRules {
public:
    TcDatasetRules(TcVorTransaction* aCT, TcMetadataset& aMDS) : TcRules(aCT), fMDS(&aMDS) {}

    using TcRules::Add;
    //! The data-set notify types (drAfterCancel to drOnCalcFields,
    //! drOnNewRecord, drCustomInsert, drCustomEdit, drOverrideDelete).
    void Add(TRuleType aRuleType, TRulePriority aPriority, TcDatasetNotifyMethod aMethod);
    //! As above; a form notification type is accepted too (a dataset script
    //! may register one) and refused when the rules are activated.
    void Add(TRuleType aRuleType, TRulePriority aPriority, TcEmptyMethod aMethod);
    void Add(TRuleType aRuleType, TRulePriority aPriority, TcNotifyMethod aMethod);
    //! drOnDeleteError, drOnEditError, drOnPostError.
    void Add(TRuleType aRuleType, TRulePriority aPriority, TcDatasetErrorMethod aMethod);
    //! drOnFilterRecord only; switches the data set's filter on.
    void Add(TRuleType aRuleType, TRulePriority aPriority, TcFilterRecordMethod aMethod);
    //! Field rules of the named field: crOnChange, crOnValidate,
    //! crOnDialogShow, crOnLookupAdd, crOnForeignKeyAdd, crOnForeignKeySearch.
    void Add(TRuleType aRuleType, const std::string& aFieldName, TRulePriority aPriority,
             TcFieldNotifyMethod aMethod);
    //! crOnGetText only.
    void Add(TRuleType aRuleType, const std::string& aFieldName, TRulePriority aPriority,
             TcFieldGetTextMethod aMethod);
    //! crOnSetText only.
    void Add(TRuleType aRuleType, const std::string& aFieldName, TRulePriority aPriority,
             TcFieldSetTextMethod aMethod);

    //! Hooks the lists onto the data set and its fields (replacing what was
    //! there); on an open data set runs BeforeOpen, AfterOpen and AfterScroll once.
    void Activate() override;
    //! Also runs a dataset list, with the metadataset's data set.
    void CallEventHandler(TRuleType aRuleType) override;
    //! Hooks the field list of that type and field onto the field now, for
    //! a list made while the rules are active (nothing else is re-hooked).
    void HookFieldList(TRuleType aRuleType, const std::string& aFieldName);
    //! Unhooks the data set's events (not the field events).
    void ClearDatasetEvents();
    //! Runs the queued AfterScroll lists, first in first out.
    void HandleDelayedEventHandlers();
    bool DelayedEventHandlerInitialized() const noexcept { return fDelayedEventHandlerInitialized; }

    TcMetadataset& MDS() const noexcept { return *fMDS; }

private:
    void RunDatasetList(const TcDataset_EventHandler& aHandler, TDataSet& aDataSet);
    void AddDelayedEventHandler(const TcDataset_EventHandler& aHandler);

    TcMetadataset* fMDS;
    std::vector<const TcDataset_EventHandler*> fDelayedEventHandlers;
    bool fDelayedEventHandlerInitialized = false;
};

} // namespace vor
