/*
 * Turns a stored search definition and the values a user enters into an SQL statement, runs it and
 * reports the keys found. ReadSearchDefinition loads the definition when a TcSearch is
 * constructed, CreateSearchDialog makes a search info for each condition column, and ExecuteSearch
 * builds the statement, binds its parameters, opens the result and acts on whether it has no, one
 * or several rows. Condition k, column k of the filter dataset and search info k belong together
 * by position, and the parameter names are built from that same k. The statement has to be built
 * before the parameters are collected, because SearchQuery fills the restriction values that
 * SearchParameters binds.
 */
#include "platform/search/search.hpp"

#include <algorithm>
#include <functional>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "db/dataset/data_set.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/search/search_cache.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/lan_str.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/view_handler.hpp"

namespace vor {

using namespace search_cache;

namespace {

constexpr const char* kOpen = "TcSearch.OpenSearchDataset";

std::string Joined(const std::vector<std::string>& aParts, const std::string& aSeparator) {
    std::string text;
    // The separator goes between parts only, so one part comes back unchanged and an empty list
    // gives an empty text.
    for (size_t i = 0; i < aParts.size(); ++i) {
        if (i > 0) text += aSeparator;
        text += aParts[i];
    }
    return text;
}

std::string OnClause(const std::string& aCondition) {
    if (aCondition.empty()) return {};
    // A condition that begins with a bracket is taken as already bracketed. "A.ID=B.ID" becomes "
    // ON (A.ID=B.ID)", while "(A.ID=B.ID)" is used as it stands.
    return aCondition[0] == '(' ? " ON " + aCondition : " ON (" + aCondition + ")";
}

//! The rows of a filter's child table in sequence order (ID breaks ties).
std::vector<TcmRecord*> InSequence(TcmTable& aTable, int32_t aIndexNr, int32_t aFilterID, int aSeqColumn,
                                   int aIDColumn) {
    std::vector<TcmRecord*> rows = RowsOfFilter(aTable, aIndexNr, aFilterID);
    // A row without a sequence number counts as 0 and comes before those numbered from 1. The
    // order matters because later steps pair rows with dataset columns by position.
    std::stable_sort(rows.begin(), rows.end(), [&](TcmRecord* a, TcmRecord* b) {
        const int32_t sa = a->Nvl(aSeqColumn, 0), sb = b->Nvl(aSeqColumn, 0);
        return sa != sb ? sa < sb : a->Nvl(aIDColumn, 0) < b->Nvl(aIDColumn, 0);
    });
    return rows;
}

// Columns of these types get a numeric parameter; integer types are not among them and are bound
// as text.
bool IsFloatDatatype(TLogicalDatatype aDatatype) {
    return aDatatype == ldFloat || aDatatype == ldDouble || aDatatype == ldDecimal;
}

//! A date-time number as the date controls deliver it.
double NumberOf(const std::string& aText, const TcColumnInfo& aColumn) {
    double value = 0;
    // Text that is no number ends the search with a message that names the field, before the
    // statement is opened.
    if (!TryStrToFloat(Trim(aText), value))
        RaiseUserErrorFmt("'%s' is not a valid value for field %s.", {aText, aColumn.Name});
    return value;
}

} // namespace

// ------------------------------------------------------- the stored definition

TcSearchDefinition ReadSearchDefinition(TcVorTransaction& aCT, int32_t aFilterID) {
    constexpr const char* kWhere = "TcSearch.GetFilterInfo";
    TcCacheDB& cache = CacheOf(aCT, kWhere);
    TcmRecord* filter = CacheTable(cache, tblFilter, kWhere).Find(aFilterID);
    if (!filter) RaiseInternalErrorFmt(kWhere, "Invalid filter %d.", {aFilterID});
    TcSearchDefinition def;
    def.ID = aFilterID;
    def.Identifier = filter->Nvl(fldFilter_Identifier, "");
    def.Name = filter->Nvl(fldFilter_Name, "");
    // Anything other than "Y", a missing value included, means that a search without conditions is
    // not allowed.
    def.FullTableScanAllowed = filter->Nvl(fldFilter_FullTableScanAllowed, "") == "Y";

    TcmTable& tables = CacheTable(cache, tblTable, kWhere);
    TcmTable& columns = CacheTable(cache, tblColumn, kWhere);
    TcmTable& defs = CacheTable(cache, tblFilterDef, kWhere);
    // The filter definitions have to be read before the column rows, which are linked to them by
    // position below.
    for (TcmRecord* row :
         InSequence(defs, idxFilterDef_Orv_Filter, aFilterID, fldFilterDef_SeqNr, fldFilterDef_ID)) {
        TcSearchFilterDef fd;
        fd.ID = row->Nvl(fldFilterDef_ID, -1);
        fd.SeqNr = row->Nvl(fldFilterDef_SeqNr, 0);
        const TcmRecord* table = tables.Find(row->Nvl(fldFilterDef_Orv_Table, -1));
        fd.TableIdentifier = table ? table->Nvl(fldTable_Identifier, "") : std::string();
        fd.Alias = Trim(row->Nvl(fldFilterDef_Alias, ""));
        fd.JoinedAlias = Trim(row->Nvl(fldFilterDef_JoinedAlias, ""));
        fd.JoinCondition = Trim(row->Nvl(fldFilterDef_JoinCondition, ""));
        fd.WhereClause = Trim(row->Nvl(fldFilterDef_WhereClause, ""));
        def.FilterDefs.push_back(std::move(fd));
    }
    // Turns a filter definition's ID into its position in FilterDefs. With IDs 40, 41, 42 the ID
    // 41 gives 1. An unknown or missing ID gives 0, the first definition, so the result is a valid
    // index whenever the list is not empty; the query builders check for that first.
    const auto filterDefIndex = [&def](int32_t aID) {
        for (size_t i = 0; i < def.FilterDefs.size(); ++i)
            if (def.FilterDefs[i].ID == aID) return static_cast<int>(i);
        return 0;
    };
    const auto columnIdentifier = [&columns](int32_t aID) {
        const TcmRecord* column = columns.Find(aID);
        return column ? column->Nvl(fldColumn_Identifier, "") : std::string();
    };
    // The column rows of one child table: the fields that both kinds share.
    struct TFields {
        int ID, SeqNr, Name, Column, FilterDef;
    };
    // Reads the condition rows and the result rows alike: aFields names the column numbers of the
    // table at hand, and aMore fills in what just one of the two kinds has.
    const auto readColumns = [&](TcmTable& aTable, int32_t aIndexNr, const TFields& aFields,
                                 std::vector<TcSearchColumnDef>& aColumns,
                                 const std::function<void(TcmRecord&, TcSearchColumnDef&)>& aMore) {
        for (TcmRecord* row : InSequence(aTable, aIndexNr, aFilterID, aFields.SeqNr, aFields.ID)) {
            TcSearchColumnDef column;
            column.ID = row->Nvl(aFields.ID, -1);
            column.SeqNr = row->Nvl(aFields.SeqNr, 0);
            column.Name = row->Nvl(aFields.Name, "");
            column.ColumnID = row->Nvl(aFields.Column, -1);
            column.ColumnIdentifier = columnIdentifier(column.ColumnID);
            column.FilterDef = filterDefIndex(row->Nvl(aFields.FilterDef, -1));
            aMore(*row, column);
            aColumns.push_back(std::move(column));
        }
    };
    readColumns(CacheTable(cache, tblFilterFilterColumn, kWhere), idxFilterFilterColumn_Orv_Filter,
                {fldFilterFilterColumn_ID, fldFilterFilterColumn_SeqNr, fldFilterFilterColumn_Name,
                 fldFilterFilterColumn_Orv_Column, fldFilterFilterColumn_Orv_FilterDef},
                def.Conditions, [](TcmRecord& aRow, TcSearchColumnDef& aColumn) {
                    aColumn.Operator = aRow.Nvl(fldFilterFilterColumn_Orv_FilterOperator, 0);
                    // Flag has two meanings: for a condition it is the default display setting,
                    // for a result it is the visibility.
                    aColumn.Flag = aRow.Nvl(fldFilterFilterColumn_Defaultdisplay, "") == "Y";
                });
    readColumns(CacheTable(cache, tblFilterResultColumn, kWhere), idxFilterResultColumn_Orv_Filter,
                {fldFilterResultColumn_ID, fldFilterResultColumn_SeqNr, fldFilterResultColumn_Name,
                 fldFilterResultColumn_Orv_Column, fldFilterResultColumn_Orv_FilterDef},
                def.Results, [](TcmRecord& aRow, TcSearchColumnDef& aColumn) {
                    aColumn.Flag = aRow.Nvl(fldFilterResultColumn_Visible, "") == "Y";
                });
    return def;
}

// ----------------------------------------------------------------- TcSearchInfo

void TcSearchInfo::SetOperator(int32_t aValue) {
    // The check comes before any change, so after the error the old operator and its caption are
    // still in place.
    if (!OperatorIsValid(*fColumnInfo, aValue)) {
        if (fCT->Session().Language() == lNL)
            RaiseUserError("Deze optie kan niet gekozen worden voor dit veld.");
        RaiseUserError("This option is invalid for this type of field.");
    }
    fOperator = aValue;
    OperatorChanged(OperatorCaption(aValue));
    ContentChanged();
}

// Sets the operator without the validity check and without ContentChanged, since this is the
// starting state and not a user's change. The caller has to pass an operator that fits the column.
void TcSearchInfo::InitOperator(int32_t aValue) {
    fOperator = aValue;
    OperatorChanged(OperatorCaption(aValue));
}

std::string TcSearchInfo::OperatorCaption(int32_t aOperator) const {
    // An operator without a row has no caption (a definition error the
    // front end shows as an empty button).
    auto* cache = dynamic_cast<TcSessionCacheDB*>(fCT->Session().CacheDB());
    TcmTable* operators = cache ? cache->CacheDatabase().Tables(tblFilterOperator) : nullptr;
    const TcmRecord* row = operators ? operators->Find(aOperator) : nullptr;
    return row ? row->Nvl(fldFilterOperator_Identifier, "") : std::string();
}

// An operator that takes no value counts as filled in at once, one that takes two needs both, and
// the others need the first. SearchConditions and SearchParameters both rely on this answer, so
// the statement and its parameters cover the same fields.
bool TcSearchInfoText::HasData() const {
    const TcSearchOperatorInfo* info = SearchOperatorInfo(fOperator);
    if (!info) return false;
    if (info->ValueCount == 0) return true;
    if (info->ValueCount == 2) return !fFrom.empty() && !fTo.empty();
    return !fFrom.empty();
}

void TcSearchInfoText::SetValues(const std::string& aFrom, const std::string& aTo) {
    // Date and time columns take the date-time number, as date controls
    // deliver it; a date text is turned into that number here.
    const auto deliver = [this](const std::string& aText) {
        // Empty text and columns that hold no date or time pass through unchanged.
        if (aText.empty() || !IsDateTimeDatatype(ColumnInfo().Datatype)) return aText;
        double number = 0;
        // Text that already reads as a number is taken as a date-time number and kept as typed;
        // parsing it as a date is tried only after that.
        if (TryStrToFloat(Trim(aText), number)) return aText;
        TDateTime date = 0;
        if (!TryStrToDateTime(Trim(aText), date)) {
            // The text is kept so that the user can still see it, and AllowExecSearch refuses to
            // run the search while the flag is false.
            fContentIsValid = false;
            return aText;
        }
        return FloatToStr(date);
    };
    // Reset before both conversions, as either of them may clear it; resetting in between would
    // lose a bad first value.
    fContentIsValid = true;
    fFrom = deliver(aFrom);
    fTo = deliver(aTo);
    ContentChanged();
}

// --------------------------------------------------------------------- TcSearch

TcSearch::TcSearch(const TcSearchArgs& aArgs)
    : fCT(aArgs.Handler ? &aArgs.Handler->CT() : aArgs.CT), fHandler(aArgs.Handler), fFrame(aArgs.Frame),
      fFilterID(aArgs.FilterID), fContinueMessage(aArgs.ContinueMessage), fBaseDataset(aArgs.BaseDataset),
      fActiveDataset(aArgs.ActiveDataset), fValidateSingleRecord(aArgs.ValidateSingleRecord),
      fResultAsDatasetAllowed(aArgs.ResultAsDatasetAllowed), fResultFieldList(aArgs.ResultFieldList) {
    // The handler's transaction is taken when there is a handler, otherwise the one in the
    // arguments. Without either, the definition could not be read on the next line.
    if (!fCT) RaiseInternalError("TcSearch.Create", "No transaction assigned.");
    GetFilterInfo();
    // The title comes from the definition that GetFilterInfo has just read, so this line has to
    // follow it.
    fCaption = aArgs.Caption.empty() ? fFilterTitle : aArgs.Caption;
}

TcSearch::~TcSearch() {
    // The search infos point to columns of the filter dataset, so they are cleared here, before
    // the members themselves are destroyed.
    fSearchInfos.clear();
    fFilterFieldList.clear();
    fResultFieldList.clear();
}

TcBaseSession& TcSearch::Session() const {
    return fCT->Session();
}

void TcSearch::GetFilterInfo() {
    fDefinition = ReadSearchDefinition(*fCT, fFilterID);
    if (!fDefinition.Name.empty()) {
        fFilterTitle = fDefinition.Name;
    } else {
        // Without a name the identifier serves as the title, in lower case with a capital first
        // letter: "TEMP.57.ORDERS" becomes "Temp.57.orders".
        fFilterTitle = LowerCase(fDefinition.Identifier);
        if (!fFilterTitle.empty()) fFilterTitle[0] = UpCase(fFilterTitle[0]);
    }
    fFullTableScanAllowed = fDefinition.FullTableScanAllowed;
}

void TcSearch::DetermineFirstFilterDefID() {
    if (fDefinition.FilterDefs.empty())
        RaiseInternalError("TcSearch.DetermineFirstFilterDefID", "FilterDef expected.");
    fFirstFilterDefID = fDefinition.FilterDefs.front().ID;
}

TcSearchInfo* TcSearch::SearchInfo(int aIndex) const {
    // An index outside the list gives a null pointer instead of an error.
    return aIndex >= 0 && static_cast<size_t>(aIndex) < fSearchInfos.size() ? fSearchInfos[aIndex].get()
                                                                            : nullptr;
}

std::string TcSearch::CreateFullQuery(std::string& aMainTable) const {
    if (fDefinition.FilterDefs.empty()) RaiseInternalError("TcSearch.CreateFullQuery", "FilterDef expected.");
    std::vector<std::string> columns;
    // The condition columns are selected in their stored order, which makes column k of the filter
    // dataset the column of condition k.
    for (const TcSearchColumnDef& column : fDefinition.Conditions)
        columns.push_back(fDefinition.FilterDefs[column.FilterDef].Qualifier() + column.ColumnIdentifier);
    std::string sql = "SELECT \r\n   " + Joined(columns, ",\r\n   ") + "\r\nFROM \r\n   ";
    for (const TcSearchFilterDef& fd : fDefinition.FilterDefs) {
        // A definition that hangs on another is joined with a plain join here; the choice between
        // inner and outer joins is left to SearchQuery.
        if (!fd.JoinedAlias.empty()) sql += "\r\n   JOIN ";
        sql += fd.TableIdentifier;
        if (!fd.Alias.empty()) sql += " " + fd.Alias;
        sql += OnClause(fd.JoinCondition);
    }
    aMainTable = fDefinition.FilterDefs.front().TableIdentifier;
    return sql;
}

void TcSearch::CreateSearchDialog() {
    std::string mainTable;
    const std::string sql = CreateFullQuery(mainTable);
    DetermineFirstFilterDefID();
    // The old search infos point into the old filter dataset, so they have to go before it is
    // replaced two lines below.
    fSearchInfos.clear();
    fFilterFieldList.clear();
    fFilterMDS = TcMetadataset::CreateEx(*fCT, mainTable, sql);
    const auto& columns = fFilterMDS->Columns();
    // A column takes over the look and visibility of the base dataset's column with the same field
    // name and the same table. The first match wins. The table is compared as well because two
    // joined tables can both have a field such as NAME.
    if (fBaseDataset)
        for (const auto& column : columns)
            for (const auto& base : fBaseDataset->Columns())
                if (SameText(base->Fieldname, column->Fieldname) && column->Table && base->Table &&
                    SameText(base->Table->Identifier, column->Table->Identifier)) {
                    column->AssignDisplayProperties(*base);
                    column->Visible = base->Visible;
                    break;
                }
    // Pairs columns and conditions by position and stops at the shorter list, so neither index can
    // run past its end.
    for (size_t k = 0; k < columns.size() && k < fDefinition.Conditions.size(); ++k) {
        std::unique_ptr<TcSearchInfo> info = SearchClasses().SearchInfo.Create(*fCT, *columns[k]);
        if (!info) RaiseInternalError("TcSearch.CreateSearchDialog", "No search info class registered.");
        // The operator stored with the condition is passed through InitialSearchOperator first,
        // because InitOperator itself does not check it.
        info->InitOperator(InitialSearchOperator(*columns[k], fDefinition.Conditions[k].Operator));
        fSearchInfos.push_back(std::move(info));
    }
}

// Builds the text of the filled-in conditions. aQualify turns a definition's position and a column
// identifier into the name used in the statement; SearchQuery's version also records that the
// table is needed.
template <class F> std::vector<std::string> TcSearch::SearchConditions(F&& aQualify) const {
    std::vector<std::string> conditions;
    for (size_t k = 0; k < fSearchInfos.size() && k < fDefinition.Conditions.size(); ++k) {
        const TcSearchInfo& info = *fSearchInfos[k];
        if (!info.HasData()) continue;
        const TcSearchColumnDef& column = fDefinition.Conditions[k];
        // k is passed on even when earlier fields were skipped. If fields 0 and 2 are filled in,
        // the numbers are 0 and 2, and SearchParameters uses the same ones for its names.
        conditions.push_back(SearchConditionText(
            info.Operator(), aQualify(column.FilterDef, column.ColumnIdentifier), static_cast<int>(k)));
    }
    return conditions;
}

std::string TcSearch::CreateSearchQuery(std::string& aMainTable) {
    return SearchQuery(aMainTable, false);
}

std::string TcSearch::SearchStatement(std::string& aMainTable) {
    // With a base dataset and a list of result fields, the statement is the base dataset's own SQL
    // narrowed by the conditions. Otherwise it is built from the definition.
    if (fBaseDataset && !fResultFieldList.empty()) return CreateBaseQuery(aMainTable);
    return SearchQuery(aMainTable, true);
}

std::string TcSearch::SearchQuery(std::string& aMainTable, bool aWithGroupBy) {
    const auto& defs = fDefinition.FilterDefs;
    if (defs.empty()) RaiseInternalError("TcSearch.CreateSearchQuery", "FilterDef expected.");
    // Join type per filter def: -1 unused, 0 the main table, 1 inner, 2 left outer.
    std::vector<int> joinType(defs.size(), -1);
    std::vector<size_t> used;
    // Marks a definition as used, or raises an outer join to an inner one. It never goes the other
    // way, and the main table keeps its 0. A table first used for a result (2) and then for a
    // condition (1) ends up as 1.
    const auto use = [&](size_t aIndex, int aType) {
        if (joinType[aIndex] < 0) {
            joinType[aIndex] = aType;
            used.push_back(aIndex);
        } else if (aType == 1 && joinType[aIndex] == 2) {
            joinType[aIndex] = 1;
        }
    };
    use(0, 0);
    // A colon in the join condition means that it holds a parameter. Such a table is joined even
    // when no column of it is used, because leaving it out would also drop the restriction.
    for (size_t i = 1; i < defs.size(); ++i)
        if (defs[i].JoinCondition.find(':') != std::string::npos) use(i, 1);

    std::vector<std::string> selected;
    for (const TcSearchColumnDef& column : fDefinition.Results) {
        selected.push_back(defs[column.FilterDef].Qualifier() + column.ColumnIdentifier);
        // A table needed just for a result is joined outer, so a main row without a partner there
        // is still found.
        use(static_cast<size_t>(column.FilterDef), 2);
    }
    // This has to run before the joins are resolved, since it may add tables or make outer joins
    // inner.
    std::vector<std::string> conditions = SearchConditions([&](int aDef, const std::string& aColumn) {
        use(static_cast<size_t>(aDef), 1);
        return defs[aDef].Qualifier() + aColumn;
    });

    // Every used filter def brings the one it hangs on, depth first. An
    // inner join makes the outer join it hangs on inner too: the inner joins
    // are written before the outer ones, and a row without that table is
    // left out by the inner join anyway.
    const auto resolve = [&](auto&& aSelf, size_t aIndex) -> void {
        const std::string& joined = defs[aIndex].JoinedAlias;
        if (joined.empty()) return;
        size_t target = defs.size();
        // The first definition with that alias is the one taken, and size() stands for "not
        // found".
        for (size_t i = 0; i < defs.size() && target == defs.size(); ++i)
            if (defs[i].Alias == joined) target = i;
        if (target == defs.size())
            RaiseInternalError("TcSearch.ResolveFilterDefs.ResolveFilterDef", "FilterDef expected.");
        // The walk ends at a table that is already used, unless an inner join hangs on an outer
        // one. If C is inner and hangs on B, which is outer, B becomes inner and its own target is
        // looked at next.
        if (joinType[target] >= 0 && !(joinType[aIndex] == 1 && joinType[target] == 2)) return;
        // A table that was not used until now comes in as an inner join, whatever the type of the
        // one that needs it. Each step adds or raises a table, which can happen a limited number
        // of times, so the recursion ends.
        use(target, 1);
        aSelf(aSelf, target);
    };
    // Loops over a copy because use() appends to the list while the loop runs, which could move
    // the elements under the iterator.
    for (const size_t index : std::vector<size_t>(used))
        resolve(resolve, index);

    std::string from = "FROM \r\n   ";
    const auto join = [&](size_t aIndex) {
        const TcSearchFilterDef& fd = defs[aIndex];
        if (joinType[aIndex] == 2)
            from += "\r\n   LEFT OUTER JOIN ";
        else if (joinType[aIndex] == 1)
            from += "\r\n   JOIN ";
        from += fd.TableIdentifier;
        if (!fd.Alias.empty()) from += " " + fd.Alias;
        from += OnClause(fd.JoinCondition);
    };
    // Inner joins are written in definition order and the outer ones after them. Within each group
    // a table therefore has to be defined after the one it hangs on, as its join condition refers
    // to that one's alias.
    for (size_t i = 0; i < defs.size(); ++i)
        if (joinType[i] == 0 || joinType[i] == 1) join(i);
    for (size_t i = 0; i < defs.size(); ++i)
        if (joinType[i] == 2) join(i);

    // Where clauses and the user's row restrictions of every used table.
    fRestrictionValues.clear();
    for (size_t i = 0; i < defs.size(); ++i) {
        // Tables that are not joined are skipped; a condition on one of them would name an alias
        // that the statement does not have.
        if (joinType[i] < 0) continue;
        if (!defs[i].WhereClause.empty()) conditions.push_back(defs[i].WhereClause);
        for (const TcRestrictedTable* restriction :
             Session().GetRestrictedTables(UpperCase(defs[i].TableIdentifier))) {
            const std::string column =
                (defs[i].Alias.empty() ? std::string() : defs[i].Alias + ".") + restriction->FieldName_Read;
            std::vector<std::string> values =
                SplitPropertyValues(Session().User().GetProperty(restriction->UserProperty));
            // Without any value the IN list is one NULL parameter: only the
            // rows that are not restricted are found.
            if (values.empty()) values.emplace_back();
            std::string list;
            // The parameter number is the count of values stored so far and runs on across tables.
            // Two values for the first table give PR0 and PR1, and the next table starts at PR2.
            for (const std::string& value : values) {
                if (!list.empty()) list += ", ";
                // A long text, not of the column's type: a value longer
                // than the column then finds no row instead of failing.
                list += "CAST(:PR" + std::to_string(fRestrictionValues.size()) + " AS VARCHAR(8191))";
                fRestrictionValues.push_back(value);
            }
            // A row passes when its column is NULL or holds one of the user's values. The leading
            // 1=-1 is never true and so lets no further row in. For REGION with 10 and 20 the list
            // holds the casts of PR0 and PR1.
            conditions.push_back("(1=-1 OR " + column + " IS NULL OR " + column + " IN (" + list + "))");
        }
    }

    std::string sql = "SELECT \r\n   " + Joined(selected, ",\r\n   ") + "\r\n" + from;
    if (!conditions.empty()) sql += "\r\nWHERE\r\n   " + Joined(conditions, " AND \r\n   ");
    // Grouping is added just for the statement that is run; CreateSearchQuery returns the text
    // without it.
    if (aWithGroupBy && fBaseDataset) {
        if (!fBaseDataset->BaseGroupBy().empty()) sql += "\r\nGROUP BY " + fBaseDataset->BaseGroupBy();
        if (!fBaseDataset->BaseHaving().empty()) sql += "\r\nHAVING " + fBaseDataset->BaseHaving();
    }
    // Without an order of its own the result is sorted by the first selected column.
    sql += "\r\nORDER BY " + (fOrderBy.empty() ? std::string("1") : fOrderBy);
    aMainTable.clear();
    // The table name is taken from the result dataset's key column. On the first search that
    // dataset does not exist yet, so the name comes back empty.
    if (fResultMDS && fResultMDS->KeyColumn() && fResultMDS->KeyColumn()->Table)
        aMainTable = fResultMDS->KeyColumn()->Table->Identifier;
    return sql;
}

std::string TcSearch::CreateBaseQuery(std::string& aMainTable) const {
    const TcTableInfo* main = fBaseDataset->MainTable();
    const std::string qualifier = main && !main->Alias.empty() ? main->Alias + "." : std::string();
    // The conditions are qualified with the main table's alias, whichever definition they belong
    // to, because the definition's own aliases do not occur in the base SQL.
    const std::vector<std::string> conditions =
        SearchConditions([&](int, const std::string& aColumn) { return qualifier + aColumn; });
    std::string sql = fBaseDataset->BaseSQL();
    if (!conditions.empty()) {
        // The base SQL may already have a WHERE clause; the conditions then continue it instead of
        // starting a second one.
        sql += fBaseDataset->BaseSQLHasWhereClause() ? "   AND " : "\r\nWHERE\r\n   ";
        sql += Joined(conditions, " AND \r\n   ");
    }
    if (!fBaseDataset->BaseGroupBy().empty()) sql += "\r\nGROUP BY " + fBaseDataset->BaseGroupBy();
    if (!fBaseDataset->BaseHaving().empty()) sql += "\r\nHAVING " + fBaseDataset->BaseHaving();
    // An order chosen for the search replaces that of the base dataset. If neither is set, no
    // ORDER BY is written.
    if (!fOrderBy.empty())
        sql += "\r\nORDER BY " + fOrderBy;
    else if (!fBaseDataset->BaseOrderBy().empty())
        sql += "\r\nORDER BY " + fBaseDataset->BaseOrderBy();
    aMainTable = main ? main->Identifier : std::string();
    return sql;
}

std::vector<TcSearchParameter>
TcSearch::SearchParameters(const std::vector<std::string>& aParameterNames) const {
    std::vector<TcSearchParameter> parameters;
    const auto fieldValue = [&](TcMetadataset* aDataset, const std::string& aName) {
        if (!aDataset) RaiseInternalError(kOpen, "Masterdataset not assigned.");
        // A dataset that is not open is treated like one that lacks the field, so no value is read
        // from a closed dataset.
        TField* field = aDataset->Active() ? aDataset->FindField(aName) : nullptr;
        if (!field) RaiseInternalErrorFmt(kOpen, "Field %s not found in masterdataset.", {aName});
        return field->Value();
    };
    for (const std::string& name : aParameterNames) {
        // The prefix says where the value comes from: MASTER_CUSTOMER is field CUSTOMER of the
        // active dataset's master, and FIELD_CUSTOMER is that field of the active dataset itself.
        // The numbers 7 and 6 are the lengths of the prefixes. Names with neither prefix get no
        // value here.
        if (StartsText("MASTER_", name)) {
            TcMetadataset* master = fActiveDataset ? fActiveDataset->MasterDataset() : nullptr;
            if (!master) RaiseInternalError(kOpen, "Masterdataset not assigned.");
            parameters.push_back({name, fieldValue(master, name.substr(7))});
        } else if (StartsText("FIELD_", name)) {
            parameters.push_back({name, fieldValue(fActiveDataset, name.substr(6))});
        }
    }
    for (size_t k = 0; k < fSearchInfos.size(); ++k) {
        const TcSearchInfo& info = *fSearchInfos[k];
        if (!info.HasData()) continue;
        const TcColumnInfo& column = info.ColumnInfo();
        // Field 2 gets PF2 for its value and PT2 for the upper bound of a "between".
        const std::string from = "PF" + std::to_string(k), to = "PT" + std::to_string(k);
        const int32_t op = info.Operator();
        const TcSearchOperatorInfo* operatorInfo = SearchOperatorInfo(op);
        // Operators that take no value have a condition in the statement but nothing to bind.
        if (!operatorInfo || operatorInfo->ValueCount == 0) continue;
        if (IsDateTimeDatatype(column.Datatype) || IsFloatDatatype(column.Datatype)) {
            // These operators compare text, so for a date or a floating-point number they are an
            // error and not a conversion.
            if (op == soEqualCaseInsensitive || op == soContaining || op == soStartsWith || op == soEndsWith)
                RaiseInternalErrorFmt(kOpen, "Illegal operator for field %s.", {column.Identifier});
            const auto value = [&](const std::string& aText) -> Variant {
                const double number = NumberOf(aText, column);
                // A date is bound as a date-time variant; the number alone would lose the type.
                return IsDateTimeDatatype(column.Datatype) ? Variant::FromDateTime(number) : Variant(number);
            };
            parameters.push_back({from, value(info.GetFromValue())});
            if (op == soBetween) parameters.push_back({to, value(info.GetToValue())});
            continue;
        }
        switch (op) {
        case soEqualCaseInsensitive:
            parameters.push_back({from, Variant(info.GetFromValue())});
            break;
        case soContaining:
            parameters.push_back({from, Variant(FitSearchValue(column, "", info.GetFromValue(), ""))});
            break;
        // The wildcard is handed over separately from what the user typed: it follows the text for
        // "starts with" and precedes it for "ends with". "ab" is thus passed with "%" behind it or
        // in front of it.
        case soStartsWith:
            parameters.push_back({from, Variant(LikeSearchValue(column, "", info.GetFromValue(), "%"))});
            break;
        case soEndsWith:
            parameters.push_back({from, Variant(LikeSearchValue(column, "%", info.GetFromValue(), ""))});
            break;
        default:
            parameters.push_back({from, Variant(info.GetFromValue())});
            if (op == soBetween) parameters.push_back({to, Variant(info.GetToValue())});
        }
    }
    // An empty restriction value is bound as NULL. This is the placeholder SearchQuery adds for a
    // user without values; as NULL equals nothing, the IN list then matches no row.
    for (size_t i = 0; i < fRestrictionValues.size(); ++i)
        parameters.push_back({"PR" + std::to_string(i), fRestrictionValues[i].empty()
                                                            ? Variant::Null()
                                                            : Variant(fRestrictionValues[i])});
    return parameters;
}

void TcSearch::OpenSearchDataset() {
    std::string mainTable;
    // Has to come first: it also collects the restriction values that are bound further down.
    const std::string sql = SearchStatement(mainTable);
    if (!fResultMDS) {
        TcMetadatasetParts parts;
        parts.SQL = sql;
        parts.MainTableIdentifier = mainTable;
        fResultMDS = TcMetadataset::CreateIn(*fCT, parts);
        fResultMDS->ActivateRules();
    } else {
        // A repeated search keeps the result dataset with its activated rules and just closes it,
        // so that the statement can be changed and its parameters set anew.
        fResultMDS->Close();
    }
    TcDatasetConnection& connection = *fResultMDS->DatasetConnection();
    // The same statement again keeps its prepared form.
    if (connection.GetSQL() != sql) connection.SetSQL(sql);
    connection.Prepare();
    TParams& params = connection.Params();
    // The names are gathered from the prepared statement because MASTER_ and FIELD_ parameters
    // come from the definition's own SQL text and are not known beforehand.
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i)
        names.push_back(params[i].Name);
    // A value whose parameter does not occur in the statement is passed over.
    for (const TcSearchParameter& parameter : SearchParameters(names))
        if (TParam* param = params.FindParam(parameter.Name)) param->SetValue(parameter.Value);
    fQueryResultCode = sqrUnknown;
    fResultMDS->Open(false);
    if (fResultMDS->Eof()) {
        fQueryResultCode = sqrEmpty;
        return;
    }
    // One step forward is enough to tell one row from several, without counting the whole result.
    // With several rows the cursor goes back to the first.
    fResultMDS->Next();
    if (fResultMDS->Eof()) {
        fQueryResultCode = sqrSingleRecord;
    } else {
        fResultMDS->First();
        fQueryResultCode = sqrMultiRecord;
    }
}

TSearchDialogResult TcSearch::SearchKey() {
    RaiseInternalError("TcSearch.ExecuteKey", "NYI");
}

bool TcSearch::AllowExecSearch() const {
    bool hasData = false;
    for (const auto& info : fSearchInfos)
        if (info->HasData()) {
            // One filled-in field with an unreadable date blocks the search, even where a search
            // without conditions is allowed. Fields without data are not looked at.
            if (!info->fContentIsValid) return false;
            hasData = true;
        }
    return hasData || fFullTableScanAllowed || fForceAllowExecSearch;
}

TSearchDialogResult TcSearch::ExecuteSearch() {
    // The list belongs to the object, so keys of an earlier search would otherwise be mixed with
    // the new ones.
    fKeyValues.Clear();
    OpenSearchDataset();
    switch (fQueryResultCode) {
    case sqrEmpty:
        // With no rows the user may choose to go on, which gives sdrUnknown so that the caller can
        // tell it from a plain "not found".
        return ConfirmContinue() ? sdrUnknown : sdrNotFound;
    case sqrSingleRecord:
        // A single row is accepted at once unless the caller wants it confirmed; in that case it
        // is shown like a result with several rows.
        if (!fValidateSingleRecord) {
            fKeyValues.Add(GetResult());
            return sdrFound;
        }
        [[fallthrough]];
    case sqrMultiRecord:
        PrepareResult(true);
        return ShowSearchResult();
    default:
        return sdrUnknown;
    }
}

void TcSearch::PrepareResult(bool aRetryAllowed) {
    (void)aRetryAllowed;
    if (!fResultMDS) return;
    const auto& columns = fResultMDS->Columns();
    // Columns are matched by ID, and those with a negative ID are left out, since unrelated
    // columns could share such a value.
    if (fBaseDataset)
        for (const auto& column : columns)
            for (const auto& base : fBaseDataset->Columns())
                if (column->ID >= 0 && base->ID == column->ID) {
                    column->AssignDisplayProperties(*base);
                    break;
                }
    // By position; result columns past the definition's rows keep their properties.
    for (size_t k = 0; k < columns.size() && k < fDefinition.Results.size(); ++k) {
        const TcSearchColumnDef& row = fDefinition.Results[k];
        if (!row.Name.empty()) columns[k]->Name = row.Name;
        // The flag can hide a column but never shows one: a column made invisible by the base
        // dataset's properties stays so.
        if (!row.Flag) columns[k]->Visible = false;
    }
}

std::vector<std::string> TcSearch::GetSearchButtons(bool aAddEnabled) const {
    std::vector<std::string> buttons{LanStr(Session(), "SEARCH_CAP_ADVANCEDSEARCH"),
                                     LanStr(Session(), "SEARCH_CAP_SEARCHAGAIN")};
    // The add button comes last, so the positions of the other two are the same with or without
    // it.
    if (aAddEnabled) buttons.push_back(LanStr(Session(), "SEARCH_CAP_ADD"));
    return buttons;
}

std::string TcSearch::GetResult() const {
    // A key can be read just after a search that found something; after an empty one, or before
    // the first, there is no current row.
    if (!fResultMDS || (fQueryResultCode != sqrSingleRecord && fQueryResultCode != sqrMultiRecord))
        RaiseInternalError("TcSearch.GetResult", "Invalid query result.");
    return fResultMDS->KeyValue();
}

void TcSearch::CollectAllKeyValues() {
    if (!fResultMDS || !fResultMDS->Active()) return;
    // Starts at the first row wherever the cursor is and leaves it at the end. Keys are appended,
    // so the list has to be cleared beforehand, as ExecuteSearch does.
    fResultMDS->First();
    while (!fResultMDS->Eof()) {
        fKeyValues.Add(fResultMDS->KeyValue());
        fResultMDS->Next();
    }
}

void TcSearch::AssignEmbeddedFieldList() {
    // Needs the filter dataset, so CreateSearchDialog has to run first. The frame then holds
    // pointers to that dataset's columns, and the list must be assigned again after the dataset
    // has been replaced.
    if (!fFrame || !fFilterMDS) return;
    std::vector<TcColumnInfo*>& fields = fFrame->SearchFieldList();
    fields.clear();
    for (const std::string& name : SplitPropertyValues(fFrame->DefinitionFieldList())) {
        TcColumnInfo* column = fFilterMDS->FindColumnByFieldName(name);
        // Names that the filter dataset does not have are left out; the others keep the order of
        // the frame's definition and are made visible.
        if (!column) continue;
        column->Visible = true;
        fields.push_back(column);
    }
}

// ------------------------------------------------------------ TcHeadlessSearch

TSearchDialogResult TcHeadlessSearch::ShowSearchResult() {
    // With no window to choose in, all rows count as chosen. One row gives sdrFound, which happens
    // when a single record had to be confirmed, and more give sdrFoundMultiple.
    CollectAllKeyValues();
    return fKeyValues.Count() > 1 ? sdrFoundMultiple : sdrFound;
}

TSearchDialogResult TcHeadlessSearch::SearchKey() {
    // The dialog's data is built on the first call and kept afterwards, so values set before this
    // call are not lost.
    if (!FilterMDS()) CreateSearchDialog();
    if (!AllowExecSearch()) return sdrCancelled;
    const TSearchDialogResult result = ExecuteSearch();
    // No user is there to change the conditions and search again, so "go on" after an empty result
    // ends as "not found".
    return result == sdrUnknown ? sdrNotFound : result;
}

// -------------------------------------------------------------- class references

TcSearchClasses::TcSearchClasses() {
    // These are the classes used when a search or a search info is created by way of
    // SearchClasses().
    Search.ResolveClassOverride<TcHeadlessSearch>();
    SearchInfo.ResolveClassOverride<TcSearchInfoText>();
}

TcSearchClasses& SearchClasses() {
    // Created at the first call and shared by all callers afterwards, so it does not depend on the
    // order in which other static objects are set up.
    static TcSearchClasses classes;
    return classes;
}

TSearchDialogResult ExecuteSearchDialog(const TcSearchArgs& aArgs, bool& aLocate, bool& aAppend,
                                        TStringList& aKeyValues) {
    std::unique_ptr<TcSearch> search = SearchClasses().Search.Create(aArgs);
    const TSearchDialogResult result = search->SearchKey();
    // The caller's list is emptied whatever the outcome, so it never keeps keys of an earlier
    // search.
    aKeyValues.Clear();
    for (int i = 0; i < search->KeyValues().Count(); ++i)
        aKeyValues.Add(search->KeyValues()[i]);
    const bool found = result == sdrFound || result == sdrFoundMultiple;
    // Append and locate are reported only with a found result; after a cancelled or empty search
    // both are false.
    aAppend = found && search->fAppendSearch;
    aLocate = found && search->fLocateSearch;
    return result;
}

TSearchDialogResult ExecuteSearchDialog(TcViewHandler* aHandler, TcVorTransaction* aCT, IcSearchFrame* aFrame,
                                        TStringList& aKeyValues, bool aValidateSingleRecord,
                                        TcMetadataset* aActiveDataset, const std::string& aContinueMessage,
                                        const std::string& aCaption, int32_t aFilterID) {
    TcSearchArgs args;
    args.Handler = aHandler;
    args.CT = aCT;
    args.Frame = aFrame;
    args.ValidateSingleRecord = aValidateSingleRecord;
    args.ActiveDataset = aActiveDataset;
    args.ContinueMessage = aContinueMessage;
    args.Caption = aCaption;
    args.FilterID = aFilterID;
    // Callers of this form do not ask for locate or append, so the two answers are dropped.
    bool locate = false, append = false;
    return ExecuteSearchDialog(args, locate, append, aKeyValues);
}

TSearchDialogResult ExecuteSearchDialog(TcViewHandler* aHandler, TcVorTransaction* aCT, IcSearchFrame* aFrame,
                                        bool& aLocate, bool& aAppend, TStringList& aKeyValues,
                                        bool aResultAsDatasetAllowed, bool aValidateSingleRecord,
                                        const std::vector<TcColumnInfo*>& aResultFieldList,
                                        TcMetadataset* aActiveDataset, TcMetadataset& aBaseDataset,
                                        const std::string& aContinueMessage, const std::string& aCaption) {
    TcSearchArgs args;
    args.Handler = aHandler;
    args.CT = aCT;
    args.Frame = aFrame;
    args.ResultAsDatasetAllowed = aResultAsDatasetAllowed;
    args.ValidateSingleRecord = aValidateSingleRecord;
    args.ResultFieldList = aResultFieldList;
    args.ActiveDataset = aActiveDataset;
    args.BaseDataset = &aBaseDataset;
    args.ContinueMessage = aContinueMessage;
    args.Caption = aCaption;
    // The definition is the base dataset's own, so its filter has to be set up before this call;
    // an ID without a row raises "Invalid filter" when the search is constructed.
    args.FilterID = aBaseDataset.FilterID();
    return ExecuteSearchDialog(args, aLocate, aAppend, aKeyValues);
}

} // namespace vor
