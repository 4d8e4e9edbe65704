/*
 * Runs one frame of a form or wizard: its columns, filter bar, events, description and the actions
 * on its dataset. The constructor resolves the definition against the dataset, which must
 * therefore exist already; Init then binds the events and page links by name, for which the other
 * frames must exist. ActivateFrame and DeactivateFrame bracket the time a frame has the focus,
 * opening data and setting required fields on entry, checking and posting on exit. The frame bar
 * turns its filter values into SQL and recognises its own query by comparing SQL text. Event
 * handlers receive the target frame by reference and can redirect it.
 */
#include "platform/handlers/frame_handler.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "db/dataset/params.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/handlers/action_runner.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rules.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"
#include "platform/views/framebar_defs.hpp"

namespace vor {

namespace {

// The step and check events of a page follow its NextPage attribute.
enum : int {
    // The values are positions relative to the NextPage attribute: OnBack is one past it, OnNext
    // two, OnCloseUpdate nine. The order has to match the page definition; moving or removing an
    // entry shifts every one after it.
    idxOnBack = TcPageDef::idxNextPage + 1,
    idxOnNext,
    idxOnCancel,
    idxOnClose,
    idxOnExec,
    idxOnBackUpdate,
    idxOnNextUpdate,
    idxOnCancelUpdate,
    idxOnCloseUpdate
};

// FilterSQL puts this in front of the field name, and UpdateMDS uses it to recognise the bar's
// parameters. Its single underscore matters, because the field name is cut off after the first one
// found.
constexpr const char* kFrameBarParameterPrefix = "FrameBarFilter_";

bool IsDateColumn(const TcColumnInfo& aColumn) {
    return IsDateTimeDatatype(aColumn.Datatype);
}

bool IsIntegerColumn(const TcColumnInfo& aColumn) {
    return IsIntegerDatatype(aColumn.Datatype);
}

// Bridges two signatures: the rule method takes bytes, the frame event bools. The values are
// copied in and back out, and any nonzero byte counts as true.
TUpdateFrameEvent UpdateEvent(TcUpdateFrameMethod aMethod) {
    return [aMethod = std::move(aMethod)](bool& aState, bool& aCacheState) {
        uint8_t state = aState ? 1 : 0;
        uint8_t cache = aCacheState ? 1 : 0;
        aMethod(state, cache);
        aState = state != 0;
        aCacheState = cache != 0;
    };
}

// Field lists may be written with spaces or line breaks; "NAME, CITY" becomes "NAME,CITY", so the
// names match after splitting.
std::string RemoveBlanks(const std::string& aText) {
    std::string result;
    for (char c : aText)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') result += c;
    return result;
}

} // namespace

// ------------------------------------------------------------------ frame bar

TcBaseFrameFrameBar::TcBaseFrameFrameBar(TcBaseFrameHandler& aHandler)
    : fHandler(aHandler), fDef(aHandler.BaseFrameDef().FrameBarDef()) {
    // When the dataset is opened with a query the bar did not build, the filter values no longer
    // describe the rows and are cleared. The rule captures this object, so the bar has to live as
    // long as the rule can run.
    if (TcMetadataset* mds = aHandler.MDS())
        mds->Rules().Add(drAfterOpen, rpLow, TcEmptyMethod([this] {
                             if (FilterInUse()) return;
                             // Updating is set so that a change of the values does not make
                             // UpdateMDS reopen the dataset from within its own open.
                             SetUpdating(true);
                             for (const auto& filter : fDef->FilterFieldDefs())
                                 filter->fValue.clear();
                             SetUpdating(false);
                         }));
}

// Compares the dataset's current SQL with the text the bar produced last. Before the first
// UpdateMDS that text is empty and the answer is false.
bool TcBaseFrameFrameBar::FilterInUse() const {
    TcMetadataset* mds = fHandler.MDS();
    return mds && !fPreviousFilterSQL.empty() && fPreviousFilterSQL == mds->SQL();
}

std::string TcBaseFrameFrameBar::FilterSQL() const {
    TcMetadataset& mds = fHandler.Metadataset();
    std::string filter;
    // Fields without a value add no term, and the rest are joined with AND. An empty result means
    // no filter at all.
    for (const auto& def : fDef->FilterFieldDefs()) {
        const std::string& value = def->fValue;
        if (value.empty()) continue;
        std::string term;
        // For an option field the value is an option's name and its where clause is the term. A
        // name that matches no option adds nothing.
        if (def->Type_() != TFilterFieldDefType::ffdDefault) {
            for (const auto& option : def->Options())
                if (option.Name == value) term = " (" + option.WhereClause + ")";
            if (term.empty()) continue;
        } else {
            TcColumnInfo* column = mds.FindColumnByFieldName(def->FieldName());
            if (!column) RaiseDeveloperErrorFmt("Filterfield %s not found in dataset.", {def->FieldName()});
            // The value is not written into the SQL; the term refers to a parameter that UpdateMDS
            // fills afterwards.
            const std::string parameter = kFrameBarParameterPrefix + def->FieldName();
            // The operator applies to dates, integers and columns with a cached lookup. Other
            // columns match on the start of the text regardless of case, so "jan" finds "Jansen"
            // whatever the operator.
            const std::string op = def->Operator_().empty() ? "=" : def->Operator_();
            const std::string field = column->QualifiedIdentifier();
            // "=" on a date takes the whole day: from its start up to, not including, the next
            // day's start (BETWEEN would also take a DATE column's next day).
            if (IsDateColumn(*column))
                term = op == "=" ? Format("(%s >= :%s AND %s < :%s +1)", {field, parameter, field, parameter})
                                 : Format("%s %s :%s", {field, op, parameter});
            else if (column->CachedQuery() || IsIntegerColumn(*column))
                term = field + " " + op + " :" + parameter;
            else
                term = "UPPER(" + field + ")" + " LIKE Upper(:" + parameter + " ||'%')";
        }
        if (!filter.empty()) filter += " AND ";
        filter += term;
    }
    return filter;
}

void TcBaseFrameFrameBar::UpdateMDS() {
    // Ignores calls that arise while the bar is changing its own values or is already reopening
    // the dataset.
    if (Updating()) return;
    SetUpdating(true);
    try {
        TcMetadataset& mds = fHandler.Metadataset();
        const bool wasActive = mds.Active();
        const std::string filter = FilterSQL();
        // A search may have left the dataset on key values; the base SQL is restored before a new
        // filter is built on it.
        if (!filter.empty() && mds.HasSearchKeyValues()) mds.RestoreBaseSQL(false);
        mds.CreateSQL(false, filter);
        // An unfiltered query runs only if a full scan is allowed, a master limits the rows or the
        // bar has no filter fields. Otherwise the SQL is replaced but the dataset is not opened
        // again.
        if (fHandler.FullTableScanAllowed() || !filter.empty() || mds.MasterDataset() ||
            fDef->FilterFieldDefs().empty()) {
            // Must be stored before Open: the rule added in the constructor runs after the open
            // and would clear the filter values if it did not recognise this SQL.
            fPreviousFilterSQL = mds.SQL();
            TParams& params = mds.DatasetConnection()->Params();
            for (int i = 0; i < params.Count(); ++i) {
                TParam& param = params[i];
                // The query can hold parameters of other origin, such as a master link; those are
                // left untouched.
                if (!StartsText(kFrameBarParameterPrefix, param.Name)) continue;
                // "FrameBarFilter_CUST_ID" gives "CUST_ID": the cut is at the first underscore, so
                // later ones stay in the name.
                const std::string fieldName = param.Name.substr(param.Name.find('_') + 1);
                TcFilterFieldDef* filterField = nullptr;
                for (const auto& def : fDef->FilterFieldDefs())
                    if (SameText(def->FieldName(), fieldName)) filterField = def.get();
                if (!filterField)
                    RaiseDeveloperErrorFmt("Parameter %s not found in filterfields.", {param.Name});
                TcColumnInfo* column = mds.FindColumnByFieldName(filterField->FieldName());
                // A date value arrives as a number in text form and loses its time part:
                // "45000.75" is bound as 45000, the start of that day, as the whole-day term
                // expects.
                if (column && IsDateColumn(*column))
                    param.SetAsDateTime(
                        static_cast<TDateTime>(static_cast<int64_t>(StrToFloat(filterField->fValue))));
                else
                    param.SetAsString(filterField->fValue);
            }
            mds.Open(wasActive);
        }
    } catch (...) {
        // Without this reset a failed open would leave the bar ignoring every later filter change.
        SetUpdating(false);
        throw;
    }
    SetUpdating(false);
}

// ------------------------------------------------------------------ plug-ins

void TcBaseFrameHandlerPluginManager::RegisterHandler(TCreate aPluginClass, TAccepts aFrameHandlerClass) {
    fItems.emplace_back(std::move(aPluginClass), std::move(aFrameHandlerClass));
}

// Creates a plug-in for each registered entry whose test accepts the handler, in the order of
// registration. The handler keeps them in its own list.
void TcBaseFrameHandlerPluginManager::InitFrameHandler(TcBaseFrameHandler& aHandler) {
    for (const auto& [create, accepts] : fItems)
        if (accepts(aHandler)) aHandler.Plugins().push_back(create(aHandler));
}

TcBaseFrameHandlerPluginManager& FrameHandlerPluginManager() {
    // Created on the first call, so code that registers during static initialization finds it
    // ready.
    static TcBaseFrameHandlerPluginManager manager;
    return manager;
}

// ------------------------------------------------------------------ frame handler

TcBaseFrameHandler::TcBaseFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : fOwner(&aOwner), fBaseFrameDef(&aBaseFrameDef), fPage(dynamic_cast<TcPageDef*>(&aBaseFrameDef)) {
    TcDatasetDef* datasetDef = aBaseFrameDef.DatasetDef();
    // Null without a dataset definition, or while that definition has no dataset yet. Such a frame
    // is allowed; most methods test for it, and those that cannot do without go through
    // Metadataset().
    fMDS = datasetDef ? datasetDef->Dataset() : nullptr;
    fFullTableScanAllowed = datasetDef && datasetDef->GetYNAttribute(TcDatasetDef::idxFullTableScan);
    // Comes after fMDS is set, because an option named like a field of the dataset gets no
    // variable.
    for (const auto& option : aBaseFrameDef.OptionDefs())
        AddOptionVariable(option->Identifier());
    if (fMDS && !aBaseFrameDef.FieldList().empty()) {
        const std::string fields = RemoveBlanks(aBaseFrameDef.FieldList());
        // The cleaned text is also written back to the definition, so both hold the same list.
        aBaseFrameDef.SetFieldList(fields);
        FillColumns(fFieldList, fields, true, false);
    }
    if (fMDS) FillColumns(fGridFieldList, RemoveBlanks(aBaseFrameDef.GridFieldList()), false, false);
    // The bar's constructor asks this handler for its dataset, so fMDS has to be set by now.
    if (aBaseFrameDef.FrameBarDef()) fFrameBar = std::make_unique<TcBaseFrameFrameBar>(*this);
    TcActionDefs& actions = aBaseFrameDef.ActionDefs();
    for (int i = 0; fMDS && i < actions.Count(); ++i) {
        TcActionDef& action = actions.GetObject(i);
        // Only ungrouped actions outside the grid that show a MEMO or INDICATOR icon need the two
        // rules below: one for moving to another row, one for editing the linked field.
        if (!action.Group().empty() || action.GridAction()) continue;
        if (action.Type_() != "MEMO" && action.Type_() != "INDICATOR") continue;
        fMDS->Rules().Add(drAfterScroll, rpNormal, TcEmptyMethod([this] { UpdateIndicators(); }));
        fMDS->Rules().Add(crOnChange, action.LinkField(), rpNormal,
                          TcFieldNotifyMethod([this](TField&) { UpdateIndicators(); }));
    }
    if (fMDS) {
        // A field list choice that names no fields means all columns, for example "ID,NAME,CITY".
        // Its record and grid lists are completed separately.
        std::string all;
        for (const auto& column : fMDS->Columns())
            all += (all.empty() ? "" : ",") + column->Fieldname;
        if (fFrameBar)
            for (const auto& entry : fFrameBar->Def().FieldListDefs()) {
                if (entry->FieldList().empty()) entry->SetStringAttribute(TcFieldListDef::idxField, all);
                if (entry->GridFieldList().empty()) entry->SetStringAttribute(TcFieldListDef::idxGrid, all);
            }
        ChooseFirstColumn();
    }
    fDescription = aBaseFrameDef.Description();
    // Left until last, so plug-ins find the dataset, field lists and frame bar in place.
    FrameHandlerPluginManager().InitFrameHandler(*this);
}

TcBaseFrameHandler::~TcBaseFrameHandler() = default;

std::string TcBaseFrameHandler::Identifier() const {
    return fBaseFrameDef->Identifier();
}

// The strict counterpart of MDS(): it raises an error naming the frame where the plain pointer
// would be null.
TcMetadataset& TcBaseFrameHandler::Metadataset() const {
    if (!fMDS) RaiseDeveloperErrorFmt("Frame %s has no dataset.", {Identifier()});
    return *fMDS;
}

// Replaces aList by the columns named in aFields and, as a side effect, makes them visible. Null
// entries stand for separators or unknown names, depending on the flags. With separators on and
// nulls for unknown off, "NAME,-,XX" without a column XX gives NAME and a null. Needs a dataset.
void TcBaseFrameHandler::FillColumns(std::vector<TcColumnInfo*>& aList, const std::string& aFields,
                                     bool aSeparators, bool aNilForUnknown) {
    aList.clear();
    for (const std::string& name : SplitText(aFields, ',')) {
        if (name == "-") {
            if (aSeparators) aList.push_back(nullptr);
            continue;
        }
        if (name.empty()) continue;
        TcColumnInfo* column = fMDS->FindColumnByFieldName(name);
        if (column) column->Visible = true;
        if (column || aNilForUnknown) aList.push_back(column);
    }
}

// Picks the column for the first focus: the first writable one with a tab stop, else the first
// writable, else the first read-only one, else none.
void TcBaseFrameHandler::ChooseFirstColumn() {
    // The frame's own field list decides; all dataset columns take part only when that list is
    // empty.
    std::vector<TcColumnInfo*> candidates = fFieldList;
    if (candidates.empty())
        for (const auto& column : fMDS->Columns())
            candidates.push_back(column.get());
    TcColumnInfo* writable = nullptr;
    TcColumnInfo* readOnly = nullptr;
    for (TcColumnInfo* column : candidates) {
        // Separators, expressions, columns calculated in the background and hidden columns cannot
        // be chosen.
        if (!column || column->Expression || column->CalculatedInBackground() || !column->Visible) continue;
        if (!column->Readonly()) {
            if (column->TabStop) {
                fFirstColumnInfo = column;
                return;
            }
            if (!writable) writable = column;
        } else if (!readOnly) {
            readOnly = column;
        }
    }
    fFirstColumnInfo = writable ? writable : readOnly;
}

// Fills only lists that are still empty, so fields named in the definition keep their choice and
// order.
void TcBaseFrameHandler::BuildFieldList() {
    if (!fMDS) return;
    if (fFieldList.empty())
        for (const auto& column : fMDS->Columns()) {
            if (!column->Visible) continue;
            // A detail's key that is filled in the background is left out of the default list.
            if (fMDS->MasterDataset() && column.get() == fMDS->KeyColumn() &&
                column->CalculatedInBackground())
                continue;
            fFieldList.push_back(column.get());
        }
    // The grid follows the record view, less its separators.
    if (fGridFieldList.empty())
        for (TcColumnInfo* column : fFieldList)
            if (column) fGridFieldList.push_back(column);
}

// Existing names take precedence: a dataset field makes the variable superfluous, and a variable
// already present keeps its value.
void TcBaseFrameHandler::AddOptionVariable(const std::string& aName) {
    if (fMDS && fMDS->Dataset() && fMDS->FindField(aName)) return;
    if (fOwner->Variables().HasVariable(aName)) return;
    fOwner->Variables().AddVariable(aName);
}

bool TcBaseFrameHandler::IsVisible() const {
    return fOwner->FrameIsActive(*this);
}

// A field of the open dataset hides a variable of the same name; with the dataset closed the
// variable is read.
std::string TcBaseFrameHandler::GetFieldOrVariableValue(const std::string& aIdentifier) const {
    if (fMDS && fMDS->Dataset() && fMDS->Active())
        if (TField* field = fMDS->FindField(aIdentifier)) return field->AsString();
    return fOwner->Variables().ByName(aIdentifier).AsString();
}

void TcBaseFrameHandler::SetFieldOrVariableValue(const std::string& aIdentifier, const std::string& aValue) {
    if (fMDS && fMDS->Dataset())
        if (TField* field = fMDS->FindField(aIdentifier)) {
            // A name that belongs to a field is not diverted to a variable: while the dataset is
            // closed, the value is dropped.
            if (!fMDS->Active()) return;
            // The row is put in edit mode if needed but not posted; that is left to the caller.
            if (!fMDS->InEditMode()) fMDS->Edit();
            field->SetAsString(aValue);
            return;
        }
    fOwner->Variables().AddOrUpdate(aIdentifier, aValue);
}

std::string TcBaseFrameHandler::GetIndicatorIcon(TcActionDef& aActionDef) const {
    if (!fMDS || !fMDS->Active()) return {};
    TField* field = fMDS->FindField(aActionDef.LinkField());
    // An unknown field, a null and an empty text all show the empty document.
    if (aActionDef.Type_() == "MEMO")
        return !field || field->IsNull() || field->AsString().empty() ? "BMP_MISC_DOCUMENT_EMPTY"
                                                                      : "BMP_MISC_DOCUMENT";
    if (aActionDef.Type_() != "INDICATOR" || !field) return {};
    const std::string text = field->AsString();
    // The action's variables serve as a table from field value to icon: the name is compared with
    // the field's text, ignoring case, and the value is the icon. No match gives no icon.
    const TcVariables& pairs = aActionDef.Variables();
    for (int32_t i = 0; i < pairs.Count(); ++i)
        if (SameText(pairs.Variable(i).Name(), text)) return pairs.Variable(i).AsString();
    return {};
}

void TcBaseFrameHandler::UpdateIndicators() {
    if (fFrame) fFrame->UpdateIndicatorImages();
}

void TcBaseFrameHandler::AddError(const std::exception& aException) {
    // The two abort exceptions end an action silently and are not shown as errors.
    if (dynamic_cast<const EAbort*>(&aException) || dynamic_cast<const EScriptAbort*>(&aException)) return;
    const auto* e = dynamic_cast<const Exception*>(&aException);
    AddError(e ? e->Message() : std::string(aException.what()));
}

void TcBaseFrameHandler::AddError(const std::string& aMessage) {
    // A message already listed is not added again, so a repeated failure shows once.
    if (fErrors.IndexOf(aMessage) < 0) fErrors.Add(aMessage);
}

void TcBaseFrameHandler::SetDescription(const std::string& aText) {
    fDescription = aText;
    // From now on RefreshDescription keeps its hands off, so a text set by code is not overwritten
    // by the definition's.
    fDescriptionChanged = true;
    if (fFrame) fFrame->DescriptionUpdated();
}

// Errors collected by AddError come in a block above the description, headed in the session's
// language. Without errors the description is returned as it is.
std::string TcBaseFrameHandler::GetDescription() const {
    if (fErrors.Count() == 0) return fDescription;
    std::string block = "<div class=\"errormessages\">";
    block += Session().Language() == lNL ? "<h6>Fout:</h6>" : "<h6>Error:</h6>";
    for (const auto& item : fErrors)
        block += "<h6>" + item.Str + "</h6>";
    return block + "</div>\r\n" + fDescription;
}

void TcBaseFrameHandler::RefreshDescription() {
    if (fDescriptionChanged) return;
    fDescription = fBaseFrameDef->DescriptionHasParams()
                       ? fOwner->ResolveStringWithFieldVariables(fBaseFrameDef->Description(), fMDS)
                       : fBaseFrameDef->Description();
}

// Makes the page's required fields required in the dataset while the page is active and notes what
// they were: -1 for no such column, 1 already required, 2 required with a warning, 0 neither. The
// states follow the order of RequiredFields, on which DeactivateRequiredFields relies.
void TcBaseFrameHandler::ActivateRequiredFields() {
    fRequiredStates.clear();
    if (!fPage || !fMDS) return;
    for (const auto& item : fPage->RequiredFields()) {
        TcColumnInfo* column = fMDS->FindColumnByFieldName(Trim(item.Str));
        fRequiredStates.push_back(!column ? -1 : column->Required() ? 1 : column->RequiredWarning ? 2 : 0);
        if (column) fMDS->SetFieldRequired(column->Fieldname, true);
    }
}

void TcBaseFrameHandler::DeactivateRequiredFields() {
    if (!fPage || !fMDS) return;
    size_t i = 0;
    for (const auto& item : fPage->RequiredFields()) {
        // A position without a noted state counts as -1 and is left alone, which covers a page
        // that was never activated.
        const int state = i < fRequiredStates.size() ? fRequiredStates[i] : -1;
        ++i;
        const std::string name = Trim(item.Str);
        if (state < 0 || !fMDS->FindColumnByFieldName(name)) continue;
        // State 1 stays required, while 0 and 2 are switched off. State 2 then gets its warning
        // back, which has to come after the switch.
        fMDS->SetFieldRequired(name, state == 1);
        if (state == 2) fMDS->SetFieldRequiredWarning(name, true);
    }
}

void TcBaseFrameHandler::SetFieldListDef(TcFieldListDef& aFieldListDef) {
    // Called for its check alone: FillColumns below needs a dataset.
    Metadataset();
    fBaseFrameDef->SetFieldList(aFieldListDef.FieldList());
    // Unlike in the constructor, unknown names are kept as nulls and separators are dropped, so
    // code reading the lists has to expect null entries.
    FillColumns(fFieldList, RemoveBlanks(aFieldListDef.FieldList()), false, true);
    fBaseFrameDef->SetStringAttribute(TcBaseFrameDef::idxGridFields, aFieldListDef.GridFieldList());
    FillColumns(fGridFieldList, RemoveBlanks(aFieldListDef.GridFieldList()), false, true);
    if (fFrameBar) fFrameBar->SetActiveFieldListDef(&aFieldListDef);
    MetaDatasetRefresh();
}

void TcBaseFrameHandler::MetaDatasetRefresh() {
    if (fFrame) fFrame->MetaDatasetRefresh();
}

void TcBaseFrameHandler::Fire(const TFrameEvent& aEvent, TcBaseFrameHandler*& aTarget) {
    if (aEvent) aEvent(aTarget);
}

void TcBaseFrameHandler::DoAfterShow(TcBaseFrameHandler*& aNewHandler) {
    Fire(fOnAfterShow, aNewHandler);
}

bool TcBaseFrameHandler::HasBack() const {
    return fBackFrame || fOnBack;
}

bool TcBaseFrameHandler::HasNext() const {
    return fNextFrame || fOnNext;
}

// Suppression by the owner wins. Otherwise a close handler, or the absence of a next page, brings
// the button.
bool TcBaseFrameHandler::HasClose() const {
    if (fOwner->CloseSuppressed()) return false;
    return fOnClose ? true : !HasNext();
}

bool TcBaseFrameHandler::HasCancel() const {
    // Only a wizard can offer cancel; for other views the cast yields null.
    auto* wizard = dynamic_cast<TcWizardDef*>(fOwner->DBFormViewDef());
    return wizard && wizard->GetYNAttribute(TcWizardDef::idxAllowCancel);
}

// Starts from enabled. The container is asked first and can refuse; the page's own event is asked
// only while the state is still true, so it cannot undo that refusal.
void TcBaseFrameHandler::DoNextUpdate(bool& aState, bool& aCacheState) {
    aState = true;
    if (fOnNextUpdateContainer) fOnNextUpdateContainer(aState, aCacheState);
    if (aState && fOnNextUpdate) fOnNextUpdate(aState, aCacheState);
}

void TcBaseFrameHandler::DoBackUpdate(bool& aState, bool& aCacheState) {
    aState = true;
    if (fOnBackUpdateContainer) fOnBackUpdateContainer(aState, aCacheState);
    if (aState && fOnBackUpdate) fOnBackUpdate(aState, aCacheState);
}

// Unlike next and back there is no default here: without an event the caller's state stands.
void TcBaseFrameHandler::DoCloseUpdate(bool& aState, bool& aCacheState) {
    if (fOnCloseUpdate) fOnCloseUpdate(aState, aCacheState);
}

void TcBaseFrameHandler::DoCancelUpdate(bool& aState, bool& aCacheState) {
    if (fOnCancelUpdate) fOnCancelUpdate(aState, aCacheState);
}

void TcBaseFrameHandler::OrderByFieldName(bool aAppendToCurrentOrderBy, bool aOrderDescending,
                                          const std::string& aFieldName) {
    TcMetadataset& mds = Metadataset();
    // Pending changes are posted first, because reordering reopens the dataset.
    if (mds.InEditMode()) mds.Post();
    TcColumnInfo* column = mds.FindColumnByFieldName(aFieldName);
    if (!column)
        RaiseInternalErrorFmt("TcBaseFrameHandler.OrderByFieldName", "Invalid FieldName %s", {aFieldName});
    // A dataset that may not be read in full and has no master is not reordered, since that would
    // run its query.
    if (!fFullTableScanAllowed && !mds.MasterDataset()) return;
    std::string term;
    // Expressions, virtual columns and unions are ordered by column position, as a qualified name
    // does not serve there. The third column gives "3".
    if (column->Expression || mds.IsVirtualColumnField(column->Fieldname) ||
        Pos("UNION", UpperCase(mds.BaseSQL())) > 0) {
        size_t position = 0;
        for (size_t i = 0; i < mds.Columns().size(); ++i)
            if (mds.Columns()[i].get() == column) position = i + 1;
        term = std::to_string(position);
    } else {
        term = column->QualifiedIdentifier();
    }
    // Ordering by the same column again reverses it: with "T.NAME" as the current order the term
    // becomes "T.NAME DESC", and a further call finds no match and returns to "T.NAME".
    if (aOrderDescending || term == mds.BaseOrderBy()) term += " DESC";
    if (aAppendToCurrentOrderBy && !mds.BaseOrderBy().empty())
        mds.SetBaseOrderBy(mds.BaseOrderBy() + "," + term);
    else
        mds.SetBaseOrderBy(term);
    if (fFrameBar) {
        // The bar rebuilds the SQL with the new order and its filter; taking the default SQL here
        // would lose the filter.
        fFrameBar->UpdateMDS();
    } else {
        mds.DefaultSQL();
        mds.Open(true);
    }
}

void TcBaseFrameHandler::Init() {
    TcFormViewRules& rules = fOwner->Rules();
    const std::string context = Identifier();
    // Looks up the handler named in an attribute, in upper case, passing a context such as
    // "PAGE1.OnNext". An empty attribute gives an empty event, which Fire skips.
    auto step = [&](int aIndex, const char* aSuffix) -> TFrameEvent {
        const std::string name = fBaseFrameDef->GetStringAttribute(aIndex);
        if (name.empty()) return {};
        return rules.FindFrameEvent(UpperCase(name), context + aSuffix);
    };
    auto update = [&](int aIndex, const char* aSuffix) -> TUpdateFrameEvent {
        const std::string name = fBaseFrameDef->GetStringAttribute(aIndex);
        if (name.empty()) return {};
        return UpdateEvent(rules.FindUpdateFrameEvent(UpperCase(name), context + aSuffix));
    };
    fOnActivate = step(TcBaseFrameDef::idxOnActivate, ".OnActivate");
    fOnDeactivate = step(TcBaseFrameDef::idxOnDeactivate, ".OnDeactivate");
    fOnAfterShow = step(TcBaseFrameDef::idxOnAfterShow, ".OnAFterShow");
    if (fPage) {
        fOnBack = step(idxOnBack, ".OnBack");
        fOnNext = step(idxOnNext, ".OnNext");
        fOnCancel = step(idxOnCancel, ".OnCancel");
        fOnClose = step(idxOnClose, ".OnClose");
        fOnBackUpdate = update(idxOnBackUpdate, ".OnBackUpdate");
        fOnNextUpdate = update(idxOnNextUpdate, ".OnNextUpdate");
        fOnCancelUpdate = update(idxOnCancelUpdate, ".OnCancelUpdate");
        fOnCloseUpdate = update(idxOnCloseUpdate, ".OnCloseUpdate");
        // Resolves a page link: empty leaves the pointer as it is, "none" clears it, and "code"
        // points at this frame itself, so that the button exists while the event chooses the
        // target. Any other value is a frame identifier.
        auto page = [&](const std::string& aValue, TcBaseFrameHandler*& aFrame) {
            if (aValue.empty()) return;
            if (SameText(aValue, "none"))
                aFrame = nullptr;
            else if (SameText(aValue, "code"))
                aFrame = this;
            else
                aFrame = &fOwner->FrameByIdentifier(aValue);
        };
        page(fPage->BackPage(), fBackFrame);
        page(fPage->NextPage(), fNextFrame);
        // A page that leads on to another drops its close handler; HasClose then returns false for
        // it.
        if (fOnNext || fNextFrame) fOnClose = {};
    }
    // A frame already shown at this point gets its activate event here. The local pointer is
    // needed because the event takes its target by reference; a redirect is ignored.
    if (fOnActivate && IsVisible()) {
        TcBaseFrameHandler* self = this;
        fOnActivate(self);
    }
}

void TcBaseFrameHandler::ActivateFrame(TcBaseFrameHandler*& aNewFrameHandler) {
    fFrameFocussed = true;
    // A detail can be opened once its master is open, with no full scan permission needed, as the
    // master limits the rows.
    if (fMDS && !fMDS->Active() && fMDS->MasterDataset() && fMDS->MasterDataset()->Active())
        fMDS->Open(false);
    if (fPage) {
        // The page's variables are set before the description is resolved and the activate event
        // fires, so both see the new values.
        TcVariables& pageVariables = fPage->GetVariablesAttribute(TcBaseFrameDef::idxVariable);
        for (int32_t i = 0; i < pageVariables.Count(); ++i)
            fOwner->Variables().AddOrUpdate(pageVariables.Variable(i).Name(),
                                            pageVariables.Variable(i).AsString());
        TcDatasetDef* datasetDef = fBaseFrameDef->DatasetDef();
        // Inserts only into an open, empty dataset that is not being edited. A detail must also
        // have a master that is itself a new record, so that visiting an existing master does not
        // add rows.
        if (fMDS && datasetDef && datasetDef->GetYNAttribute(TcDatasetDef::idxAutoInsert) && fMDS->Active() &&
            !fMDS->InEditMode() && fMDS->RecordCount() == 0 &&
            (!fMDS->MasterDataset() || fMDS->MasterDataset()->NewRecord()))
            fMDS->Insert();
        ActivateRequiredFields();
    } else if (fMDS && !fMDS->Active() && !fMDS->MasterDataset() && fFullTableScanAllowed &&
               fMDS->RulesActive()) {
        fMDS->Open(false);
    }
    // Resolved before the event so that its handler finds a current text, and again afterwards
    // because the handler may have changed the fields or variables used in it.
    RefreshDescription();
    try {
        Fire(fOnActivate, aNewFrameHandler);
    } catch (...) {
        // The window frame is activated even when the event fails; the error then goes on to the
        // caller.
        if (fFrame) fFrame->ActivateFrame();
        RefreshDescription();
        throw;
    }
    if (fFrame) fFrame->ActivateFrame();
    RefreshDescription();
    // The window needs telling only when the text depends on parameters; SetDescription has
    // already told it of a text set by code.
    if (!fDescriptionChanged && fBaseFrameDef->DescriptionHasParams() && fFrame) fFrame->DescriptionUpdated();
}

void TcBaseFrameHandler::DeactivateFrame(TcBaseFrameHandler*& aNewFrameHandler, bool aDirectionIsForward) {
    (void)aDirectionIsForward;
    if (fPage && fMDS && fMDS->Active() && (fMDS->InEditMode() || fMDS->RecordCount() > 0)) {
        // Null entries in the field list are separators or unknown names and have nothing to
        // check.
        std::vector<TcColumnInfo*> columns;
        for (TcColumnInfo* column : fFieldList)
            if (column) columns.push_back(column);
        // An error in a check or in the post leaves the frame focussed, with its required fields
        // still in force and the deactivate event not fired.
        if (fPage->CheckDataset()) fMDS->CheckRequiredFieldsInDataset(columns);
        if (fPage->CheckRecord()) fMDS->CheckRequiredFieldsInRecord(columns);
        // The post is skipped when the next frame shows the same dataset, so one record can be
        // filled in over several pages.
        if (fMDS->InEditMode() && fPage->AutoPostOnNext() &&
            !(aNewFrameHandler && aNewFrameHandler->MDS() == fMDS))
            fMDS->Post();
        // Follows the post, so the record is still held to the page's requirements when it is
        // saved.
        DeactivateRequiredFields();
    }
    fFrameFocussed = false;
    // The event comes before the window frame is told, so the window receives the target as the
    // handler left it.
    Fire(fOnDeactivate, aNewFrameHandler);
    if (fFrame) fFrame->DeactivateFrame(aNewFrameHandler);
}

void TcBaseFrameHandler::ExecuteActionDef(TcActionDef& aActionDef, bool& aRefreshDataset) {
    IcActionRunner* actions = CurrentActionRunner();
    if (!actions)
        RaiseDeveloperErrorFmt("No screens can be shown to run action %s.", {aActionDef.Identifier()});
    // The form's rules come first in the list, followed by those of the dataset if there is one.
    std::vector<TcRules*> rules{&fOwner->Rules()};
    if (fMDS) rules.push_back(&fMDS->Rules());
    // On a wizard page the action is not told to commit, even if the owner commits automatically.
    actions->ExecuteDefaultAction(aActionDef, &fOwner->CT(), fOwner, fMDS, rules,
                                  fOwner->AutoCommit() && !IsWizardPage(), nullptr, aRefreshDataset);
}

// Adds the row at the end. Handlers for ordered rows override this to insert at a position.
void TcBaseFrameHandler::ExecuteInsert() {
    Metadataset().Append();
}

void TcBaseFrameHandler::ExecuteDelete() {
    Metadataset().Delete();
}

void TcBaseFrameHandler::ExecuteEdit() {
    Metadataset().Edit();
}

} // namespace vor
