// Searching a table through a search definition (Orv$Filter with its filter
// defs, condition columns and result columns, read from the session's cache
// database): `TcSearch` turns the conditions a user entered into a Firebird
// SELECT with named parameters, opens it in a result metadataset, settles
// the outcome (nothing, one row, several rows) and delivers the key values
// of the chosen rows. It knows no windows: front ends derive the dialogs
// (desktop, web) and register their classes in `SearchClasses()`; the class
// installed there is what `ExecuteSearchDialog` and the search frames make.
//
// Design notes:
// - Every value a user enters, every row-restriction value of the user and
//   every MASTER_/FIELD_ value is a parameter of the statement, never text
//   in it: the statement of a search depends only on the definition, the
//   operators and which conditions have data. The restriction values are
//   the parameters "PR0", "PR1", ... in their order in the statement.
// - The search info of condition k sits at index k of `SearchInfos()`,
//   beside column k of the filter metadataset (the column infos have no
//   slot of their own for it).
// - The search's result metadataset gets its statement whole, with the base
//   dataset's GROUP BY and HAVING written before the ORDER BY.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/class_override.hpp"
#include "core/strings.hpp"
#include "core/variant.hpp"
#include "platform/search/search_operators.hpp"

namespace vor {

class TcVorTransaction;
class TcViewHandler;
class TcMetadataset;
class TcColumnInfo;
class TcBaseSession;

enum TSearchQueryResult : uint8_t { sqrUnknown, sqrEmpty, sqrSingleRecord, sqrMultiRecord };
enum TSearchDialogResult : uint8_t {
    sdrUnknown,
    sdrFound,
    sdrFoundMultiple,
    sdrNotFound,
    sdrCancelled,
    sdrResetSearch
};

//! One table of a search definition (an Orv$FilterDef row).
struct TcSearchFilterDef {
    int32_t ID = -1;
    int32_t SeqNr = 0;
    std::string TableIdentifier;
    std::string Alias;
    std::string JoinedAlias;
    std::string JoinCondition;
    std::string WhereClause;
    //! Alias + "." for columns (the table identifier when there is no alias).
    std::string Qualifier() const { return (Alias.empty() ? TableIdentifier : Alias) + "."; }
};

//! A condition or result column of a search definition.
struct TcSearchColumnDef {
    int32_t ID = -1;
    int32_t SeqNr = 0;
    std::string Name;
    int32_t ColumnID = -1;
    std::string ColumnIdentifier;
    //! Index into `TcSearchDefinition::FilterDefs`.
    int FilterDef = 0;
    //! A condition's initial operator (0 none); unused for results.
    int32_t Operator = 0;
    //! A condition's Defaultdisplay, a result's Visible.
    bool Flag = true;
};

//! A search definition as the cache database holds it, children in
//! sequence order.
struct TcSearchDefinition {
    int32_t ID = -1;
    std::string Identifier;
    std::string Name;
    bool FullTableScanAllowed = false;
    std::vector<TcSearchFilterDef> FilterDefs;
    std::vector<TcSearchColumnDef> Conditions;
    std::vector<TcSearchColumnDef> Results;
};

//! Reads definition aFilterID from the session's cache database; internal
//! error "Invalid filter %d." when there is no such row.
TcSearchDefinition ReadSearchDefinition(TcVorTransaction& aCT, int32_t aFilterID);

//! The condition on one condition column.
class TcSearchInfo {
public:
    TcSearchInfo(TcVorTransaction& aCT, TcColumnInfo& aColumnInfo) : fCT(&aCT), fColumnInfo(&aColumnInfo) {}
    TcSearchInfo(const TcSearchInfo&) = delete;
    TcSearchInfo& operator=(const TcSearchInfo&) = delete;
    virtual ~TcSearchInfo() = default;

    //! The operator's caption changed (a front end shows it).
    virtual void OperatorChanged(const std::string& aCaption) { (void)aCaption; }
    //! The condition takes part in the search.
    virtual bool HasData() const { return false; }
    virtual void ContentChanged() {}
    //! Values travel as text (a date as its date-time number).
    virtual std::string GetFromValue() const = 0;
    virtual std::string GetToValue() const = 0;

    int32_t Operator() const noexcept { return fOperator; }
    //! User error "This option is invalid for this type of field." when the
    //! column refuses the operator (it stays unchanged); otherwise stores
    //! it and tells `OperatorChanged` its caption, then `ContentChanged`.
    void SetOperator(int32_t aValue);
    //! The initial operator, stored without the validity test.
    void InitOperator(int32_t aValue);
    TcColumnInfo& ColumnInfo() const noexcept { return *fColumnInfo; }
    TcVorTransaction& CT() const noexcept { return *fCT; }
    //! Maintained by the front end: the entered values parse.
    bool fContentIsValid = true;

protected:
    int32_t fOperator = 0;

private:
    std::string OperatorCaption(int32_t aOperator) const;

    TcVorTransaction* fCT;
    TcColumnInfo* fColumnInfo;
};

//! The condition of a front end without controls (command line, tests):
//! values are set as text. A value of a date or time column may be a date
//! text ("dd-mm-yyyy", with time) or the date-time number.
class TcSearchInfoText : public TcSearchInfo {
public:
    using TcSearchInfo::TcSearchInfo;
    //! Operators 10 and 11 without values, 6 with both, the others with a from value.
    bool HasData() const override;
    std::string GetFromValue() const override { return fFrom; }
    std::string GetToValue() const override { return fTo; }
    void SetValues(const std::string& aFrom, const std::string& aTo = {});

private:
    std::string fFrom, fTo;
};

//! What a search frame handler offers the search embedded in it.
class IcSearchFrame {
public:
    virtual ~IcSearchFrame() = default;
    //! The frame handler's field list, filled by `AssignEmbeddedFieldList`.
    virtual std::vector<TcColumnInfo*>& SearchFieldList() = 0;
    //! The frame definition's FieldList attribute (comma-separated).
    virtual std::string DefinitionFieldList() const = 0;
};

//! The arguments of a search's constructor.
struct TcSearchArgs {
    TcViewHandler* Handler = nullptr;
    bool ResultAsDatasetAllowed = false;
    bool ValidateSingleRecord = false;
    //! When not empty the search runs on the base dataset's own statement.
    std::vector<TcColumnInfo*> ResultFieldList;
    TcMetadataset* ActiveDataset = nullptr;
    TcMetadataset* BaseDataset = nullptr;
    std::string ContinueMessage;
    std::string Caption;
    int32_t FilterID = -1;
    IcSearchFrame* Frame = nullptr;
    //! Used without a handler.
    TcVorTransaction* CT = nullptr;
};

//! A named parameter of the search statement with its value.
struct TcSearchParameter {
    std::string Name;
    Variant Value;
};

class TcSearch {
public:
    explicit TcSearch(const TcSearchArgs& aArgs);
    TcSearch(const TcSearch&) = delete;
    TcSearch& operator=(const TcSearch&) = delete;
    virtual ~TcSearch();

    //! Makes the filter metadataset (one column per condition column, never
    //! opened) and a search info per condition, with its initial operator.
    virtual void CreateSearchDialog();
    //! Result columns take the base dataset's display properties and the
    //! result-column rows' captions and visibility.
    virtual void PrepareResult(bool aRetryAllowed);
    //! Asked when nothing was found: true searches again.
    virtual bool ConfirmContinue() { return false; }
    virtual TSearchDialogResult ShowSearchResult() = 0;
    //! Builds the statement, binds its parameters and opens the result metadataset.
    virtual void OpenSearchDataset();
    //! The whole interactive search; the base raises "NYI".
    virtual TSearchDialogResult SearchKey();
    //! False when a condition with data has invalid content; else true when
    //! a condition has data, full-table searches are allowed or forced.
    virtual bool AllowExecSearch() const;
    //! Runs the query once and settles the outcome; sdrUnknown lets the user search again.
    virtual TSearchDialogResult ExecuteSearch();

    //! The search's own statement; aMainTable receives the key column's
    //! table once the result metadataset exists (empty on the first run).
    std::string CreateSearchQuery(std::string& aMainTable);
    //! The statement of the filter metadataset; aMainTable the first filter def's table.
    std::string CreateFullQuery(std::string& aMainTable) const;
    //! The search over the base dataset's own statement.
    std::string CreateBaseQuery(std::string& aMainTable) const;
    //! The statement `OpenSearchDataset` runs.
    std::string SearchStatement(std::string& aMainTable);
    //! The values of the statement's parameters: conditions, row restrictions
    //! and MASTER_/FIELD_ parameters among aParameterNames.
    std::vector<TcSearchParameter> SearchParameters(const std::vector<std::string>& aParameterNames) const;

    //! The captions of the question asked when nothing is found.
    std::vector<std::string> GetSearchButtons(bool aAddEnabled) const;
    //! The key value of the current result row.
    std::string GetResult() const;
    //! Appends every result row's key value, first to last.
    void CollectAllKeyValues();
    //! Fills the embedding frame's field list with the filter columns its
    //! definition lists, in that order, each made visible.
    void AssignEmbeddedFieldList();

    TcVorTransaction& CT() const noexcept { return *fCT; }
    TcBaseSession& Session() const;
    const TcSearchDefinition& Definition() const noexcept { return fDefinition; }
    int32_t FilterID() const noexcept { return fFilterID; }
    const std::string& FilterTitle() const noexcept { return fFilterTitle; }
    bool FullTableScanAllowed() const noexcept { return fFullTableScanAllowed; }
    int32_t FirstFilterDefID() const noexcept { return fFirstFilterDefID; }
    const std::string& Caption() const noexcept { return fCaption; }
    const std::string& ContinueMessage() const noexcept { return fContinueMessage; }
    TcViewHandler* Handler() const noexcept { return fHandler; }
    IcSearchFrame* Frame() const noexcept { return fFrame; }
    TcMetadataset* BaseDataset() const noexcept { return fBaseDataset; }
    TcMetadataset* ActiveDataset() const noexcept { return fActiveDataset; }
    TcMetadataset* FilterMDS() const noexcept { return fFilterMDS.get(); }
    TcMetadataset* ResultMDS() const noexcept { return fResultMDS.get(); }
    const std::vector<std::unique_ptr<TcSearchInfo>>& SearchInfos() const noexcept { return fSearchInfos; }
    //! The search info of condition aIndex; nullptr outside.
    TcSearchInfo* SearchInfo(int aIndex) const;
    std::vector<TcColumnInfo*>& FilterFieldList() noexcept { return fFilterFieldList; }
    const std::vector<TcColumnInfo*>& ResultFieldList() const noexcept { return fResultFieldList; }
    TSearchQueryResult QueryResultCode() const noexcept { return fQueryResultCode; }
    const TStringList& KeyValues() const noexcept { return fKeyValues; }
    bool ValidateSingleRecord() const noexcept { return fValidateSingleRecord; }
    bool ResultAsDatasetAllowed() const noexcept { return fResultAsDatasetAllowed; }

    bool fExtraOptions = false;
    std::string fOrderBy;
    bool fForceAllowExecSearch = false;
    bool fWaitingForResultBox = false;
    bool fAppendSearch = false;
    bool fResetSearch = false;
    bool fLocateSearch = false;

protected:
    //! The conditions joined by " AND \r\n   ", each column qualified by
    //! aQualify (the filter def index and the column's identifier).
    template <class F> std::vector<std::string> SearchConditions(F&& aQualify) const;
    void GetFilterInfo();
    void DetermineFirstFilterDefID();
    //! The search's own statement, with the base dataset's GROUP BY and HAVING when aWithGroupBy.
    std::string SearchQuery(std::string& aMainTable, bool aWithGroupBy);

    TcVorTransaction* fCT;
    TcViewHandler* fHandler;
    IcSearchFrame* fFrame;
    int32_t fFilterID;
    std::string fFilterTitle;
    bool fFullTableScanAllowed = false;
    int32_t fFirstFilterDefID = -1;
    std::string fCaption;
    std::string fContinueMessage;
    TcMetadataset* fBaseDataset;
    TcMetadataset* fActiveDataset;
    std::unique_ptr<TcMetadataset> fFilterMDS;
    std::vector<std::unique_ptr<TcSearchInfo>> fSearchInfos;
    std::vector<TcColumnInfo*> fFilterFieldList;
    bool fValidateSingleRecord;
    bool fResultAsDatasetAllowed;
    std::vector<TcColumnInfo*> fResultFieldList;
    std::unique_ptr<TcMetadataset> fResultMDS;
    TSearchQueryResult fQueryResultCode = sqrUnknown;
    TStringList fKeyValues;
    TcSearchDefinition fDefinition;
    //! The row-restriction values of the statement last built, in order.
    std::vector<std::string> fRestrictionValues;
};

//! The search of a program without windows: the result list is not shown,
//! every row found is taken (one row: sdrFound, several: sdrFoundMultiple),
//! and `SearchKey` runs the conditions as they are set, once.
class TcHeadlessSearch : public TcSearch {
public:
    using TcSearch::TcSearch;
    TSearchDialogResult ShowSearchResult() override;
    TSearchDialogResult SearchKey() override;
};

//! The replaceable search and search-info classes; a front end installs
//! its own at start-up (`ResolveClassOverride`), the headless ones are in
//! place until then.
struct TcSearchClasses {
    TcSearchClasses();
    TcClassOverride<TcSearch, const TcSearchArgs&> Search;
    TcClassOverride<TcSearchInfo, TcVorTransaction&, TcColumnInfo&> SearchInfo;
};
TcSearchClasses& SearchClasses();

//! Makes a search of the installed class, runs `SearchKey` and hands back
//! its keys; aAppend and aLocate take the user's mode only when something
//! was found.
TSearchDialogResult ExecuteSearchDialog(const TcSearchArgs& aArgs, bool& aLocate, bool& aAppend,
                                        TStringList& aKeyValues);
//! The foreign-key search: no result list, no base dataset, no "select all".
TSearchDialogResult ExecuteSearchDialog(TcViewHandler* aHandler, TcVorTransaction* aCT, IcSearchFrame* aFrame,
                                        TStringList& aKeyValues, bool aValidateSingleRecord,
                                        TcMetadataset* aActiveDataset, const std::string& aContinueMessage,
                                        const std::string& aCaption, int32_t aFilterID);
//! A frame's search button: the filter is the base dataset's.
TSearchDialogResult ExecuteSearchDialog(TcViewHandler* aHandler, TcVorTransaction* aCT, IcSearchFrame* aFrame,
                                        bool& aLocate, bool& aAppend, TStringList& aKeyValues,
                                        bool aResultAsDatasetAllowed, bool aValidateSingleRecord,
                                        const std::vector<TcColumnInfo*>& aResultFieldList,
                                        TcMetadataset* aActiveDataset, TcMetadataset& aBaseDataset,
                                        const std::string& aContinueMessage, const std::string& aCaption);

} // namespace vor
