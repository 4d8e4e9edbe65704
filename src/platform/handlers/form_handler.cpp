/*
 * Drives a form or status view from construction to finalizing. The constructor loads the rule
 * sets, lets the variables and a rule event shape the definition, and only then creates the
 * metadatasets from it. CreateFrames fills the frame lists, which Init reads to decide which
 * datasets to open, so the frames must exist by then. Later focus changes, refreshes and key jumps
 * rely on the same lists and on the index shown per location. Posts and deletes collect changed
 * table ids, which Finalize passes on to the session's cache database.
 */
#include "platform/handlers/form_handler.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/status_view_frame_handler.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rules.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"
#include "platform/views/statusview_defs.hpp"

namespace vor {

namespace {

// A missing variable counts as no match, and the comparison is exact: "y" does not equal "Y".
bool VariableIs(const TcVariables& aVariables, const char* aName, const char* aValue) {
    const TcVariable* v = aVariables.FindVariable(aName);
    return v && v->AsString() == aValue;
}

} // namespace

TcFormHandler::TcFormHandler(TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                             TcVorTransaction* aParentCT, std::unique_ptr<TcViewDef> aViewDef,
                             const TcRelationInfo* aRelation, const TcVariables* aVariables, IForm* aForm,
                             TResumeEvent aOnResume)
    : TcBaseHandler(aSession, aParentHandler, aParentCT, aForm, std::move(aViewDef), aVariables,
                    std::move(aOnResume)),
      fForm(aForm) {
    // The relation is copied, so the caller's object need not outlive this call.
    if (aRelation) fRelation = std::make_unique<TcRelationInfo>(*aRelation);
    TcFormDef* form = FormDef();
    if (!form) RaiseDeveloperError("A form handler needs a form or status-view definition.");
    SetRules(std::make_unique<TcFormRules>(&CT()));
    TcFormViewRules& rules = Rules();
    const bool statusView = IsStatusView();
    // The view's own rule set may be missing; any other one it names must exist.
    for (const auto& entry : form->Rulesets()) {
        const std::string name = Trim(entry.Str);
        // Blank entries and "none" load nothing. For a form ORDERS listing "orders,none,audit",
        // orders is passed as optional, none is skipped and audit is passed as mandatory.
        if (name.empty() || SameText(name, "none")) continue;
        RuleSetLoader().AddRuleSetToRules(Session(), rules, !SameText(name, form->Identifier()), name,
                                          statusView ? "STAT" : "FORM", statusView ? "sv" : "fo", nullptr,
                                          this);
    }
    // Comes after the loop, so that the handlers of every loaded rule set are registered before
    // the first event fires.
    rules.RegisterHandlers();
    // Applied before the event so that its handlers see the definition with the variables worked
    // in, and again after it so that variables they set count too. Both passes must precede
    // CreateMetadatasets, which builds on the definition.
    ApplyVariablesToDefinition();
    FireEvent(frBeforeViewDefInit);
    ApplyVariablesToDefinition();
    // the metadatasets commit after posts as the definition says, until Init decides
    ReadAutoCommit();
    CreateMetadatasets();
    rules.Init();
}

TcFormHandler::~TcFormHandler() {
    // The rules go first, while the frames still exist. The location lists hold plain pointers
    // into fFrames and are emptied before their targets are destroyed.
    ReleaseRules();
    fFramesInLocation1.clear();
    fFramesInLocation2.clear();
    fFrames.clear();
}

// Null for any other kind of view definition. The constructor refuses those, which is why the
// other methods dereference the result unchecked.
TcFormDef* TcFormHandler::FormDef() const noexcept {
    return dynamic_cast<TcFormDef*>(DBFormViewDef());
}

bool TcFormHandler::IsStatusView() const noexcept {
    return dynamic_cast<TcStatusviewDef*>(DBFormViewDef()) != nullptr;
}

// Works in one direction: it switches attributes to the restricted or requested state and does not
// switch them back. A dataset made read-only in the first pass stays so even if a rule then sets
// Readonly to "N".
void TcFormHandler::ApplyVariablesToDefinition() {
    TcFormDef& form = *FormDef();
    // The form's own flag becomes a variable, so the test below has one source and rules can read
    // it as well.
    if (form.GetYNAttribute(TcFormDef::idxReadOnly)) fVariables.AddOrUpdate("Readonly", "Y");
    const bool readOnly = VariableIs(fVariables, "Readonly", "Y");
    const bool noSearch = VariableIs(fVariables, "AllowSearch", "N");
    for (const auto& dataset : form.DatasetDefs()) {
        if (readOnly) dataset->SetYNAttribute(TcDatasetDef::idxReadOnly, true);
        if (noSearch) dataset->SetYNAttribute(TcDatasetDef::idxAllowSearch, false);
    }
    if (noSearch)
        for (const auto& frame : form.FrameDefs())
            frame->SetYNAttribute(TcBaseFrameDef::idxShowSearch, false);
    // These two variables concern the first dataset definition only; other datasets keep what
    // their definition says.
    if (!form.DatasetDefs().empty()) {
        TcDatasetDef& first = *form.DatasetDefs().front();
        if (VariableIs(fVariables, "FullTableScan", "Y"))
            first.SetYNAttribute(TcDatasetDef::idxFullTableScan, true);
        if (VariableIs(fVariables, "AutoInsert", "Y"))
            first.SetYNAttribute(TcDatasetDef::idxAutoInsert, true);
    }
    // The variable is a fallback: an icon named in the definition wins.
    if (form.GetStringAttribute(TcFormViewDef::idxIcon).empty())
        if (const TcVariable* icon = fVariables.FindVariable("Icon"))
            form.SetStringAttribute(TcFormViewDef::idxIcon, icon->AsString());
}

void TcFormHandler::CreateFrames() {
    // The location lists point at handlers owned by fFrames, so they are emptied before it.
    fFramesInLocation1.clear();
    fFramesInLocation2.clear();
    fFrames.clear();
    for (const auto& frameDef : FormDef()->FrameDefs()) {
        fFrames.push_back(MakeFrameHandler(*this, *frameDef));
        // The lists store the handler's own address, not that of its slot in fFrames, so the
        // pointers stay valid while fFrames grows.
        auto& location = frameDef->Location() == "1" ? fFramesInLocation1 : fFramesInLocation2;
        if (location.empty()) frameDef->SetUseCaption(true);
        location.push_back(fFrames.back().get());
    }
    InitFilters();
}

// Looks at the first frame of location 1 only; a status view frame further on or in location 2
// does not count.
bool TcFormHandler::StatusViewFirst() const {
    return !fFramesInLocation1.empty() &&
           dynamic_cast<TcStatusViewFrameHandler*>(fFramesInLocation1.front()) != nullptr;
}

void TcFormHandler::Init() {
    TcBaseHandler::Init();
    // With a transaction handed in from outside, committing is left to its owner.
    if (ExternalCT()) SetAutoCommit(false);
    TcFormDef& form = *FormDef();
    if (form.GetYNAttribute(TcFormViewDef::idxLogChanges))
        for (TcMetadataset* mds : Metadatasets())
            if (mds) mds->LogChanges = true;
    const bool storeInHistory = form.GetYNAttribute(TcDBFormViewDef::idxStoreInHistory);
    TcMetadataset* master = MasterDataset();
    if (master && storeInHistory) {
        master->Rules().Add(drAfterPost, rpLow, TcEmptyMethod([this] { AddToHistory(); }));
        // An open that yields no record has an empty key and leaves no trace in the history.
        master->Rules().Add(drAfterOpen, rpLow, TcEmptyMethod([this, master] {
                                if (!master->KeyValue().empty()) AddToHistory();
                            }));
    }
    // Registered on each dataset, not just the master, because lookups can depend on any table the
    // form changes. The pointer is captured by value, so each rule keeps its own dataset.
    for (TcMetadataset* mds : Metadatasets()) {
        if (!mds) continue;
        mds->Rules().Add(drAfterPost, rpLow,
                         TcEmptyMethod([this, mds] { InvalidateDependingLookups(*mds); }));
        mds->Rules().Add(drAfterDelete, rpLow,
                         TcEmptyMethod([this, mds] { InvalidateDependingLookups(*mds); }));
    }
    // the handlers the rule sets registered on the datasets take effect now
    for (TcMetadataset* mds : Metadatasets())
        if (mds) mds->ActivateRules();
    FireEvent(frBeforeDatasetActivate);
    TcViewHandler::Activate(form);
    FireEvent(frAfterDatasetActivate);
    Rules().Activate();

    if (master) {
        // With a status view in front, the list is opened and the row is located in it, so its
        // neighbours stay visible. Otherwise only the record with that key is opened.
        if (const TcVariable* key = fVariables.FindVariable("KeyValue")) {
            if (StatusViewFirst()) {
                if (!master->Active()) master->Open(false);
                master->LocateKey(key->AsString());
            } else {
                master->OpenKey(key->AsString());
            }
        } else if (!master->Active()) {
            // Without a key the whole table is read only where the definition allows it. The
            // alternative is an open but empty dataset.
            if (master->DatasetDef() && master->DatasetDef()->GetYNAttribute(TcDatasetDef::idxFullTableScan))
                master->Open(false);
            else
                master->OpenEmpty();
        }
    }
    OpenDatasets(false, false);
    // Datasets that no frame shows would not be opened by a frame's activation, so it happens
    // here. One on a hidden tab stays closed for now.
    for (TcMetadataset* mds : Metadatasets()) {
        if (!mds || mds->Active()) continue;
        const bool shown =
            std::any_of(fFrames.begin(), fFrames.end(), [&](const auto& f) { return f->MDS() == mds; });
        if (!shown) mds->Open(false);
    }
    if (const TcVariable* detailKey = fVariables.FindVariable("DetailKeyValue"))
        if (master && !master->DetailDatasets().empty()) {
            // the first detail may sit on a tab not shown, still closed
            TcMetadataset* detail = master->DetailDatasets().front();
            if (!detail->Active()) detail->Open(false);
            detail->LocateKey(detailKey->AsString());
        }
    const auto& defs = form.DatasetDefs();
    // At most one dataset starts with an insert: the master if it is marked, else the first marked
    // definition that has a dataset.
    if (master && master->DatasetDef() && master->DatasetDef()->GetYNAttribute(TcDatasetDef::idxAutoInsert)) {
        master->Insert();
    } else {
        for (const auto& def : defs)
            if (def->Dataset() && def->GetYNAttribute(TcDatasetDef::idxAutoInsert)) {
                def->Dataset()->Insert();
                break;
            }
    }
    // Each dataset can be given its own key: a definition "Lines" is looked up as
    // "LINES_KEYVALUE". This comes after the general opening, so it decides the final position.
    for (const auto& def : defs) {
        const TcVariable* key = fVariables.FindVariable(UpperCase(def->Identifier() + "_KeyValue"));
        if (!key || !def->Dataset()) continue;
        if (!def->Dataset()->Active()) def->Dataset()->Open(false);
        def->Dataset()->LocateKey(key->AsString());
    }
    if (form.Caption().empty() && master && master->MainTable())
        form.SetStringAttribute(TcFormViewDef::idxCaption, master->MainTable()->PluralName);
}

int TcFormHandler::ShownFrameIndex(bool aLocation1) const {
    const std::vector<TcBaseFrameHandler*>& frames = aLocation1 ? fFramesInLocation1 : fFramesInLocation2;
    // The first frame stands for the whole location: if it has no window, the window's tab index
    // is not asked for.
    if (fForm && !frames.empty() && frames.front()->GetFrame())
        return aLocation1 ? fForm->GetActiveFrameIndex1() : fForm->GetActiveFrameIndex2();
    return aLocation1 ? fShownIndex1 : fShownIndex2;
}

// The range check covers a window reporting no tab as well as a stored index that outlives its
// list, for instance after Finalize has emptied the lists.
TcBaseFrameHandler* TcFormHandler::ActiveFrameIn(bool aLocation1) const {
    const std::vector<TcBaseFrameHandler*>& frames = aLocation1 ? fFramesInLocation1 : fFramesInLocation2;
    const int index = ShownFrameIndex(aLocation1);
    return index >= 0 && static_cast<size_t>(index) < frames.size() ? frames[static_cast<size_t>(index)]
                                                                    : nullptr;
}

// Location 1 goes first, since its dataset may be the master of the one in location 2. A dataset
// shown in both is handled once, with the first flag deciding about its key.
void TcFormHandler::OpenDatasets(bool aLocateLocation1PrevKeyValue, bool aLocateLocation2PrevKeyValue) {
    TcMetadataset* first = nullptr;
    if (TcBaseFrameHandler* frame = ActiveFrameIn(true))
        if ((first = frame->MDS())) {
            if (!first->Active()) first->Open(false);
            if (aLocateLocation1PrevKeyValue && !first->KeyValueBeforeClose().empty())
                first->LocateKey(first->KeyValueBeforeClose());
        }
    if (TcBaseFrameHandler* frame = ActiveFrameIn(false)) {
        TcMetadataset* second = frame->MDS();
        // A second dataset whose rules are not active yet is left closed.
        if (!second || !second->RulesActive() || second == first) return;
        if (!second->Active()) second->Open(false);
        if (aLocateLocation2PrevKeyValue && !second->KeyValueBeforeClose().empty())
            second->LocateKey(second->KeyValueBeforeClose());
    }
}

void TcFormHandler::OpenKeyValue(const std::string& aKeyValue) {
    if (TcMetadataset* master = MasterDataset()) master->OpenKey(aKeyValue);
    OpenDatasets(true, true);
}

void TcFormHandler::RefreshContent() {
    TcMetadataset* master = MasterDataset();
    if (InEditMode() || !master) return;
    const std::string key = master->KeyValue();
    // Despite the name this is also true for zero rows, so an empty master is refreshed rather
    // than opened by an empty key.
    const bool severalRows = master->RecordCount() != 1;
    const bool statusView = StatusViewFirst();
    // Entry i belongs to Metadatasets()[i]; nulls get an entry too, which keeps the indexes equal.
    std::vector<bool> wasOpen;
    for (TcMetadataset* mds : Metadatasets())
        wasOpen.push_back(mds && mds->Active());
    if (AutoCommit()) Commit();
    auto reopenOthers = [&] {
        // Reopens just the independent datasets that were open before. Those with a master are
        // left out, as their rows depend on it.
        for (size_t i = 0; i < Metadatasets().size(); ++i) {
            TcMetadataset* mds = Metadatasets()[i];
            if (mds && mds != master && wasOpen[i] && !mds->MasterDataset()) mds->Open(true);
        }
    };
    if (statusView || severalRows) {
        // Between reopening and locating, the master passes through rows nobody chose; delaying
        // the rules keeps them from reacting to those. The earlier setting is restored on success
        // and on failure, so nested delays survive.
        const bool delayed = master->DelayRules();
        master->SetDelayRules(true);
        try {
            if (statusView)
                master->Open(true);
            else
                master->RefreshContent();
            // When the status view lists the master itself, the old row is not looked up again,
            // here or in OpenDatasets.
            const bool statusShowsMaster = statusView && fFramesInLocation1.front()->MDS() == master;
            if (!statusShowsMaster) master->LocateKey(key);
            master->SetDelayRules(delayed);
            reopenOthers();
            OpenDatasets(!statusShowsMaster, true);
        } catch (...) {
            master->SetDelayRules(delayed);
            throw;
        }
    } else {
        master->OpenKey(key);
        reopenOthers();
        OpenDatasets(true, true);
    }
}

void TcFormHandler::SetFocussedFrame(TcBaseFrameHandler& aFrameHandler, bool aFocusFirstControl) {
    if (fForm && aFrameHandler.GetFrame()) {
        // Set before the call, so code the window runs while changing focus already finds the new
        // frame.
        fActiveFrame = &aFrameHandler;
        fForm->SetFocussedFrame(aFrameHandler.GetFrame(), aFocusFirstControl);
        return;
    }
    // No window shows the frames (a screen driven from code): the handler
    // moves the focus itself as a window does, so the frame it shows opens
    // its dataset and the one it leaves runs its checks.
    if (fActiveFrame == &aFrameHandler) return;
    TcBaseFrameHandler* target = &aFrameHandler;
    // If leaving throws, say on a required field, neither fActiveFrame nor the shown indexes have
    // changed and the old frame keeps the focus.
    if (fActiveFrame) fActiveFrame->DeactivateFrame(target, false);
    fActiveFrame = &aFrameHandler;
    // Only the index of the location holding the frame moves: third in location 1 sets
    // fShownIndex1 to 2 and leaves fShownIndex2 alone.
    for (bool location1 : {true, false}) {
        const std::vector<TcBaseFrameHandler*>& frames = location1 ? fFramesInLocation1 : fFramesInLocation2;
        const auto at = std::find(frames.begin(), frames.end(), &aFrameHandler);
        if (at != frames.end())
            (location1 ? fShownIndex1 : fShownIndex2) = static_cast<int>(at - frames.begin());
    }
    // A deactivate handler gets the pointer by reference and may have changed it, so it is set
    // again to the requested frame.
    target = &aFrameHandler;
    aFrameHandler.ActivateFrame(target);
}

void TcFormHandler::ActivateFrame(TcBaseFrameHandler& aNewFrameHandler) {
    SetFocussedFrame(aNewFrameHandler, true);
}

// With a window, being shown in either location is enough; the frame need not have the focus.
bool TcFormHandler::FrameIsActive(const TcBaseFrameHandler& aFrameHandler) const {
    if (!fForm) return TcBaseHandler::FrameIsActive(aFrameHandler);
    return ActiveFrameIn(true) == &aFrameHandler || ActiveFrameIn(false) == &aFrameHandler;
}

bool TcFormHandler::InEditMode() const {
    if (!DBFormViewDef()) return false;
    // The cast is needed because Metadatasets() is not const; nothing is changed here.
    for (TcMetadataset* mds : const_cast<TcFormHandler*>(this)->Metadatasets())
        if (mds && mds->Active() && mds->InEditMode()) return true;
    return false;
}

void TcFormHandler::CancelEditting() {
    TcBaseHandler::CancelEditting();
    for (TcMetadataset* mds : Metadatasets())
        if (mds && mds->Active() && mds->InEditMode()) mds->Cancel();
}

void TcFormHandler::InvalidateDependingLookups(TcMetadataset& aChanged) {
    TcFormDef& form = *FormDef();
    if (!form.GetYNAttribute(TcFormViewDef::idxInvalidateDependingLookups)) return;
    // The rules are registered on this form's own datasets, so a foreign one points to a
    // programming error.
    if (std::find(Metadatasets().begin(), Metadatasets().end(), &aChanged) == Metadatasets().end())
        RaiseDeveloperError("Post of a dataset which is not linked to a formdef.");
    if (!aChanged.MainTable()) return;
    // Each table id is kept once, however many posts it sees, for Finalize to report.
    const int32_t tableID = aChanged.MainTable()->ID;
    if (std::find(fChangedTables.begin(), fChangedTables.end(), tableID) == fChangedTables.end())
        fChangedTables.push_back(tableID);
    // Columns sharing a cached query would otherwise have it fetched once per column. Hidden
    // columns are passed over.
    std::vector<TcmCachedQuery*> queries;
    for (TcMetadataset* mds : Metadatasets()) {
        if (!mds) continue;
        for (const auto& column : mds->Columns())
            if (TcmCachedQuery* query = column->Visible ? column->CachedQuery() : nullptr)
                if (query->DependsOnTable(tableID) &&
                    std::find(queries.begin(), queries.end(), query) == queries.end())
                    queries.push_back(query);
    }
    for (TcmCachedQuery* query : queries) {
        query->Invalidate();
        // Fetched within the handler's own transaction, the one the change was made in.
        query->Fetch(&CT().TA());
    }
}

void TcFormHandler::Finalize() {
    // A second call does nothing, so the cache is told of each table once.
    if (Finalized()) return;
    TcBaseHandler::Finalize();
    if (FormDef()->GetYNAttribute(TcFormViewDef::idxInvalidateDependingLookups))
        if (ISessionCacheDB* cache = Session().CacheDB())
            for (int32_t table : fChangedTables)
                cache->TableChanged(table);
    // From here on ActiveFrameIn finds no frame and returns null.
    fFramesInLocation1.clear();
    fFramesInLocation2.clear();
}

} // namespace vor
