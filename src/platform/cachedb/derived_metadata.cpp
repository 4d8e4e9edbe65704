/*
 * Works out the effective settings of tables, domains and columns and writes them to derived rows
 * in the cache. For each setting DeriveValue takes the first source that is not null, and the
 * custom row stands ahead of the model row. Columns also draw on the derived rows of their domain
 * and tables, so DeriveAllMetaData handles those first. Resetting a customisation clears the
 * custom row and derives the column again from what is left. Changed values are reported to the
 * session, which marks the cache as changed. BuildConstraintCode stands apart and assembles the
 * text of a validation procedure.
 */
#include "platform/cachedb/derived_metadata.hpp"

#include <algorithm>
#include <vector>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/cached_views.hpp"
#include "platform/cachedb/create_cache_db.hpp"

namespace vor {

namespace {

// For tables the derivation cannot do without: a missing one is an internal error, whereas
// FindByID answers null for it.
TcmTable& TableOf(TcmDatabase& aCacheDB, const char* aIdentifier) {
    TcmTable* table = aCacheDB.TableByIdentifier(aIdentifier);
    if (!table) RaiseInternalErrorFmt("TcCreateCacheDB.DeriveMetaData", "Table %s not found.", {aIdentifier});
    return *table;
}

// Only the ID is set on a new row; columns left null are passed over by DeriveValue, so the row
// customises nothing yet. The pointer is released after Add, so a row whose Add throws is still
// freed.
TcmRecord& GetOrCreate(TcmDatabase& aCacheDB, const char* aTable, int32_t aID) {
    TcmTable& table = TableOf(aCacheDB, aTable);
    if (TcmRecord* record = table.Find(aID)) return *record;
    TcmRecordPtr record(table.NewRecord());
    record->SetAsString(table.ColumnByIdentifier("ID"), std::to_string(aID));
    TcmRecord* added = record.get();
    table.Add(added);
    record.release();
    return *added;
}

// Empties the row but keeps it, with its ID, in the table. The answer is true only if some other
// column had a value, which lets ResetCustomColumns skip columns without customisation.
bool ClearRecord(TcmDatabase& aCacheDB, const char* aTable, int32_t aID) {
    TcmTable& table = TableOf(aCacheDB, aTable);
    TcmRecord* record = table.Find(aID);
    if (!record) return false;
    const int32_t id = table.ColumnByIdentifier("ID");
    bool cleared = false;
    record->Edit();
    for (int32_t i = 0; i < table.NrColumns(); ++i) {
        if (i == id || record->IsNull(i)) continue;
        record->ClearField(i);
        cleared = true;
    }
    record->Post();
    return cleared;
}

//! A record's column as an ID; -1 when absent or null.
int32_t IDOf(const TcmRecord* aRecord, const char* aColumn) {
    if (!aRecord) return -1;
    const int column = aRecord->ColumnNrByIdentifier(aColumn);
    if (column < 0 || aRecord->IsNull(column)) return -1;
    // Text that does not start with a number makes std::stol throw; null has already been answered
    // with -1.
    return static_cast<int32_t>(std::stol(aRecord->GetAsString(column)));
}

// Takes the -1 of IDOf as no record, so lookups can be chained: a column without a foreign key
// gives a null key record, whose IDOf is -1 again, which gives a null referenced table.
TcmRecord* FindByID(TcmDatabase& aCacheDB, const char* aTable, int32_t aID) {
    if (aID < 0) return nullptr;
    TcmTable* table = aCacheDB.TableByIdentifier(aTable);
    return table ? table->Find(aID) : nullptr;
}

} // namespace

TcmRecord& GetOrCreateCustomTableRecord(TcmDatabase& aCacheDB, int32_t aID) {
    return GetOrCreate(aCacheDB, "ORV$CUSTOMTABLE", aID);
}
TcmRecord& GetOrCreateCustomColumnRecord(TcmDatabase& aCacheDB, int32_t aID) {
    return GetOrCreate(aCacheDB, "ORV$CUSTOMCOLUMN", aID);
}
TcmRecord& GetOrCreateCustomDomainRecord(TcmDatabase& aCacheDB, int32_t aID) {
    return GetOrCreate(aCacheDB, "ORV$CUSTOMDOMAIN", aID);
}
bool ClearCustomTableRecord(TcmDatabase& aCacheDB, int32_t aID) {
    return ClearRecord(aCacheDB, "ORV$CUSTOMTABLE", aID);
}
bool ClearCustomColumnRecord(TcmDatabase& aCacheDB, int32_t aID) {
    return ClearRecord(aCacheDB, "ORV$CUSTOMCOLUMN", aID);
}
bool ClearCustomDomainRecord(TcmDatabase& aCacheDB, int32_t aID) {
    return ClearRecord(aCacheDB, "ORV$CUSTOMDOMAIN", aID);
}

// Writes a computed value instead of one taken from a source. An equal value is not written again
// and does not mark the cache as changed.
void TcCreateCacheDB::SetDerived(TcmRecord& aTarget, const std::string& aColumnName,
                                 const std::string& aValue) {
    const int column = aTarget.ColumnNrByIdentifier(aColumnName);
    if (column < 0) return;
    if (!aTarget.IsNull(column) && aTarget.GetAsString(column) == aValue) return;
    aTarget.SetAsString(column, aValue);
    fSession.SetCacheDBChanged(true);
}

// With a custom value of null, a model value of "20" and a domain value of "10", the target
// becomes "20"; with all three null it is cleared.
void TcCreateCacheDB::DeriveValue(TcmRecord& aTarget, const std::string& aColumnName,
                                  const std::vector<TcmRecord*>& aSources) {
    const int column = aTarget.ColumnNrByIdentifier(aColumnName);
    if (column < 0) return;
    for (TcmRecord* source : aSources) {
        if (!source) continue;
        const int sourceColumn = source->ColumnNrByIdentifier(aColumnName);
        // A source that lacks the column counts like one that holds null, so rows of different
        // tables can stand in one list.
        if (sourceColumn < 0 || source->IsNull(sourceColumn)) continue;
        const std::string value = source->GetAsString(sourceColumn);
        if (aTarget.IsNull(column) || aTarget.GetAsString(column) != value) {
            aTarget.SetAsString(column, value);
            fSession.SetCacheDBChanged(true);
        }
        // Stands outside the comparison on purpose of the rule: the first value decides even when
        // the target already holds it, and later sources are not looked at.
        return;
    }
    if (!aTarget.IsNull(column)) {
        aTarget.ClearField(column);
        fSession.SetCacheDBChanged(true);
    }
}

namespace {

//! The derived record of that ID, in edit mode, or a new one (not yet added).
struct TDerivedRow {
    // Either Existing or Created is set, not both. Finish has to be called at the end: it posts
    // the existing row or adds the new one, and a new row that never gets there is freed with this
    // object.
    TcmTable& Table;
    TcmRecord* Existing;
    TcmRecordPtr Created;
    TDerivedRow(TcmDatabase& aCacheDB, const char* aTable, int32_t aID)
        : Table(TableOf(aCacheDB, aTable)), Existing(Table.Find(aID)) {
        if (Existing) {
            Existing->Edit();
        } else {
            Created.reset(Table.NewRecord());
            Created->SetAsString(Table.ColumnByIdentifier("ID"), std::to_string(aID));
        }
    }
    TcmRecord& Record() { return Existing ? *Existing : *Created; }
    void Finish() {
        if (Existing) {
            Existing->Post();
        } else {
            Table.Add(Created.get());
            Created.release();
        }
    }
};

} // namespace

void TcCreateCacheDB::DeriveMetaDataTable(TcmRecord& aTable) {
    const int32_t id = IDOf(&aTable, "ID");
    TDerivedRow derived(*fCacheDB, "ODB$DERIVEDTABLE", id);
    // Creates the custom row when it is missing, so deriving a table also leaves a row for it in
    // ORV$CUSTOMTABLE.
    TcmRecord* custom = &GetOrCreateCustomTableRecord(*fCacheDB, id);
    std::vector<std::string> columns = {"Name",     "PluralName",  "Orv$Language", "FullTableScanAllowed",
                                        "IsLookup", "Description", "UseGenerator", "Orv$CachedQuery"};
    // From meta version 14 on the filter is derived too; at 13 the derived row's Orv$Filter is not
    // touched.
    if (fSession.MetaVersion() >= 14) columns.emplace_back("Orv$Filter");
    for (const std::string& column : columns)
        DeriveValue(derived.Record(), column, {custom, &aTable});
    derived.Finish();
}

// Has to run before the columns that use this domain, because DeriveMetaDataColumn reads the
// derived domain row, not the model row.
void TcCreateCacheDB::DeriveMetaDataDomain(TcmRecord& aDomain) {
    const int32_t id = IDOf(&aDomain, "ID");
    TDerivedRow derived(*fCacheDB, "ODB$DERIVEDDOMAIN", id);
    TcmRecord* custom = &GetOrCreateCustomDomainRecord(*fCacheDB, id);
    for (const char* column :
         {"Orv$CachedQuery", "DisplayLength", "DisplayHeight", "DisplayFormat", "EditFormat", "DefaultValue",
          "Visible", "Orv$FilterOperator", "TabStop", "Required", "RequiredWarning"})
        DeriveValue(derived.Record(), column, {custom, &aDomain});
    derived.Finish();
}

// Expects the derived rows of the column's domain, its own table and the table it refers to. One
// that is missing raises no error; its values just drop out of the source lists.
void TcCreateCacheDB::DeriveMetaDataColumn(TcmRecord& aColumn) {
    const int32_t id = IDOf(&aColumn, "ID");
    TDerivedRow row(*fCacheDB, "ODB$DERIVEDCOLUMN", id);
    TcmRecord& derived = row.Record();
    TcmRecord* custom = &GetOrCreateCustomColumnRecord(*fCacheDB, id);
    TcmRecord* domain = FindByID(*fCacheDB, "ODB$DERIVEDDOMAIN", IDOf(&aColumn, "Orv$Domain"));
    TcmRecord* foreignKey = FindByID(*fCacheDB, "ORV$FOREIGNKEY", IDOf(&aColumn, "Orv$ForeignKey"));
    TcmRecord* referenced = FindByID(*fCacheDB, "ODB$DERIVEDTABLE", IDOf(foreignKey, "Orv$RefTable"));
    TcmRecord* ownTable = FindByID(*fCacheDB, "ODB$DERIVEDTABLE", IDOf(&aColumn, "Orv$Table"));
    TcmRecord* index = FindByID(*fCacheDB, "ORV$INDEX", IDOf(&aColumn, "Orv$Index"));
    const bool keyColumn = index && TextOf(index, "PRIMARY_") == "Y";

    DeriveValue(derived, "Name", {custom, &aColumn, domain});
    // The fallback is the table the foreign key points to, not the domain, which supplies no
    // filter here.
    DeriveValue(derived, "Orv$Filter", {custom, &aColumn, referenced});
    for (const char* column :
         {"DisplayLength", "DisplayHeight", "DisplayFormat", "EditFormat", "DefaultValue", "Visible",
          "Orv$FilterOperator", "TabStop", "Required", "RequiredWarning"})
        DeriveValue(derived, column, {custom, &aColumn, domain});
    for (const char* column :
         {"CalculatedInBackground", "IBGenerator", "ShortName", "Description", "SuppressLookup", "ReadOnly"})
        DeriveValue(derived, column, {custom, &aColumn});
    // For a primary-key column of a table with a generator, the table overrules the custom and
    // model rows: for a table PRODUCT the generator becomes "GPRODUCT" and CalculatedInBackground
    // becomes "Y". This must follow the loop above, which derives the same two columns and would
    // otherwise replace these values.
    if (keyColumn && TextOf(ownTable, "UseGenerator") == "Y") {
        DeriveValue(derived, "UseGenerator", {ownTable});
        TcmRecord* table = FindByID(*fCacheDB, "ORV$TABLE", IDOf(&aColumn, "Orv$Table"));
        SetDerived(derived, "IBGenerator", "G" + TextOf(table, "IDENTIFIER"));
        SetDerived(derived, "CalculatedInBackground", "Y");
    } else {
        DeriveValue(derived, "UseGenerator", {custom, &aColumn});
    }
    // The referenced table comes before the domain: when the custom and model rows are null, a
    // foreign-key column takes the cached query of the table it points to, even if its domain
    // names another.
    DeriveValue(derived, "Orv$CachedQuery", {custom, &aColumn, referenced, domain});
    row.Finish();
}

void TcCreateCacheDB::DeriveAllMetaData() {
    for (const char* name : {"ORV$TABLE", "ORV$DOMAIN", "ORV$COLUMN"}) {
        TcmTable* table = fCacheDB->TableByIdentifier(name);
        if (!table) continue;
        // The record pointers are gathered before the first derivation, so the loop does not
        // depend on positions in the table while rows are being created and edited.
        std::vector<TcmRecord*> records;
        for (int32_t i = 0; i < table->Count(); ++i)
            records.push_back(table->Records(i));
        for (TcmRecord* record : records) {
            if (table->Identifier() == "ORV$TABLE")
                DeriveMetaDataTable(*record);
            else if (table->Identifier() == "ORV$DOMAIN")
                DeriveMetaDataDomain(*record);
            else
                DeriveMetaDataColumn(*record);
        }
    }
}

void TcCreateCacheDB::ResetCustomColumns(TcCacheDB& aCacheDB, TcTransaction& aTransaction,
                                         IcCacheDBBuildSession& aSession, int32_t aTableID,
                                         TcCreateCacheDB* aBuilder,
                                         const std::vector<std::string>* aColumnIdentifiers) {
    std::unique_ptr<TcCreateCacheDB> temporary;
    // A temporary builder is made when none is given and also when the list is null, even if a
    // builder was passed. It only derives, on the cache database set here.
    if (!aColumnIdentifiers || !aBuilder) {
        temporary = std::make_unique<TcCreateCacheDB>(aTransaction, aSession);
        temporary->SetCacheDB(&aCacheDB);
        aBuilder = temporary.get();
    }
    TcmTable& columns = TableOf(aCacheDB, "ORV$COLUMN");
    const int32_t byTable = IndexByIdentifierOrKey(columns, "IX1_ORV$COLUMN", "ORV$TABLE");
    if (byTable < 0)
        RaiseInternalError("TcCreateCacheDB.ResetCustomColumns", "Index IX1_ORV$COLUMN not found.");
    std::vector<TcmRecord*> unlisted;
    std::unique_ptr<TcmSearchResult> cursor;
    for (TcmRecord* column = columns.FindFirst(byTable, cursor, aTableID); column;
         column = columns.FindNext(cursor.get())) {
        const std::string identifier = TextOf(column, "IDENTIFIER");
        // Without a list no column counts as listed, so the customisation of the whole table is
        // dropped. Identifiers are compared exactly, including case.
        const bool listed = aColumnIdentifiers &&
                            std::find(aColumnIdentifiers->begin(), aColumnIdentifiers->end(), identifier) !=
                                aColumnIdentifiers->end();
        if (!listed) unlisted.push_back(column);
    }
    // The search is closed before any row changes; the loop below works from the collected
    // pointers.
    columns.FindClose(cursor);
    std::string ids;
    for (TcmRecord* column : unlisted) {
        const int32_t id = IDOf(column, "ID");
        // Clearing comes before deriving because the custom row is the first source and its old
        // values would win again. A column with nothing to clear is left out of both the
        // derivation and the delete.
        if (!ClearCustomColumnRecord(aCacheDB, id)) continue;
        aBuilder->DeriveMetaDataColumn(*column);
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    // IDs 12 and 15 give IN (12,15). Without IDs no statement is run, as an empty IN list is not
    // valid SQL. The cache keeps the emptied rows while the database loses them.
    if (!ids.empty()) aTransaction.ExecSQL(Format("DELETE FROM Orv$CustomColumn WHERE ID IN (%s)", {ids}));
}

// Builds the procedure in one of two forms: for a test the value arrives as a parameter, otherwise
// it is read from the field and a null value passes the check.
void BuildConstraintCode(TLanguage aLanguage, const std::string& aProcedureName, std::string aCode,
                         std::string& aText, bool& aTestable, bool aForTest, const std::string& aMessage) {
    aTestable = true;
    std::string message =
        aMessage.empty() ? (aLanguage == lEN ? "Invalid value." : "Ongeldige waarde.") : aMessage;
    // Quotes are doubled because the message becomes a string literal in the script: Can't gives
    // 'Can''t'.
    message = "'" + StringReplace(message, "'", "''") + "'";
    // A leading "!" is a mark and not code: it is removed, and the caller learns through aTestable
    // that it was there.
    if (!aCode.empty() && aCode[0] == '!') {
        aCode.erase(0, 1);
        aTestable = false;
    }
    const std::string upper = UpperCase(aCode);
    std::string body;
    // Code that contains both words is taken as a complete body and gets neither the message nor
    // the null test. Anything else is treated as a condition: in a test, Value > 0 becomes "if not
    // (Value > 0) then EUsr('Invalid value.');".
    if (upper.find("BEGIN") != std::string::npos && upper.find("END") != std::string::npos)
        body = aCode;
    else if (aForTest)
        body = "begin \r\nif not (" + aCode + ") then EUsr(" + message + ");\r\nend;\r\n";
    else
        body = "var Value: Variant;\r\nbegin \r\nValue := aField.AsVariant;\r\nif not VarIsNull(Value) and "
               "not (" +
               aCode + ") then EUsr(" + message + ");\r\nend;\r\n";
    aText = Format(aForTest ? "procedure %s(Value: Variant);\r\n%s" : "procedure %s(aField: TField);\r\n%s",
                   {aProcedureName, body});
}

} // namespace vor
