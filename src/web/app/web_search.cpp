/*
 * Runs a database search through web pages: a page of conditions is written, its posted values go
 * into the search, the query is opened, and the number of records found decides what comes next.
 * StartWebSearch makes the search and hands it to its condition screen, whose button calls
 * SetPostData and then HandleSearchResult. One record goes straight to ApplyKey; several open a
 * result screen whose buttons end in HandleSearchResultResult; none gives a message or, on a
 * wizard page, a dialog. ApplyKey sends the key to another search's condition, a column in edit
 * mode or the base dataset, in that order of preference.
 */
#include "web/app/web_search.hpp"

#include <algorithm>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/fields.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/handlers/default_frame_handlers.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/search/filter_definitions.hpp"
#include "platform/search/search_operators.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/frame_defs.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/web_frames.hpp"
#include "web/app/web_grid.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/web_screens.hpp"
#include "web/web_connection.hpp"

namespace vor {

namespace {

bool Dutch(const TcBaseSession& aSession) {
    return aSession.Language() == lNL;
}

bool IsDateTimeColumn(const TcColumnInfo& aColumn) {
    return aColumn.Datatype == ldDate || aColumn.Datatype == ldTime || aColumn.Datatype == ldTimeStamp;
}

//! A lookup whose keys a condition chooses from a list ('L' references are searched by key).
bool HasChoiceLookup(const TcColumnInfo& aColumn) {
    return aColumn.CachedQueryLookup() && aColumn.CachedQuery() && aColumn.CachedQuery()->Type() != 'L' &&
           !aColumn.SuppressLookup;
}

// Gives an empty text without a dataset or main table, and the table's identifier when the wanted
// name, singular or plural, is not filled in.
std::string TableName(const TcMetadataset* aDataset, bool aPlural) {
    const TcTableInfo* table = aDataset ? aDataset->MainTable() : nullptr;
    if (!table) return {};
    const std::string& name = aPlural ? table->PluralName : table->Name;
    return name.empty() ? table->Identifier : name;
}

} // namespace

// ---- one condition -----------------------------------------------------------------

namespace {

//! A date, time or date-time text in the request's formats as its date-time
//! number; a user error that names the format expected otherwise.
std::string DateTimeValue(const TcColumnInfo& aColumn, const std::string& aText, bool aDutch) {
    // The datatype picks the parser and the format together, so the format named in the error is
    // the one that belongs to the parser that refused the text.
    TDateTime moment = 0;
    bool read = false;
    const TFormatSettings& formats = FormatSettings();
    std::string format;
    switch (aColumn.Datatype) {
    case ldTime:
        read = TryStrToTime(aText, moment);
        format = formats.LongTimeFormat;
        break;
    case ldDate:
        read = TryStrToDate(aText, moment);
        format = formats.ShortDateFormat;
        break;
    default:
        read = TryStrToDateTime(aText, moment);
        format = formats.ShortDateFormat + " " + formats.LongTimeFormat;
        break;
    }
    if (!read)
        RaiseUserErrorFmt(aDutch ? "%s is geen geldige datum of tijd; schrijf hem als %s."
                                 : "%s is not a valid date or time; write it as %s.",
                          {aText, format});
    // The number is stored as text because a condition keeps its value as a string; GetFromText
    // turns it back into a date or time for display.
    return FloatToStr(moment);
}

} // namespace

// Checks and normalises the value before any member changes, so a refused value raises an error
// and leaves the condition as it was. An empty value skips the checks and clears the condition.
void TcSearchInfoWeb::SetFromValue(const std::string& aValue) {
    const TcColumnInfo& column = ColumnInfo();
    std::string value = aValue;
    if (!value.empty()) {
        if (IsDateTimeColumn(column)) {
            value = DateTimeValue(column, value, Dutch(CT().Session()));
        } else if (column.Datatype == ldSmallInt || column.Datatype == ldInteger) {
            // The number must read back as the same text. "42" passes, while "007" is refused,
            // since 7 is written as "7"; this keeps one spelling for one number.
            int32_t number = 0;
            if (!TryStrToInt(value, number) || IntToStr(number) != value)
                RaiseUserErrorFmt(Dutch(CT().Session()) ? "%s is geen geldig geheel getal"
                                                        : "%s is not a valid integer",
                                  {aValue});
        }
    }
    // The old text is dropped with the old value; otherwise GetFromText, which prefers the text,
    // would go on showing the description of the previous key.
    fFromValue = value;
    fFromText.clear();
    if (!value.empty() && column.CachedQuery() && CT().HasTA())
        fFromText = column.CachedQuery()->GetValue(value, &CT().TA());
    // Comes after both the value and its text are set, so that whatever reacts to the change finds
    // the two in step.
    ContentChanged();
}

// Prefers the looked-up description, then a date or time formatted from the stored number, then
// the value itself. A date value that does not read as a number falls through to the last case and
// is shown unchanged.
std::string TcSearchInfoWeb::GetFromText() const {
    if (!fFromText.empty()) return fFromText;
    if (!fFromValue.empty() && IsDateTimeColumn(ColumnInfo())) {
        double number = 0;
        if (TryStrToFloat(fFromValue, number)) {
            const TDateTime moment = number;
            switch (ColumnInfo().Datatype) {
            case ldDate:
                return DateToStr(moment);
            case ldTime:
                return TimeToStr(moment);
            default:
                return DateTimeToStr(moment);
            }
        }
    }
    return fFromValue;
}

// ---- controls of a condition ---------------------------------------------------------

TctoComboSearchOperator::TctoComboSearchOperator(TcWebMetaDataset& aDataset, TcSearchInfoWeb& aCondition,
                                                 double aWidth)
    : TctoBaseCombo(aDataset, nullptr, nullptr, "edit searchoperator", 0, aWidth), fCondition(&aCondition) {}

// The options made in BuildSearchInterface have the operator's number as their value, so the same
// IntToStr text here is what marks the current one as selected.
std::string TctoComboSearchOperator::GetSelectedValue() const {
    return IntToStr(fCondition->Operator());
}

TctoComboSearch::TctoComboSearch(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo,
                                 TcSearchInfoWeb& aCondition, double aWidth)
    : TctoBaseCombo(aDataset, aColumnInfo, nullptr, {}, 0, aWidth), fCondition(&aCondition) {
    // A condition may be left blank, so the list needs an empty choice even for a column that is
    // otherwise required.
    RequireNullValueOption = true;
    // The flag is set on the column's own lookup and not on this control, so it also holds for
    // other users of that lookup.
    if (TcCachedQueryLookup* lookup = aColumnInfo->Column->CachedQueryLookup())
        lookup->DisableLinkToMaster = true;
}

TctoEditSearch::TctoEditSearch(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo,
                               TcSearchInfoWeb& aCondition, double aWidth)
    : TctoBaseEdit(aDataset, aColumnInfo, 0, aWidth), fCondition(&aCondition) {}

// Keeps the owner's identifier next to the condition: the key is chosen in a later request, and
// ApplyKey then looks the owner up again instead of relying on a pointer.
TctoFKEditSearch::TctoFKEditSearch(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo,
                                   TcWebItem& aOwner, TcSearchInfoWeb& aCondition, double aWidth)
    : TctoFKEdit(aDataset, aColumnInfo, aOwner, 0, aWidth), fCondition(&aCondition),
      fOwnerID(aOwner.WebIdentifier()) {}

// Value and text come from the condition and not from a record of the filter dataset, so a key
// chosen in the reference search shows up here once ApplyKey has set it.
void TctoFKEditSearch::GetValueAndText(std::string& aValue, std::string& aText) const {
    aValue = fCondition->GetFromValue();
    aText = fCondition->GetFromText();
}

// Opens a second search whose answer is a key for this condition. The callback runs inside
// StartReferenceSearch, before it returns, so capturing the local field name by reference holds.
void TctoFKEditSearch::StartSearch(TcWebItem& aFrom) {
    const std::string field = ColumnInfo()->Column->Fieldname;
    StartReferenceSearch(WebMDS(), *ColumnInfo()->Column, aFrom,
                         [&](TcSearchWeb& aSearch) { aSearch.SetSearchedCondition(fOwnerID, field); });
}

TctoDateTimeEditSearch::TctoDateTimeEditSearch(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo,
                                               TcSearchInfoWeb& aCondition, double aWidth)
    : TcTOBaseDateTimeEdit(aDataset, aColumnInfo, 0, aWidth), fCondition(&aCondition) {}

TctoBlobSearch::TctoBlobSearch(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo,
                               TcSearchInfoWeb& aCondition, double aWidth)
    : TctoEditableObject(aDataset, aColumnInfo, 0, aWidth), fCondition(&aCondition) {}

// A file column is searched by text, so the control is a plain text input. Its name is the
// control's identifier, and the value is escaped because it holds what the user typed.
void TctoBlobSearch::GetHTML(std::string& aHTML) {
    aHTML += "<input type=\"text\" class=\"" + HTMLAttributeEscape(GetEditClass()) + "\" name=\"" +
             HTMLAttributeEscape(GetIdentifier()) + "\"" + GetStyle() + " value=\"" +
             HTMLAttributeEscape(fCondition->GetFromText()) + "\">";
}

// ---- the search -----------------------------------------------------------------------

TcSearchWeb::~TcSearchWeb() {
    // the result dataset goes first: its rules refer to its web side
    fResultMDS.reset();
    fResultWeb.reset();
}

// Made at the first call and kept, so a session passed later is not used. The result dataset must
// exist by then, as it is dereferenced here.
TcWebMetaDataset& TcSearchWeb::ResultWeb(TcBaseWebSession& aSession) {
    if (!fResultWeb) fResultWeb = std::make_unique<TcWebMetaDataset>(*fResultMDS, aSession);
    return *fResultWeb;
}

// Replaces the conditions the base class made by web ones, in place, with the same transaction,
// column and operator. The position must not change: condition k belongs to column k of the filter
// dataset, and the rest of the class finds conditions by that index. Conditions that are web ones
// already are kept.
void TcSearchWeb::CreateSearchDialog() {
    TcSearch::CreateSearchDialog();
    for (auto& info : fSearchInfos) {
        if (dynamic_cast<TcSearchInfoWeb*>(info.get())) continue;
        auto web = std::make_unique<TcSearchInfoWeb>(info->CT(), info->ColumnInfo());
        web->InitOperator(info->Operator());
        info = std::move(web);
    }
}

// Writes one row per shown condition: label, operator list and value control. Columns, definition
// conditions and search conditions are matched by index. With aWithButtons false the rows are
// written without Search and Cancel, for a caller that has its own way to start the search.
void TcSearchWeb::BuildSearchInterface(TcTableGenerator& aTG, TcWebItem& aButtonParent,
                                       TcWebMetaDataset& aFilterWeb, bool aWithButtons) {
    TcMetadataset& filter = *FilterMDS();
    TcBaseSession& session = Session();
    TcStyleGuideWeb& sg = aFilterWeb.Session().WebSG();
    const bool dutch = Dutch(session);
    const auto& columns = filter.Columns();
    const auto& conditions = Definition().Conditions;
    // the operators and their descriptions, as the database lists them
    std::vector<std::pair<int32_t, std::string>> operators;
    // A database that cannot give the list must not stop the search page. A failure halfway drops
    // the rows already read, so that the built-in operators below replace the list as a whole and
    // the two never mix.
    try {
        auto query = CT().CreateQry("SELECT ID, Description FROM Orv$FilterOperator ORDER BY ID");
        query->Open();
        for (; !query->Eof(); query->Next())
            operators.emplace_back(query->Fields(0).AsVariant().AsInteger(), query->Fields(1).AsString());
    } catch (const std::exception&) {
        operators.clear();
    }
    if (operators.empty())
        for (int32_t id = cFirstSearchOperator; id <= cLastSearchOperator; ++id)
            operators.emplace_back(id, std::string(SearchOperatorInfo(id)->Meaning));
    // the conditions shown at first: those of the definition marked so, else all
    std::vector<size_t> shown;
    // The index has to lie within both lists, which may differ in length. With four conditions of
    // which the second and fourth are flagged, shown becomes 1 and 3; with none flagged it becomes
    // 0 to 3.
    for (size_t k = 0; k < columns.size() && k < conditions.size(); ++k)
        if (conditions[k].Flag) shown.push_back(k);
    if (shown.empty())
        for (size_t k = 0; k < columns.size() && k < conditions.size(); ++k)
            shown.push_back(k);
    size_t longest = 0;
    for (size_t k : shown) {
        // The definition's name for a condition replaces the column's own, and this must happen
        // before the length is taken, since the label is written with the new name.
        if (!conditions[k].Name.empty()) columns[k]->Name = conditions[k].Name;
        longest = std::max(longest, columns[k]->Name.size());
    }
    // One width for the labels of all rows, taken from the longest name, so that the controls line
    // up below each other. It needs the complete loop above.
    const double labelWidth = sg.EditWidthEm(static_cast<int>(longest), 0, sg.VertLabelCharWidth()) + 0.8;
    TcSpaces& spaces = aTG.Spaces();
    // TextInc and DecText change the indent kept in the table's spaces, so each opening div here
    // needs its closing one below; a missing one would shift what is written after it.
    aTG.Make<TctoEcho>(spaces.TextInc() + "<div class=\"fieldview\">");
    for (size_t k : shown) {
        // A column without a web condition gets no row, since the controls below need a condition
        // to read from.
        auto* condition = dynamic_cast<TcSearchInfoWeb*>(SearchInfo(static_cast<int>(k)));
        if (!condition) continue;
        TcColumnInfo& column = *columns[k];
        TcColumnInfoWeb& web = aFilterWeb.Column(column);
        // Gathers the columns that did get a row, in the order shown.
        FilterFieldList().push_back(&column);
        aTG.Make<TctoEcho>(spaces.TextInc() + "<div class=\"row\">");
        aTG.Make<TctoIndent>();
        aFilterWeb.CreateFixedSizeLabel(aTG, web, {}, labelWidth, false);
        auto& op = aTG.Make<TctoComboSearchOperator>(aFilterWeb, *condition, 6.0);
        // SetPostData looks for this same "Op_" prefix plus field name; change both together, or
        // the chosen operator is no longer read from the post.
        op.fIdentifier = "Op_" + column.Fieldname;
        // The between operator is left out even where the column would allow it, as a web
        // condition holds a single value. Other operators are offered when they are valid for the
        // column.
        for (const auto& [id, description] : operators)
            if (id != soBetween && OperatorIsValid(column, id))
                op.CustomItems().AddItem(IntToStr(id), description, true);
        // Links the column's web side to the control just made, so that the column can be traced
        // to its input.
        web.fEdit = &MakeConditionControl(aTG, aFilterWeb, web, *condition, aButtonParent);
        aTG.Make<TctoNewLine>();
        aTG.Make<TctoEcho>(spaces.DecText() + "</div>");
    }
    aTG.Make<TctoEcho>(spaces.DecText() + "</div>");
    // The outer div is closed at this point, so leaving early still gives balanced markup and
    // restores the indent.
    if (!aWithButtons) return;
    aTG.Make<TctoEcho>(spaces.TextInc() + "<div class=\"buttonpanel\">");
    // The button is a web item under aButtonParent, so that a post can find it among that item's
    // descendants, and also a table object, so that it is written in its place on the page.
    aTG.Make<TcTableObject>(static_cast<TITableObject*>(
        NewWebItem<TcwiSearchFormButton>(*this, false, dutch ? "&Zoeken" : "&Search", aButtonParent)));
    aTG.Make<TcTableObject>(static_cast<TITableObject*>(
        NewWebItem<TcwiSearchFormButton>(*this, true, dutch ? "&Annuleren" : "&Cancel", aButtonParent)));
    aTG.Make<TctoEcho>(spaces.DecText() + "</div>");
}

// Chooses the control by what the column is, most specific first. An integer column with a lookup
// gets the lookup's control and not a number field, because lookups are tested before datatypes.
TctoEditableObject& TcSearchWeb::MakeConditionControl(TcTableGenerator& aTG, TcWebMetaDataset& aFilterWeb,
                                                      TcColumnInfoWeb& aColumn, TcSearchInfoWeb& aCondition,
                                                      TcWebItem& aOwner) {
    const TcColumnInfo& column = *aColumn.Column;
    TcStyleGuideWeb& sg = aFilterWeb.Session().WebSG();
    const bool reference = column.CachedQueryLookup() && column.CachedQuery() &&
                           column.CachedQuery()->Type() == 'L' && !column.SuppressLookup;
    // the reference, date and file controls have a button beside the text
    const int buttons = reference || IsDateTimeColumn(column) || column.Datatype == ldBlob ? 1 : 0;
    // Never narrower than 6 em: a column that works out at 3.5 gets 6, one of 12 keeps 12. The
    // button is counted in, so that it does not take room from the text.
    const double width =
        std::max(sg.EditWidthEm(aFilterWeb.Dataset().EditDisplayLength(column), buttons, 1.0F), 6.0);
    if (reference) return aTG.Make<TctoFKEditSearch>(aFilterWeb, &aColumn, aOwner, aCondition, width);
    if (HasChoiceLookup(column)) return aTG.Make<TctoComboSearch>(aFilterWeb, &aColumn, aCondition, width);
    if (IsDateTimeColumn(column))
        return aTG.Make<TctoDateTimeEditSearch>(aFilterWeb, &aColumn, aCondition, width);
    if (column.Datatype == ldBlob) return aTG.Make<TctoBlobSearch>(aFilterWeb, &aColumn, aCondition, width);
    return aTG.Make<TctoEditSearch>(aFilterWeb, &aColumn, aCondition, width);
}

// Finds a condition by field name, ignoring case. Gives null without a filter dataset, for an
// unknown field and for a condition that is not a web one; ApplyKey relies on that to drop a key
// it cannot place.
TcSearchInfoWeb* TcSearchWeb::Condition(const std::string& aFieldName) const {
    if (!FilterMDS()) return nullptr;
    const auto& columns = FilterMDS()->Columns();
    for (size_t k = 0; k < columns.size(); ++k)
        if (SameText(columns[k]->Fieldname, aFieldName))
            return dynamic_cast<TcSearchInfoWeb*>(SearchInfo(static_cast<int>(k)));
    return nullptr;
}

// Copies the posted values and operators into the conditions, in column order. At the first
// refusal the message is shown and false returned: if the second of three is refused, the first
// keeps its new value and the third is not read.
bool TcSearchWeb::SetPostData(const TcVariables& aParams) {
    const auto& columns = FilterMDS()->Columns();
    try {
        for (size_t k = 0; k < columns.size(); ++k) {
            auto* condition = dynamic_cast<TcSearchInfoWeb*>(SearchInfo(static_cast<int>(k)));
            if (!condition) continue;
            const std::string& name = columns[k]->Fieldname;
            // A field absent from the post keeps its value, which matters for conditions that were
            // not shown. A field posted empty does clear its condition.
            if (const TcVariable* value = aParams.FindVariable(name))
                condition->SetFromValue(Trim(value->AsString()));
            if (const TcVariable* op = aParams.FindVariable("Op_" + name)) {
                // An operator that cannot be read as a number counts as 1 and raises no error.
                int32_t number = 1;
                if (!TryStrToInt(Trim(op->AsString()), number)) number = 1;
                // the range needs an upper value a web condition does not have
                if (number == soBetween) RaiseUserError("This option is invalid for this type of field.");
                condition->SetOperator(number);
            }
        }
    } catch (const std::exception& e) {
        Session().ShowMessage(e.what());
        return false;
    }
    return true;
}

// Gives the base dataset its default query back and opens it. A search without a base dataset,
// such as one for a reference, has nothing to restore.
void TcSearchWeb::HandleSearchCancel() {
    if (!BaseDataset()) return;
    BaseDataset()->DefaultSQL();
    BaseDataset()->Open();
}

// Delivers the chosen key to one target: the condition of another search, else a column of a
// dataset, else the base dataset.
void TcSearchWeb::ApplyKey(const std::string& aKeyValue) {
    if (!fConditionOwnerID.empty()) {
        // The owner is looked up by identifier because it may have been freed since the search
        // began. If it or its condition is gone the key is dropped; it must not fall through to
        // the targets below, hence the return outside the test.
        auto* web = dynamic_cast<TcBaseWebSession*>(&Session());
        auto* owner =
            web ? dynamic_cast<IWebSearchOwner*>(web->GetWebItemByWebID(fConditionOwnerID)) : nullptr;
        if (TcSearchInfoWeb* condition = owner && owner->OwnedSearch()
                                             ? owner->OwnedSearch()->Condition(fConditionFieldName)
                                             : nullptr)
            condition->SetFromValue(aKeyValue);
        return;
    }
    if (fSearchedColumnInfo && fSearchedDataset) {
        TcMetadataset& mds = fSearchedDataset->Dataset();
        TField* field = mds.ColumnField(*fSearchedColumnInfo);
        if (!field) return;
        // The key becomes a pending edit of the current record; nothing is posted here. A dataset
        // already in edit mode is left so, which keeps the user's other changes.
        if (!mds.InEditMode()) mds.Edit();
        // An empty key means no reference, so the field is cleared and not given an empty text.
        if (aKeyValue.empty())
            field->Clear();
        else
            field->SetText(aKeyValue);
        return;
    }
    if (TcMetadataset* base = BaseDataset()) {
        // The dataset is closed before it is opened again on the one key, so the rows of the
        // earlier query do not remain.
        base->Close();
        base->OpenKey(aKeyValue);
    }
}

// Runs the query and acts on the number of records. Returns 1 when a key was applied and the
// search is done; 0 when the user still has to choose or answer, nothing was found, or the query
// failed.
int TcSearchWeb::HandleSearchResult() {
    fKeyValues.Clear();
    try {
        OpenSearchDataset();
    } catch (const std::exception& e) {
        Session().ShowMessage(e.what());
        // The code may still be that of an earlier run; setting it to unknown sends a failed query
        // to the default branch and not to an old result.
        fQueryResultCode = sqrUnknown;
    }
    auto* web = dynamic_cast<TcBaseWebSession*>(&Session());
    switch (fQueryResultCode) {
    case sqrSingleRecord: {
        const std::string key = GetResult();
        fKeyValues.Add(key);
        ApplyKey(key);
        return 1;
    }
    case sqrMultiRecord:
        if (web && (fSearchForm || fEmbeddingFrame)) {
            // Must come before the result screen is made, because that screen's constructor reads
            // the result dataset and its field list.
            PrepareResult(true);
            // the result screen goes with the screen or frame that owns the search
            TcWebItem* parent = fSearchForm ? static_cast<TcWebItem*>(fSearchForm) : fEmbeddingFrame;
            auto* result = NewWebItem<TcwiSearchResultForm>(web->LockConnection(), *this,
                                                            web->LockRequestingWebItem(), parent, *web);
            // Makes the new screen the answer to the running request; without it the browser would
            // get the condition page again.
            web->SetLockResultWebItem(result);
            fWaitingForResultBox = true;
        }
        return 0;
    case sqrEmpty: {
        if (web && EmbeddingWizard()) {
            AskNoResult(*web);
            return 0;
        }
        // The base dataset names what was sought, with the result dataset as fallback. A table
        // with plural name "Orders" gives "No orders found".
        const TcMetadataset* named = BaseDataset() ? BaseDataset() : ResultMDS();
        Session().ShowMessage(Format(Dutch(Session()) ? "Geen %s gevonden" : "No %s found",
                                     {LowerCase(TableName(named, true))}));
        return 0;
    }
    default:
        return 0;
    }
}

// Null for a search that has no embedding frame, and for one whose frame belongs to a form and not
// to a wizard.
TcwiWizard* TcSearchWeb::EmbeddingWizard() const {
    return fEmbeddingFrame ? dynamic_cast<TcwiWizard*>(&fEmbeddingFrame->Form()) : nullptr;
}

// Asks what to do when a wizard's search finds nothing. It uses the embedding frame without a
// test, so call it only after EmbeddingWizard gave a wizard.
void TcSearchWeb::AskNoResult(TcBaseWebSession& aSession) {
    const TcMetadataset* active = ActiveDataset() ? ActiveDataset() : BaseDataset();
    const bool dutch = Dutch(aSession);
    bool insertAllowed = false;
    // Inserting is offered when the frame's dataset definition allows it; a frame without a
    // definition does not offer it.
    if (TcDatasetDef* def = fEmbeddingFrame->Handler().BaseFrameDef().DatasetDef())
        insertAllowed = def->GetYNAttribute(TcDatasetDef::idxAllowInsert);
    // The answer comes in a later request, when the frame and this search may be gone. The
    // callback therefore holds the frame's identifier and finds the search through it again,
    // instead of capturing this.
    const std::string ownerID = fEmbeddingFrame->WebIdentifier();
    TcBaseWebSession* session = &aSession;
    fWaitingForResultBox = true;
    aSession.ShowDialogWithResume(
        Format(dutch ? "Zoek %s" : "Search %s", {TableName(active, false)}),
        Format(dutch ? "Geen %s gevonden" : "No %s found", {LowerCase(TableName(active, true))}),
        GetSearchButtons(insertAllowed), [session, ownerID](int aButtonIndex) {
            auto* owner = dynamic_cast<IWebSearchOwner*>(session->GetWebItemByWebID(ownerID));
            if (TcSearchWeb* search = owner ? owner->OwnedSearch() : nullptr)
                search->HandleNoResultAnswer(aButtonIndex);
        });
}

// Index 2 is the button for a new record; any other answer just ends the waiting and leaves the
// wizard on its page.
void TcSearchWeb::HandleNoResultAnswer(int aButtonIndex) {
    fWaitingForResultBox = false;
    if (aButtonIndex != 2) return;
    TcMetadataset* active = ActiveDataset() ? ActiveDataset() : BaseDataset();
    if (!active) return;
    // The dataset must be open to insert into, but no existing record is wanted, so it is opened
    // empty first. The wizard then goes on with the new record as the current one.
    active->OpenEmpty();
    active->Insert();
    auto* web = dynamic_cast<TcBaseWebSession*>(&Session());
    StepEmbeddingWizard(web ? web->LockConnection() : nullptr);
}

// Moves the embedding wizard to its next page, if it allows that. Without a wizard it just ends
// the waiting.
void TcSearchWeb::StepEmbeddingWizard(TcWebConnection* aConnection) {
    fWaitingForResultBox = false;
    TcwiWizard* wizard = EmbeddingWizard();
    if (!wizard) return;
    TcWizardHandler& handler = wizard->GetHandler();
    // Up only while the wizard steps, so that this step can be told from one where the user still
    // has to search. Both the normal and the failing path take it down; a flag left up would
    // affect the next step too.
    fStepWithoutSearch = true;
    try {
        if (handler.CanExecuteNext()) handler.ExecuteNext();
    } catch (const std::exception& e) {
        fStepWithoutSearch = false;
        // The session gets the first chance to deal with the error, together with the frame it
        // arose in; if it declines, the same exception is passed on.
        if (!wizard->Session().HandleException(aConnection, e, handler.CurrentFrameHandler())) throw;
        return;
    }
    fStepWithoutSearch = false;
}

// Handles the button chosen on the result screen. Returns 1 when records were taken over, 0 when
// nothing was; the calling button decides from this which screens to close.
int TcSearchWeb::HandleSearchResultResult(TcwiSearchResultFormButtonType aType) {
    switch (aType) {
    case srfSelectAll: {
        TcMetadataset* base = BaseDataset();
        if (!base) return 0;
        // The old keys are cleared first and the new ones collected before the base dataset is
        // closed, so that it can be opened again on exactly the records found.
        fKeyValues.Clear();
        CollectAllKeyValues();
        base->Close();
        base->OpenKeys(fKeyValues);
        // Several records are easier to see in a grid, so the frame that began the search switches
        // to it where its definition has one. The web frame's navigator is told as well, or its
        // buttons would still match the old view.
        if (fStartFrame && fStartFrame->BaseFrameDef().EnableGridLayout()) {
            fStartFrame->SetViewType(TDefaultFrameViewType::vtGrid);
            if (auto* frame = dynamic_cast<TcwiDefaultFrame*>(fStartWebFrame))
                frame->UpdateNavigatorViewType();
        }
        return 1;
    }
    case srfSelect: {
        // Without a current record there is no key to take, so the answer is the same as for
        // Cancel.
        if (!ResultMDS() || !ResultMDS()->Active() || ResultMDS()->RecordCount() == 0) return 0;
        fKeyValues.Clear();
        const std::string key = ResultMDS()->KeyValue();
        fKeyValues.Add(key);
        ApplyKey(key);
        return 1;
    }
    case srfCancel:
        fWaitingForResultBox = false;
        return 0;
    }
    return 0;
}

// ---- buttons --------------------------------------------------------------------------

namespace {

// The item's identifier is the input's name, which is how a post tells which button was pressed.
// CaptionToHTML changes the caption in place and fills in the access key, which is why the caption
// is copied first.
void WriteSubmitButton(const TcWebItem& aItem, const std::string& aCaption, std::string& aHTML) {
    std::string caption = aCaption, accessKey;
    CaptionToHTML(caption, accessKey, false);
    aHTML += aItem.Indent() + "<input type=\"submit\" class=\"button\" name=\"" + aItem.WebIdentifier() +
             "\" value=\"" + caption + "\"" + accessKey + ">\n";
}

} // namespace

TcwiSearchFormButton::TcwiSearchFormButton(TcSearchWeb& aSearch, bool aIsCancel, const std::string& aCaption,
                                           TcWebItem& aParent)
    : TcWebItemTableObject(nullptr, &aParent, aParent.Session()), fSearch(&aSearch), fIsCancel(aIsCancel),
      fCaption(aCaption) {}

void TcwiSearchFormButton::GetHTML(std::string& aHTML) {
    WriteSubmitButton(*this, fCaption, aHTML);
}

// Cancel does not read the posted values, so a mistyped date cannot keep the user on the page.
// Search needs accepted values and a result of 1; otherwise the screen stays, with the message
// shown or a result screen already set as the answer.
TcWebItem* TcwiSearchFormButton::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    bool done = false;
    if (fIsCancel) {
        fSearch->HandleSearchCancel();
        done = true;
    } else if (aConnection && fSearch->SetPostData(aConnection->fParams)) {
        done = fSearch->HandleSearchResult() == 1;
    }
    TcwiScreen* screen = GetScreen(false);
    if (!done || !screen) return GetScreen(true);
    // One step back: the screen this one was opened from.
    int depth = 1;
    TcWebItem* back = screen->GetSpawnedScreen(depth);
    // The button belongs to the screen it closes, so the screen may not be freed until the request
    // is over.
    DestroyAfterRequest(*screen);
    // A screen that is about to be freed must not be returned as the next page; null leaves the
    // choice to the caller.
    return back == screen ? nullptr : back;
}

TcwiSearchResultFormButton::TcwiSearchResultFormButton(TcwiSearchResultForm& aForm,
                                                       TcwiSearchResultFormButtonType aType,
                                                       const std::string& aCaption)
    : TcWebItemTableObject(nullptr, &aForm, aForm.Session()), fForm(&aForm), fType(aType),
      fCaption(aCaption) {}

void TcwiSearchResultFormButton::GetHTML(std::string& aHTML) {
    WriteSubmitButton(*this, fCaption, aHTML);
}

TcWebItem* TcwiSearchResultFormButton::HandleRequest(TcWebConnection* aConnection,
                                                     TcWebItem* aRequestingWebItem) {
    (void)aRequestingWebItem;
    TcwiSearchResultForm& form = *fForm;
    TcSearchWeb& search = form.Search();
    // Null when the search has no condition screen of its own, as with one embedded in a frame;
    // the choice of screens to close below depends on it.
    TcwiSearchForm* searchForm = search.SearchForm();
    const int answer = search.HandleSearchResultResult(fType);
    if (answer == 1 && search.EmbeddingWizard()) {
        // a record of the result list of a wizard page: the wizard goes on to its next page
        DestroyAfterRequest(form);
        TcwiWizard* wizard = search.EmbeddingWizard();
        search.StepEmbeddingWizard(aConnection);
        // Stepping the wizard may have set another screen as the answer, for instance one opened
        // by the next page. That one goes first, unless it is the result screen now being closed.
        if (TcWebItem* next = Session().LockResultWebItem(); next && next != &form) return next;
        return wizard;
    }
    // After a cancel the user returns to the conditions to try again. Without a condition screen
    // there is nothing else to close. In both cases just the result screen goes, one step back.
    if (answer == 0 || !searchForm) {
        DestroyAfterRequest(form);
        int depth = 1;
        return form.GetSpawnedScreen(depth);
    }
    // the screen that opened the condition form; the result screen goes with the condition form
    int depth = 2;
    TcWebItem* back = form.GetSpawnedScreen(depth);
    DestroyAfterRequest(*searchForm);
    return back == &form || back == searchForm ? nullptr : back;
}

// ---- screens ----------------------------------------------------------------------------

namespace {

// The form posts to the screen itself, and RunPostedButton then finds the button. The token input
// has to stand inside the form element, or it would not be sent with the post.
void WriteFormContent(TcwiScreen& aScreen, std::string& aHTML) {
    const std::string indent = aScreen.Spaces().Text(aScreen.GetInitialIndent());
    aHTML += indent + "<form action=\"?WI=" + aScreen.WebIdentifier() +
             "\" name=\"form\" class=\"frame\" method=\"post\">\n";
    aHTML += indent + "  " + aScreen.Session().FormTokenInput() + "\n";
    aScreen.TableGenerator().GetHTML(aHTML);
    aHTML += indent + "</form>\n";
}

// Returns the screen itself, to be shown again, when nothing was posted or no button of its own
// was pressed; otherwise the button decides the next page.
TcWebItem* RunPostedButton(TcwiScreen& aScreen, TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    if (!aConnection || !aConnection->fFormSubmitted) return &aScreen;
    TcWebItem* button = PostedDescendant(aScreen, aConnection->fParams);
    // a post of the result screen's buttons or grid goes to that screen itself
    if (!button || button->GetScreen(false) != &aScreen) return &aScreen;
    return button->HandleRequest(aConnection, aRequestingWebItem);
}

} // namespace

// Takes over the search. The web side of the filter dataset must exist before the interface is
// built, as the controls refer to it.
TcwiSearchForm::TcwiSearchForm(TcWebConnection* aConnection, std::unique_ptr<TcSearchWeb> aSearch,
                               TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem,
                               TcBaseWebSession& aSession)
    : TcwiScreen(aConnection, aRequestingWebItem, aParentWebItem, aSession, 13), fSearch(std::move(aSearch)) {
    fSearch->SetSearchForm(this);
    fFilterWeb = std::make_unique<TcWebMetaDataset>(*fSearch->FilterMDS(), aSession);
    // The indent texts are made while the table is built, so the level has to be set first.
    TableGenerator().Spaces().SetNrOfSpaces(GetInitialIndent() + 2);
    fSearch->BuildSearchInterface(TableGenerator(), *this, *fFilterWeb, true);
    fSearch->FilterMDS()->ActivateRules();
}

TcwiSearchForm::~TcwiSearchForm() {
    // the result screen and the controls go while the search's datasets still exist
    TableGenerator().Clear();
    FreeChildren();
    // The search, with its filter dataset, goes before that dataset's web side, the same order as
    // ~TcSearchWeb keeps for the result.
    fSearch.reset();
    fFilterWeb.reset();
}

void TcwiSearchForm::GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                                     std::string& aHTML) {
    TcwiScreen::GenerateContent(aConnection, aTagString, aHTML);
    if (SameText(aTagString, "Title")) {
        std::string caption = fSearch->Caption();
        // A search without a caption is named after the table sought, such as "Search orders" for
        // a plural name "Orders".
        if (caption.empty())
            caption =
                Format(Session().Language() == lNL ? "Zoek %s" : "Search %s",
                       {LowerCase(TableName(
                           fSearch->BaseDataset() ? fSearch->BaseDataset() : fSearch->FilterMDS(), true))});
        aHTML += HTMLEscape(caption);
    } else if (SameText(aTagString, "Content")) {
        WriteFormContent(*this, aHTML);
    }
}

TcWebItem* TcwiSearchForm::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    return RunPostedButton(*this, aConnection, aRequestingWebItem);
}

// Shows the records found in a grid with the buttons below it. The search is borrowed, not owned,
// and has to outlive this screen.
TcwiSearchResultForm::TcwiSearchResultForm(TcWebConnection* aConnection, TcSearchWeb& aSearch,
                                           TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem,
                                           TcBaseWebSession& aSession)
    : TcwiScreen(aConnection, aRequestingWebItem, aParentWebItem, aSession, 13), fSearch(&aSearch) {
    aSearch.SetSearchResultForm(this);
    TcMetadataset& result = *aSearch.ResultMDS();
    TcTableGenerator& tg = TableGenerator();
    tg.Spaces().SetNrOfSpaces(GetInitialIndent() + 2);
    fGrid = std::make_unique<TcWebGridDataLink>(*this, aSearch.ResultWeb(aSession), nullptr);
    // Without a field list in the search, the result's columns are shown except the blobs, whose
    // contents do not fit a grid cell.
    std::vector<TcColumnInfo*> columns = aSearch.ResultFieldList();
    if (columns.empty())
        for (const auto& column : result.Columns())
            if (column->Datatype != ldBlob) columns.push_back(column.get());
    fGrid->InitFieldList(columns, 12);
    tg.Make<TcTableObject>(static_cast<TITableObject*>(fGrid.get()));
    TcSpaces& spaces = tg.Spaces();
    const bool dutch = aSession.Language() == lNL;
    tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"buttonpanel\">");
    auto button = [&](TcwiSearchResultFormButtonType aType, const char* aEnglish, const char* aDutch) {
        tg.Make<TcTableObject>(static_cast<TITableObject*>(
            NewWebItem<TcwiSearchResultFormButton>(*this, aType, dutch ? aDutch : aEnglish)));
    };
    // Taking all records makes sense when the result can fill a dataset, as for a frame's search;
    // a search for a single reference has room for one key.
    if (aSearch.ResultAsDatasetAllowed()) button(srfSelectAll, "Se&lect all", "&Alles selecteren");
    button(srfSelect, "&Select", "&Selecteren");
    button(srfCancel, "&Cancel", "&Annuleren");
    tg.Make<TctoEcho>(spaces.DecText() + "</div>");
}

TcwiSearchResultForm::~TcwiSearchResultForm() {
    TableGenerator().Clear();
    FreeChildren();
    // The table holds a pointer to the grid, so it is cleared before the grid is freed.
    fGrid.reset();
    // Screens are freed at the end of a request, when the search may already point to a newer
    // result screen; that one must not be unregistered.
    if (fSearch->SearchResultForm() == this) fSearch->SetSearchResultForm(nullptr);
}

void TcwiSearchResultForm::GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                                           std::string& aHTML) {
    TcwiScreen::GenerateContent(aConnection, aTagString, aHTML);
    if (SameText(aTagString, "Title"))
        aHTML += HTMLEscape(Format(Session().Language() == lNL ? "Gevonden %s" : "%s found",
                                   {TableName(fSearch->ResultMDS(), true)}));
    else if (SameText(aTagString, "Content"))
        WriteFormContent(*this, aHTML);
}

TcWebItem* TcwiSearchResultForm::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    return RunPostedButton(*this, aConnection, aRequestingWebItem);
}

// ---- starting a search ------------------------------------------------------------------

TcwiSearchForm* StartWebSearch(const TcSearchArgs& aArgs, TcBaseWebSession& aSession,
                               const std::function<void(TcSearchWeb&)>& aPrepare) {
    // Has to come before Create, which otherwise would make the class installed before and fail
    // the test below.
    RegisterWebSearchClasses();
    std::unique_ptr<TcSearch> made = SearchClasses().Search.Create(aArgs);
    auto* web = dynamic_cast<TcSearchWeb*>(made.get());
    if (!web) RaiseInternalError("StartWebSearch", "The installed search class is not a web search.");
    // Ownership moves to a pointer of the web type. When the cast fails, made still owns the
    // object and frees it as the error is raised.
    std::unique_ptr<TcSearchWeb> search(web);
    made.release();
    // Runs before the dialog is created, so the target of the search is known by the time its
    // conditions are made.
    if (aPrepare) aPrepare(*search);
    search->CreateSearchDialog();
    // The screen owns the search from here on. Its parent is the session's root item and not the
    // item that asked, so it does not depend on that item's lifetime.
    auto* form =
        NewWebItem<TcwiSearchForm>(aSession.LockConnection(), std::move(search),
                                   aSession.LockRequestingWebItem(), &aSession.RootWebItem(), aSession);
    aSession.SetLockResultWebItem(form);
    return form;
}

// Starts a search for the key of a reference column. The key goes to the target set by aTarget, or
// else into the column of aDataset.
void StartReferenceSearch(TcWebMetaDataset& aDataset, TcColumnInfo& aColumn, TcWebItem& aFrom,
                          const std::function<void(TcSearchWeb&)>& aTarget) {
    (void)aFrom;
    TcVorTransaction& ct = aDataset.Dataset().CT();
    // The column's own filter goes first, then the one found for the referenced table. With -1 and
    // no foreign key there is nothing to look up, and the user gets the error.
    int32_t filterID = aColumn.FilterID;
    std::string referenced;
    if (aColumn.ForeignKey) referenced = aColumn.ForeignKey->RefTableIdentifier;
    if (filterID < 0 && !referenced.empty()) filterID = FilterIDByIdentifier(ct, referenced);
    if (filterID < 0)
        RaiseUserErrorFmt(aDataset.Session().Language() == lNL ? "Er is geen zoekdefinitie voor %s."
                                                               : "There is no search definition for %s.",
                          {aColumn.Name});
    // No base dataset is given: the answer is a single key for a field or condition, and the
    // records of aDataset must stay as they are.
    TcSearchArgs args;
    args.CT = &ct;
    args.ActiveDataset = &aDataset.Dataset();
    args.FilterID = filterID;
    StartWebSearch(args, aDataset.Session(), [&](TcSearchWeb& aSearch) {
        if (aTarget)
            aTarget(aSearch);
        else
            aSearch.SetSearchedColumn(&aDataset, &aColumn);
    });
}

// Starts a search that decides which records the frame shows. A frame without a dataset does
// nothing; one without a filter raises a user error.
void StartFrameSearch(TcDefaultFrameHandler& aHandler, TcwiBaseFrame& aFrame) {
    TcMetadataset* mds = aHandler.MDS();
    if (!mds) return;
    if (mds->FilterID() < 0)
        RaiseUserError(aFrame.Session().Language() == lNL ? "Er is geen zoekdefinitie voor dit scherm."
                                                          : "There is no search definition for this screen.");
    TcSearchArgs args;
    args.Handler = &aHandler.Owner();
    args.CT = &mds->CT();
    args.ResultAsDatasetAllowed = true;
    // The same dataset is active and base, so the records chosen, one or all, are opened in the
    // frame's own dataset, and Cancel restores its default query.
    args.ActiveDataset = mds;
    args.BaseDataset = mds;
    args.FilterID = mds->FilterID();
    StartWebSearch(args, aFrame.Session(), [&](TcSearchWeb& aSearch) {
        // Kept for Select all, which switches this frame to its grid and updates the web frame's
        // navigator.
        aSearch.fStartFrame = &aHandler;
        aSearch.fStartWebFrame = &aFrame;
    });
}

void RegisterWebSearchClasses() {
    // Every search start comes through here, possibly from several sessions at once; the flag
    // makes the overrides take place a single time per process.
    static std::once_flag registered;
    std::call_once(registered, [] {
        SearchClasses().Search.ResolveClassOverride<TcSearchWeb>();
        SearchClasses().SearchInfo.ResolveClassOverride<TcSearchInfoWeb>();
    });
}

} // namespace vor
