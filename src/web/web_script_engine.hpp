// The web server's page execution: page scripts run on a script engine that
// gives them database access over the web manager's connection pools. A
// pooled connection is taken on the first database call of a page run (from
// the pool the script activated, else the site's default pool), rolled back
// when the run fails and committed when it ends. Statements that only read,
// until the run writes, go to the connection's standing read-only
// transaction, so that a page that only reads starts no transaction. An engine
// runs many pages one after another on its thread: each run binds it anew.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/db_pools.hpp"
#include "platform/scripts/script.hpp"
#include "web/web_scripter.hpp"

namespace vor {

class TScriptCompilerWeb : public TcScript {
public:
    //! aInitialTransaction: the transaction database calls use instead of a
    //! pooled connection (an application session's); may be null.
    TScriptCompilerWeb(TcTransaction* aInitialTransaction, IcDBPools* aPools,
                       std::string aDefaultDBPoolIdentifier);
    ~TScriptCompilerWeb() override;

    //! Gives a held connection back (its pool commits it) and makes the named
    //! pool current: "Database pool %s not found." when there is none.
    void ActivateDatabase(const std::string& aDatabaseName);
    //! The held pooled connection, taken on first use.
    TcPooledDB& Connection();
    //! The transaction of the database calls (a pooled connection's is started
    //! here); binds the script variable Transaction.
    TcTransaction& Transaction();
    //! The transaction a statement helper runs aStatement on: a statement that
    //! only reads, while the run's own transaction has not started, runs on the
    //! pooled connection's standing read transaction; anything else on `Transaction`.
    TcTransaction& StatementTransaction(const std::string& aStatement);
    bool ConnectionUsed() const noexcept { return fDBPoolConnection != nullptr; }
    //! Binds the engine to the next page run: its transaction (may be null),
    //! its pools and the site's default pool; no pool is current yet.
    void BeginRun(TcTransaction* aInitialTransaction, IcDBPools* aPools,
                  std::string aDefaultDBPoolIdentifier);
    //! Gives the run's connection back to its pool (which commits what is left open).
    void EndRun();
    //! Rolls back / commits the held connection's work (nothing when none is held).
    void RollbackConnection();
    void CommitConnection();
    //! From another thread (the page's time limit): cancels the statement that
    //! runs on the held pooled connection and on the initial transaction's database.
    void CancelStatements() noexcept;
    //! On the run's thread once no cancel comes any more: whether statements
    //! were cancelled; their connections' pending cancels are dropped.
    bool SettleCancel() noexcept;

private:
    void ReturnConnection();
    //! Drops a pending cancel of aDatabase (under fCancelLock).
    void ClearCancelOf(TcDatabase& aDatabase) noexcept;
    //! `Transaction` without starting it.
    TcTransaction& BoundTransaction();
    //! Runs a statement helper; a statement the read transaction refused as a
    //! write runs again on `Transaction`, and the run's later statements too.
    void RunStatement(pascal::HostCall& aCall, const std::function<void(pascal::HostCall&)>& aHelper);

    IcDBPools* fPools;
    IcDBPool* fCurrentPool = nullptr;
    std::string fDefaultDBPoolIdentifier;
    TcPooledDB* fDBPoolConnection = nullptr;
    IcDBPool* fConnectionPool = nullptr;
    TcTransaction* fInitialTransaction;
    TcTransaction* fTransaction;
    TcTransaction* fScriptTransaction = nullptr;
    //! Guards fDBPoolConnection and fCancelled against `CancelStatements`.
    std::mutex fCancelLock;
    //! The databases a cancel was sent to in this run.
    std::vector<TcDatabase*> fCancelled;
    bool fWasCancelled = false;
    //! The run wrote (or tried to) on the read transaction: everything goes to its own.
    bool fWriting = false;
    //! The statement under way was given the read transaction.
    bool fOnReadTransaction = false;
};

//! The page scripter of the web server program: its pages run on a
//! `TScriptCompilerWeb`.
class TcWebServerScripter : public TcWebScripterFile {
public:
    using TcWebScripterFile::TcWebScripterFile;

protected:
    std::unique_ptr<TcScript> CreateCompiler() override;
    void BeginEngineRun(TcScript& aEngine) override;
    void EndEngineRun(TcScript& aEngine) override;
    void CancelStatements() noexcept override;
    bool SettleCancelledStatements() noexcept override;
    void PageRunFailed() override;
    void PageRunEnded() override;
};

//! Makes the page scripters of this process web-server scripters.
void RegisterWebServerScripter();
//! The page-script globals of the web server program (the script library
//! "VorWebScripter"): gWebVorConfigFileName and gWebVorDatabaseName, the
//! project's configuration file and its active database; registered on the
//! first call, the values of the last call hold for the runs after it.
void RegisterWebVorScripterGlobals(const std::string& aConfigFileName, const std::string& aDatabaseName);

} // namespace vor
