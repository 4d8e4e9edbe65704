// src/platform/cachedb/create_cache_db.hpp
//
// Step-wise long operations (`TcAlgorithm`) run by `TcAlgorithms`, which
// starts their transactions, reports the step titles and progress, commits
// everything at the end or rolls everything back on an error; and the
// cache-database build `TcCreateCacheDB`: copy the system tables, add the
// cached-query result tables and their dependencies, derive the effective
// metadata, store the result as the new "CACHEDB" row and hand the stored
// copy to the session.
//
// Design notes:
// - The progress window of a desktop is a front end's business: here the
//   runner reports its texts and progress through callbacks.
// - The tables a cached query reads are found by the table names that follow
//   FROM and JOIN in its statement, matched against the cached Orv$Table.
// - Every view's code is compiled into the cache and the application's
//   library checks run before it is filled. The script area, which sits
//   above the cache, does both through `IcCacheBuildScripts`, installed by
//   RegisterPlatformScriptCompiler() at each program's start-up; a build
//   with nothing installed refuses, so no cache is stored without its
//   compiled code. The cache carries a stamp of the meta version and code
//   formats it was built for (cache_compiled_code.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/transaction.hpp"
#include "firebird/services/database_vor.hpp"
#include "platform/cachedb/cache_db.hpp"

namespace vor {

class TcInterBaseToMemDB;
class TcAlgorithms;
class TcBaseSession;
class TcCreateCacheDB;

//! The keys held when a long operation starts.
enum TShiftStateFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = uint8_t;

//! What a cache build asks of its session, with the defaults of a session
//! that adds nothing of its own.
class IcCacheDBBuildSession : public IcCacheDBSession {
public:
    virtual bool DevelopmentMode() const = 0;
    virtual bool Silent() const { return true; }
    virtual int32_t MetaVersion() const = 0;
    virtual TLanguage Language() const { return lEN; }
    //! A yes/no question; true for yes.
    virtual bool Confirm(const std::string& aQuestion) {
        (void)aQuestion;
        return false;
    }
    virtual void ShowMessage(const std::string& aText) { (void)aText; }
    virtual void ClearCompiledScriptCache() {}
    //! The logged-in session the view and library scripts are compiled
    //! for; none compiles them without one.
    virtual TcBaseSession* BaseSession() { return nullptr; }
    //! The running application's identifier (its LIBR script runs the checks).
    virtual std::string ApplicationIdentifier() const { return {}; }
    virtual void CreateAppCache_AddDefinitions(TcInterBaseToMemDB& aCopier) { (void)aCopier; }
    virtual void CreateAppCache_AfterStructureCreation(TcTransaction& aTA, TcCacheDB& aCacheDB) {
        (void)aTA, (void)aCacheDB;
    }
    virtual void CreateAppCache_ExecuteChecks(TcTransaction& aTA, std::vector<std::string>& aMessages,
                                              bool& aFatal) {
        (void)aTA, (void)aMessages, (void)aFatal;
    }
    //! The class definitions a stored cache is loaded with.
    virtual TcmCustomClassDefinitions CustomCacheDBClassDefinitions() const {
        return TcCacheDB::ClassDefinitions();
    }
    //! Takes the built cache database.
    virtual void SetCacheDB(std::unique_ptr<TcCacheDB> aCacheDB) = 0;
};

//! The steps of a cache build that compile and run the application's
//! scripts.
class IcCacheBuildScripts {
public:
    virtual ~IcCacheBuildScripts() = default;
    //! Turns the debug information of compiled scripts on or off; answers
    //! the setting it replaced.
    virtual bool SwitchDebugInfo(bool aOn) = 0;
    //! The checks of the LIBR scripts of the application and of "APPLICATION".
    virtual void ExecuteLibraryChecks(TcCreateCacheDB& aBuild, std::vector<std::string>& aMessages,
                                      bool& aFatal) = 0;
    //! Pass 0: the DOMA and DATA views; pass 1: every other view.
    virtual void CompileScripts(TcCreateCacheDB& aBuild, int32_t aPass) = 0;
};
//! Installs the script steps of every cache build of the program (null: none).
void InstallCacheBuildScripts(IcCacheBuildScripts* aScripts) noexcept;
//! The installed script steps; internal error "No script steps are installed
//! for the cache build." without.
IcCacheBuildScripts& CacheBuildScripts();

class TcAlgorithm {
public:
    explicit TcAlgorithm(TcTransaction& aTransaction) : fTransaction(&aTransaction) {}
    virtual ~TcAlgorithm() = default;
    virtual int32_t NrSteps() = 0;
    virtual std::string Title() = 0;
    virtual void Execute(TShiftState aShiftState) = 0;
    void NextStep(int32_t aStepSize = 1);
    TcTransaction& Transaction() const noexcept { return *fTransaction; }

private:
    friend class TcAlgorithms;
    TcTransaction* fTransaction;
    TcAlgorithms* fAlgorithms = nullptr;
};

//! Runs its algorithms once, in one commit or one rollback.
class TcAlgorithms {
public:
    explicit TcAlgorithms(TLanguage aLanguage = lEN) : fLanguage(aLanguage) {}
    void AddAlgorithm(std::unique_ptr<TcAlgorithm> aAlgorithm);
    //! Starts every transaction, runs every algorithm and commits; on an
    //! error rolls every transaction back and raises the error again.
    void Run(TShiftState aShiftState = 0);
    void NextStep(int32_t aStepSize = 1);
    int32_t Position() const noexcept { return fPosition; }
    int32_t Maximum() const noexcept { return fMaximum; }
    bool Finished() const noexcept { return fFinished; }

    //! The texts a progress display shows.
    std::function<void(const std::string& aText)> OnLabel;
    std::function<void(int32_t aPosition, int32_t aMaximum)> OnProgress;

private:
    void Label(const std::string& aEnglish, const std::string& aDutch);
    std::vector<std::unique_ptr<TcAlgorithm>> fAlgorithms;
    TLanguage fLanguage;
    int32_t fPosition = 0;
    int32_t fMaximum = 0;
    bool fFinished = false;
};

class TcCreateCacheDB : public TcAlgorithm {
public:
    TcCreateCacheDB(TcTransaction& aTransaction, IcCacheDBBuildSession& aSession);
    ~TcCreateCacheDB() override;
    int32_t NrSteps() override;
    std::string Title() override;
    void Execute(TShiftState aShiftState) override;
    //! Where a development build with Ctrl and Alt held writes the system mapping unit.
    std::string MappingFolder = ".";
    //! Works on a cache database without building one (for deriving).
    void SetCacheDB(TcCacheDB* aCacheDB) noexcept { fCacheDB = aCacheDB; }

    // derived metadata (derived_metadata.cpp): the effective settings of a
    // table, domain or column from its custom row, its model row and the
    // rows it refers to
    void DeriveMetaDataTable(TcmRecord& aTable);
    void DeriveMetaDataDomain(TcmRecord& aDomain);
    void DeriveMetaDataColumn(TcmRecord& aColumn);
    //! Every table, then every domain, then every column.
    void DeriveAllMetaData();
    //! Drops the customisation of the table's columns that aColumnIdentifiers
    //! (the columns a persistent dataset definition lists) does not name: their
    //! custom rows are cleared, derived again and deleted from the database.
    static void ResetCustomColumns(TcCacheDB& aCacheDB, TcTransaction& aTransaction,
                                   IcCacheDBBuildSession& aSession, int32_t aTableID,
                                   TcCreateCacheDB* aBuilder,
                                   const std::vector<std::string>* aColumnIdentifiers);

    //! The tables of Orv$Table that a statement reads, as table IDs in order of appearance.
    static std::vector<int32_t> TablesReadBy(const std::string& aSQL, TcCacheDB& aCacheDB);

    IcCacheDBBuildSession& Session() const noexcept { return fSession; }
    //! The cache being built; null outside the build.
    TcCacheDB* CacheDB() const noexcept { return fCacheDB; }

private:
    void AddSystemTables(TcInterBaseToMemDB& aCopier);
    void ExecuteChecks(IcCacheBuildScripts& aScripts);
    void AddCachedQueries(TcInterBaseToMemDB& aCopier);
    void SetColumnOptions();
    void CreateFixedRowsTables();
    void CreateDependencies();
    //! The first source with a value decides aTarget's column; none clears it.
    void DeriveValue(TcmRecord& aTarget, const std::string& aColumnName,
                     const std::vector<TcmRecord*>& aSources);
    void SetDerived(TcmRecord& aTarget, const std::string& aColumnName, const std::string& aValue);

    IcCacheDBBuildSession& fSession;
    int32_t fStepSize = 1;
    TcCacheDB* fCacheDB = nullptr;
    std::unique_ptr<TcCacheDB> fBuilt;
};

//! The result table of a fixed-rows ("F") cached query: columns KeyValue and
//! DisplayValue, unique index "Key", filled from Orv$CachedQueryFixedRow.
TcmTable& CreateFixedRowsTable(TcTransaction& aTA, TcCacheDB& aCacheDB, int32_t aCachedQueryID,
                               const std::string& aIdentifier);
//! Fills a fixed-rows result table again from Orv$CachedQueryFixedRow, in display order.
void LoadFixedRows(TcTransaction& aTA, TcmTable& aTable, int32_t aCachedQueryID);

} // namespace vor
