#include "web/web_script_engine.hpp"

#include <algorithm>
#include <mutex>

#include "core/exceptions.hpp"
#include "db/database.hpp"
#include "db/transaction.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/scripts/script_libraries.hpp"
#include "web/web_connection.hpp"
#include "web/web_site.hpp"

namespace vor {

TScriptCompilerWeb::TScriptCompilerWeb(TcTransaction* aInitialTransaction, IcDBPools* aPools,
                                       std::string aDefaultDBPoolIdentifier)
    : fPools(aPools), fDefaultDBPoolIdentifier(std::move(aDefaultDBPoolIdentifier)),
      fInitialTransaction(aInitialTransaction), fTransaction(aInitialTransaction) {
    ScriptLibraries().RegisterLibrary("IFPS_WEB", 26, [this](pascal::Registry& r) {
        r.AddRoutine("PROCEDURE ActivateDatabase(aDatabaseName: String);",
                     [this](pascal::HostCall& c) { ActivateDatabase(c.Str(0)); });
        DeclareStatementRoutines(r, [this](pascal::HostCall&) -> TcTransaction& { return Transaction(); });
        r.AddVariable("Transaction: TcTransaction");
    });
}

TScriptCompilerWeb::~TScriptCompilerWeb() {
    try {
        ReturnConnection();
    } catch (const std::exception&) {
        // the pool dropped a connection whose commit failed
    }
}

void TScriptCompilerWeb::ReturnConnection() {
    if (!fDBPoolConnection) return;
    TcPooledDB* connection = fDBPoolConnection;
    IcDBPool* pool = fConnectionPool;
    {
        std::lock_guard lock(fCancelLock);
        fDBPoolConnection = nullptr;
        // the next page on this connection must not meet a cancel meant for this one
        ClearCancelOf(connection->DB());
    }
    fConnectionPool = nullptr;
    fTransaction = fInitialTransaction;
    pool->ReturnCon(*connection);
}

void TScriptCompilerWeb::ClearCancelOf(TcDatabase& aDatabase) noexcept {
    auto found = std::find(fCancelled.begin(), fCancelled.end(), &aDatabase);
    if (found == fCancelled.end()) return;
    aDatabase.ClearCancel();
    fCancelled.erase(found);
}

void TScriptCompilerWeb::CancelStatements() noexcept {
    std::lock_guard lock(fCancelLock);
    for (TcDatabase* database : {fDBPoolConnection ? &fDBPoolConnection->DB() : nullptr,
                                 fInitialTransaction ? &fInitialTransaction->Database() : nullptr}) {
        if (!database || std::find(fCancelled.begin(), fCancelled.end(), database) != fCancelled.end())
            continue;
        if (database->CancelOperation()) {
            fCancelled.push_back(database);
            fWasCancelled = true;
        }
    }
}

bool TScriptCompilerWeb::SettleCancel() noexcept {
    std::lock_guard lock(fCancelLock);
    for (TcDatabase* database : fCancelled)
        database->ClearCancel();
    fCancelled.clear();
    const bool cancelled = fWasCancelled;
    fWasCancelled = false;
    return cancelled;
}

void TScriptCompilerWeb::BeginRun(TcTransaction* aInitialTransaction, IcDBPools* aPools,
                                  std::string aDefaultDBPoolIdentifier) {
    ReturnConnection();
    fPools = aPools;
    fDefaultDBPoolIdentifier = std::move(aDefaultDBPoolIdentifier);
    fCurrentPool = nullptr;
    fInitialTransaction = aInitialTransaction;
    fTransaction = aInitialTransaction;
    fScriptTransaction = nullptr; // the variable is bound on the run's first database call
}

void TScriptCompilerWeb::EndRun() {
    ReturnConnection();
}

void TScriptCompilerWeb::ActivateDatabase(const std::string& aDatabaseName) {
    ReturnConnection();
    IcDBPool* pool = fPools ? fPools->GetDBPool(aDatabaseName) : nullptr;
    if (!pool) RaiseUserErrorFmt("Database pool %s not found.", {aDatabaseName});
    fCurrentPool = pool;
}

TcPooledDB& TScriptCompilerWeb::Connection() {
    if (!fDBPoolConnection) {
        if (!fCurrentPool) ActivateDatabase(fDefaultDBPoolIdentifier);
        TcPooledDB& connection = fCurrentPool->GetCon();
        {
            std::lock_guard lock(fCancelLock);
            fDBPoolConnection = &connection;
        }
        fConnectionPool = fCurrentPool;
        connection.StartTransaction();
    }
    return *fDBPoolConnection;
}

TcTransaction& TScriptCompilerWeb::Transaction() {
    if (!fTransaction) fTransaction = &Connection().DB().Transaction();
    if (fTransaction != fScriptTransaction) {
        SetVarToInstance("Transaction", fTransaction);
        fScriptTransaction = fTransaction;
    }
    return *fTransaction;
}

void TScriptCompilerWeb::RollbackConnection() {
    if (fDBPoolConnection) fDBPoolConnection->Rollback();
}

void TScriptCompilerWeb::CommitConnection() {
    // Committed also when the run only read: a transaction that changed nothing
    // costs the engine no more to commit than to roll back, and telling the two
    // apart would cost two more round trips to a database server per page.
    if (fDBPoolConnection) fDBPoolConnection->Commit();
}

std::unique_ptr<TcScript> TcWebServerScripter::CreateCompiler() {
    TcWebSite* site = Connection().WebSite();
    return std::make_unique<TScriptCompilerWeb>(GetTransaction(), Pools(),
                                                site ? site->DefaultPool() : std::string());
}

void TcWebServerScripter::BeginEngineRun(TcScript& aEngine) {
    if (auto* engine = dynamic_cast<TScriptCompilerWeb*>(&aEngine)) {
        TcWebSite* site = Connection().WebSite();
        engine->BeginRun(GetTransaction(), Pools(), site ? site->DefaultPool() : std::string());
    }
}

void TcWebServerScripter::EndEngineRun(TcScript& aEngine) {
    if (auto* engine = dynamic_cast<TScriptCompilerWeb*>(&aEngine)) engine->EndRun();
}

void TcWebServerScripter::CancelStatements() noexcept {
    if (auto* engine = dynamic_cast<TScriptCompilerWeb*>(Compiler())) engine->CancelStatements();
}

bool TcWebServerScripter::SettleCancelledStatements() noexcept {
    auto* engine = dynamic_cast<TScriptCompilerWeb*>(Compiler());
    return engine && engine->SettleCancel();
}

void TcWebServerScripter::PageRunFailed() {
    if (auto* engine = dynamic_cast<TScriptCompilerWeb*>(Compiler())) engine->RollbackConnection();
}

void TcWebServerScripter::PageRunEnded() {
    if (auto* engine = dynamic_cast<TScriptCompilerWeb*>(Compiler())) engine->CommitConnection();
    CommitTransaction();
}

void RegisterWebServerScripter() {
    RegisterWebScripterClass([](std::string aIdentifier, TcWebConnection& aConnection, IcDBPools* aPools) {
        return std::unique_ptr<TcWebScripterFile>(
            std::make_unique<TcWebServerScripter>(std::move(aIdentifier), aConnection, aPools));
    });
}

namespace {

struct TWebVorGlobals {
    std::mutex Lock;
    std::string ConfigFileName, DatabaseName;
};

TWebVorGlobals& WebVorGlobals() {
    static TWebVorGlobals globals;
    return globals;
}

} // namespace

void RegisterWebVorScripterGlobals(const std::string& aConfigFileName, const std::string& aDatabaseName) {
    {
        std::lock_guard lock(WebVorGlobals().Lock);
        WebVorGlobals().ConfigFileName = aConfigFileName;
        WebVorGlobals().DatabaseName = aDatabaseName;
    }
    static std::once_flag registered;
    std::call_once(registered, [] {
        GlobalScriptLibraries().RegisterLibrary(
            "VorWebScripter", 50,
            [](pascal::Registry& r) {
                r.AddVariable("gWebVorConfigFileName: String");
                r.AddVariable("gWebVorDatabaseName: String");
            },
            [](TcScript& aScript) {
                pascal::Executer* executer = aScript.GetScriptExecuter();
                if (!executer) return;
                std::lock_guard lock(WebVorGlobals().Lock);
                executer->SetGlobal("gWebVorConfigFileName", Variant(WebVorGlobals().ConfigFileName));
                executer->SetGlobal("gWebVorDatabaseName", Variant(WebVorGlobals().DatabaseName));
            });
    });
}

} // namespace vor
