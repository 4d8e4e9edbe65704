/*
 * Ties a data set to what is known of its tables and columns, composes its SQL, and runs the
 * built-in behaviour around opening, scrolling, editing and deleting. Creation goes from the
 * statement to the columns, then the key column, the fields and last the rules hooked onto the
 * data set's events. The statement is rebuilt from a stored base each time, and its parameters are
 * filled from master rows, bound values and search keys. Writes are followed by a stack of
 * changes, so that a failed one can take back its database work, logs and actions. Much of the
 * rest depends on the key column, which locates rows after a reopen.
 */
#include "platform/metadata/metadataset.hpp"

#include <atomic>
#include <cmath>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "db/db_errors.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "firebird/services/database_vor.hpp"
#include "platform/cachedb/metadata_catalog.hpp"
#include "platform/cachedb/query_analyzer.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/rules/rules.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/vor_config.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/cache_db_view_catalog.hpp"
#include "platform/views/column_defs.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"

namespace vor {

// Splits at commas, trims each part and drops the empty ones: "10, 20,,30" gives 10, 20 and 30.
// The loop ends because start moves past the size after the last part; an empty text passes once
// and gives an empty list.
std::vector<std::string> SplitPropertyValues(const std::string& aValue) {
    std::vector<std::string> values;
    size_t start = 0;
    while (start <= aValue.size()) {
        size_t end = aValue.find(',', start);
        if (end == std::string::npos) end = aValue.size();
        std::string item = Trim(aValue.substr(start, end - start));
        if (!item.empty()) values.push_back(std::move(item));
        start = end + 1;
    }
    return values;
}

// ------------------------------------------------------------ TcFieldValues

void TcFieldValues::Assign(const TcMetadataset& aDataset) {
    // Cleared before the data set is looked at, so a dataset without one leaves an empty snapshot,
    // not the values of an earlier row.
    fFields.clear();
    TDataSet* ds = aDataset.Dataset();
    if (!ds) return;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const TField& field = ds->Fields(i);
        if (field.IsNull())
            fFields.emplace_back(field.FieldName, std::nullopt);
        else
            fFields.emplace_back(field.FieldName, field.AsString());
    }
}

// A null is written as "(null)" and an empty text as nothing after the equals sign, so the two
// stay apart in the log.
TStringList TcFieldValues::GetContents() const {
    TStringList lines;
    for (const auto& [name, value] : fFields)
        lines.Add(value ? name + "=" + *value : name + "=(null)");
    return lines;
}

// Has two kinds of nothing: a null pointer means the snapshot lacks the field, a pointer to an
// empty optional means the field was null. The pointer goes into fFields and is good only until
// the next Assign or Clear.
const std::optional<std::string>* TcFieldValues::FieldByName(const std::string& aName) const {
    for (const auto& entry : fFields)
        if (SameText(entry.first, aName)) return &entry.second;
    return nullptr;
}

// Gives one line for each present field, changed or not. With an old value of 5 and a new one of 7
// the line is "QTY=5 -> 7", from null it is "QTY=(null) -> 7", and unchanged it is "QTY=7".
// Without an old snapshot, or for a field that one lacks, the plain value is written.
TStringList TcFieldValues::Compare(const TcFieldValues& aOld) const {
    TStringList lines;
    for (const auto& [name, value] : fFields) {
        const std::string now = value ? *value : "(null)";
        const std::optional<std::string>* old = aOld.FieldByName(name);
        if (aOld.Empty() || !old) {
            lines.Add(name + "=" + now);
        } else if (!*old && value) {
            lines.Add(name + "=(null) -> " + *value);
        } else if (*old && !value) {
            lines.Add(name + "=" + **old + " -> (null)");
        } else if (*old && value && **old != *value) {
            lines.Add(name + "=" + **old + " -> " + *value);
        } else {
            lines.Add(name + "=" + now);
        }
    }
    return lines;
}

// ------------------------------------------------------------ TcMetadataset

TcMetadataset::TcMetadataset(TcVorTransaction& aCT) : TcMetadataset(aCT.Session(), &aCT) {}

// aCT may be null for a dataset that has only a session; CT() then raises. The rules object keeps
// a pointer to this dataset while it is still being built and must not use it before the
// constructor is done.
TcMetadataset::TcMetadataset(TcBaseSession& aSession, TcVorTransaction* aCT)
    : fSession(&aSession), fCT(aCT), fDataSource(std::make_unique<TDataSource>()),
      fDataSourceInUse(fDataSource.get()), fRules(std::make_unique<TcDatasetRules>(aCT, *this)) {
    // Find() looks a key up in sorted order, which RememberNewRecord, NewRecord and UndoChange
    // rely on. The search keys ignore duplicates, so keys may be added again at each refresh
    // without lengthening the statement. Sorted means sorted as text: "10" comes before "9".
    fNewRecords.SetSorted(true);
    fSearchKeyValues.SetSorted(true);
    fSearchKeyValues.SetDuplicates(TStringList::TDuplicates::dupIgnore);
}

TcMetadataset::~TcMetadataset() {
    // The hooked events run lists of the rules: the data set must not call
    // them while it closes after the rules are gone.
    fRules->ClearDatasetEvents();
    // The data source and the data set can belong to the caller and live on after this object.
    // Handlers that captured this dataset are therefore taken off here, or a later event would
    // call into freed memory.
    fDataSourceInUse->OnDataChange = nullptr;
    if (TDataSet* ds = Dataset())
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField& field = ds->Fields(i);
            field.OnChange = field.OnValidate = nullptr;
            field.OnGetText = nullptr;
            field.OnSetText = nullptr;
        }
    // An exception that leaves a destructor ends the program, so it has to stop here.
    try {
        ReleaseTempFilter();
    } catch (const std::exception&) {
        // The cache database went before the dataset: nothing is left to remove.
    }
}

namespace {
// The factory NewMetadataset asks; null means a plain TcMetadataset. It is one setting for the
// whole program and touches only datasets made after it is set.
TcMetadataset::TMetadatasetClass gMetadatasetClass = nullptr;
} // namespace

void TcMetadataset::SetMetadatasetClass(TMetadatasetClass aClass) noexcept {
    gMetadatasetClass = aClass;
}

// Returns an owning raw pointer. The creators below put it into a unique_ptr at once, so a step
// that raises later still destroys the half-built dataset.
TcMetadataset* TcMetadataset::NewMetadataset(TcVorTransaction& aCT) {
    return gMetadatasetClass ? gMetadatasetClass(aCT) : new TcMetadataset(aCT);
}

// The connection must exist before it can take the SQL, and the columns must be known before a key
// can be chosen among them. No fields are bound here: that waits for the opening, where
// MetaBeforeOpen and MetaAfterOpen do it when the data set makes its own fields.
std::unique_ptr<TcMetadataset> TcMetadataset::CreateEx(TcVorTransaction& aCT,
                                                       const std::string& aMainTableIdentifier,
                                                       const std::string& aSQL) {
    std::unique_ptr<TcMetadataset> mds(NewMetadataset(aCT));
    mds->fMainTableIdentifier = aMainTableIdentifier;
    mds->fBaseSQL = mds->fOriginalBaseSQL = aSQL;
    mds->CreateConnection({});
    mds->PopulateColumnInfo(aSQL);
    mds->fDatasetConnection->SetSQL(aSQL);
    mds->DetermineKeyColumn();
    mds->FetchDefaultProperties();
    mds->RegisterDatasetRules();
    mds->ActivateRules();
    mds->AfterCreate();
    return mds;
}

// Makes a dataset without a connection: Dataset() gives null until one is created, and Open
// raises.
std::unique_ptr<TcMetadataset> TcMetadataset::CreateEx(TcVorTransaction& aCT) {
    std::unique_ptr<TcMetadataset> mds(NewMetadataset(aCT));
    mds->AfterCreate();
    return mds;
}

// Makes the base class directly, because the factory needs a transaction and there is none here.
std::unique_ptr<TcMetadataset> TcMetadataset::CreateEx(TcBaseSession& aSession) {
    std::unique_ptr<TcMetadataset> mds(new TcMetadataset(aSession, nullptr));
    mds->AfterCreate();
    return mds;
}

// Takes over a data source and a data set the caller made. The own data source is dropped and
// fDataSourceInUse points to the caller's, which has to outlive this object since the destructor
// still writes to it. The base SQL is read from the data set instead of being given.
std::unique_ptr<TcMetadataset> TcMetadataset::CreateEx(TcVorTransaction& aCT, TDataSource& aDataSource,
                                                       TDataSet& aDataSet) {
    std::unique_ptr<TcMetadataset> mds(NewMetadataset(aCT));
    mds->fDataSourceInUse = &aDataSource;
    mds->fDataSource.reset();
    mds->fDatasetConnection = GetDatasetConnectionManager().Create(
        {}, aCT.Session().DBVor().DatasetConnectionName(), *mds, &aDataSet);
    mds->fBaseSQL = mds->fOriginalBaseSQL = aCT.TA().DatasetInterface(aDataSet).SQL();
    mds->InitializeMetadata();
    return mds;
}

TcVorTransaction& TcMetadataset::CT() const {
    if (!fCT) RaiseInternalError("TcMetaDataset.CT", "No transaction assigned.");
    return *fCT;
}

// The base parts are stored first because DefaultSQL composes the statement from them, and the
// connection needs that statement before InitializeMetadata can ask it for the columns. While
// DefaultSQL runs no columns are known yet, so RestoreBaseSQL leaves the filter and restriction
// terms for a later rebuild.
std::unique_ptr<TcMetadataset>
TcMetadataset::CreateIn(TcVorTransaction& aCT, const TcMetadatasetParts& aParts, TcDatasetDef* aDatasetDef) {
    std::unique_ptr<TcMetadataset> mds(NewMetadataset(aCT));
    mds->fReadonly = aParts.ReadOnly;
    mds->fDatasetDef = aDatasetDef;
    mds->fBaseSQL = mds->fOriginalBaseSQL = aParts.SQL;
    mds->fBaseOrderBy = aParts.OrderBy;
    mds->fBaseGroupBy = aParts.GroupBy;
    mds->fBaseHaving = aParts.Having;
    mds->fBasePlan = aParts.Plan;
    mds->fMainTableIdentifier = aParts.MainTableIdentifier;
    mds->CreateConnection(aParts.ConnectionClass);
    mds->DefaultSQL();
    mds->fFetchAll = false;
    mds->InitializeMetadata();
    return mds;
}

std::unique_ptr<TcMetadataset> TcMetadataset::CreateIn(TcVorTransaction& aCT, TcDatasetDef& aDatasetDef) {
    TcMetadatasetParts parts;
    parts.SQL = aDatasetDef.SQL();
    parts.OrderBy = aDatasetDef.GetStringAttribute(TcDatasetDef::idxOrderBy);
    parts.GroupBy = aDatasetDef.GetStringAttribute(TcDatasetDef::idxGroupBy);
    parts.Having = aDatasetDef.GetStringAttribute(TcDatasetDef::idxHaving);
    parts.Plan = aDatasetDef.GetStringAttribute(TcDatasetDef::idxPlan);
    parts.ReadOnly = aDatasetDef.GetYNAttribute(TcDatasetDef::idxReadOnly);
    std::unique_ptr<TcMetadataset> mds = CreateIn(aCT, parts, &aDatasetDef);
    mds->LogChanges = aDatasetDef.GetYNAttribute(TcDatasetDef::idxLogChanges);
    return mds;
}

void TcMetadataset::CreateConnection(const std::string& aClassName) {
    fDatasetConnection = GetDatasetConnectionManager().Create(
        aClassName, fSession->DBVor().DatasetConnectionName(), *this, nullptr);
    fDataSourceInUse->SetDataSet(Dataset());
}

// Order matters here. The key is chosen from the statement's columns, then the fields are created,
// then the virtual columns join both the column list and the connection, and only then are fields
// bound to columns. Rules are hooked last, when the fields they attach to exist.
void TcMetadataset::InitializeMetadata() {
    fDatasetConnection->PopulateColumnInfo();
    if (fDatasetDef && fMainTableIdentifier.empty()) fMainTableIdentifier = fDatasetDef->Table();
    DetermineKeyColumn();
    fDatasetConnection->CreateFields();
    if (fDatasetDef) {
        const bool hadKeyColumn = fKeyColumn != nullptr;
        for (const auto& def : fDatasetDef->VirtualColumnDefs()) {
            std::unique_ptr<TcColumnInfo> owned = NewColumnInfo();
            // The reference stays good after the move into fColumns: the vector holds pointers, so
            // its growth moves those and not the column.
            TcColumnInfo& column = *owned;
            column.MetaDataset = this;
            fColumns.push_back(std::move(owned));
            fVirtualColumns.emplace_back(&column, def.get());
            DeriveDefaultPropertiesForVirtualColumn(column, *def);
            TcVirtualColumnDef connectionDef;
            connectionDef.Identifier = column.Identifier;
            connectionDef.Datatype = column.Datatype;
            connectionDef.Length = column.Length;
            connectionDef.DecimalLength = column.Scale;
            connectionDef.Required = column.Required();
            connectionDef.ReadOnly = column.Readonly();
            fDatasetConnection->AddVirtualColumnDef(connectionDef);
            // Read after AddVirtualColumnDef, not before, so that an index set during that call is
            // the one stored.
            fBindings[&column].DataSetIndex = connectionDef.DataSetIndex;
        }
        // A dataset whose statement gave no column had nothing to choose a key from. Now that the
        // virtual columns are there the choice is made again; a key found earlier is left alone.
        if (!hadKeyColumn && !fVirtualColumns.empty()) DetermineKeyColumn();
    }
    BindFields();
    // The fallback key may not identify one row. A connection that updates by primary key
    // therefore gets a read-only dataset rather than one that could write to several rows.
    if (fKeyColumn && !fKeyColumnIsGenuinePrimaryKey && fDatasetConnection->RequirePrimaryKeyForUpdate())
        fReadonly = true;
    FetchDefaultProperties();
    // Without a definition the refresh mode and field properties are derived from the metadata
    // alone, and a dataset with no key column becomes read-only because its rows cannot be
    // addressed.
    if (!fDatasetDef) {
        fDatasetConnection->DeriveRefreshMode();
        fDatasetConnection->ApplyFieldProperties();
        if (!fKeyColumn) SetReadonly(true);
    }
    fDatasetConnection->InitializeDataset();
    RegisterDatasetRules();
    ActivateRules();
    AfterCreate();
}

// ------------------------------------------------------------- the metadata

namespace {

//! Tables and columns from the session's cache database, which holds them
//! with their identifiers indexed and the columns a "*" stands for in their
//! order; a name the cache does not know (a table made after the cache was
//! built, a column of a table without metadata) is looked up in the database.
class TStarColumnsCatalog : public TcTransactionMetadataCatalog {
public:
    TStarColumnsCatalog(TcTransaction& aTransaction, TcCacheDB* aCacheDB)
        : TcTransactionMetadataCatalog(aTransaction) {
        if (aCacheDB) fCache.emplace(*aCacheDB, nullptr);
    }
    // An ID of 0 or less means the cache does not know the name and the question goes to the
    // database. Without a cache it goes there directly.
    int TableID(std::string_view aIdentifier) override {
        const int id = fCache ? fCache->TableID(aIdentifier) : 0;
        return id > 0 ? id : TcTransactionMetadataCatalog::TableID(aIdentifier);
    }
    int ColumnID(int aTableID, std::string_view aIdentifier) override {
        const int id = fCache ? fCache->ColumnID(aTableID, aIdentifier) : 0;
        return id > 0 ? id : TcTransactionMetadataCatalog::ColumnID(aTableID, aIdentifier);
    }
    // Answers from the cache only; unlike the two lookups above it does not turn to the base
    // class.
    std::optional<std::vector<std::string>> TableColumns(int aTableID) override {
        if (!fCache) return std::nullopt;
        return fCache->TableColumns(aTableID);
    }

private:
    std::optional<TcCacheDBViewCatalog> fCache;
};

} // namespace

// Replaces the tables and columns by those of the analysed statement. The analysis comes first, so
// a statement that cannot be analysed leaves the old metadata in place. The key column and main
// table are set to null because they point into the lists cleared next; the caller has to run
// DetermineKeyColumn afterwards.
void TcMetadataset::PopulateColumnInfo(const std::string& aSQL) {
    auto* cache = dynamic_cast<TcSessionCacheDB*>(fSession->CacheDB());
    TStarColumnsCatalog catalog(fCT->TA(), cache ? &cache->CacheDatabase() : nullptr);
    const TcQueryAnalysis analysis = AnalyzeQuery(catalog, aSQL);
    fMainTable = nullptr;
    fKeyColumn = nullptr;
    fColumns.clear();
    fTables.clear();
    fBindings.clear();
    for (const TcQueryTableInfo& table : analysis.Tables) {
        auto info = std::make_unique<TcTableInfo>();
        // An identifier without metadata gets -1, so it cannot match a real ID when columns are
        // later compared by it.
        info->ID = table.ID > 0 ? table.ID : -1;
        info->Identifier = table.Identifier;
        info->Alias = table.Alias;
        fTables.push_back(std::move(info));
    }
    for (const TcQueryColumnInfo& column : analysis.Columns) {
        std::unique_ptr<TcColumnInfo> info = NewColumnInfo();
        info->MetaDataset = this;
        info->ID = column.ID > 0 ? column.ID : -1;
        info->Identifier = column.Identifier;
        info->Fieldname = column.FieldName;
        info->Alias = column.Alias;
        info->TableAlias = column.TableAlias;
        // column.Table is an index into analysis.Tables. It fits fTables only because the loop
        // above pushes one entry for each table in the same order; an index out of range leaves
        // Table null, as for an expression.
        if (column.Table >= 0 && column.Table < static_cast<int>(fTables.size()))
            info->Table = fTables[static_cast<size_t>(column.Table)].get();
        if (column.Kind == TcColumnKind::ckExpression) {
            info->Expression = true;
            info->SetReadonly(true);
        }
        fBindings[info.get()].DataSetIndex = column.DatasetIndex;
        fColumns.push_back(std::move(info));
    }
    // Both flags start equal. Later only the base flag changes, when AddBaseWhereClause extends
    // fBaseSQL; the original pair stays as given for UpdateStatementSource.
    fBaseSQLHasWhereClause = fOriginalBaseSQLHasWhereClause = analysis.HasWhereClause;
    fBaseSQLHasUnionClause = analysis.HasUnion;
}

// Looks for the first column of the main table's primary index among the columns of the statement.
// When that fails it falls back to a column that merely serves as key, and clears
// fKeyColumnIsGenuinePrimaryKey so that others can tell. The main table follows from the key
// column, not from fMainTableIdentifier.
void TcMetadataset::DetermineKeyColumn() {
    fKeyColumn = nullptr;
    fMainTable = nullptr;
    fKeyColumnIsGenuinePrimaryKey = true;
    if (!fMainTableIdentifier.empty()) {
        TcTransactionMetadataCatalog catalog(fCT->TA());
        const int tableID = catalog.TableID(UpperCase(fMainTableIdentifier));
        if (tableID > 0) {
            std::unique_ptr<TcQuery> q = fCT->TA().CreateQry(
                "SELECT FIRST 1 IC.Orv$Column FROM Orv$Index I JOIN Orv$IndexColumn IC ON IC.Orv$Index = "
                "I.ID "
                "WHERE I.Orv$Table = :TableID AND I.Primary_ = 'Y' ORDER BY I.ID, IC.SeqNr, IC.ID");
            q->ParamByName("TableID").SetAsInteger(tableID);
            q->Execute();
            if (!q->Eof()) {
                const int32_t columnID = q->Fields(0).AsInteger();
                // Only the first column of the index is compared. If the statement does not select
                // it, no genuine key is found, even when further key columns are selected.
                for (const auto& column : fColumns)
                    if (column->ID == columnID) {
                        fKeyColumn = column.get();
                        break;
                    }
            }
            q->Close();
        }
    }
    // The fallback prefers a column of the table the definition is named after, then simply the
    // first column.
    if (!fKeyColumn) {
        fKeyColumnIsGenuinePrimaryKey = false;
        if (fDatasetDef)
            for (const auto& column : fColumns)
                if (column->Table && SameText(column->Table->Identifier, fDatasetDef->Identifier())) {
                    fKeyColumn = column.get();
                    break;
                }
        // A dataset of virtual columns only is keyed by its first one.
        if (!fKeyColumn && !fColumns.empty()) fKeyColumn = fColumns.front().get();
    }
    // Only a dataset without columns gets here without a key; its main table stays null too.
    if (!fKeyColumn) return;
    // Expression columns are read-only from their analysis, virtual ones
    // have no table; a plain column of a table names its table.
    if (fKeyColumn->Table || fKeyColumn->Readonly() || VirtualColumnDef(*fKeyColumn))
        fMainTable = fKeyColumn->Table;
    else
        RaiseDeveloperErrorFmt("Key Column %s does not belong to a table.", {fKeyColumn->Identifier});
}

TcColumnInfo* TcMetadataset::FindColumnByFieldName(const std::string& aFieldName) const {
    for (const auto& column : fColumns)
        if (SameText(column->Fieldname, aFieldName)) return column.get();
    return nullptr;
}

std::string TcMetadataset::MainTableName() const {
    return fMainTable ? fMainTable->Name : std::string();
}

// ------------------------------------------------------------ SQL composition

void TcMetadataset::AppendWhere(std::string& aSQL, bool& aHasWhere, const std::string& aClause) {
    // The first clause opens a WHERE, later ones are joined with AND: A=1 and then B=2 give "WHERE
    // (A=1) AND (B=2)" apart from line breaks. The brackets hold an OR within aClause together.
    // The flag tells which form is needed, so it must belong to the same text as aSQL.
    aSQL += aHasWhere ? " AND \r\n   (" + aClause + ")" : " \r\nWHERE (" + aClause + ")";
    aHasWhere = true;
}

// Changes only the current statement; the next RestoreBaseSQL drops the clause. It is put at the
// very end of the text, which is why CreateSQL adds its clauses before AddOrderByClause.
void TcMetadataset::AddWhereClause(const std::string& aClause) {
    std::string sql = fDatasetConnection->GetSQL();
    AppendWhere(sql, fSQLHasWhereClause, aClause);
    fDatasetConnection->SetSQL(sql);
}

// Extends the current statement and the stored base, so the clause survives later rebuilds. Each
// text has its own WHERE flag, because the current one may hold clauses the base lacks.
void TcMetadataset::AddBaseWhereClause(const std::string& aClause) {
    AddWhereClause(aClause);
    bool hasWhere = fBaseSQLHasWhereClause;
    AppendWhere(fBaseSQL, hasWhere, aClause);
    fBaseSQLHasWhereClause = true;
}

// Keeps the value under a new parameter name and returns the SQL that stands for it. One counter
// serves the different prefixes: FilterValue0 may be followed by RestrictionValue1. BindParameters
// finds the values by these names; an empty optional is bound as null.
std::string TcMetadataset::NewBoundValue(const std::string& aPrefix, std::optional<std::string> aValue) {
    std::string name = aPrefix + std::to_string(fBoundValueCount++);
    fBoundValues.emplace_back(name, std::move(aValue));
    // The parameter is a long text, not of the column's type: a value longer
    // than the column then finds no row instead of failing.
    return "CAST(:" + name + " AS VARCHAR(8191))";
}

// Joins with AND what comes from outside the statement: the columns' filter values and the user's
// restrictions on its tables. For a column T.REGION and the property "N, S" the term lets through
// rows where it is null or equal to one of two parameters. Each call makes new bound values, so it
// should run once for a dataset.
std::string TcMetadataset::OutsideValueTerms() {
    std::string terms;
    auto add = [&terms](const std::string& aTerm) {
        if (!terms.empty()) terms += " AND ";
        terms += aTerm;
    };
    for (const auto& column : fColumns)
        if (!column->FilterValue.empty())
            add("(" + column->QualifiedIdentifier() + "=" +
                NewBoundValue("FilterValue", column->FilterValue) + ")");
    for (const auto& table : fTables) {
        for (const TcRestrictedTable* restriction :
             fSession->GetRestrictedTables(UpperCase(table->Identifier))) {
            const std::string column = table->Alias.empty()
                                           ? restriction->FieldName_Read
                                           : table->Alias + "." + restriction->FieldName_Read;
            // Every allowed value is a parameter of its own; a user without
            // any value sees only the rows that are not restricted.
            std::string list;
            const std::vector<std::string> values =
                SplitPropertyValues(fSession->User().GetProperty(restriction->UserProperty));
            for (const std::string& value : values) {
                if (!list.empty()) list += ", ";
                list += NewBoundValue("RestrictionValue", value);
            }
            // "IN ()" is not valid SQL. One null parameter keeps the list well-formed and matches
            // no row, which leaves only the rows whose column is null.
            if (values.empty()) list = NewBoundValue("RestrictionValue", std::nullopt);
            add("(1=0 OR " + column + " IS NULL OR " + column + " IN (" + list + "))");
        }
    }
    return terms;
}

// Starts the statement afresh from the base. At the first call with known columns the outside
// terms are added to the base itself, so later calls find them already there. The flag is set
// before the terms are built; adding them twice would repeat conditions and parameters.
void TcMetadataset::RestoreBaseSQL(bool aKeepSearchKeys) {
    if (!aKeepSearchKeys) fSearchKeyValues.Clear();
    fSQLHasWhereClause = fBaseSQLHasWhereClause;
    fDatasetConnection->SetSQL(fBaseSQL);
    if (!fFilterValuesAdded && !fColumns.empty()) {
        fFilterValuesAdded = true;
        const std::string terms = OutsideValueTerms();
        if (!terms.empty()) AddBaseWhereClause(terms);
    }
}

// Adds the parts that have to follow the WHERE clause, in the order Firebird's grammar asks for.
// They are stored apart from fBaseSQL so that conditions can still be appended to it. The plan
// gets no keyword here, so its text must bring its own.
void TcMetadataset::AddOrderByClause() {
    std::string sql = fDatasetConnection->GetSQL();
    if (!fBaseGroupBy.empty()) sql += "\r\nGROUP BY\r\n   " + fBaseGroupBy;
    if (!fBaseHaving.empty()) sql += "\r\nHAVING\r\n   " + fBaseHaving;
    if (!fBasePlan.empty()) sql += "\r\n" + fBasePlan;
    if (!fBaseOrderBy.empty()) sql += "\r\nORDER BY\r\n   " + fBaseOrderBy;
    fDatasetConnection->SetSQL(sql);
}

// Rebuilds the statement: base, key condition, extra clause, then grouping and order. One search
// key gives "=:KeyValue"; three give an OR over :KeyValue0, :KeyValue1 and :KeyValue2. The key
// condition is left out when there is no main table or key column.
void TcMetadataset::CreateSQL(bool aAddKeyParameter, const std::string& aWhereClause) {
    RestoreBaseSQL(true);
    if (aAddKeyParameter && HasSearchKeyValues() && fMainTable && fKeyColumn) {
        const std::string key = fKeyColumn->QualifiedIdentifier();
        if (fSearchKeyValues.Count() == 1) {
            AddWhereClause(key + "=:KeyValue");
        } else {
            std::string clause = "(1=0";
            for (int i = 0; i < fSearchKeyValues.Count(); ++i)
                clause += " OR " + key + "=:KeyValue" + std::to_string(i);
            AddWhereClause(clause + ")");
        }
    }
    if (!aWhereClause.empty()) AddWhereClause(aWhereClause);
    AddOrderByClause();
}

// Forgets the search keys as well, so the dataset goes back to the full row set of its base
// statement.
void TcMetadataset::DefaultSQL() {
    fSearchKeyValues.Clear();
    CreateSQL(false, {});
}

std::string TcMetadataset::SQL() const {
    return fDatasetConnection ? fDatasetConnection->GetSQL() : std::string();
}

TParam& TcMetadataset::ParamByName(const std::string& aName) {
    return fDatasetConnection->ParamByName(aName);
}

namespace {

//! A parameter's name split at the first "$$" after its first character,
//! else at the first "_": DATASET$$FIELD, TABLE_FIELD; without either the
//! whole name is the first part.
std::pair<std::string, std::string> SplitParameterName(const std::string& aName) {
    // The search starts at the second character, so a name that begins with "$$" is not cut into
    // an empty first part. ORDERS$$CUSTOMER_ID gives ORDERS and CUSTOMER_ID; without the "$$",
    // ORDER_ITEM_ID gives ORDER and ITEM_ID, cut at the first underscore only.
    size_t at = aName.find("$$", 1);
    size_t width = 2;
    if (at == std::string::npos) {
        at = aName.find('_');
        width = 1;
    }
    if (at == std::string::npos) return {Trim(aName), std::string()};
    return {Trim(aName.substr(0, at)), Trim(aName.substr(at + width))};
}

} // namespace

// Finds the field that supplies a parameter: in the master when the first part names its main
// table, else in a dataset of the same view named by the first part. Null means there is no
// source, and BindParameters then leaves the parameter's value as it is. The lookup can also link
// the two datasets.
TField* TcMetadataset::ParameterSourceField(const std::string& aName) {
    auto [first, second] = SplitParameterName(aName);
    const std::string masterTable =
        fMasterDataset && fMasterDataset->fMainTable ? fMasterDataset->fMainTable->Identifier : std::string();
    // A name that could not be split is taken as a column of the master: :ID with a master is read
    // as the master table's ID.
    if (second.empty() && fMasterDataset) {
        second = first;
        first = masterTable;
    }
    if (fMasterDataset && fMasterDataset->Active() && !first.empty() && SameText(first, masterTable))
        return fMasterDataset->FindField(second);
    if (!fDatasetDef || second.empty()) return nullptr;
    TcDatasetDef* source = fDatasetDef->ViewDef().FindDatasetDef(first);
    TcMetadataset* sourceDataset = source ? source->Dataset() : nullptr;
    // A dataset cannot be its own source; linking it to itself would make it reopen itself at each
    // scroll.
    if (!sourceDataset || sourceDataset == this) return nullptr;
    if (!fMasterDataset) {
        // The dataset named in the parameter becomes the master: it opens
        // this one whenever it moves to another row.
        fMasterDataset = sourceDataset;
        sourceDataset->fDetailDatasets.push_back(this);
        // Set so that OpenDetailDatasets does not pass this dataset over because its definition
        // says "N".
        fDatasetDef->SetStringAttribute(TcDatasetDef::idxAutoOpen, "Y");
    }
    return sourceDataset->Active() ? sourceDataset->FindField(second) : nullptr;
}

// Fills the parameters in steps, and a later step overwrites an earlier one: source fields, the
// master's link column, bound values, search keys. Parameters that no step knows keep the value a
// caller gave them through ParamByName, unless the null replacement below applies.
void TcMetadataset::BindParameters(TParams& aParams) {
    const TcVorConfig& config = fSession->Config();
    for (int i = 0; i < aParams.Count(); ++i) {
        TParam& param = aParams[i];
        TField* source = ParameterSourceField(param.Name);
        if (source) {
            if (source->IsNull()) {
                param.Clear();
            } else {
                param.DataType = source->DataType();
                param.SetValue(source->Value());
            }
        }
        // With the replacement switched on, an integer parameter does not stay null but gets the
        // configured number. The source field's type is asked too, because a cleared parameter was
        // not given that type above.
        if (config.DatasetConnectionReplaceNullIntegerParameterEnabled && param.IsNull() &&
            (IsIntegerFieldType(param.DataType) || (source && IsIntegerFieldType(source->DataType()))))
            param.SetAsInteger(config.DatasetConnectionReplaceNullIntegerParameterValue);
    }
    // The foreign key a detail was linked by names the master's column as it is.
    if (fMasterDataset && fRelation)
        if (TParam* param = aParams.FindParam(fRelation->RefColumnIdentifier)) {
            TField* field = fMasterDataset->Active()
                                ? fMasterDataset->FindField(fRelation->RefColumnIdentifier)
                                : nullptr;
            if (field && !field->IsNull())
                param->SetValue(field->Value());
            else if (!config.DatasetConnectionReplaceNullIntegerParameterEnabled ||
                     !IsIntegerFieldType(param->DataType))
                param->Clear();
            else
                param->SetAsInteger(config.DatasetConnectionReplaceNullIntegerParameterValue);
        }
    for (const auto& [name, value] : fBoundValues)
        if (TParam* param = aParams.FindParam(name)) {
            if (value)
                param->SetAsString(*value);
            else
                param->Clear();
        }
    // The names must follow CreateSQL: a single key has no number, several are numbered in list
    // order. Changing one side alone would leave key parameters unbound.
    if (fSearchKeyValues.Count() == 1) {
        if (TParam* param = aParams.FindParam("KeyValue")) param->SetAsString(fSearchKeyValues[0]);
    } else {
        for (int i = 0; i < fSearchKeyValues.Count(); ++i)
            if (TParam* param = aParams.FindParam("KeyValue" + std::to_string(i)))
                param->SetAsString(fSearchKeyValues[i]);
    }
}

// -------------------------------------------------------------- master/detail

void TcMetadataset::SetMasterDataset(TcMetadataset& aMaster, const TcRelationInfo& aRelation) {
    // Links this dataset as detail of aMaster: its base statement gets a condition on the foreign
    // key column, whose parameter BindParameters fills from the master's row.
    TcColumnInfo* link = nullptr;
    for (const auto& column : fColumns)
        if (column->ID == aRelation.BaseColumnID) link = column.get();
    if (!link)
        RaiseDeveloperErrorFmt("The column %s referencing masterdataset was not found",
                               {aRelation.BaseColumnIdentifier});
    fMasterDataset = &aMaster;
    fRelation = std::make_unique<TcRelationInfo>(aRelation);
    // The parameter bears the name of the column in the master: a link CUSTOMER_ID to ID gives
    // CUSTOMER_ID=:ID. BindParameters looks it up by that same name through fRelation.
    AddBaseWhereClause(link->QualifiedIdentifier() + "=:" + aRelation.RefColumnIdentifier);
    // Its value is the same in all rows shown for one master row, so the column is hidden.
    link->Visible = false;
}

std::string TcMetadataset::MasterKeyValue() const {
    if (!fMasterDataset) RaiseInternalError("TcMetaDataset.GetMasterKeyValue", "No masterdataset assigned.");
    return fMasterDataset->KeyValue();
}

void TcMetadataset::OpenDetailDatasets() {
    // A form opens a detail when its frame is shown; from then on the detail
    // follows its master. A detail nobody looks at stays closed, so a form
    // with many detail tabs reads only the shown ones. Other views (wizards)
    // reopen every detail unless it asks not to be opened.
    std::vector<TcMetadataset*> chosen;
    for (TcMetadataset* detail : fDetailDatasets) {
        const TcDatasetDef* def = detail->fDatasetDef;
        if (!detail->Active() && def && dynamic_cast<const TcFormDef*>(&def->ViewDef())) continue;
        if (!def || def->GetStringAttribute(TcDatasetDef::idxAutoOpen) != "N") chosen.push_back(detail);
    }
    // The details are collected first because binding parameters can append to a master's
    // fDetailDatasets in ParameterSourceField, and growth during a walk would invalidate the loop.
    for (TcMetadataset* detail : chosen) {
        // Read before Open closes the detail, so that it returns to the same row if the new row
        // set still has it.
        const std::string key = detail->KeyValue();
        detail->Open(false);
        if (!key.empty()) detail->LocateKey(key);
    }
}

TcColumnInfo* TcMetadataset::GetMainColumnByIdentifier(const std::string& aIdentifier) const {
    for (const auto& column : fColumns)
        if (column->Table && column->Table == fMainTable && SameText(column->Identifier, aIdentifier))
            return column.get();
    return nullptr;
}

TcRelationInfo TcMetadataset::FetchRelationInfo(int32_t aForeignKeyID) const {
    TcmTable* keys = CacheDatabase().TableByIdentifier("ORV$FOREIGNKEY");
    TcmRecord* key = keys ? keys->Find(aForeignKeyID) : nullptr;
    if (!key) RaiseInternalError("TcMetaDataset.FetchRelationInfo", "Invalid foreign key ID.");
    return FetchRelationInfo(*key);
}

// The call needs the vor:: prefix, as the member functions of the same name hide the free one. The
// table and column pointers are filled in only when the foreign key starts from this dataset's
// main table.
TcRelationInfo TcMetadataset::FetchRelationInfo(const TcmRecord& aForeignKey) const {
    TcRelationInfo relation = vor::FetchRelationInfo(CacheDatabase(), aForeignKey);
    if (fMainTable && relation.BaseTableID == fMainTable->ID) {
        relation.BaseTableInfo = fMainTable;
        relation.BaseColumnInfo = GetMainColumnByIdentifier(relation.BaseColumnIdentifier);
    }
    return relation;
}

void TcMetadataset::SetMasterDataset(TcMetadataset& aMaster, const TcmRecord& aForeignKey) {
    SetMasterDataset(aMaster, FetchRelationInfo(aForeignKey));
}

// -------------------------------------------------------------------- opening

void TcMetadataset::OpenKeys(const TStringList& aKeyValues, bool aAppend) {
    // With aAppend the given keys join those already searched for; else they replace them. The
    // sorted list drops repeats, so the count below is one of distinct keys.
    if (!aAppend) fSearchKeyValues.Clear();
    for (int i = 0; i < aKeyValues.Count(); ++i)
        fSearchKeyValues.Add(aKeyValues[i]);
    CreateSQL(true, {});
    // The statement may be prepared already (same keys count): bind now.
    BindParameters(fDatasetConnection->Params());
    Open(false);
    // A single key needs no further fetching to know the last record. With several, the cursor
    // goes to the first key the caller gave, which need not be the first row.
    if (fSearchKeyValues.Count() == 1)
        fLastRecordFetched = true;
    else if (aKeyValues.Count() > 0)
        LocateKey(aKeyValues[0]);
}

void TcMetadataset::OpenKey(const std::string& aKeyValue, bool aAppend) {
    (void)aAppend;
    // An empty key is replaced by -1, so that the key parameter holds a number instead of an empty
    // text. The key list always gets one entry, and the statement thus keeps its key condition.
    TStringList keys;
    keys.Add(aKeyValue.empty() ? "-1" : aKeyValue);
    OpenKeys(keys, false);
}

void TcMetadataset::OpenEmpty() {
    // Opens with a condition no row with a key meets, so that a row can be inserted without
    // reading the table first. Without a main table or key column there is nothing to put the
    // condition on and the dataset stays as it was.
    if (!fMainTable || !fKeyColumn) return;
    // Where null integers stand for a replacement value, the empty row set
    // is the one of that key.
    const TcVorConfig& config = fSession->Config();
    if (config.DatasetConnectionReplaceNullIntegerParameterEnabled &&
        (fKeyColumn->Datatype == ldSmallInt || fKeyColumn->Datatype == ldInteger)) {
        OpenKey(std::to_string(config.DatasetConnectionReplaceNullIntegerParameterValue));
        return;
    }
    const std::string column =
        (fMainTable->Alias.empty() ? std::string() : fMainTable->Alias + ".") + fKeyColumn->Identifier;
    CreateSQL(false, column + " IS NULL");
    Open(false);
}

// Closes and opens again with the current statement. The controls are disabled over the whole of
// it and enabled on both ways out, as each disable needs its own enable.
void TcMetadataset::Open(bool aRelocate) {
    TDataSet* ds = Dataset();
    if (!ds) RaiseInternalError("TcMetaDataset.Open", "No dataset assigned.");
    ds->DisableControls();
    try {
        if (ds->Active()) fRetainNewRecordsOnClose = true;
        Close();
        // The master must have a current row before this dataset's parameters can be taken from
        // it.
        if (fMasterDataset && !fMasterDataset->Active()) fMasterDataset->Open(false);
        // In a join a key column without an alias could be ambiguous in the conditions CreateSQL
        // builds, so it is refused before the statement is prepared.
        if (fTables.size() > 1 && fKeyColumn && fKeyColumn->TableAlias.empty() && !fKeyColumn->Readonly())
            RaiseDeveloperErrorFmt("Keycolumn %s%s has no alias.",
                                   {fKeyColumn->Table ? fKeyColumn->Table->Identifier + "." : std::string(),
                                    fKeyColumn->Fieldname});
        fDatasetConnection->Prepare();
        fDatasetConnection->Open();
        if (fFetchAll) fDatasetConnection->FetchAll();
        // MetaBeforeClose stored this key during the Close() above. For a dataset that was already
        // closed it is the key from that earlier close.
        if (aRelocate && !fKeyValueBeforeClose.empty()) LocateKey(fKeyValueBeforeClose);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

void TcMetadataset::Close() {
    // Forgotten so that the first scroll after the next opening counts as a move, even onto the
    // same key, and the details are opened again.
    fBeforeScrollKeyValue.clear();
    if (!fRetainNewRecordsOnClose) fNewRecords.Clear();
    // The flag holds for one close only; a caller that wants the new records kept must set it each
    // time.
    fRetainNewRecordsOnClose = false;
    if (TDataSet* ds = Dataset()) ds->Close();
}

// Puts back the earlier value instead of false, because calls nest: RefreshContent reaches Locate
// through OpenKeys, and the inner call must not end the delay of the outer one.
template <class F> void TcMetadataset::WithDelayedRules(F&& aWork) {
    const bool delayed = fDelayRules;
    fDelayRules = true;
    try {
        aWork();
    } catch (...) {
        fDelayRules = delayed;
        throw;
    }
    fDelayRules = delayed;
}

// Reads the rows again, by key when search keys are in use. The guard is declared outside the
// delayed work, so the controls are enabled after fDelayRules has its old value back, also when
// the reopening raises.
void TcMetadataset::RefreshContent() {
    TDataSet* ds = Dataset();
    if (ds) ds->DisableControls();
    struct TEnable {
        TDataSet* DataSet;
        ~TEnable() {
            if (DataSet) DataSet->EnableControls();
        }
    } enable{ds};
    WithDelayedRules([this] {
        for (int i = 0; i < fNewRecords.Count(); ++i)
            fSearchKeyValues.Add(fNewRecords[i]);
        if (fSQLHasWhereClause && HasSearchKeyValues()) {
            // OpenKeys adds the list it gets to fSearchKeyValues, so it is handed a copy and not
            // that list itself. With aAppend true the existing keys stay, and duplicates are
            // ignored.
            TStringList keys;
            keys.AddStrings(fSearchKeyValues);
            OpenKeys(keys, true);
        } else {
            Open(false);
        }
    });
}

// ------------------------------------------------------------------------ key

std::string TcMetadataset::KeyFieldName() const {
    return fKeyColumn ? fKeyColumn->Fieldname : std::string();
}

// Empty when there is no data set, it is closed, there is no key column or no field for it.
// Callers therefore test for an empty text before they locate by it.
std::string TcMetadataset::KeyValue() const {
    TDataSet* ds = Dataset();
    if (!ds || !ds->Active() || !fKeyColumn) return {};
    TField* field = ColumnField(*fKeyColumn);
    return field ? field->AsString() : std::string();
}

// Nothing moves when the cursor is already on the key, which also spares the scroll events.
bool TcMetadataset::LocateKey(const std::string& aKeyValue) {
    if (KeyValue() == aKeyValue) return true;
    return Locate(KeyFieldName(), aKeyValue);
}

bool TcMetadataset::Locate(const std::string& aFieldName, const std::string& aValue) {
    TDataSet* ds = Dataset();
    if (!ds || aFieldName.empty()) return false;
    // A date key is typed as text: it is located as the date the text
    // stands for in the date format settings.
    Variant value(aValue);
    // Only the key column is treated so, and only when the text can be read as a date; otherwise
    // the text itself is located.
    TDateTime date = 0;
    if (fKeyColumn && fKeyColumn->Datatype == ldDate && SameText(aFieldName, fKeyColumn->Fieldname) &&
        TryStrToDate(aValue, date))
        value = Variant::FromDateTime(date);
    bool found = false;
    // The search can pass many rows, so the scroll rules wait until it is over. The inner catch
    // balances the controls; WithDelayedRules itself puts the delay flag back.
    WithDelayedRules([&] {
        ds->DisableControls();
        try {
            found = ds->Locate(aFieldName, value);
        } catch (...) {
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
    });
    return found;
}

// -------------------------------------------------------------------- editing

bool TcMetadataset::RunCustomHandler(TRuleType aBefore, TRuleType aCustom, TRuleType aAfter) {
    // Lets a rule replace a standard operation, with the before and after lists run around it;
    // false means the caller must do the operation itself. While the custom handler runs it
    // returns false for edit, insert and delete alike, so a handler can call Edit() to reach the
    // data set without calling itself for ever. If a before rule raises, the custom handler does
    // not run.
    if (fInCustomHandler || !fRules->FindEventHandler(aCustom)) return false;
    fRules->CallEventHandler(aBefore);
    fInCustomHandler = true;
    try {
        fRules->CallEventHandler(aCustom);
    } catch (...) {
        fInCustomHandler = false;
        throw;
    }
    fInCustomHandler = false;
    fRules->CallEventHandler(aAfter);
    return true;
}

void TcMetadataset::Edit() {
    if (InEditMode()) return;
    if (RunCustomHandler(drBeforeEdit, drCustomEdit, drAfterEdit)) return;
    Dataset()->Edit();
}

void TcMetadataset::Insert() {
    // A closed dataset is opened without rows first, so that adding a record does not read the
    // table.
    if (!Active()) OpenEmpty();
    if (RunCustomHandler(drBeforeInsert, drCustomInsert, drAfterInsert)) return;
    Dataset()->Insert();
}

void TcMetadataset::Append() {
    if (!Active()) OpenEmpty();
    if (RunCustomHandler(drBeforeInsert, drCustomInsert, drAfterInsert)) return;
    Dataset()->Append();
}

void TcMetadataset::Post() {
    if (InEditMode()) Dataset()->Post();
}

void TcMetadataset::Cancel() {
    if (TDataSet* ds = Dataset()) ds->Cancel();
}

void TcMetadataset::Delete() {
    // A drCustomDelete handler wins over drOverrideDelete. A handler that calls Delete() itself
    // passes both lines, since RunCustomHandler then returns false, and reaches the data set.
    if (RunCustomHandler(drBeforeDelete, drCustomDelete, drAfterDelete)) return;
    if (RunCustomHandler(drBeforeDelete, drOverrideDelete, drAfterDelete)) return;
    Dataset()->Delete();
}

bool TcMetadataset::HasOverrideDeleteHandler() const {
    return fRules->FindEventHandler(drOverrideDelete) != nullptr;
}

void TcMetadataset::ActivateRules() {
    for (TcMetadataset* detail : fDetailDatasets)
        detail->ActivateRules();
    fRules->Activate();
    fRulesActive = true;
}

void TcMetadataset::InitRules() {
    fRules->RegisterHandlers();
    fRules->Init();
}

void TcMetadataset::UseRuleSet(const std::string& aIdentifier, TcBaseHandler* aHandler) {
    if (!Dataset()) RaiseInternalError("TcMetaDataset.UseRuleSet", "No dataset assigned.");
    // A rule set named after the main table is optional, as UseDefaultRuleSet asks for it whether
    // there is one or not. Another name was chosen on purpose and has to exist, provided a main
    // table is known to compare it with.
    const bool mustExist = fMainTable && !SameText(aIdentifier, fMainTable->Identifier);
    RuleSetLoader().AddRuleSetToRules(*fSession, *fRules, mustExist, aIdentifier, "DATA", "ds", this,
                                      aHandler);
}

void TcMetadataset::UseDefaultRuleSet() {
    if (!Dataset()) RaiseInternalError("TcMetaDataset.UseDefaultRuleSet", "No dataset assigned.");
    UseRuleSet(fMainTable ? fMainTable->Identifier : std::string());
}

bool TcMetadataset::InEditMode() const {
    const TDataSetState state = State();
    return state == dsEdit || state == dsInsert;
}

bool TcMetadataset::NewRecord() const {
    // New means being inserted now, or inserted and posted earlier with its key still in
    // fNewRecords.
    if (State() == dsInsert) return true;
    int index = 0;
    return fNewRecords.Find(KeyValue(), index);
}

// ----------------------------------------------------------------- navigation

TDataSet* TcMetadataset::Dataset() const {
    return fDatasetConnection ? fDatasetConnection->Dataset() : nullptr;
}

void TcMetadataset::First() {
    Dataset()->First();
}
void TcMetadataset::Last() {
    Dataset()->Last();
}
void TcMetadataset::Next() {
    Dataset()->Next();
    // Called for its side effect: it sets fLastRecordFetched when this step ran past the last row.
    Eof();
}
void TcMetadataset::Prior() {
    Dataset()->Prior();
}
bool TcMetadataset::Eof() {
    const bool eof = Dataset()->Eof();
    if (eof) fLastRecordFetched = true;
    return eof;
}
bool TcMetadataset::Bof() const {
    return Dataset()->Bof();
}
bool TcMetadataset::IndicatorBOF() const {
    const TDataSet* ds = Dataset();
    return ds->Bof() || ds->RecNo() == 1 || ds->IsEmpty();
}
bool TcMetadataset::IndicatorEOF() const {
    const TDataSet* ds = Dataset();
    // The row count marks the end only once all rows are fetched; before that the last fetched row
    // need not be the last one.
    return ds->Eof() || (ds->AllFetched() && ds->RecNo() >= ds->RecordCount()) || ds->IsEmpty();
}
void TcMetadataset::Refresh() {
    Dataset()->Refresh();
}
TBookmark TcMetadataset::GetBookmark() const {
    return Dataset()->GetBookmark();
}
void TcMetadataset::GotoBookmark(TBookmark aBookmark) {
    Dataset()->GotoBookmark(aBookmark);
}
void TcMetadataset::FreeBookmark(TBookmark aBookmark) {
    Dataset()->FreeBookmark(aBookmark);
}
void TcMetadataset::DisableControls() {
    // Reaches down through the details of details. It has to be paired with EnableControls, which
    // takes the same way.
    for (TcMetadataset* detail : fDetailDatasets)
        detail->DisableControls();
    if (TDataSet* ds = Dataset()) ds->DisableControls();
}
void TcMetadataset::EnableControls() {
    for (TcMetadataset* detail : fDetailDatasets)
        detail->EnableControls();
    if (TDataSet* ds = Dataset()) ds->EnableControls();
}
int TcMetadataset::RecordCount() const {
    return Dataset()->RecordCount();
}
int TcMetadataset::RecNo() const {
    return Dataset()->RecNo();
}
bool TcMetadataset::Active() const {
    TDataSet* ds = Dataset();
    return ds && ds->Active();
}
TDataSetState TcMetadataset::State() const {
    TDataSet* ds = Dataset();
    return ds ? ds->State() : dsInactive;
}

TField* TcMetadataset::FindField(const std::string& aFieldName) const {
    TDataSet* ds = Dataset();
    return ds ? ds->FindField(aFieldName) : nullptr;
}

TField& TcMetadataset::FieldByName(const std::string& aFieldName) const {
    if (TField* field = FindField(aFieldName)) return *field;
    if (fMainTable)
        throw EDatabaseError(Format("%0:s: Field \"%s\" not found", {fMainTable->Name, aFieldName}));
    throw EDatabaseError(Format("Field \"%s\" not found", {aFieldName}));
}

std::string TcMetadataset::FieldByNameAsString(const std::string& aFieldName) const {
    return FieldByName(aFieldName).AsString();
}

bool TcMetadataset::FieldByNameIsEmpty(const std::string& aFieldName) const {
    const TField& field = FieldByName(aFieldName);
    return field.IsNull() || field.AsString().empty();
}

// ---------------------------------------------------- IcConnectionMetadataset

TcTransaction* TcMetadataset::TransactionWrapper() {
    return fCT && fCT->HasTA() ? &fCT->TA() : nullptr;
}

bool TcMetadataset::IsVirtualColumnField(std::string_view aFieldName) const {
    // Asked for every field read: a dataset without virtual columns answers at once.
    for (const auto& [column, def] : fVirtualColumns)
        if (SameText(column->Fieldname, aFieldName)) return true;
    return false;
}

const TcViewVirtualColumnDef* TcMetadataset::VirtualColumnDef(const TcColumnInfo& aColumn) const {
    for (const auto& [column, def] : fVirtualColumns)
        if (column == &aColumn) return def;
    return nullptr;
}

// Gathers what a connection needs to build update and refresh statements. It hands over the
// original SQL rather than fBaseSQL, so that conditions added later, with their bound parameters,
// are not in it.
TcUpdateStatementSource TcMetadataset::UpdateStatementSource() const {
    TcUpdateStatementSource source;
    if (fMainTable) {
        source.MainTable = fMainTable->Identifier;
        source.MainTableAlias = fMainTable->Alias;
    }
    if (fKeyColumn) {
        source.KeyIdentifier = fKeyColumn->Identifier;
        source.KeyFieldName = fKeyColumn->Fieldname;
    }
    // Without a main table there is nothing to write to, so the source is read-only whatever
    // fReadonly says.
    source.ReadOnly = fReadonly || !fMainTable;
    source.KeyIsGenuinePrimaryKey = fKeyColumnIsGenuinePrimaryKey;
    source.OriginalBaseSQL = fOriginalBaseSQL;
    source.OriginalBaseSQLHasWhereClause = fOriginalBaseSQLHasWhereClause;
    source.GroupBy = fBaseGroupBy;
    source.Having = fBaseHaving;
    source.Plan = fBasePlan;
    source.OrderBy = fBaseOrderBy;
    for (const auto& column : fColumns) {
        TcUpdateColumn c;
        c.Identifier = column->Identifier;
        c.FieldName = column->Fieldname;
        c.QualifiedIdentifier = column->QualifiedIdentifier();
        c.OfMainTable = column->Table != nullptr && column->Table == fMainTable;
        c.CalculatedInBackground = column->CalculatedInBackground();
        // Kind 1 is a column without a table that is also read-only, as expressions are; a column
        // with a table, or one that can be written, gets 0.
        c.Kind = column->Table || !column->Readonly() ? 0 : 1;
        source.Columns.push_back(std::move(c));
    }
    return source;
}

bool TcMetadataset::MainTableAllowsFullTableScan() const {
    return fMainTable && fMainTable->FullTableScanAllowed;
}

// Columns of joined tables and those calculated in the background can change by a write without
// having been written themselves, so the row has to be read again to show them.
bool TcMetadataset::NeedsForcedRefresh() const {
    for (const auto& column : fColumns)
        if ((column->Table && column->Table != fMainTable) || column->CalculatedInBackground()) return true;
    return false;
}

// Carries the column properties over to the fields. The bindings hold for the own data set only;
// in another one the field is looked up by name, and a column without a field is passed over.
void TcMetadataset::ApplyFieldProperties(TDataSet& aDataSet) {
    BindFields();
    for (const auto& column : fColumns) {
        TField* field = &aDataSet == Dataset() ? ColumnField(*column) : aDataSet.FindField(column->Fieldname);
        if (!field) continue;
        // Field events find their column through the tag.
        field->Tag = reinterpret_cast<intptr_t>(column.get());
        field->SetDisplayLabel(column->Name);
        if (column->DisplayLength() != -1) field->SetDisplayWidth(column->DisplayLength());
        // Relies on the order of the data types: those from ldSmallInt to ldDecimal must stay
        // together in the enumeration. Foreign keys and cached queries show a text for the number
        // and are therefore aligned left.
        const bool numeric = column->Datatype >= ldSmallInt && column->Datatype <= ldDecimal;
        field->Alignment =
            numeric && !column->ForeignKey && !column->CachedQuery() ? taRightJustify : taLeftJustify;
        if (!column->DisplayFormat.empty()) {
            if (field->DataType() == ftDate || field->DataType() == ftTime || field->DataType() == ftDateTime)
                field->DisplayFormat = column->DisplayFormat;
            else if (dynamic_cast<TNumericField*>(field)) {
                field->DisplayFormat = column->DisplayFormat;
                // The thousand separators are for display only: "#,##0.00" becomes "###0.00" while
                // the user types.
                field->EditFormat = StringReplace(column->DisplayFormat, ",", "", true);
                field->OnSetText = [](TField& aField, const std::string& aText) {
                    NumericFieldSetText(aField, aText);
                };
            }
        }
        // The required checks are the dataset's own, with their messages.
        field->Required = false;
        field->ReadOnly = column->Readonly();
        field->Visible = column->Visible;
        if (&aDataSet == Dataset() && column->CachedQuery()) LinkCachedQueryToField(*column);
        // A foreign key with a companion shows the companion's text.
        if (ForeignKeyField(*column) && !field->OnGetText)
            field->OnGetText = [this](TField& aField, std::string& aText, bool aDisplayText) {
                LookupFieldGetText(aField, aText, aDisplayText);
            };
    }
}

void TcMetadataset::NumericFieldSetText(TField& aField, const std::string& aText) {
    // Typed digits may carry the user's thousand separators ("1,234.50").
    aField.SetAsString(StringReplace(aText, std::string(1, FormatSettings().ThousandSeparator), "", true));
}

// ------------------------------------------------------ the built-in behaviour

void TcMetadataset::RegisterDatasetRules() {
    // Registers the platform's own rules through the same lists other rules use. It has to run
    // before ActivateRules, which hooks the lists onto the data set, and once only, as a second
    // run would add each rule again.
    TcDatasetRules& r = *fRules;
    // Registration order decides among equal priorities.
    r.Add(drAfterScroll, rpMeta, TcEmptyMethod([this] { MetaAfterScroll(); }));
    r.Add(drBeforeScroll, rpMeta, TcEmptyMethod([this] { MetaBeforeScroll(); }));
    r.Add(drOnNewRecord, rpMeta, TcEmptyMethod([this] { MetaNewRecord(); }));
    r.Add(drAfterDelete, rpLow, TcEmptyMethod([this] { MetaAfterDelete(); }));
    r.Add(drBeforeDelete, rpLow, TcEmptyMethod([this] { MetaBeforeDelete(); }));
    r.Add(drBeforeDelete, rpHighest, TcEmptyMethod([this] { CheckAllowDelete(); }));
    r.Add(drAfterPost, rpHighest, TcEmptyMethod([this] { RememberNewRecord(); }));
    r.Add(drAfterPost, rpLow, TcEmptyMethod([this] { MetaAfterPost(); }));
    r.Add(drBeforePost, rpMeta, TcEmptyMethod([this] { MetaBeforePost(); }));
    r.Add(drOnDeleteError, rpMeta, TcDatasetErrorMethod([this](EDatabaseError& aError, TDataAction& aAction) {
              MetaDatabaseError(aError, aAction, dukDelete);
          }));
    r.Add(drOnEditError, rpMeta, TcDatasetErrorMethod([this](EDatabaseError& aError, TDataAction& aAction) {
              MetaDatabaseError(aError, aAction, dukUnknown);
          }));
    r.Add(drOnPostError, rpMeta, TcDatasetErrorMethod([this](EDatabaseError& aError, TDataAction& aAction) {
              MetaDatabaseError(aError, aAction, fLastState == dsEdit ? dukModify : dukInsert);
          }));
    r.Add(drAfterOpen, rpHighest, TcEmptyMethod([this] { MetaAfterOpen(); }));
    r.Add(drBeforeOpen, rpLow, TcEmptyMethod([this] { MetaBeforeOpen(); }));
    r.Add(drBeforeEdit, rpHighest, TcEmptyMethod([this] { CheckAllowEdit(); }));
    r.Add(drBeforeEdit, rpMetaDesc, TcEmptyMethod([this] { MetaBeforeEdit(); }));
    r.Add(drBeforeInsert, rpMetaDesc, TcEmptyMethod([this] { MetaBeforeInsert(); }));
    r.Add(drAfterEdit, rpMeta, TcEmptyMethod([this] { MetaAfterEdit(); }));
    r.Add(drAfterCancel, rpMeta, TcEmptyMethod([this] { MetaAfterCancel(); }));
    r.Add(drBeforeClose, rpLow, TcEmptyMethod([this] { MetaBeforeClose(); }));
    r.Add(drAfterCancel, rpLow, TcEmptyMethod([this] { MetaAfterCancelScroll(); }));
    // Counted after the last Add above. ChangeNeedsMark compares against these numbers, and a rule
    // missing from the count would look like one added by others.
    for (const auto& list : r.EventHandlers())
        fBuiltInRuleCounts[list->RuleType()] = list->Count();
}

bool TcMetadataset::DefinitionAllows(int aAttribute) const {
    // Only an explicit "N" refuses; an empty attribute or a dataset without definition allows.
    return !fDatasetDef || fDatasetDef->GetStringAttribute(aAttribute) != "N";
}

void TcMetadataset::CheckAllowDelete() {
    // The exception leaves a before event, so the delete ends before the row is touched.
    if (!DefinitionAllows(TcDatasetDef::idxAllowDelete)) throw EAbort();
}

void TcMetadataset::CheckAllowEdit() {
    if (!DefinitionAllows(TcDatasetDef::idxAllowEdit)) throw EAbort();
}

void TcMetadataset::MetaBeforeInsert() {
    fLastRecordFetched = false;
    // An insert has no earlier row to compare with: the values left from a previous edit must not
    // get into its log.
    fOldFieldValues.Clear();
    fVirtualColumnData.ClearKeyValueBeforeEdit();
}

void TcMetadataset::MetaDatabaseError(EDatabaseError& aError, TDataAction& aAction,
                                      TDatabaseUpdateKind aKind) {
    // Set before the handler is called, so the action is fixed even when the handler leaves by
    // raising an error of its own.
    aAction = daFail;
    fSession->DBVor().HandleDatabaseError(aError, this, aKind);
}

void TcMetadataset::MetaAfterCancelScroll() {
    // Cancelling an edit keeps the cursor on its row and so brings no scroll, yet rules that
    // follow the current row must see the old values again.
    if (fLastState == dsEdit) fRules->CallEventHandler(drAfterScroll);
}

void TcMetadataset::RememberNewRecord() {
    // fLastState still tells insert from edit here, whereas the data set's own state has gone on
    // once the post is done.
    if (fLastState != dsInsert) return;
    const std::string key = KeyValue();
    int index = 0;
    if (!fNewRecords.Find(key, index)) fNewRecords.Add(key);
}

// ------------------------------------------------------------ one change

bool TcMetadataset::ChangeNeedsMark(bool aDelete) const {
    // The built-in rules write nothing through the transaction before the
    // row is written, and a failed write undoes itself: only rules of
    // others can leave something behind that the mark must take back.
    const TRuleType types[] = {aDelete ? drBeforeDelete : drBeforePost, aDelete ? drAfterDelete : drAfterPost,
                               aDelete ? drOnDeleteError : drOnPostError};
    // A list longer than its built-in count holds a rule of others. For drBeforePost the built-in
    // count is 1: with only MetaBeforePost 1 > 1 is false, with one more rule 2 > 1 asks for a
    // mark.
    for (const TRuleType type : types) {
        const TcEventHandler* list = fRules->FindEventHandler(type);
        const auto builtIn = fBuiltInRuleCounts.find(type);
        if (list && list->Count() > (builtIn == fBuiltInRuleCounts.end() ? 0 : builtIn->second)) return true;
    }
    return false;
}

// Puts a change on the stack before the row is written; EndChange or UndoChange takes it off. The
// entry is pushed as the last step, so a savepoint that fails leaves the stack as it was. The
// depth limit stops handlers that post without end from within a post.
void TcMetadataset::BeginChange() {
    if (fChanges.size() >= MaxChangeDepth)
        RaiseDeveloperErrorFmt("Posts of %s nest deeper than %d.",
                               {MainTableName(), static_cast<int>(MaxChangeDepth)});
    TChange change;
    // A delete starts from browsing, while a post comes from edit or insert state: the state alone
    // tells them apart.
    change.IsDelete = Dataset()->State() == dsBrowse;
    change.IsInsert = Dataset()->State() == dsInsert;
    change.Key = KeyValue();
    // Remembers how many logs there were, so that UndoChange can drop those written since.
    change.LogCount = fCT->Logs().size();
    change.Marked = ChangeNeedsMark(change.IsDelete);
    // The action was added when the edit or insert began, before there was a change to hold it;
    // from here on it shares the fate of this one.
    if (!fPendingAction.empty()) change.Actions.push_back(std::move(fPendingAction));
    fPendingAction.clear();
    if (change.Marked) {
        TcTransaction& ta = fCT->TA();
        if (!ta.InTransaction()) ta.StartTransaction();
        // The savepoint queries belong to the transaction object they were made by, so another one
        // needs new queries.
        if (fMarkTA != &ta) {
            fChangeMarks.clear();
            fMarkTA = &ta;
        }
        // One name per dataset and depth: the change of another dataset made
        // by a handler of this one keeps a mark of its own, and so does a
        // change of this dataset a handler makes while its change is under way.
        static std::atomic<uint32_t> marks{0};
        if (fChangeMark.empty()) fChangeMark = "VOR_CHANGE_" + std::to_string(++marks);
        const size_t depth = fChanges.size();
        if (fChangeMarks.size() <= depth) fChangeMarks.resize(depth + 1);
        TChangeMark& mark = fChangeMarks[depth];
        // Queries are made once for each depth and then used again. The first dataset to need
        // marks gets VOR_CHANGE_1_0 for its outer change and VOR_CHANGE_1_1 for one nested in it.
        // ONLY releases that savepoint and leaves those set after it.
        if (!mark.Mark) {
            const std::string name = fChangeMark + "_" + std::to_string(depth);
            mark.Mark = ta.CreateQry("SAVEPOINT " + name);
            mark.Release = ta.CreateQry("RELEASE SAVEPOINT " + name + " ONLY");
            mark.Undo = ta.CreateQry("ROLLBACK TO SAVEPOINT " + name);
        }
        mark.Mark->Execute();
    }
    fChanges.push_back(std::move(change));
}

// Closes a change that succeeded. The entry is popped first, so fChanges.size() is then its own
// depth: for a single change the size is 0 and the mark is fChangeMarks[0]. An empty stack is
// accepted, since an automatic commit may have ended the change already.
void TcMetadataset::EndChange() {
    if (fChanges.empty()) return;
    TChange change = std::move(fChanges.back());
    fChanges.pop_back();
    // What a nested change added is the outer change's to undo.
    if (!fChanges.empty())
        for (std::string& action : change.Actions)
            fChanges.back().Actions.push_back(std::move(action));
    if (!change.Marked) return;
    try {
        fChangeMarks[fChanges.size()].Release->Execute();
    } catch (const EDatabaseError&) {
        // The mark is gone when a handler ended the transaction meanwhile:
        // the change is committed or rolled back already.
    }
}

// Takes back the innermost change: first the database work up to its mark, then the logs and
// actions added since it began. aWritten tells that the row itself had been written; only then
// does the data set hold rows that must be read again.
void TcMetadataset::UndoChange(bool aWritten) {
    if (fChanges.empty()) return;
    TChange change = std::move(fChanges.back());
    fChanges.pop_back();
    if (change.Marked) {
        try {
            fChangeMarks[fChanges.size()].Undo->Execute();
        } catch (const EDatabaseError&) {
            // As in EndChange: without the mark there is nothing left to
            // undo, and the handler's own error is the one the caller must see.
        }
    }
    // Logs of nested changes go as well, because they were added after this count was taken.
    fCT->DropLogs(change.LogCount);
    for (const std::string& action : change.Actions)
        fCT->RemoveAction(this, action);
    if (!aWritten) return;
    // An edit stays on its row; a new row is gone; a deleted one comes back.
    const std::string key = change.IsDelete ? change.Key : KeyValue();
    // Removed before the refresh, which would otherwise add the key of the undone row to the
    // search keys.
    if (change.IsInsert) {
        int index = 0;
        if (fNewRecords.Find(key, index)) fNewRecords.Delete(index);
    }
    RefreshContent();
    if (!key.empty()) LocateKey(key);
}

void TcMetadataset::MetaBeforeScroll() {
    fBeforeScrollKeyValue = KeyValue();
    fBeforeScrollRecNo = Dataset()->RecNo();
}

void TcMetadataset::MetaAfterScroll() {
    // Both are compared because the key alone can stay the same between two rows, for instance
    // when it is not a genuine primary key. Scroll events that end on the same row leave the
    // details alone.
    if (KeyValue() != fBeforeScrollKeyValue || Dataset()->RecNo() != fBeforeScrollRecNo) OpenDetailDatasets();
}

void TcMetadataset::MetaBeforeOpen() {
    // A data set without data fields makes its own from the statement.
    TDataSet& ds = *Dataset();
    // Stays true only when no field of kind fkData is found; a data set with nothing but
    // calculated fields still makes its own. MetaAfterOpen needs the answer to know that fields
    // came into being with the opening and have to be bound again.
    fDatasetMakesFields = true;
    for (int i = 0; i < ds.FieldCount() && fDatasetMakesFields; ++i)
        fDatasetMakesFields = ds.Fields(i).FieldKind != fkData;
    if (fDatasetMakesFields) BindFields();
    fLastRecordFetched = false;
    fNewRecords.Clear();
    fQueryStart = QueryClockNow();
}

void TcMetadataset::MetaAfterOpen() {
    if (fDatasetMakesFields) BindFields();
    fDatasetMakesFields = false;
    // Measured from the before-open to the after-open rule, so the work done between them counts
    // as query time too.
    const double elapsed = QueryClockNow() - fQueryStart;
    if (elapsed > SlowQueryThreshold)
        fSession->Debug(Format("Query execution elapsed: %8.1f: %s", {elapsed, SQL()}), 2);
    // An empty result scrolls nowhere: the details are opened here so that
    // they show empty too.
    if (Dataset()->IsEmpty()) OpenDetailDatasets();
    // At once at the end means an empty result, of which no more can be fetched; otherwise Eof()
    // sets this later.
    fLastRecordFetched = Dataset()->Eof();
}

void TcMetadataset::MetaBeforeClose() {
    // Read while the data set is still open, as KeyValue gives an empty text once it is closed.
    // Open uses it to go back to the row.
    fKeyValueBeforeClose = KeyValue();
}

void TcMetadataset::AddPendingAction(const std::string& aAction) {
    // The transaction may decline an action, and the count shows whether it was added. One that
    // was not must not be remembered, or undoing the change would remove an action of the same
    // text that belongs to an earlier change.
    const int before = fCT->Actions().Count();
    fCT->AddAction(this, aAction);
    // An edit or insert adds its action before its change begins: the
    // change takes it over when it begins.
    if (fCT->Actions().Count() <= before)
        fPendingAction.clear();
    else if (fChanges.empty() || Dataset()->State() != dsBrowse)
        fPendingAction = aAction;
    else
        fChanges.back().Actions.push_back(aAction);
}

void TcMetadataset::MetaNewRecord() {
    if (!DefinitionAllows(TcDatasetDef::idxAllowInsert))
        RaiseDeveloperError("Cannot insert a records when AllowInsert = 'N'.");
    // Taken before the defaults are filled in, so the log of the insert shows them as changes from
    // null.
    fOldFieldValues.Assign(*this);
    for (const auto& column : fColumns) {
        if (column->DefaultValue.empty()) continue;
        TField* field = ColumnField(*column);
        if (!field) continue;
        const bool dateLike =
            column->Datatype == ldDate || column->Datatype == ldTime || column->Datatype == ldTimeStamp;
        const TFieldOwnWrite own(*field);
        // These words are turned into the time or date of this program, not of the database
        // server. For a column of another type they are plain text.
        if (dateLike &&
            (SameText(column->DefaultValue, "NOW") || SameText(column->DefaultValue, "CURRENT_TIMESTAMP")))
            field->SetAsDateTime(Now());
        else if (dateLike && SameText(column->DefaultValue, "CURRENT_DATE"))
            field->SetAsDateTime(Date());
        else
            field->SetAsString(column->DefaultValue);
    }
    for (const auto& column : fColumns)
        if (column->UseGenerator) {
            // Generators come after the defaults, so a generated value replaces a default in the
            // same field.
            TField* field = ColumnField(*column);
            std::optional<TFieldOwnWrite> own;
            if (field) own.emplace(*field);
            fDatasetConnection->HandleGeneratorCall({column->Generator, column->Fieldname});
        }
    // The link to the master is set last and wins over a default: the new row belongs to the
    // master's current row.
    if (fMasterDataset && fRelation)
        if (TField* link = FindField(fRelation->BaseColumnIdentifier))
            if (TField* master = fMasterDataset->FindField(fRelation->RefColumnIdentifier)) {
                const TFieldOwnWrite own(*link);
                link->SetValue(master->Value());
            }
    // Lets the post and cancel rules know afterwards that this was an insert.
    fLastState = dsInsert;
    if (fMainTable)
        AddPendingAction(
            Format(fSession->Language() == lNL ? "%s toegevoegd" : "%s added", {MainTableName()}));
}

void TcMetadataset::MetaBeforeEdit() {
    // The row as it was, for MetaAfterPost to compare with when changes are logged.
    fOldFieldValues.Assign(*this);
    // A cancel gives the virtual columns of the row their values back.
    if (!fVirtualColumns.empty()) fVirtualColumnData.CopyKeyValueBeforeEdit(KeyValue());
}

void TcMetadataset::MetaAfterEdit() {
    if (Dataset()->State() != dsEdit) return; // an edit of an empty data set inserts instead
    fLastState = dsEdit;
    if (fMainTable)
        AddPendingAction(
            Format(fSession->Language() == lNL ? "%s bewerkt" : "%s changed", {MainTableName()}));
}

// Tidies each field before it checks whether a required one is empty. The order matters: a text of
// blanks becomes null first and then fails the check.
void TcMetadataset::MetaBeforePost() {
    for (const auto& column : fColumns) {
        TField* field = ColumnField(*column);
        if (!field) continue;
        if (!field->IsNull()) {
            // The platform tidies what it stores, read-only fields included.
            const TFieldOwnWrite own(*field);
            // By the numbers: a date-time of 0.5 has the whole part 0 and is cleared, a date of
            // 45000.25 is stored as 45000.
            const TFieldType type = field->DataType();
            // A text of spaces only is stored as null, so that a required
            // column holding one fails like an empty one.
            if ((type == ftString || type == ftWideString || type == ftFixedChar) &&
                Trim(field->AsString()).empty())
                field->Clear();
            // A moment without a date is no moment; a date keeps no time.
            else if (type == ftDateTime && std::trunc(field->AsDateTime()) == 0)
                field->Clear();
            else if (type == ftDate && field->AsDateTime() != std::trunc(field->AsDateTime()))
                field->SetAsDateTime(std::trunc(field->AsDateTime()));
        }
        CheckFieldRequired(*column);
    }
}

void TcMetadataset::CommitUnderAutoCommit() {
    if (!AutoCommit) return;
    // The change is committed: there is no mark left to go back to.
    EndChange();
    fCT->CommitRetaining();
}

void TcMetadataset::MetaAfterPost() {
    // The log is written before the commit below, and before the old values it compares with are
    // cleared.
    if (LogChanges) {
        TcFieldValues now;
        now.Assign(*this);
        const TStringList lines = now.Compare(fOldFieldValues);
        fCT->Log(0, fMainTable ? fMainTable->ID : 0,
                 fLastState == dsInsert ? TLogItemAction::liaInsert : TLogItemAction::liaEdit, KeyValue(),
                 &lines);
    }
    fOldFieldValues.Clear();
    CommitUnderAutoCommit();
    fChanged = true;
}

void TcMetadataset::MetaBeforeDelete() {
    // After the delete the cursor stands on another row, so the key and values MetaAfterDelete
    // logs have to be kept now.
    fDeletedKeyValue = KeyValue();
    fOldFieldValues.Assign(*this);
}

void TcMetadataset::MetaAfterDelete() {
    fChanged = true;
    if (fMainTable)
        AddPendingAction(
            Format(fSession->Language() == lNL ? "%s verwijderd" : "%s deleted", {MainTableName()}));
    if (LogChanges) {
        const TStringList lines = fOldFieldValues.GetContents();
        fCT->Log(0, fMainTable ? fMainTable->ID : 0, TLogItemAction::liaDelete, fDeletedKeyValue, &lines);
    }
    fOldFieldValues.Clear();
    // Uses the stored key, since KeyValue() would by now name the neighbouring row, whose virtual
    // values must stay.
    fVirtualColumnData.DeleteKeyValue(fDeletedKeyValue);
    CommitUnderAutoCommit();
}

void TcMetadataset::MetaAfterCancel() {
    // Withdraws the action that MetaAfterEdit or MetaNewRecord added. The pending copy goes with
    // it, or the next change would take over an action that no longer exists.
    fCT->RemoveLastAction(this);
    fPendingAction.clear();
    if (!fVirtualColumns.empty()) fVirtualColumnData.RestoreKeyValueAfterCancel(KeyValue());
}

} // namespace vor
