// `TcMetadataset`: the metadata-aware data set behind generated screens. It
// owns a dataset connection (which holds the platform data set), the tables
// and columns the query analyzer finds in its SQL, the key column and the
// key values the rows are restricted to. It composes its SQL from the base
// parts (statement, GROUP BY, HAVING, PLAN, ORDER BY) and opens, edits,
// posts and deletes through the session's transaction wrapper, leaving the
// pending action descriptions and change-log items there.
//
// Its behaviour is a set of rules on its own rules container: the built-in
// ones (old values, defaults, required checks, action texts, change-log
// items, details following the master) at the metadata priorities, and
// whatever a script or a caller registers. A change is one unit: when a
// handler of BeforePost or AfterPost (BeforeDelete, AfterDelete) raises, or
// the write fails, what the change did in the session's transaction is
// rolled back to the point where it started, its queued change-log items
// are dropped, and the handler's error reaches the caller.
//
// Outside values never become SQL text: key values, filter values and the
// user property of a row restriction are bound as parameters (KeyValue…,
// FilterValue…, RestrictionValue…), so the composed statement is the same
// whatever the values are.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/data_source.hpp"
#include "firebird/services/database_vor.hpp"
#include "firebird/services/dataset_connection.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/dataset_rules.hpp"

namespace vor {

class TcBaseSession;
class TcVorTransaction;
class TcDatasetDef;
class TcViewVirtualColumnDef;
class TcMetadataset;
class TcCacheDB;
class IcSearchFieldSource;
class TcBaseHandler;
class TcmRecord;

//! The values of a user property that a row restriction allows: the
//! comma-separated entries, trimmed, empty ones left out.
std::vector<std::string> SplitPropertyValues(const std::string& aValue);

enum TRequiredState : uint8_t { frsOptional, frsWarning, frsRequired };

//! A snapshot of a row: one value per field, by field name, in field order.
class TcFieldValues {
public:
    //! Cleared, then one value per column's field (null for a null field).
    void Assign(const TcMetadataset& aDataset);
    void Clear() noexcept { fFields.clear(); }
    bool Empty() const noexcept { return fFields.empty(); }
    //! One line per field: "NAME=(null)" or "NAME=value".
    TStringList GetContents() const;
    //! One line per field of this (current) snapshot against aOld:
    //! "NAME=old -> new" for a change (null shown as "(null)"), "NAME=value"
    //! for an unchanged field; against an empty snapshot "NAME=value".
    TStringList Compare(const TcFieldValues& aOld) const;
    //! The value of the field; nullptr when the snapshot has no such field.
    const std::optional<std::string>* FieldByName(const std::string& aName) const;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> fFields;
};

//! The base parts a metadataset is made from.
struct TcMetadatasetParts {
    std::string SQL;
    std::string OrderBy;
    std::string GroupBy;
    std::string Having;
    std::string Plan;
    bool ReadOnly = false;
    std::string MainTableIdentifier;
    //! The registered connection class; empty or "DEFAULT" is the database's.
    std::string ConnectionClass;
};

class TcMetadataset : public IcConnectionMetadataset, public IErrorDataset, public IcColumnOwner {
public:
    //! Makes the dataset object the factories fill: a program that needs its
    //! own subclass (the desktop's) installs it at start-up.
    using TMetadatasetClass = TcMetadataset* (*)(TcVorTransaction& aCT);
    //! Installs the class; nullptr goes back to the plain metadataset.
    static void SetMetadatasetClass(TMetadatasetClass aClass) noexcept;
    //! Over a main table identifier and a statement: the statement is
    //! analysed, handed to the connection and is the base statement.
    static std::unique_ptr<TcMetadataset>
    CreateEx(TcVorTransaction& aCT, const std::string& aMainTableIdentifier, const std::string& aSQL);
    //! Over the transaction wrapper only: no connection, no data set.
    static std::unique_ptr<TcMetadataset> CreateEx(TcVorTransaction& aCT);
    //! Over the session only: no transaction wrapper, no connection.
    static std::unique_ptr<TcMetadataset> CreateEx(TcBaseSession& aSession);
    //! Over a data source and data set of the caller (neither owned): the
    //! base statement is the data set's, the metadata follows from it.
    static std::unique_ptr<TcMetadataset> CreateEx(TcVorTransaction& aCT, TDataSource& aDataSource,
                                                   TDataSet& aDataSet);
    //! Over the given parts, for a dataset definition (which may be absent).
    static std::unique_ptr<TcMetadataset> CreateIn(TcVorTransaction& aCT, const TcMetadatasetParts& aParts,
                                                   TcDatasetDef* aDatasetDef = nullptr);
    //! Over a dataset definition's SQL, ORDER BY, GROUP BY, HAVING, PLAN,
    //! read-only flag and table.
    static std::unique_ptr<TcMetadataset> CreateIn(TcVorTransaction& aCT, TcDatasetDef& aDatasetDef);
    ~TcMetadataset() override;
    TcMetadataset(const TcMetadataset&) = delete;
    TcMetadataset& operator=(const TcMetadataset&) = delete;

    // ---- SQL composition and opening ---------------------------------------
    void AddWhereClause(const std::string& aClause);
    //! As `AddWhereClause`, and the clause stays in the base statement.
    void AddBaseWhereClause(const std::string& aClause);
    void RestoreBaseSQL(bool aKeepSearchKeys);
    void AddOrderByClause();
    void DefaultSQL();
    void CreateSQL(bool aAddKeyParameter, const std::string& aWhereClause);
    void OpenEmpty();
    //! An empty key opens on "-1"; the search keys are always replaced.
    void OpenKey(const std::string& aKeyValue, bool aAppend = false);
    void OpenKeys(const TStringList& aKeyValues, bool aAppend = false);
    virtual void Open(bool aRelocate = true);
    void Close();
    void RefreshContent();
    void SetFetchAll(bool aValue) noexcept { fFetchAll = aValue; }
    TParam& ParamByName(const std::string& aName);
    bool HasSearchKeyValues() const noexcept { return fSearchKeyValues.Count() > 0; }
    const TStringList& SearchKeyValues() const noexcept { return fSearchKeyValues; }
    //! The SQL the connection holds.
    std::string SQL() const;
    const std::string& BaseSQL() const noexcept { return fBaseSQL; }
    //! The ORDER BY the composed SQL ends with; a new value takes effect at the next `CreateSQL`.
    const std::string& BaseOrderBy() const noexcept { return fBaseOrderBy; }
    void SetBaseOrderBy(const std::string& aValue) { fBaseOrderBy = aValue; }
    //! The key of the current row when the data set was last closed.
    const std::string& KeyValueBeforeClose() const noexcept { return fKeyValueBeforeClose; }
    bool BaseSQLHasWhereClause() const noexcept { return fBaseSQLHasWhereClause; }
    const std::string& BaseGroupBy() const noexcept { return fBaseGroupBy; }
    const std::string& BaseHaving() const noexcept { return fBaseHaving; }

    // ---- master/detail --------------------------------------------------------
    //! The foreign key of that Orv$ForeignKey ID; "Invalid foreign key ID." without one.
    TcRelationInfo FetchRelationInfo(int32_t aForeignKeyID) const;
    //! The foreign key of an Orv$ForeignKey record of the cache database;
    //! its base table and column infos are this dataset's main table and
    //! column when the key starts from the main table.
    TcRelationInfo FetchRelationInfo(const TcmRecord& aForeignKey) const;
    //! `SetMasterDataset` with the foreign key of that record.
    void SetMasterDataset(TcMetadataset& aMaster, const TcmRecord& aForeignKey);
    //! Links this dataset to its master through the foreign key: the base
    //! statement gets the term "<column>=:<referenced column>", whose value
    //! is the master's field of that name; the linking column is hidden.
    void SetMasterDataset(TcMetadataset& aMaster, const TcRelationInfo& aRelation);
    //! The foreign key linking the dataset to its master; null without one.
    const TcRelationInfo* Relation() const noexcept { return fRelation.get(); }
    //! The master's key text; "No masterdataset assigned." without master.
    std::string MasterKeyValue() const;
    TcMetadataset* MasterDataset() const noexcept { return fMasterDataset; }
    //! The datasets that follow this one's row (not owned).
    std::vector<TcMetadataset*>& DetailDatasets() noexcept { return fDetailDatasets; }
    //! (Re)opens the details, each on the key it held before; in a form a
    //! closed detail stays closed (its frame opens it when shown).
    void OpenDetailDatasets();
    //! The column of the main table with that identifier (ignoring case); nullptr when none.
    TcColumnInfo* GetMainColumnByIdentifier(const std::string& aIdentifier) const;

    // ---- key ------------------------------------------------------------------
    //! Text of the key column's field; empty without key or row.
    std::string KeyValue() const;
    bool LocateKey(const std::string& aKeyValue);
    bool Locate(const std::string& aFieldName, const std::string& aValue);

    // ---- editing ----------------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    //! Posts only in edit or insert state.
    void Post();
    void Cancel();
    //! A drCustomDelete rule, else a drOverrideDelete rule, replaces the
    //! delete (BeforeDelete and AfterDelete rules around it); likewise
    //! drCustomEdit and drCustomInsert replace edit and insert.
    void Delete();
    bool HasOverrideDeleteHandler() const;
    bool InEditMode() const;
    //! In insert state, or the current key was inserted since the last open.
    bool NewRecord() const;
    TDataSetState LastState() const noexcept { return fLastState; }
    bool Changed() const noexcept { return fChanged; }
    const TcFieldValues& OldFieldValues() const noexcept { return fOldFieldValues; }
    //! The key of the row deleted last.
    const std::string& DeletedKeyValue() const noexcept { return fDeletedKeyValue; }
    bool LogChanges = false;

    // ---- field states ---------------------------------------------------------
    // Unknown field names are ignored by the setters.
    bool Readonly() const noexcept { return fReadonly; }
    //! Set: every column read-only; cleared: every column not forced read-only editable.
    void SetReadonly(bool aValue);
    //! Read-only for the navigator: the controls offer no insert, edit or
    //! delete, while code may still change the rows.
    bool NavigatorReadOnly = false;
    //! A column forced read-only stays disabled.
    void SetFieldEnabled(const std::string& aFieldName, bool aEnabled);
    //! Read-only = aValue, or the dataset read-only, or the column forced read-only.
    void SetFieldReadonly(const std::string& aFieldName, bool aValue);
    void SetFieldRequired(const std::string& aFieldName, bool aValue);
    void SetFieldRequiredWarning(const std::string& aFieldName, bool aValue);
    //! Enabled: required as aRequiredState says. Disabled: in edit mode the
    //! value goes back to the default (or is cleared), and nothing is required.
    void SetFieldState(const std::string& aFieldName, bool aEnabled, TRequiredState aRequiredState);
    void FieldInSubtype(const std::string& aFieldName, bool aEnabled, TRequiredState aRequiredState) {
        SetFieldState(aFieldName, aEnabled, aRequiredState);
    }
    void SetFieldColor(const std::string& aFieldName, uint32_t aColor);
    void SetDefaultFieldColor(const std::string& aFieldName);
    //! The colour of the column's state: read-only, required or normal.
    virtual void ApplyFieldColor(TcColumnInfo& aColumn);
    virtual void ApplyCustomFieldColor(TcColumnInfo& aColumn, uint32_t aColor) {
        (void)aColumn;
        (void)aColor;
    }
    void FocusColumn(TcColumnInfo& aColumn) override { (void)aColumn; }
    //! "Field %s not found in FocusField" for an unknown field.
    void FocusField(const std::string& aFieldName);

    // ---- required checks ------------------------------------------------------
    //! A field that is null or empty fails for a required column; a column
    //! with a required warning asks whether to enter a value.
    virtual void CheckFieldRequired(TcColumnInfo& aColumn);
    //! Every column of the current row (aColumns empty), or the given ones.
    void CheckRequiredFieldsInRecord(const std::vector<TcColumnInfo*>& aColumns = {});
    //! The given columns of every row; back on the row it started from.
    void CheckRequiredFieldsInDataset(const std::vector<TcColumnInfo*>& aColumns);
    //! Focuses the column (when given); raises aMessage as a user error, or
    //! aborts silently without one.
    [[noreturn]] virtual void FieldError(TcColumnInfo* aColumn, const std::string& aMessage);
    [[noreturn]] void FieldError(const std::string& aFieldName, const std::string& aMessage);
    [[noreturn]] void FieldError(const std::string& aFieldName, const std::string& aMessage,
                                 FormatArgs aArgs);
    //! Shows the warning; aborts silently when the answer equals aAbortOnYes.
    virtual void FieldWarning(TcColumnInfo* aColumn, bool aAbortOnYes, const std::string& aMessage);
    void FieldWarning(const std::string& aFieldName, bool aAbortOnYes, const std::string& aMessage);
    void FieldWarning(const std::string& aFieldName, bool aAbortOnYes, const std::string& aMessage,
                      FormatArgs aArgs);

    // ---- values -----------------------------------------------------------------
    //! Assigns each value whose text differs from the field's (entering
    //! edit mode when needed) and emphasizes the field.
    void SetFields(const std::vector<std::string>& aFieldNames, const std::vector<std::string>& aValues);
    //! Lists the differing values in aMessage ("%s") and asks; confirmed, SetFields.
    void AskFields(const std::string& aMessage, const std::vector<std::string>& aFieldNames,
                   const std::vector<std::string>& aValues);

    // ---- fields of the columns ----------------------------------------------------
    //! Every column whose data set index is below the field count gets the
    //! field at that index; an index of -1, or a field of another name at
    //! the index (the data set leaves hidden columns out), is resolved by
    //! field name. A column with a foreign key gets the data set's field
    //! "FK_" + its field name as companion, when there is one.
    virtual void BindFields();
    //! The field's read-only state follows the column's and its colour the
    //! column's state.
    void ApplyFieldState(TcColumnInfo& aColumn);
    //! The column's field: the bound one, else the field of its name; nullptr when none.
    TField* ColumnField(const TcColumnInfo& aColumn) const;
    //! The characters an edit of the column shows: its display length, or the
    //! default of its type when the metadata leaves it unset (a column without
    //! a length of its own takes its field's size).
    int EditDisplayLength(const TcColumnInfo& aColumn) const;
    //! The "FK_" companion of a column with a foreign key; nullptr when none.
    TField* ForeignKeyField(const TcColumnInfo& aColumn) const;

    // ---- lookups ----------------------------------------------------------------
    //! Binds the cached query of that identifier (empty: unbinds).
    void SetCachedQuery(TcColumnInfo& aColumn, const std::string& aIdentifier);
    void SetCachedQuery(const std::string& aFieldName, const std::string& aIdentifier);
    //! The field shows and takes the lookup's display texts.
    void LinkCachedQueryToField(TcColumnInfo& aColumn);
    //! Typed text of a numeric field with a display format: the user's
    //! thousand separators are removed before the value is assigned.
    static void NumericFieldSetText(TField& aField, const std::string& aText);

    // ---- navigation and state ---------------------------------------------------
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof();
    bool Bof() const;
    //! At the start, on row 1, or empty: the navigator shows no way back.
    bool IndicatorBOF() const;
    //! At the end, on the last of all fetched rows, or empty.
    bool IndicatorEOF() const;
    bool HasNext() { return !Eof(); }
    bool HasPrevious() const { return !Bof(); }
    void Refresh();
    TBookmark GetBookmark() const;
    void GotoBookmark(TBookmark aBookmark);
    void FreeBookmark(TBookmark aBookmark);
    //! The details' controls first, then this dataset's own.
    void DisableControls();
    void EnableControls();
    int RecordCount() const;
    int RecNo() const;
    bool Active() const;
    TDataSetState State() const;
    //! The connection's data set; nullptr without connection.
    TDataSet* Dataset() const;
    TField* FindField(const std::string& aFieldName) const;
    //! "Field \"%s\" not found", with the main table's name first when there is one.
    TField& FieldByName(const std::string& aFieldName) const;
    std::string FieldByNameAsString(const std::string& aFieldName) const;
    bool FieldByNameIsEmpty(const std::string& aFieldName) const;

    // ---- rules ------------------------------------------------------------------
    // The built-in rules are registered and hooked when the dataset is made;
    // rules added later take effect with the next `ActivateRules`.
    TcDatasetRules& Rules() const noexcept { return *fRules; }
    //! The details' rules first, then this dataset's own are hooked.
    virtual void ActivateRules();
    //! The rule sets register their handlers, then initialise.
    void InitRules();
    //! Attaches the rule sets of the DATA view aIdentifier (its compiled
    //! class "ds" + identifier and its code script). One of them must exist
    //! unless aIdentifier is the main table's own identifier: developer
    //! error "Ruleset %s not found.". Takes effect with `InitRules`. A
    //! view's dataset passes the view's handler, which its scripts reach.
    void UseRuleSet(const std::string& aIdentifier, TcBaseHandler* aHandler = nullptr);
    //! `UseRuleSet` on the main table's identifier.
    void UseDefaultRuleSet();
    //! With a dataset definition: releases the temporary search definition,
    //! then finds the definition's search definition or creates a temporary
    //! one from the fields of the handler's frames that show this dataset
    //! (aHandler may be nullptr).
    void InitFilter(const IcSearchFieldSource* aHandler);
    //! Removes the temporary search definition from the cache database; the
    //! filter ID becomes -1. Also done when the dataset is freed.
    void ReleaseTempFilter();
    //! The search definition in use; -1 when none.
    int32_t FilterID() const noexcept { return fFilterID; }
    bool FilterIsTempFilter() const noexcept { return fFilterIsTempFilter; }
    bool RulesActive() const noexcept { return fRulesActive; }
    //! A custom insert, edit or delete rule is running.
    bool InCustomHandler() const noexcept { return fInCustomHandler; }
    //! The data source controls link to; its data-change notice runs the
    //! AfterScroll rules queued while the rules were delayed.
    TDataSource& DataSource() const noexcept { return *fDataSourceInUse; }
    bool DelayRules() const noexcept { return fDelayRules; }
    void SetDelayRules(bool aValue) noexcept { fDelayRules = aValue; }
    //! Marks the start of a post or delete in the session's transaction
    //! (a savepoint, when rules other than the built-in ones take part).
    void BeginChange();
    //! The change went through: its start mark is released.
    void EndChange();
    //! Undoes the change begun last: the transaction goes back to its start
    //! mark and the change-log items queued since are dropped. With
    //! aWritten the row had reached the database and the data set shows it:
    //! the rows are read again so that they show what the database holds.
    void UndoChange(bool aWritten);
    //! Commits (retaining) after every post and delete.
    bool AutoCommit = false;

    // ---- metadata -----------------------------------------------------------------
    TcBaseSession& Session() const noexcept { return *fSession; }
    //! The transaction wrapper; "No transaction assigned." for a dataset made without one.
    TcVorTransaction& CT() const;
    bool HasCT() const noexcept { return fCT != nullptr; }
    TcDatasetConnection* DatasetConnection() const noexcept { return fDatasetConnection.get(); }
    TcTableInfo* MainTable() const noexcept { return fMainTable; }
    //! The main table's Name; empty without main table.
    std::string MainTableName() const override;
    // ---- IErrorDataset -------------------------------------------------------------
    bool FindColumn(int64_t aColumnID, std::string& aName, bool& aVisible) const override;
    //! Raises aMessage as a user error (the column is focused by the controls).
    [[noreturn]] void FieldError(int64_t aColumnID, const std::string& aMessage) override;
    TcColumnInfo* KeyColumn() const noexcept { return fKeyColumn; }
    //! The dataset definition the dataset was made for; nullptr without one.
    TcDatasetDef* DatasetDef() const noexcept { return fDatasetDef; }
    bool KeyColumnIsGenuinePrimaryKey() const noexcept { return fKeyColumnIsGenuinePrimaryKey; }
    const std::vector<std::unique_ptr<TcTableInfo>>& Tables() const noexcept { return fTables; }
    const std::vector<std::unique_ptr<TcColumnInfo>>& Columns() const noexcept { return fColumns; }
    TcColumnInfo* FindColumnByFieldName(const std::string& aFieldName) const;
    //! Reads the table and column properties from the session's cache database.
    void FetchDefaultProperties(bool aReFetch = false);
    void ReFetchProperties() { FetchDefaultProperties(true); }
    void DeriveDefaultPropertiesForExpressionColumn(TcColumnInfo& aColumn);
    //! The properties of a virtual column from its definition.
    void DeriveDefaultPropertiesForVirtualColumn(TcColumnInfo& aColumn, const TcViewVirtualColumnDef& aDef);
    //! The definition of a virtual column; nullptr for any other column.
    const TcViewVirtualColumnDef* VirtualColumnDef(const TcColumnInfo& aColumn) const;
    //! The connection derives its refresh mode and field properties; a
    //! dataset without key column, or with an expression as key, is read-only.
    void SetDatasetConnectionProperties();

    // ---- IcColumnOwner: what the lookups of the columns ask ------------------------
    TcTransaction* LookupTransaction() override { return Active() ? TransactionWrapper() : nullptr; }
    IcColumnOwner* LookupMaster() override { return fMasterDataset; }
    bool LookupLinkValue(const std::string& aName, const TcColumnInfo& aOwnColumn,
                         std::string& aValue) override;
    //! Registers the watches on the rules (field change at rpHighest, after
    //! scroll and open at rpNormal); they take effect at once.
    void WatchLookupLink(const std::string& aName, const TcColumnInfo& aOwnColumn, bool aWatchDataset,
                         std::function<void()> aInvalidate) override;
    std::string ColumnText(const TcColumnInfo& aColumn) override;

    // ---- IcConnectionMetadataset -------------------------------------------------
    TcTransaction* TransactionWrapper() override;
    std::string KeyFieldName() const override;
    bool IsVirtualColumnField(std::string_view aFieldName) const override;
    TcVirtualColumnData& VirtualColumnData() override { return fVirtualColumnData; }
    TcUpdateStatementSource UpdateStatementSource() const override;
    bool HasMainTable() const override { return fMainTable != nullptr; }
    bool MainTableAllowsFullTableScan() const override;
    bool NeedsForcedRefresh() const override;
    void PopulateColumnInfo(const std::string& aSQL) override;
    //! Binds the key, filter and row-restriction values the composed SQL names.
    //! Gives each parameter the value of the field it names: a field of the
    //! master (a bare name or MASTERTABLE_FIELD), or DATASET$$FIELD of a
    //! dataset of the view, which then becomes this one's master. A null
    //! integer parameter takes the configured replacement when that is on.
    void BindParameters(TParams& aParams) override;
    void ApplyFieldProperties(TDataSet& aDataSet) override;

protected:
    explicit TcMetadataset(TcVorTransaction& aCT);
    //! aCT may be nullptr: a dataset of the session alone.
    TcMetadataset(TcBaseSession& aSession, TcVorTransaction* aCT);
    void InitializeMetadata();
    void DetermineKeyColumn();
    void CreateConnection(const std::string& aClassName);
    //! Registers the built-in behaviour on the rules; `Activate` hooks it.
    virtual void RegisterDatasetRules();
    virtual void AfterCreate() {}
    //! The object of one column (a subclass keeps more per column).
    virtual std::unique_ptr<TcColumnInfo> NewColumnInfo() { return std::make_unique<TcColumnInfo>(); }

private:
    static TcMetadataset* NewMetadataset(TcVorTransaction& aCT);
    //! Appends the WHERE text for aClause to aSQL by aHasWhere (then set).
    static void AppendWhere(std::string& aSQL, bool& aHasWhere, const std::string& aClause);
    //! The field and companion of a column, and where the data set holds its field.
    struct TColumnBinding {
        int32_t DataSetIndex = -1;
        TField* Field = nullptr;
        TField* ForeignKeyField = nullptr;
    };
    //! The column whose field that is: through the field's tag, else by name.
    TcColumnInfo* ColumnOfField(const TField& aField) const;
    //! The filter-value and row-restriction terms, each value a new parameter.
    std::string OutsideValueTerms();
    std::string NewBoundValue(const std::string& aPrefix, std::optional<std::string> aValue);

    void MetaBeforeScroll();
    void MetaAfterScroll();
    void MetaBeforeOpen();
    void MetaAfterOpen();
    void MetaBeforeClose();
    void MetaNewRecord();
    void MetaBeforeEdit();
    void MetaAfterEdit();
    void MetaBeforePost();
    void MetaAfterPost();
    void MetaBeforeDelete();
    void MetaAfterDelete();
    void MetaAfterCancel();
    void MetaAfterCancelScroll();
    //! Adds the action text; remembered as this change's own when it is new.
    void AddPendingAction(const std::string& aAction);
    void CommitUnderAutoCommit();
    //! Runs aBefore, aCustom and aAfter when an aCustom rule exists outside
    //! a custom rule; answers whether it did.
    bool RunCustomHandler(TRuleType aBefore, TRuleType aCustom, TRuleType aAfter);
    //! True when rules other than the built-in ones take part in the change.
    bool ChangeNeedsMark(bool aDelete) const;
    void MetaBeforeInsert();
    void CheckAllowDelete();
    void CheckAllowEdit();
    void RememberNewRecord();
    void MetaDatabaseError(EDatabaseError& aError, TDataAction& aAction, TDatabaseUpdateKind aKind);
    TcCacheDB& CacheDatabase() const;
    void LookupFieldGetText(TField& aField, std::string& aText, bool aDisplayText);
    void LookupFieldSetText(TField& aField, const std::string& aText);
    //! The Y/N attribute of the dataset definition; true without one.
    bool DefinitionAllows(int aAttribute) const;
    //! Runs aWork with the rules delayed, restoring the flag afterwards.
    template <class F> void WithDelayedRules(F&& aWork);

    TcBaseSession* fSession;
    TcVorTransaction* fCT;
    std::unique_ptr<TcDatasetConnection> fDatasetConnection;
    // After the connection: both go before the data set does.
    std::unique_ptr<TDataSource> fDataSource;
    //! The owned data source, or the caller's one the dataset was made over.
    TDataSource* fDataSourceInUse = nullptr;
    std::unique_ptr<TcDatasetRules> fRules;
    bool fDelayRules = false;
    bool fRulesActive = false;
    //! Guards the custom insert, edit and delete rules against recursion.
    bool fInCustomHandler = false;
    //! One post or delete under way. A handler may post or delete this
    //! dataset again while its change is under way: that change nests in
    //! the outer one with a start mark of its own, and goes when the outer
    //! one is undone.
    struct TChange {
        bool Marked = false;
        bool IsDelete = false;
        bool IsInsert = false;
        //! The log items queued before the change.
        size_t LogCount = 0;
        std::string Key;
        //! The action texts the change added, removed when it is undone.
        std::vector<std::string> Actions;
    };
    //! The start marks in the transaction, one per nesting depth.
    struct TChangeMark {
        std::unique_ptr<TcQuery> Mark, Release, Undo;
    };
    static constexpr size_t MaxChangeDepth = 32;
    std::vector<TChange> fChanges;
    std::vector<TChangeMark> fChangeMarks;
    //! The field a parameter of that name takes its value from; nullptr when none.
    TField* ParameterSourceField(const std::string& aName);
    //! The action text the edit or insert under way added.
    std::string fPendingAction;
    std::string fChangeMark;
    TcTransaction* fMarkTA = nullptr;
    //! The number of built-in rules per list, to tell whether others registered any.
    std::map<TRuleType, int> fBuiltInRuleCounts;
    TcDatasetDef* fDatasetDef = nullptr;
    std::unordered_map<const TcColumnInfo*, TColumnBinding> fBindings;
    //! The data set makes its own fields on this open (it had none).
    bool fDatasetMakesFields = false;
    int32_t fFilterID = -1;
    bool fFilterIsTempFilter = false;
    TcMetadataset* fMasterDataset = nullptr;
    std::unique_ptr<TcRelationInfo> fRelation;
    std::vector<TcMetadataset*> fDetailDatasets;
    std::string fBeforeScrollKeyValue;
    int fBeforeScrollRecNo = 0;
    bool fFetchAll = false;
    std::string fBaseSQL, fOriginalBaseSQL, fBaseOrderBy, fBasePlan, fBaseGroupBy, fBaseHaving;
    bool fBaseSQLHasUnionClause = false;
    bool fBaseSQLHasWhereClause = false;
    bool fOriginalBaseSQLHasWhereClause = false;
    bool fSQLHasWhereClause = false;
    bool fReadonly = false;
    std::vector<std::unique_ptr<TcTableInfo>> fTables;
    std::vector<std::unique_ptr<TcColumnInfo>> fColumns;
    TcTableInfo* fMainTable = nullptr;
    TcColumnInfo* fKeyColumn = nullptr;
    //! The columns with a foreign key (not owned).
    std::vector<TcColumnInfo*> fForeignKeyColumns;
    bool fKeyColumnIsGenuinePrimaryKey = false;
    std::string fMainTableIdentifier;
    TStringList fNewRecords;
    bool fRetainNewRecordsOnClose = false;
    TDataSetState fLastState = dsInactive;
    bool fChanged = false;
    bool fFilterValuesAdded = false;
    TcVirtualColumnData fVirtualColumnData;
    //! The virtual columns with their definitions, in definition order.
    std::vector<std::pair<TcColumnInfo*, const TcViewVirtualColumnDef*>> fVirtualColumns;
    std::string fDeletedKeyValue, fKeyValueBeforeClose;
    TcFieldValues fOldFieldValues;
    bool fLastRecordFetched = false;
    double fQueryStart = 0;
    TStringList fSearchKeyValues;
    //! Values of the outside-value parameters of the base statement, by name.
    std::vector<std::pair<std::string, std::optional<std::string>>> fBoundValues;
    int fBoundValueCount = 0;
};

} // namespace vor
