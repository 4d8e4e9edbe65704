#include "platform/cachedb/interbase_to_memdb.hpp"

#include <algorithm>
#include <cctype>
#include <firebird/Interface.h>
#include <fstream>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "firebird/fb_api.hpp"
#include "firebird/fb_database.hpp"
#include "firebird/fb_query_field.hpp"
#include "memdb/datatype_conversion.hpp"

namespace vor {

namespace {

constexpr const char* cLocation = "TcInterBaseToMemDB.CreateStructure";

bool Contains(const std::vector<std::string>& aSorted, const std::string& aValue) {
    return std::binary_search(aSorted.begin(), aSorted.end(), aValue);
}

void InsertSorted(std::vector<std::string>& aSorted, std::string aValue) {
    auto it = std::lower_bound(aSorted.begin(), aSorted.end(), aValue);
    if (it == aSorted.end() || *it != aValue) aSorted.insert(it, std::move(aValue));
}

//! The field definition of one prepared result column.
struct TResultField {
    std::string Name; // upper-cased
    TFieldType Type = ftUnknown;
    int32_t Size = 0;
    int32_t Precision = 0;
    bool Required = false;
    std::string Relation;
    std::string Field;
};

TFieldType FieldTypeOf(const TcFbColumn& aColumn) {
    const bool scaled = aColumn.Scale != 0;
    switch (aColumn.Type) {
    case SQL_VARYING:
        return ftString;
    case SQL_TEXT:
        return ftFixedChar;
    case SQL_SHORT:
        return scaled ? ftBCD : ftSmallint;
    case SQL_LONG:
        return scaled ? ftBCD : ftInteger;
    case SQL_INT64:
        return scaled ? ftBCD : ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return ftFloat;
    case SQL_TIMESTAMP:
        return ftDateTime;
    case SQL_TYPE_DATE:
        return ftDate;
    case SQL_TYPE_TIME:
        return ftTime;
    case SQL_BLOB:
        return aColumn.SubType == 1 ? ftMemo : ftBlob;
    case SQL_BOOLEAN:
        return ftBoolean;
    default:
        return ftUnknown;
    }
}

std::vector<TResultField> ResultFields(TcQuery& aQuery) {
    auto* fbQuery = dynamic_cast<TcQuery_IBX*>(&aQuery);
    if (!fbQuery) RaiseInternalError(cLocation, "The catalogue copier needs a Firebird query.");
    std::vector<TResultField> result;
    for (const TcFbColumn& column : fbQuery->OutputColumns()) {
        TResultField field;
        field.Name = UpperCase(column.Name);
        field.Type = FieldTypeOf(column);
        if (field.Type == ftString || field.Type == ftFixedChar)
            field.Size =
                static_cast<int32_t>(column.Length / std::max(1u, FbBytesPerCharacter(column.CharSet)));
        else
            field.Size = static_cast<int32_t>(column.Length);
        field.Precision = -column.Scale;
        field.Required = !column.Nullable;
        field.Relation = UpperCase(TrimRight(column.Relation));
        field.Field = UpperCase(TrimRight(column.Field));
        result.push_back(std::move(field));
    }
    return result;
}

bool IsTextType(TFieldType aType) {
    return aType == ftString || aType == ftFixedChar || aType == ftWideString || aType == ftMemo ||
           aType == ftWideMemo;
}

} // namespace

bool SQLHasOrderBy(std::string_view aSQL) {
    int depth = 0;
    std::string previous;
    for (size_t i = 0; i < aSQL.size();) {
        const char c = aSQL[i];
        if (c == '\'' || c == '"') {
            const size_t end = aSQL.find(c, i + 1);
            if (end == std::string_view::npos) return false;
            i = end + 1;
            previous.clear();
        } else if (c == '-' && i + 1 < aSQL.size() && aSQL[i + 1] == '-') {
            const size_t end = aSQL.find('\n', i);
            i = end == std::string_view::npos ? aSQL.size() : end;
        } else if (c == '/' && i + 1 < aSQL.size() && aSQL[i + 1] == '*') {
            const size_t end = aSQL.find("*/", i + 2);
            i = end == std::string_view::npos ? aSQL.size() : end + 2;
        } else if (c == '(') {
            ++depth, ++i;
        } else if (c == ')') {
            --depth, ++i;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            size_t end = i;
            while (end < aSQL.size() && (std::isalnum(static_cast<unsigned char>(aSQL[end])) ||
                                         aSQL[end] == '_' || aSQL[end] == '$'))
                ++end;
            std::string word = UpperCase(aSQL.substr(i, end - i));
            if (depth == 0 && word == "BY" && previous == "ORDER") return true;
            previous = std::move(word);
            i = end;
        } else {
            ++i;
        }
    }
    return false;
}

std::string TcInterBaseToMemDB_DatasetDef::DeriveSQL(TcTransaction& aTA) const {
    switch (fKind) {
    case ddTable:
        return "SELECT * FROM " + fIdentifier;
    case ddTableWithColumnExclusions: {
        std::unique_ptr<TcQuery> query = aTA.CreateQry("SELECT * FROM " + fIdentifier);
        query->Prepare();
        std::string columns;
        for (const TResultField& field : ResultFields(*query)) {
            if (Contains(fExcludedColumns, field.Name)) continue;
            if (!columns.empty()) columns += ", ";
            columns += field.Name;
        }
        return "SELECT " + columns + " FROM " + fIdentifier;
    }
    case ddQuery:
        return fSQL;
    default:
        return {};
    }
}

TcInterBaseToMemDB::TcInterBaseToMemDB(TcTransaction& aTA, bool aContinueOnException, TcmDatabase* aMemDB)
    : fTA(&aTA), fMemDB(aMemDB), fContinueOnException(aContinueOnException) {}

TcInterBaseToMemDB::~TcInterBaseToMemDB() = default;

void TcInterBaseToMemDB::Log(const std::string& aStr) const {
    if (fLog) fLog->push_back(aStr);
}

void TcInterBaseToMemDB::AddTranslation(const std::string& aIBName, const std::string& aMemDBName) {
    fIBNames.push_back(aIBName);
    fMemDBNames.push_back(aMemDBName);
}

void TcInterBaseToMemDB::AddCaseInsensitiveDomain(const std::string& aDomainname) {
    InsertSorted(fCaseInsensitiveDomains, UpperCase(aDomainname));
}

void TcInterBaseToMemDB::AddColumnExclusion(const std::string& aColumnname) {
    InsertSorted(fColumnExclusions, UpperCase(aColumnname));
}

std::string TcInterBaseToMemDB::TranslateIdentifier(const std::string& aName) const {
    std::string name = aName;
    for (size_t i = 0; i < fIBNames.size(); ++i)
        if (SameText(fIBNames[i], aName)) {
            name = fMemDBNames[i];
            break;
        }
    if (fDictionary->Count() > 0)
        if (const int index = fDictionary->IndexOf(UpperCase(name)); index >= 0)
            return fDictionary->CorrectSpelling(index);
    return name;
}

TcInterBaseToMemDB_DatasetDef& TcInterBaseToMemDB::Append(TcInterBaseToMemDB_DatasetKind aKind,
                                                          const std::string& aName,
                                                          const std::string& aCompilerDirective) {
    auto def = std::make_unique<TcInterBaseToMemDB_DatasetDef>();
    def->fKind = aKind;
    def->fName = aName;
    def->fIdentifier = UpperCase(aName);
    def->fCompilerDirective = aCompilerDirective;
    def->fApplicationSpecific = fApplicationSpecific;
    def->fIncludeInMappingFile = fIncludeDatasetsInMappingFile;
    fDatasetDefs.push_back(std::move(def));
    return *fDatasetDefs.back();
}

TcInterBaseToMemDB_DatasetDef& TcInterBaseToMemDB::AddTable(const std::string& aName,
                                                            const std::string& aCompilerDirective) {
    return Append(ddTable, aName, aCompilerDirective);
}

TcInterBaseToMemDB_DatasetDef&
TcInterBaseToMemDB::AddTableWithColumnExclusion(const std::string& aName,
                                                const std::vector<std::string>& aExcludedColumns,
                                                const std::string& aCompilerDirective) {
    TcInterBaseToMemDB_DatasetDef& def = Append(ddTableWithColumnExclusions, aName, aCompilerDirective);
    for (const std::string& column : aExcludedColumns)
        InsertSorted(def.fExcludedColumns, UpperCase(column));
    return def;
}

TcInterBaseToMemDB_DatasetDef& TcInterBaseToMemDB::AddTablePrefix(const std::string& aName,
                                                                  const std::string& aCompilerDirective) {
    return Append(ddTablePrefix, aName, aCompilerDirective);
}

TcInterBaseToMemDB_DatasetDef& TcInterBaseToMemDB::AddTableExclusion(const std::string& aName,
                                                                     const std::string& aCompilerDirective) {
    return Append(ddTableExclusion, aName, aCompilerDirective);
}

TcInterBaseToMemDB_DatasetDef& TcInterBaseToMemDB::AddQuery(
    const std::string& aName, const std::string& aQuery, const std::string& aIndexName, bool aIndexUnique,
    const std::vector<int32_t>& aIndexColumns, bool aCacheOnCreate, const std::string& aCompilerDirective) {
    TcInterBaseToMemDB_DatasetDef& def = Append(ddQuery, aName, aCompilerDirective);
    def.fSQL = aQuery;
    def.fIndexName = aIndexName;
    def.fIndexUnique = aIndexUnique;
    def.fIndexColumns = aIndexColumns;
    def.fCacheOnCreate = aCacheOnCreate;
    return def;
}

TcInterBaseToMemDB_DatasetDef& TcInterBaseToMemDB::AddLookupQuery(const std::string& aName,
                                                                  const std::string& aQuery,
                                                                  const std::string& aCompilerDirective) {
    TcInterBaseToMemDB_DatasetDef& def = Append(ddQuery, aName, aCompilerDirective);
    def.fSQL = aQuery;
    def.fIsLookup = true;
    return def;
}

void TcInterBaseToMemDB::InitCache() {
    fUseCache = true;
    fCache = std::make_unique<TcInterBaseToMemDB>(*fTA, false);
    fCache->DoNotCheckForLogicals();
    fCache->AddQuery(
        "RDB$RELATION_CONSTRAINTS",
        "SELECT RDB$Constraint_Name, RDB$RELATION_NAME, RDB$CONSTRAINT_TYPE, RDB$INDEX_NAME FROM "
        "RDB$Relation_Constraints ORDER BY RDB$Relation_Name",
        "PK_RDB$RELATION_CONSTRAINTS", true, {0}, true);
    fCache->AddQuery("RDB$INDICES",
                     "SELECT RDB$Index_Name, RDB$Relation_Name, RDB$Unique_Flag FROM RDB$Indices ",
                     "PK_RDB$INDICES", true, {0}, true);
    fCache->AddQuery(
        "RDB$INDEX_SEGMENTS",
        "SELECT RDB$Index_Name, RDB$Field_Position, RDB$Field_Name FROM RDB$Index_Segments ORDER BY "
        "RDB$Index_Name, RDB$Field_Position",
        "PK_RDB$INDEX_SEGMENTS", true, {0, 1}, true);
    fCache->AddQuery("RDB$RELATION_FIELDS",
                     "SELECT RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS ",
                     "RDB$RELATION_FIELDS", true, {0, 1}, true);
    // the platform's own tables, where the database has them
    for (const char* table : {"ORV$TABLE", "ORV$COLUMN"})
        if (fTA->GetDBInt(
                Format("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '%s'", {table})) > 0)
            fCache->AddTable(table);
    fCacheDB.reset(fCache->CreateStructure(nullptr));
    fCacheDB->TableByIdentifier("RDB$RELATION_CONSTRAINTS")
        ->AddIndex("IX1_RDB$RELATION_CONSTRAINTS", false, {1, 2});
    fCacheDB->TableByIdentifier("RDB$RELATION_CONSTRAINTS")
        ->AddIndex("IX2_RDB$RELATION_CONSTRAINTS", false, {3});
    fCacheDB->TableByIdentifier("RDB$INDICES")->AddIndex("IX1_RDB$INDICES", false, {1});
    fCache->CreatePopulation();
}

void TcInterBaseToMemDB::PreProcess() {
    Log("Pre processing dataset definitions.");
    std::vector<std::unique_ptr<TcInterBaseToMemDB_DatasetDef>> prefixes;
    for (auto it = fDatasetDefs.begin(); it != fDatasetDefs.end();) {
        if ((*it)->fKind == ddTablePrefix) {
            prefixes.push_back(std::move(*it));
            it = fDatasetDefs.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& prefix : prefixes) {
        std::unique_ptr<TcQuery> query = fTA->ExecQry(
            "SELECT RDB$Relation_Name Tablename FROM   RDB$Relations WHERE    RDB$System_Flag<>1 AND    "
            "RDB$Relation_Name LIKE '" +
            StringReplace(prefix->fIdentifier, "'", "''") + "%" + "' " + "ORDER BY RDB$Relation_Name;");
        const bool application = fApplicationSpecific;
        fApplicationSpecific = false;
        for (; !query->Eof(); query->Next())
            Append(ddTable, TrimRight(query->Fields(0).AsString()), {});
        fApplicationSpecific = application;
    }
    std::vector<std::string> excluded;
    for (auto it = fDatasetDefs.begin(); it != fDatasetDefs.end();) {
        if ((*it)->fKind == ddTableExclusion) {
            InsertSorted(excluded, (*it)->fIdentifier);
            it = fDatasetDefs.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(fDatasetDefs, [&](const auto& aDef) {
        return (aDef->fKind == ddTable || aDef->fKind == ddTableWithColumnExclusions) &&
               Contains(excluded, aDef->fIdentifier);
    });
}

TcmDatabase* TcInterBaseToMemDB::CreateStructure(TcmDatabaseClass aDatabaseClass) {
    Log("Creating database structure.");
    PreProcess();
    StartMapping(SystemMapping());
    StartMapping(AppMapping());
    std::unique_ptr<TcmDatabase> created;
    if (!fMemDB && !fDictionaryFolders.empty()) {
        Log("Building dictionary.");
        fDictionary->ScanSQLScripts(fDictionaryFolders);
    }
    if (!fMemDB) {
        created = aDatabaseClass ? aDatabaseClass->Construct() : std::make_unique<TcmDatabase>();
        fMemDB = created.get();
    }
    for (auto& def : fDatasetDefs) {
        try {
            CreateTable(*def);
        } catch (Exception& error) {
            if (!AskContinue(error, def->fIdentifier)) throw;
        }
    }
    if (fCreateForeignKeys) CreateForeignKeys();
    FinishMapping(SystemMapping());
    FinishMapping(AppMapping());
    fCache.reset();
    fCacheDB.reset();
    fUseCache = false;
    created.release();
    return fMemDB;
}

bool TcInterBaseToMemDB::AskContinue(Exception& aError, const std::string& aIdentifier) {
    aError.SetMessage(aError.Message() + " (" + aIdentifier + ")");
    return fContinueOnException && OnConfirm &&
           OnConfirm(aError.Message() + "\r\nIgnore the exception and continue?");
}

std::string TcInterBaseToMemDB::PrimaryKeyConstraint(const std::string& aTable) {
    if (fUseCache) {
        TcmTable* constraints = fCacheDB->TableByIdentifier("RDB$RELATION_CONSTRAINTS");
        const int32_t index = constraints->IndexByIdentifier("IX1_RDB$RELATION_CONSTRAINTS");
        // catalogue names are stored right-trimmed, so compare trimmed
        TcmRecord* record = constraints->Find(index, std::vector<std::string>{aTable, "PRIMARY KEY"});
        return record ? UpperCase(TrimRight(record->GetAsString(0))) : std::string();
    }
    return UpperCase(
        TrimRight(fTA->GetDBStr("SELECT RDB$Constraint_Name FROM RDB$Relation_Constraints WHERE    "
                                "RDB$Constraint_Type = 'PRIMARY KEY' AND    RDB$Relation_Name = '" +
                                StringReplace(aTable, "'", "''") + "'")));
}

std::vector<std::string> TcInterBaseToMemDB::IndexSegments(const std::string& aIndexName,
                                                           bool aAlphabetical) {
    std::vector<std::string> result;
    if (fUseCache) {
        TcmTable* segments = fCacheDB->TableByIdentifier("RDB$INDEX_SEGMENTS");
        std::unique_ptr<TcmSearchResult> cursor;
        for (TcmRecord* record = segments->FindFirst(0, cursor, aIndexName); record;
             record = segments->FindNext(cursor.get()))
            result.push_back(UpperCase(TrimRight(record->GetAsString(2))));
        segments->FindClose(cursor);
        return result;
    }
    const std::string sql =
        aAlphabetical
            ? "SELECT RDB$Field_Name FROM RDB$Relation_Constraints RC, RDB$Index_Segments IXS WHERE    "
              "RC.RDB$Constraint_Name='" +
                  aIndexName + "' AND    RC.RDB$Index_Name = IXS.RDB$Index_Name ORDER BY RDB$Field_name"
            : "SELECT RDB$Field_Name FROM RDB$Index_Segments WHERE RDB$Index_Name='" + aIndexName +
                  "' ORDER BY RDB$Field_Position";
    for (std::unique_ptr<TcQuery> query = fTA->ExecQry(sql); !query->Eof(); query->Next())
        result.push_back(UpperCase(TrimRight(query->Fields(0).AsString())));
    return result;
}

std::vector<TcInterBaseToMemDB::TIndexEntry> TcInterBaseToMemDB::OtherIndexes(const std::string& aTable) {
    std::vector<TIndexEntry> result;
    if (fUseCache) {
        TcmTable* indices = fCacheDB->TableByIdentifier("RDB$INDICES");
        TcmTable* constraints = fCacheDB->TableByIdentifier("RDB$RELATION_CONSTRAINTS");
        const int32_t byTable = indices->IndexByIdentifier("IX1_RDB$INDICES");
        const int32_t byIndex = constraints->IndexByIdentifier("IX2_RDB$RELATION_CONSTRAINTS");
        std::unique_ptr<TcmSearchResult> cursor;
        for (TcmRecord* index = indices->FindFirst(byTable, cursor, aTable); index;
             index = indices->FindNext(cursor.get())) {
            const std::string indexName = TrimRight(index->GetAsString(0));
            const bool unique = !index->IsNull(2) && index->GetAsString(2) == "1";
            std::unique_ptr<TcmSearchResult> constraintCursor;
            bool any = false;
            for (TcmRecord* constraint = constraints->FindFirst(byIndex, constraintCursor, indexName);
                 constraint; constraint = constraints->FindNext(constraintCursor.get())) {
                any = true;
                if (TrimRight(constraint->GetAsString(2)) != "PRIMARY KEY")
                    result.push_back({TrimRight(constraint->GetAsString(0)), indexName, unique});
            }
            constraints->FindClose(constraintCursor);
            // an index without constraint row is not unique here: the
            // catalogue cache knows constraints, not plain unique indexes
            if (!any) result.push_back({indexName, indexName, false});
        }
        indices->FindClose(cursor);
        return result;
    }
    std::unique_ptr<TcQuery> query = fTA->ExecQry(
        "SELECT RC.RDB$Constraint_Type Type_, RC.RDB$Constraint_Name Constraint_Name, I.RDB$Index_Name Name, "
        "I.RDB$Unique_Flag Unique_ FROM RDB$Indices I LEFT OUTER JOIN RDB$Relation_Constraints RC ON "
        "I.RDB$Index_Name = RC.RDB$Index_Name WHERE I.RDB$Relation_Name = '" +
        StringReplace(aTable, "'", "''") + "'");
    for (; !query->Eof(); query->Next()) {
        if (TrimRight(query->Fields(0).AsString()) == "PRIMARY KEY") continue;
        const std::string indexName = TrimRight(query->Fields(2).AsString());
        const std::string name =
            query->Fields(1).IsNull() ? indexName : TrimRight(query->Fields(1).AsString());
        result.push_back({name, indexName, !query->Fields(3).IsNull() && query->Fields(3).AsInteger() == 1});
    }
    return result;
}

std::string TcInterBaseToMemDB::DomainOf(const std::string& aTable, const std::string& aField) {
    if (aTable.empty()) return {};
    if (fUseCache) {
        TcmTable* fields = fCacheDB->TableByIdentifier("RDB$RELATION_FIELDS");
        TcmRecord* record = fields->Find(0, std::vector<std::string>{aTable, aField});
        return record ? UpperCase(TrimRight(record->GetAsString(2))) : std::string();
    }
    if (fFieldSourceTable != aTable) {
        fFieldSourceTable = aTable;
        fFieldSources.clear();
        std::unique_ptr<TcQuery> query =
            fTA->ExecQry("SELECT RDB$FIELD_NAME, RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS WHERE "
                         "RDB$RELATION_NAME='" +
                         StringReplace(aTable, "'", "''") + "'");
        for (; !query->Eof(); query->Next())
            fFieldSources.emplace_back(TrimRight(query->Fields(0).AsString()),
                                       UpperCase(TrimRight(query->Fields(1).AsString())));
    }
    for (const auto& [field, source] : fFieldSources)
        if (SameText(field, aField)) return source;
    return {};
}

void TcInterBaseToMemDB::CreateTable(TcInterBaseToMemDB_DatasetDef& aDef) {
    const std::string identifier = TranslateIdentifier(aDef.fIdentifier);
    Log(Format("   Creating: %s.", {identifier}));
    const std::string sql = aDef.DeriveSQL(*fTA);
    std::unique_ptr<TcQuery> query = fTA->CreateQry(sql);
    query->Prepare();
    std::vector<TResultField> fields = ResultFields(*query);
    std::erase_if(fields, [&](const TResultField& aField) {
        return ConvertTFieldDataTypeToMemDBDataType(aField.Type) == mdtUnknown ||
               Contains(fColumnExclusions, aField.Name);
    });
    auto columnNr = [&](const std::string& aName) -> int32_t {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].Name == aName) return static_cast<int32_t>(i);
        RaiseInternalError(cLocation, "Index column not found.");
    };

    auto table = std::make_unique<TcmTable>(fMemDB->NrTables(), identifier, fMemDB);
    table->StoreTableData = aDef.fCacheOnCreate;
    if (aDef.fKind == ddQuery) aDef.fHasCustomOrder = SQLHasOrderBy(sql);

    // columns
    for (size_t i = 0; i < fields.size(); ++i) {
        const TResultField& field = fields[i];
        bool caseInsensitive = false;
        if (aDef.fIsLookup && i == 1) {
            caseInsensitive = true;
        } else if (fCheckForLogicals && !fCaseInsensitiveDomains.empty()) {
            const std::string& source = aDef.fKind == ddQuery ? field.Relation : aDef.fIdentifier;
            const std::string& sourceField = aDef.fKind == ddQuery ? field.Field : field.Name;
            caseInsensitive = Contains(fCaseInsensitiveDomains, DomainOf(source, sourceField));
        }
        const std::string name = TranslateIdentifier(field.Name);
        table->AddColumn(std::make_unique<TcmColumn>(
            table.get(), ConvertTFieldDataTypeToMemDBDataType(field.Type), name, name, name, field.Required,
            false, true, true, false, field.Size, IsTextType(field.Type) ? field.Size : 0,
            field.Type == ftFloat ? 12 : field.Precision, caseInsensitive, false));
    }
    if (aDef.fHasCustomOrder) {
        table->AddColumn(std::make_unique<TcmColumn>(table.get(), mdtNumeric, "ORV$CUSTOMORDER",
                                                     "ORV$CUSTOMORDER", "ORV$CUSTOMORDER", false, false, true,
                                                     false, false, 0, 0, 12, false, false));
    }

    // indexes, main index first
    auto addIndex = [&](const std::string& aName, bool aUnique, bool aVisible,
                        std::vector<int32_t> aColumns) {
        auto index = std::make_unique<TcmIndex>(TranslateIdentifier(aName), aUnique, aVisible);
        index->ColumnNrs() = std::move(aColumns);
        table->AddIndex(std::move(index));
    };
    const bool severalFields = fields.size() > 1;
    if (aDef.fKind == ddQuery && aDef.fIsLookup) {
        addIndex("ORV$KEYORDER", true, true, {0});
        if (severalFields) addIndex("ORV$VALUEORDER", true, true, {1});
    } else if (aDef.fKind == ddQuery) {
        if (!aDef.fIndexColumns.empty())
            addIndex(aDef.fIndexName.empty() ? "ORV$KEYORDER" : aDef.fIndexName, aDef.fIndexUnique,
                     !aDef.fIndexName.empty(), aDef.fIndexColumns);
        if (severalFields) addIndex("ORV$VALUEORDER", false, true, {1});
    } else {
        const std::string primaryKey = PrimaryKeyConstraint(aDef.fIdentifier);
        if (!primaryKey.empty()) {
            std::string indexName = primaryKey;
            if (fUseCache) {
                TcmTable* constraints = fCacheDB->TableByIdentifier("RDB$RELATION_CONSTRAINTS");
                if (TcmRecord* record = constraints->Find(primaryKey))
                    indexName = UpperCase(TrimRight(record->GetAsString(3)));
            }
            std::vector<int32_t> columns;
            for (const std::string& segment : IndexSegments(indexName, !fUseCache))
                columns.push_back(columnNr(segment));
            addIndex(primaryKey, true, true, std::move(columns));
        }
        for (const TIndexEntry& entry : OtherIndexes(aDef.fIdentifier)) {
            std::vector<int32_t> columns;
            for (const std::string& segment : IndexSegments(entry.IndexName, false))
                columns.push_back(columnNr(segment));
            addIndex(entry.Name, entry.Unique, true, std::move(columns));
        }
    }
    table->KillDuplicateIndexes();
    if (table->NrIndexes() == 0) {
        Log(Format("Warning table %s has no index.", {aDef.fName}));
        std::vector<int32_t> all;
        for (int32_t i = 0; i < static_cast<int32_t>(fields.size()); ++i)
            all.push_back(i);
        addIndex("Key", true, true, std::move(all));
    }
    if (aDef.fHasCustomOrder) {
        addIndex("ORV$CUSTOMORDER", false, true, {static_cast<int32_t>(fields.size())});
    }
    AddToMapping(aDef, *table);
    fMemDB->AddTable(std::move(table));
}

void TcInterBaseToMemDB::CreateForeignKeys() {
    std::unique_ptr<TcQuery> query = fTA->ExecQry(
        "SELECT TRIM(RC.RDB$CONSTRAINT_NAME) FKName, TRIM(RC.RDB$RELATION_NAME) FromTableName, "
        "TRIM(RC.RDB$INDEX_NAME) FromIndexName, TRIM(I.RDB$RELATION_NAME) ToTableName, "
        "TRIM(I.RDB$INDEX_NAME) "
        "ToIndexName, TRIM(RC2.RDB$CONSTRAINT_NAME) ToIndexAlternateName FROM RDB$RELATION_CONSTRAINTS RC "
        "JOIN "
        "RDB$INDICES FI ON FI.RDB$INDEX_NAME = RC.RDB$INDEX_NAME JOIN RDB$INDICES I ON I.RDB$INDEX_NAME = "
        "FI.RDB$FOREIGN_KEY LEFT OUTER JOIN RDB$RELATION_CONSTRAINTS RC2 ON RC2.RDB$INDEX_NAME = "
        "I.RDB$INDEX_NAME "
        "WHERE RC.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'");
    int32_t number = 0;
    for (; !query->Eof(); query->Next()) {
        ++number;
        TcmTable* from = fMemDB->TableByIdentifier(TranslateIdentifier(query->Fields(1).AsString()));
        TcmTable* to = fMemDB->TableByIdentifier(TranslateIdentifier(query->Fields(3).AsString()));
        if (!from || !to) continue; // a key between tables that were not copied
        const int32_t toIndex = to->IndexByIdentifier(TranslateIdentifier(query->Fields(5).AsString()));
        if (toIndex < 0) continue;
        auto relation = std::make_unique<TcmTableRelation>(number, fMemDB, true, query->Fields(0).AsString(),
                                                           from->ID(), to->ID(), toIndex);
        const std::vector<std::string> fromSegments = IndexSegments(query->Fields(2).AsString(), false);
        const std::vector<std::string> toSegments = IndexSegments(query->Fields(4).AsString(), false);
        for (size_t i = 0; i < fromSegments.size() && i < toSegments.size(); ++i)
            relation->AddColumnCouple(from->ColumnByIdentifier(TranslateIdentifier(fromSegments[i])),
                                      to->ColumnByIdentifier(TranslateIdentifier(toSegments[i])));
        fMemDB->AddTableRelation(std::move(relation));
    }
}

// ----------------------------------------------------------- mapping unit

TcInterBaseToMemDB::TMapping TcInterBaseToMemDB::SystemMapping() {
    return {!fSystemMappingFile.empty() || fCreateSystemMapping,
            fSystemMappingPath,
            fSystemMappingFile,
            fSystemMappingRoutine,
            fSystemMapping_Interface,
            fSystemMapping_Implementation};
}

TcInterBaseToMemDB::TMapping TcInterBaseToMemDB::AppMapping() {
    return {!fAppMappingFile.empty() || fCreateAppMapping,
            fAppMappingPath,
            fAppMappingFile,
            fAppMappingRoutine,
            fAppMapping_Interface,
            fAppMapping_Implementation};
}

namespace {

std::string Quoted(const std::string& aText) {
    std::string result = "\"";
    for (const char c : aText) {
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + "\"";
}

std::string VariablePart(std::string aName) {
    for (char& c : aName)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return aName;
}

} // namespace

void TcInterBaseToMemDB::StartMapping(TMapping aMapping) {
    if (!aMapping.Wanted) return;
    aMapping.Interface.clear();
    aMapping.Implementation.clear();
    const std::string unit = aMapping.File.empty() ? "mapping" : aMapping.File;
    if (fMappingToFile) {
        aMapping.Interface.insert(
            aMapping.Interface.end(),
            {"// " + unit + ".hpp", "//",
             "// Generated memory database mapping file: the numbers of the tables, columns",
             "// and indexes of a memory database. Do not edit; generate it again.", "#pragma once", "",
             "#include <cstdint>", "#include <string>", "#include <vector>", "",
             "#include \"core/exceptions.hpp\"", "#include \"memdb/memory_database.hpp\"", ""});
    }
    aMapping.Interface.push_back("void " + aMapping.Routine + "(const vor::TcmDatabase& aMemDB);");
    aMapping.Interface.push_back("");
    const std::string failures = Quoted(unit + ".");
    aMapping.Implementation.insert(
        aMapping.Implementation.end(),
        {"namespace " + VariablePart(unit) + "_detail {",
         "inline int32_t ColumnByIdentifier(const vor::TcmTable* aTable, const char* aName,",
         "                                  std::vector<std::string>& aFailures) {",
         "    const int32_t nr = aTable ? aTable->ColumnByIdentifier(aName) : -1;",
         "    if (nr < 0) aFailures.push_back(std::string(" + failures +
             ") + \"ColumnByIdentifier: Column \" + aName + \" not found.\");",
         "    return nr;", "}",
         "inline int32_t IndexByIdentifier(const vor::TcmTable* aTable, const char* aName,",
         "                                 std::vector<std::string>& aFailures) {",
         "    const int32_t nr = aTable ? aTable->IndexByIdentifier(aName) : -1;",
         "    if (nr < 0) aFailures.push_back(std::string(" + failures +
             ") + \"IndexByIdentifier: Index \" + aName + \" not found.\");",
         "    return nr;", "}", "} // namespace " + VariablePart(unit) + "_detail", "",
         "inline void " + aMapping.Routine + "(const vor::TcmDatabase& aMemDB) {",
         "    std::vector<std::string> failures;"});
}

void TcInterBaseToMemDB::AddToMapping(const TcInterBaseToMemDB_DatasetDef& aDef, const TcmTable& aTable) {
    TMapping mapping = aDef.fApplicationSpecific ? AppMapping() : SystemMapping();
    if (!mapping.Wanted || !aDef.fIncludeInMappingFile) return;
    std::string name = aTable.Identifier();
    if (StartsText("Orv$", name) || StartsText("ODB$", name)) name = name.substr(4);
    name = VariablePart(name);
    const std::string unit = VariablePart(mapping.File.empty() ? "mapping" : mapping.File);
    std::vector<std::string> declarations;
    std::vector<std::string> body;
    declarations.push_back("inline int32_t tbl" + name + " = -1;");
    body.push_back("    // " + aDef.fName);
    body.push_back("    {");
    body.push_back("        const vor::TcmTable* table = aMemDB.TableByIdentifier(" +
                   Quoted(aTable.Identifier()) + ");");
    body.push_back("        if (!table) failures.push_back(" +
                   Quoted(mapping.File + ".TableByIdentifier: Table " + aTable.Identifier() + " not found.") +
                   ");");
    body.push_back("        tbl" + name + " = table ? table->ID() : -1;");
    for (int32_t c = 0; c < aTable.NrColumns(); ++c) {
        const std::string& column = aTable.Columns(c)->Identifier;
        const std::string variable = "fld" + name + "_" + VariablePart(column);
        declarations.push_back("inline int32_t " + variable + " = -1;");
        body.push_back("        " + variable + " = " + unit + "_detail::ColumnByIdentifier(table, " +
                       Quoted(column) + ", failures);");
    }
    std::vector<std::string> seen;
    for (int32_t i = 0; i < aTable.NrIndexes(); ++i) {
        const TcmIndex& index = *aTable.Indexes(i);
        std::string columns;
        for (const int32_t nr : index.ColumnNrs())
            columns += (columns.empty() ? "" : "_") + VariablePart(aTable.Columns(nr)->Identifier);
        std::string variable = "idx" + name + "_" + columns;
        if (std::find(seen.begin(), seen.end(), variable) != seen.end())
            variable += "_" + VariablePart(index.Identifier().substr(0, index.Identifier().find('_')));
        seen.push_back(variable);
        declarations.push_back("inline int32_t " + variable + " = -1;");
        body.push_back("        " + variable + " = " + unit + "_detail::IndexByIdentifier(table, " +
                       Quoted(index.Identifier()) + ", failures);");
    }
    body.push_back("    }");
    const bool conditional = !aDef.fCompilerDirective.empty();
    if (conditional) mapping.Interface.push_back("#ifdef " + aDef.fCompilerDirective);
    mapping.Interface.insert(mapping.Interface.end(), declarations.begin(), declarations.end());
    if (conditional) mapping.Interface.push_back("#endif");
    if (conditional) mapping.Implementation.push_back("#ifdef " + aDef.fCompilerDirective);
    mapping.Implementation.insert(mapping.Implementation.end(), body.begin(), body.end());
    if (conditional) mapping.Implementation.push_back("#endif");
}

void TcInterBaseToMemDB::FinishMapping(TMapping aMapping) {
    if (!aMapping.Wanted) return;
    const std::string unit = aMapping.File.empty() ? "mapping" : aMapping.File;
    aMapping.Interface.push_back("inline int32_t " + VariablePart(unit) + "_Dummy = 0;");
    aMapping.Interface.push_back("");
    aMapping.Implementation.insert(
        aMapping.Implementation.end(),
        {"    if (!failures.empty()) {", "        std::string text;",
         "        for (const std::string& failure : failures) text += (text.empty() ? \"\" : \"\\n\") + "
         "failure;",
         "        vor::RaiseInternalError(" + Quoted(unit + ".IndexByIdentifier") + ", text);", "    }",
         "}"});
    if (!fMappingToFile || aMapping.File.empty()) return;
    const std::string fileName =
        (aMapping.Path.empty() ? std::string(".") : aMapping.Path) + "/" + aMapping.File + ".hpp";
    std::ofstream file(fileName, std::ios::trunc);
    for (const std::string& line : aMapping.Interface)
        file << line << "\n";
    for (const std::string& line : aMapping.Implementation)
        file << line << "\n";
    if (!file.flush()) throw EWriteError(Format("Cannot write file \"%s\".", {fileName}));
}

void TcInterBaseToMemDB::CreatePopulation() {
    Log("Creating database population.");
    for (auto& def : fDatasetDefs) {
        if (!def->fCacheOnCreate) continue;
        try {
            PopulateMemDBTable(*fMemDB, *fTA, TranslateIdentifier(def->fIdentifier), fColumnExclusions,
                               def->DeriveSQL(*fTA));
        } catch (Exception& error) {
            if (!AskContinue(error, def->fIdentifier)) throw;
        }
    }
}

bool TcInterBaseToMemDB::IsExcludedField(TFieldType aFieldType, const std::string& aFieldName,
                                         const std::vector<std::string>& aExclusions) {
    return ConvertTFieldDataTypeToMemDBDataType(aFieldType) == mdtUnknown ||
           Contains(aExclusions, UpperCase(aFieldName));
}

void TcInterBaseToMemDB::PopulateMemDBTable(TcmDatabase& aMemDB, IcTransaction& aTA,
                                            const std::string& aTableIdentifier,
                                            const std::vector<std::string>& aColumnExclusions,
                                            const std::string& aSQL) {
    std::unique_ptr<TcQuery> query = aTA.ExecQry(aSQL);
    FillMemDBTableFromQuery(aMemDB, aTableIdentifier, *query, aColumnExclusions);
}

void TcInterBaseToMemDB::FillMemDBTableFromQuery(TcmDatabase& aMemDB, const std::string& aTableIdentifier,
                                                 TcQuery& aQuery,
                                                 const std::vector<std::string>& aColumnExclusions) {
    try {
        TcmTable* table = aMemDB.TableByIdentifier(aTableIdentifier);
        if (!table) RaiseInternalErrorFmt(cLocation, "Table %s not found.", {aTableIdentifier});
        const int32_t customOrder = table->ColumnByIdentifier("ORV$CUSTOMORDER");
        auto* fbQuery = dynamic_cast<TcQuery_IBX*>(&aQuery);
        // the fields that fill columns 0, 1, 2 ..., with their types
        std::vector<std::pair<int, TFieldType>> sources;
        for (int i = 0; i < aQuery.FieldCount(); ++i) {
            const TFieldType type = fbQuery ? FieldTypeOf(fbQuery->OutputColumns()[static_cast<size_t>(i)])
                                            : aQuery.Fields(i).FieldType();
            if (!IsExcludedField(type, aQuery.Fields(i).FieldName(), aColumnExclusions))
                sources.emplace_back(i, type);
        }
        const int32_t nrColumns = table->NrColumns();
        for (; !aQuery.Eof(); aQuery.Next()) {
            TcmRecordPtr record(table->NewRecord());
            int32_t column = 0;
            for (const auto& [fieldNr, type] : sources) {
                if (column >= nrColumns || column == customOrder) break;
                const TcQueryField& field = aQuery.Fields(fieldNr);
                const TcmColumn& target = *table->Columns(column);
                if (field.IsNull()) {
                    record->ClearField(column);
                } else if (target.Datatype == mdtDateTime) {
                    record->SetAsDateTime(column, field.AsDateTime());
                } else if ((target.Datatype == mdtMemo || target.Datatype == mdtBlob) &&
                           target.DelayBlobRetrieval) {
                    record->SetAsUnretrievedBlob(column, false);
                } else if (target.Datatype == mdtMemo) {
                    record->SetAsMemo(column, TrimRight(field.AsString()));
                } else if (target.Datatype == mdtBlob) {
                    TMemoryStream bytes;
                    field.SaveToStream(bytes);
                    bytes.SetPosition(0);
                    record->SetAsBlob(column, bytes);
                } else if (type == ftBoolean) {
                    record->SetAsString(column, field.AsBoolean() ? "1" : "0");
                } else if (type == ftLargeint) {
                    record->SetAsString(column, std::to_string(field.AsInt64()));
                } else {
                    record->SetAsString(column, TrimRight(field.AsString()));
                }
                ++column;
            }
            if (customOrder >= 0) record->SetAsNumeric(customOrder, table->Count());
            table->Add(record.get());
            record.release();
        }
    } catch (const std::exception& error) {
        RaiseDeveloperErrorFmt("Error creating population for %s: %s", {aTableIdentifier, error.what()});
    }
}

} // namespace vor
