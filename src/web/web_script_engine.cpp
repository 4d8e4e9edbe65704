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

namespace {

// Firebird's message of a write on a read-only transaction (its code, 335544361,
// is not kept by the time the data access layer raises the error with the statement)
constexpr std::string_view kReadOnlyTransactionRefused = "attempted update during read-only transaction";

} // namespace

TScriptCompilerWeb::TScriptCompilerWeb(TcTransaction* aInitialTransaction, IcDBPools* aPools,
                                       std::string aDefaultDBPoolIdentifier)
    : fPools(aPools), fDefaultDBPoolIdentifier(std::move(aDefaultDBPoolIdentifier)),
      fInitialTransaction(aInitialTransaction), fTransaction(aInitialTransaction) {
    ScriptLibraries().RegisterLibrary("IFPS_WEB", 26, [this](pascal::Registry& r) {
        r.AddRoutine("PROCEDURE ActivateDatabase(aDatabaseName: String);",
                     [this](pascal::HostCall& c) { ActivateDatabase(c.Str(0)); });
        DeclareStatementRoutines(
            r, [this](pascal::HostCall& c) -> TcTransaction& { return StatementTransaction(c.Str(0)); },
            [this](pascal::HostCall& c, const std::function<void(pascal::HostCall&)>& aHelper) {
                RunStatement(c, aHelper);
            });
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
    fWriting = false;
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
    }
    return *fDBPoolConnection;
}

TcTransaction& TScriptCompilerWeb::BoundTransaction() {
    if (!fTransaction) fTransaction = &Connection().DB().Transaction();
    if (fTransaction != fScriptTransaction) {
        SetVarToInstance("Transaction", fTransaction);
        fScriptTransaction = fTransaction;
    }
    return *fTransaction;
}

TcTransaction& TScriptCompilerWeb::Transaction() {
    TcTransaction& transaction = BoundTransaction();
    // the pooled connection's own transaction is started here, so that a failing start flags it
    if (fDBPoolConnection && &transaction == &fDBPoolConnection->DB().Transaction() &&
        !transaction.InTransaction())
        fDBPoolConnection->StartTransaction();
    return transaction;
}

namespace {

// Whether a statement looks as if it only reads: it begins with SELECT (after
// blanks and comments) and asks for no lock. A selectable procedure may still
// write: the read-only transaction refuses that, and the statement runs again
// on the run's own transaction.
bool IsPlainRead(std::string_view aStatement) {
    size_t at = 0;
    while (at < aStatement.size()) {
        const char c = aStatement[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else if (aStatement.compare(at, 2, "--") == 0) {
            const size_t end = aStatement.find('\n', at);
            at = end == std::string_view::npos ? aStatement.size() : end + 1;
        } else if (aStatement.compare(at, 2, "/*") == 0) {
            const size_t end = aStatement.find("*/", at + 2);
            at = end == std::string_view::npos ? aStatement.size() : end + 2;
        } else {
            break;
        }
    }
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    constexpr std::string_view kSelect = "SELECT";
    if (aStatement.size() < at + kSelect.size() + 1) return false;
    for (size_t k = 0; k < kSelect.size(); ++k)
        if (upper(aStatement[at + k]) != kSelect[k]) return false;
    const char after = aStatement[at + kSelect.size()];
    if (!(after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '*' || after == '(' ||
          after == '"'))
        return false;
    std::string text(aStatement.substr(at));
    for (char& c : text)
        c = upper(c);
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text.find("WITH LOCK") == std::string::npos && text.find("FOR UPDATE") == std::string::npos;
}

} // namespace

TcTransaction& TScriptCompilerWeb::StatementTransaction(const std::string& aStatement) {
    // an application session's transaction takes everything
    if (fInitialTransaction != nullptr && fTransaction == fInitialTransaction) return Transaction();
    TcTransaction& own = BoundTransaction();
    // Reading before the run wrote anything: the connection's standing read
    // transaction, which sees all that is committed; once the run's own
    // transaction is under way, every statement is in it and sees its work.
    if (!fWriting && fDBPoolConnection && &own == &fDBPoolConnection->DB().Transaction() &&
        !own.InTransaction() && IsPlainRead(aStatement)) {
        fOnReadTransaction = true;
        return fDBPoolConnection->ReadTransaction();
    }
    return Transaction();
}

void TScriptCompilerWeb::RunStatement(pascal::HostCall& aCall,
                                      const std::function<void(pascal::HostCall&)>& aHelper) {
    fOnReadTransaction = false;
    try {
        aHelper(aCall);
    } catch (const std::exception& e) {
        // a query that writes after all (a selectable procedure): it runs on the
        // run's own transaction, and so does the rest of the run
        if (!fOnReadTransaction ||
            std::string_view(e.what()).find(kReadOnlyTransactionRefused) == std::string_view::npos)
            throw;
        fOnReadTransaction = false;
        fWriting = true;
        aHelper(aCall);
    }
}

void TScriptCompilerWeb::RollbackConnection() {
    if (!fDBPoolConnection) return;
    fDBPoolConnection->Rollback();
    // a run that failed may have failed on the read transaction: the next one starts afresh
    fDBPoolConnection->EndReadTransaction();
}

void TScriptCompilerWeb::CommitConnection() {
    // The run's own transaction, when it started one (a run that only read did
    // not: its reads were on the standing read transaction, which stays open).
    // Committed also when its statements only read: a transaction that changed
    // nothing costs the engine no more to commit than to roll back.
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
