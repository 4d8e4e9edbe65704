// The Firebird binding of the database layer, over the Firebird OO API.
//
// A database name without a host ("/path/app.fdb") opens the file with the
// embedded engine in this process; "host:/path/app.fdb" and
// "host/port:/path/app.fdb" go through a Firebird server.
//
// Statements take named parameters (":NAME", also several times; each name is
// one parameter) and positional ones ("?"); DDL (CREATE, ALTER, RECREATE) is
// sent as written, so that ":var" inside procedure bodies stays.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/query.hpp"
#include "firebird/fb_errors.hpp"

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace vor {

class TcFbStatus;
class TMySchema;
class TcTransaction_IBX;
class TcQuery_IBX;

//! Where a database name points: no server (embedded), or a host with an
//! optional port ("host/port:path").
struct TcFbDatabaseName {
    std::string Host;
    std::string Port;
    std::string Path;
    bool Embedded() const noexcept { return Host.empty(); }
};
//! Splits a connect string; a single letter before ":" is a drive, not a host.
TcFbDatabaseName ParseFbDatabaseName(const std::string& aConnectString);

//! What happened to a transaction, for a statement hook.
enum class TcFbTransactionEvent : uint8_t { Start, Commit, CommitRetaining, Rollback, RollbackRetaining };

//! Told of the statements and transactions of one connection as they run
//! (statement monitoring). The connection only checks whether a hook is set,
//! so a connection without one pays nothing. Called on the thread that runs
//! the statement; a hook must not raise.
class IcFbStatementHook {
public:
    virtual ~IcFbStatementHook() = default;
    //! The statement was prepared.
    virtual void StatementPrepared(TcQuery_IBX& aQuery) noexcept = 0;
    //! The statement ran (a SELECT: its cursor opened) with its parameters.
    virtual void StatementExecuted(TcQuery_IBX& aQuery) noexcept = 0;
    //! A row was fetched, or the end of the result was reached (`Eof`).
    virtual void RowFetched(TcQuery_IBX& aQuery) noexcept = 0;
    //! Preparing, running or fetching failed with aError (raised after the call).
    virtual void StatementFailed(TcQuery_IBX& aQuery, const std::exception& aError) noexcept = 0;
    //! A transaction started or ended (also the retaining forms).
    virtual void TransactionChanged(TcTransaction_IBX& aTransaction,
                                    TcFbTransactionEvent aEvent) noexcept = 0;
};

class TcDatabase_IBX : public TcDatabase {
public:
    ~TcDatabase_IBX() override;

    //! The class reference of this back end.
    static std::unique_ptr<TcDatabase> CreateDatabaseObject();
    static TcDatabaseClass Class() noexcept { return &CreateDatabaseObject; }

    //! When set, every statement of this connection runs under the layer's global lock.
    bool GlobalLockQueryExecution() const noexcept { return fGlobalLockQueryExecution; }
    void SetGlobalLockQueryExecution(bool aValue) noexcept { fGlobalLockQueryExecution = aValue; }

    //! Creates the database file (or asks the server to) and stays connected
    //! to it. aPageSize 0 keeps the server's default; aDefaultCharacterSet
    //! empty keeps NONE.
    void CreateDatabase(const std::string& aConnectString, const std::string& aUserName,
                        const std::string& aPassword, const std::string& aDefaultCharacterSet = {},
                        int32_t aPageSize = 0);
    //! Drops the connected database; the object is disconnected afterwards.
    void DropDatabase();

    //! Adopts an attachment made elsewhere; it is not detached by `Disconnect`
    //! or the destructor (only its reference is released).
    void SetExternalComponent(Firebird::IAttachment* aDB);
    Firebird::IAttachment* Attachment() const noexcept { return fAttachment; }
    void* NativeHandle() const override;
    //! IAttachment::cancelOperation with fb_cancel_raise (own status: the
    //! connection's belongs to the thread that runs the statement).
    bool CancelOperation() noexcept override;
    //! fb_cancel_disable, then fb_cancel_enable: a pending cancel is dropped.
    void ClearCancel() noexcept override;
    void SetComponentName(const std::string& aComponentName) override;
    const std::string& ComponentName() const noexcept { return fComponentName; }

    std::unique_ptr<TcTransaction> ReplaceTransaction(std::unique_ptr<TcTransaction> aTa) override;

    //! The hook told of this connection's statements (not owned; nullptr: none).
    void SetStatementHook(IcFbStatementHook* aHook) noexcept { fStatementHook = aHook; }
    IcFbStatementHook* StatementHook() const noexcept { return fStatementHook; }

    //! The connection's cache of column facts for generated update
    //! statements; every connect (and every adopted attachment) starts a
    //! fresh one.
    TMySchema& Schema();

    //! Keeps up to aCount prepared statements by their SQL text for reuse
    //! (0: none, the default); they are freed when the connection ends.
    void SetStatementCacheSize(int32_t aCount) override;
    //! The kept statements; nullptr without a cache.
    const class TcFbStatementCache* StatementCache() const noexcept { return fStatementCache.get(); }

    //! The attachment; raises "Database not connected." when there is none.
    Firebird::IAttachment& RequireAttachment() const;
    TcFbStatus& Status() const noexcept { return *fStatus; }

protected:
    TcDatabase_IBX();
    friend class TcDatabase;

    void DoConnect(const std::string& aConnectString, const std::string& aUserName,
                   const std::string& aPassword, const std::string& aRole) override;
    void DoDisconnect() override;
    bool GetConnected() override;
    std::unique_ptr<TcTransaction> NewTransaction() override;

private:
    friend class TcTransaction_IBX;
    friend class TcQuery_IBX;
    std::string BuildDPB(const std::string& aUserName, const std::string& aPassword, const std::string& aRole,
                         const std::string& aCreateCharacterSet, int32_t aPageSize) const;
    void ReleaseDependents() noexcept;

    std::unique_ptr<TcFbStatus> fStatus;
    std::unique_ptr<TMySchema> fSchema;
    Firebird::IAttachment* fAttachment = nullptr;
    bool fExternal = false;
    bool fGlobalLockQueryExecution = false;
    IcFbStatementHook* fStatementHook = nullptr;
    std::string fComponentName;
    std::vector<TcTransaction_IBX*> fTransactions;
    std::vector<TcQuery_IBX*> fQueries;
    std::unique_ptr<class TcFbStatementCache> fStatementCache;
};

class TcTransaction_IBX : public TcTransaction {
public:
    explicit TcTransaction_IBX(TcDatabase_IBX& aDatabase);
    ~TcTransaction_IBX() override;

    TcDatabase_IBX& Database_IBX() const noexcept { return *fDatabase_IBX; }

    //! Maps the mode to the transaction parameters:
    //! read committed: read_committed, rec_version, nowait;
    //! serializable: concurrency, nowait;
    //! read only: read_committed, rec_version, read, nowait.
    void SetTransactionMode(TcTransaction_Mode aValue) override;
    //! The parameter lines of the current mode, in order.
    const std::vector<std::string>& Params() const noexcept { return fParams; }

    std::unique_ptr<TcQuery> NewQuery() override;
    void SetComponentName(const std::string& aComponentName) override;
    const std::string& ComponentName() const noexcept { return fComponentName; }
    void* NativeHandle() const override;
    //! Adopts a transaction started elsewhere. `Commit` and `Rollback` end it
    //! for real (the owner's handle then names an ended transaction); the
    //! destructor and `Disconnect` only let go of it.
    void SetExternalComponent(Firebird::ITransaction* aTA);

    //! The running transaction; starts one when none is running.
    Firebird::ITransaction& RequireHandle();
    //! The number given to the next query made on this transaction (qry1, qry2, …).
    int32_t NextQueryNumber() noexcept { return ++fQueryCounter; }

protected:
    void DoStartTransaction() override;
    void DoCommit() override;
    void DoCommitRetaining() override;
    void DoRollback() override;
    void DoRollbackRetaining() override;
    bool GetInTransaction() override;

private:
    friend class TcDatabase_IBX;
    friend class TcQuery_IBX;
    void CloseCursors() noexcept;
    //! A statement ended the running transaction (aHandle nullptr) or started another.
    void HandleReplacedByStatement(Firebird::ITransaction* aHandle);
    void EndHandle(bool aCommit);
    void ReleaseHandle() noexcept;
    void Notify(TcFbTransactionEvent aEvent) noexcept {
        if (IcFbStatementHook* hook = fDatabase_IBX->fStatementHook) [[unlikely]]
            hook->TransactionChanged(*this, aEvent);
    }

    TcDatabase_IBX* fDatabase_IBX;
    Firebird::ITransaction* fHandle = nullptr;
    bool fExternal = false;
    std::vector<std::string> fParams;
    std::string fComponentName;
    std::atomic<int32_t> fQueryCounter{0};
};

//! What the server tells of one column or parameter.
struct TcFbColumn {
    std::string Name;     //!< the alias for result columns, the parameter name for parameters
    std::string Field;    //!< the column of the underlying table
    std::string Relation; //!< the underlying table
    unsigned Type = 0;    //!< SQL type code without the nullable bit
    int SubType = 0;
    int Scale = 0;
    unsigned Length = 0;
    unsigned CharSet = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
    bool Nullable = true;
};

class TcQuery_IBX : public TcQuery {
public:
    explicit TcQuery_IBX(TcTransaction_IBX& aTransaction);
    ~TcQuery_IBX() override;

    //! Raises a developer error when the transaction was freed before the query.
    TcTransaction_IBX& Transaction_IBX() const;
    TcDatabase_IBX& Database_IBX() const noexcept { return *fDatabase_IBX; }
    //! "qry" and the query's number on its transaction.
    const std::string& ComponentName() const noexcept { return fComponentName; }

    std::string GetSQL() const override { return fSQL; }
    void SetSQL(const std::string& aSQL) override;
    int32_t RecordCount() override { return fRecordCount; }

    //! The statement kind as the server reports it (isc_info_sql_stmt_*); prepares first.
    unsigned StatementType();
    //! The access plan; prepares first.
    std::string Plan(bool aDetailed = false);
    //! Frees the prepared statement (it is prepared again on the next use).
    void Unprepare() noexcept;

    // Raw row access for the fields and parameters of this back end.
    const std::vector<TcFbColumn>& OutputColumns() const noexcept { return fOutColumns; }
    const unsigned char* OutputBuffer() const noexcept { return fOutBuffer.data(); }
    unsigned char* MutableOutputBuffer() noexcept { return fOutBuffer.data(); }
    const std::vector<TcFbColumn>& InputColumns() const noexcept { return fInColumns; }

    //! The parameters with their values, in order (for statement monitoring).
    const std::vector<std::unique_ptr<TcQueryParam>>& ParamList() const noexcept { return fParams; }

protected:
    bool GetBOFImpl() const override { return fBOF; }
    bool GetEOFImpl() const override { return fEOF; }
    void DoExecute() override;
    void DoOpen() override;
    void DoNext() override;
    void DoPrepare() override;
    void DoClose() override;
    int32_t GetRowsAffected() override;
    int64_t GenerateValue(const std::string& aGeneratorName) override;
    bool GetPrepared() const override { return fStatement != nullptr; }
    bool GetActive() const override { return fResultSet != nullptr || fExecutedWithRow; }

private:
    friend class TcTransaction_IBX;
    friend class TcDatabase_IBX;
    void Run();
    void PrepareStatement();
    //! Runs aStep; a failure is told to the statement hook before it is raised.
    template <typename TStep> void Traced(TStep&& aStep);
    //! Reads the next row of the open cursor into the output buffer; sets `fEOF`.
    void FetchRow();
    void FillInput();
    void MakeFields();
    void CloseCursor() noexcept;
    void ReleaseHandles() noexcept;
    //! One parameter per distinct name of the input columns.
    void BuildParams();

    TcTransaction_IBX* fTransaction_IBX;
    TcDatabase_IBX* fDatabase_IBX;
    std::string fSQL;
    std::string fComponentName;
    Firebird::IStatement* fStatement = nullptr;
    Firebird::IResultSet* fResultSet = nullptr;
    Firebird::IMessageMetadata* fInMeta = nullptr;
    Firebird::IMessageMetadata* fOutMeta = nullptr;
    unsigned fStatementType = 0;
    std::vector<TcFbColumn> fInColumns;
    std::vector<TcFbColumn> fOutColumns;
    std::vector<unsigned char> fInBuffer;
    std::vector<unsigned char> fOutBuffer;
    bool fBOF = true;
    bool fEOF = true;
    bool fExecutedWithRow = false;
    //! The statement goes back to the connection's statement cache when released.
    bool fCacheable = false;
    int32_t fRecordCount = 0;
};

} // namespace vor
