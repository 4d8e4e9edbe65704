// src/platform/cachedb/interbase_to_memdb.hpp
//
// `TcInterBaseToMemDB`: builds a memory database from a Firebird database.
// Each definition (a table, a table without some columns, every table with a
// name prefix, a query) becomes a memory table with the same columns and the
// indexes the catalogue (the RDB$ tables) declares, primary key first; rows
// are copied by `CreatePopulation`.
//
// Design notes:
// - Result columns are read from the prepared statement: its Firebird
//   metadata gives type, size, scale, nullability and, for a query, the
//   table and column each result column comes from, which is what a column's
//   domain is looked up by.
// - `InitCache` reads the catalogue once into a private memory database
//   (four statements for the whole database) instead of a few statements per
//   table; callers copying many tables switch it on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/spelling_dictionary.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/memory_database.hpp"

namespace vor {

enum TcInterBaseToMemDB_DatasetKind {
    ddTable,
    ddTableWithColumnExclusions,
    ddTablePrefix,
    ddTableExclusion,
    ddQuery
};

//! One definition of what to copy.
class TcInterBaseToMemDB_DatasetDef {
public:
    TcInterBaseToMemDB_DatasetKind fKind = ddTable;
    std::string fName;
    std::string fIdentifier;
    std::vector<std::string> fExcludedColumns; //!< upper-cased
    std::string fSQL;
    std::vector<int32_t> fIndexColumns;
    std::string fIndexName;
    bool fIndexUnique = false;
    bool fCacheOnCreate = true;
    bool fHasCustomOrder = false;
    bool fIsLookup = false;
    std::string fCompilerDirective;
    bool fApplicationSpecific = false;
    bool fIncludeInMappingFile = true;

    //! The statement that reads the definition's rows.
    std::string DeriveSQL(TcTransaction& aTA) const;
};

class TcInterBaseToMemDB {
public:
    //! aMemDB may be null: `CreateStructure` then makes the database.
    TcInterBaseToMemDB(TcTransaction& aTA, bool aContinueOnException, TcmDatabase* aMemDB = nullptr);
    ~TcInterBaseToMemDB();
    TcInterBaseToMemDB(const TcInterBaseToMemDB&) = delete;
    TcInterBaseToMemDB& operator=(const TcInterBaseToMemDB&) = delete;

    void SetLogStrings(std::vector<std::string>* aLog) noexcept { fLog = aLog; }
    void Log(const std::string& aStr) const;
    void DoNotCheckForLogicals() noexcept { fCheckForLogicals = false; }
    void AddTranslation(const std::string& aIBName, const std::string& aMemDBName);
    void AddCaseInsensitiveDomain(const std::string& aDomainname);
    void AddColumnExclusion(const std::string& aColumnname);
    //! The SQL scripts of the folder give the spelling of upper-cased names
    //! (read when `CreateStructure` makes the memory database).
    void AddDictionaryFolder(const std::string& aFolder) { fDictionaryFolders.push_back(aFolder); }

    TcInterBaseToMemDB_DatasetDef& AddTable(const std::string& aName,
                                            const std::string& aCompilerDirective = {});
    TcInterBaseToMemDB_DatasetDef&
    AddTableWithColumnExclusion(const std::string& aName, const std::vector<std::string>& aExcludedColumns,
                                const std::string& aCompilerDirective = {});
    TcInterBaseToMemDB_DatasetDef& AddTablePrefix(const std::string& aName,
                                                  const std::string& aCompilerDirective = {});
    TcInterBaseToMemDB_DatasetDef& AddTableExclusion(const std::string& aName,
                                                     const std::string& aCompilerDirective = {});
    TcInterBaseToMemDB_DatasetDef& AddQuery(const std::string& aName, const std::string& aQuery,
                                            const std::string& aIndexName, bool aIndexUnique,
                                            const std::vector<int32_t>& aIndexColumns, bool aCacheOnCreate,
                                            const std::string& aCompilerDirective = {});
    TcInterBaseToMemDB_DatasetDef& AddLookupQuery(const std::string& aName, const std::string& aQuery,
                                                  const std::string& aCompilerDirective = {});

    //! Reads the catalogue into a private cache used by the next `CreateStructure`.
    void InitCache();
    //! Creates every table; returns the memory database (the caller owns a
    //! database made here). aDatabaseClass is used only without a given database.
    TcmDatabase* CreateStructure(TcmDatabaseClass aDatabaseClass = nullptr);
    //! Copies the rows of every definition copied on creation.
    void CreatePopulation();

    static void PopulateMemDBTable(TcmDatabase& aMemDB, IcTransaction& aTA,
                                   const std::string& aTableIdentifier,
                                   const std::vector<std::string>& aColumnExclusions,
                                   const std::string& aSQL);
    static void FillMemDBTableFromQuery(TcmDatabase& aMemDB, const std::string& aTableIdentifier,
                                        TcQuery& aQuery, const std::vector<std::string>& aColumnExclusions);
    static bool IsExcludedField(TFieldType aFieldType, const std::string& aFieldName,
                                const std::vector<std::string>& aExclusions);

    //! Asked on a failing definition when continuing is allowed; true goes on.
    std::function<bool(const std::string& aQuestion)> OnConfirm;

    bool fApplicationSpecific = false;
    bool fIncludeDatasetsInMappingFile = true;
    bool fCreateForeignKeys = false;

    // The mapping unit: a C++ header that binds a variable to the number of
    // every created table, column and index (tbl<Table>, fld<Table>_<Column>,
    // idx<Table>_<Columns>) through one routine. A definition goes to the
    // application mapping when it is application specific, else to the
    // system mapping; a mapping is made when its file is named or its
    // Create flag is set, and saved as <path>/<file>.hpp with fMappingToFile.
    bool fMappingToFile = true;
    bool fCreateSystemMapping = false;
    bool fCreateAppMapping = false;
    std::string fSystemMappingPath, fSystemMappingFile, fSystemMappingRoutine;
    std::string fAppMappingPath, fAppMappingFile, fAppMappingRoutine;
    std::vector<std::string> fSystemMapping_Interface, fSystemMapping_Implementation;
    std::vector<std::string> fAppMapping_Interface, fAppMapping_Implementation;

    const std::vector<std::unique_ptr<TcInterBaseToMemDB_DatasetDef>>& DatasetDefs() const noexcept {
        return fDatasetDefs;
    }
    TcmDatabase* MemDB() const noexcept { return fMemDB; }

private:
    struct TIndexEntry {
        std::string Name;      // the memory index's name before translation
        std::string IndexName; // the catalogue's index
        bool Unique = false;
    };
    std::string TranslateIdentifier(const std::string& aName) const;
    TcInterBaseToMemDB_DatasetDef& Append(TcInterBaseToMemDB_DatasetKind aKind, const std::string& aName,
                                          const std::string& aCompilerDirective);
    void PreProcess();
    void CreateTable(TcInterBaseToMemDB_DatasetDef& aDef);
    std::string PrimaryKeyConstraint(const std::string& aTable);
    std::vector<std::string> IndexSegments(const std::string& aIndexName, bool aAlphabetical);
    std::vector<TIndexEntry> OtherIndexes(const std::string& aTable);
    std::string DomainOf(const std::string& aTable, const std::string& aField);
    void CreateForeignKeys();
    struct TMapping {
        bool Wanted;
        const std::string& Path;
        const std::string& File;
        const std::string& Routine;
        std::vector<std::string>& Interface;
        std::vector<std::string>& Implementation;
    };
    TMapping SystemMapping();
    TMapping AppMapping();
    void StartMapping(TMapping aMapping);
    void AddToMapping(const TcInterBaseToMemDB_DatasetDef& aDef, const TcmTable& aTable);
    void FinishMapping(TMapping aMapping);
    bool AskContinue(Exception& aError, const std::string& aIdentifier);

    TcTransaction* fTA;
    TcmDatabase* fMemDB;
    std::vector<std::unique_ptr<TcInterBaseToMemDB_DatasetDef>> fDatasetDefs;
    bool fCheckForLogicals = true;
    std::vector<std::string>* fLog = nullptr;
    std::unique_ptr<TcDictionary> fDictionary = std::make_unique<TcDictionary>();
    std::vector<std::string> fDictionaryFolders;
    std::vector<std::string> fIBNames;
    std::vector<std::string> fMemDBNames;
    std::vector<std::string> fColumnExclusions;
    std::vector<std::string> fCaseInsensitiveDomains;
    bool fUseCache = false;
    std::unique_ptr<TcInterBaseToMemDB> fCache;
    std::unique_ptr<TcmDatabase> fCacheDB;
    bool fContinueOnException;
    // without cache: the fields and domains of the table being built
    std::string fFieldSourceTable;
    std::vector<std::pair<std::string, std::string>> fFieldSources;
};

//! True when the statement has an ORDER BY outside parentheses and quotes.
bool SQLHasOrderBy(std::string_view aSQL);

} // namespace vor
