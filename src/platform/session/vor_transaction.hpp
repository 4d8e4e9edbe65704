// `TcVorTransaction`: the platform's wrapper of one database transaction.
// It passes the statement helpers to the wrapped transaction and adds the
// pending action descriptions shown before commit or rollback and the queue
// of change-log items, written as `Orv$Log` rows inside the transaction that
// commits them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_log.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"

namespace vor {

class TcBaseSession;

using TLogItemAction = TcLogItem::TLogItemAction;

class TcVorTransaction : public IcTransaction {
public:
    //! With aAutoRegister the wrapper adds itself to the session's `VorTransactions`.
    TcVorTransaction(TcBaseSession& aSession, bool aAutoRegister);
    //! Removes itself from the session's list, frees an owned transaction or
    //! unhooks the end event of a shared one.
    ~TcVorTransaction() override;
    TcVorTransaction(const TcVorTransaction&) = delete;
    TcVorTransaction& operator=(const TcVorTransaction&) = delete;

    //! Binds a transaction (not owned) and hooks its end event, which clears `Actions`.
    void Init(TcTransaction& aTA);
    //! A new registered wrapper of the same session; with aNewTransaction it
    //! owns a new transaction of the same database and mode, else it shares `TA`.
    std::unique_ptr<TcVorTransaction> Clone(bool aNewTransaction);
    //! Swaps the wrapped transaction without hooking.
    void ReplaceTA(TcTransaction& aTA);

    TcBaseSession& Session() const noexcept { return fSession; }
    TcTransaction& TA() const;
    bool HasTA() const noexcept { return fTA != nullptr; }
    bool MaintainTransaction() const noexcept { return fOwnedTA != nullptr; }
    bool ReportPrinted = false;

    // IcTransaction, passed to `TA`; results belong to the caller.
    TcDatabase& GetDatabase() override;
    TDataSetPtr CreateDS(const std::string& aStatement) override;
    TDataSetPtr CreateDS(const std::string& aStatement, FormatArgs aArguments) override;
    TDataSetPtr OpenDS(const std::string& aStatement) override;
    TDataSetPtr OpenDS(const std::string& aStatement, FormatArgs aArguments) override;
    void ExecSQL(const std::string& aStatement) override;
    void ExecSQL(const std::string& aStatement, FormatArgs aArguments) override;
    std::unique_ptr<TcQuery> ExecQry(const std::string& aStatement, FormatArgs aArguments) override;
    std::unique_ptr<TcQuery> ExecQry(const std::string& aStatement) override;
    std::unique_ptr<TcQuery> CreateQry(const std::string& aStatement) override;
    std::unique_ptr<TcQuery> CreateQry(const std::string& aStatement, FormatArgs aArguments) override;
    void ExecSQLF(const std::string& aStatement) { ExecSQL(aStatement); }
    void ExecSQLF(const std::string& aStatement, FormatArgs aArguments) { ExecSQL(aStatement, aArguments); }
    std::unique_ptr<TcQuery> ExecQryF(const std::string& aStatement) { return ExecQry(aStatement); }
    std::unique_ptr<TcQuery> ExecQryF(const std::string& aStatement, FormatArgs aArguments) {
        return ExecQry(aStatement, aArguments);
    }
    std::unique_ptr<TcQuery> CreateQryF(const std::string& aStatement) { return CreateQry(aStatement); }
    std::unique_ptr<TcQuery> CreateQryF(const std::string& aStatement, FormatArgs aArguments) {
        return CreateQry(aStatement, aArguments);
    }
    std::string GetDBStr(const std::string& aSQL, const std::string& aErrorMsg = {});
    std::string GetDBStr(const std::string& aSQL, FormatArgs aParams, const std::string& aErrorMsg);
    int32_t GetDBInt(const std::string& aSQL, const std::string& aErrorMsg = {});
    int32_t GetDBInt(const std::string& aSQL, FormatArgs aParams, const std::string& aErrorMsg);

    //! Pending change descriptions, sorted, each once, with the object that added it.
    const TStringList& Actions() const noexcept { return fActions; }
    void AddAction(const void* aOwner, const std::string& aAction);
    //! Removes the first entry owned by aOwner.
    void RemoveLastAction(const void* aOwner);
    //! Removes the entry aAction when aOwner added it.
    void RemoveAction(const void* aOwner, const std::string& aAction);

    //! Queues a change-log item of the current user for the component (view).
    void Log(int32_t aComponentID);
    void Log(int32_t aComponentID, int32_t aTableID, TLogItemAction aAction, const std::string& aKeyValue,
             const TStringList* aInfo = nullptr);
    //! The items waiting for the next commit.
    const std::vector<std::unique_ptr<TcLogItem>>& Logs() const noexcept { return fLogs; }
    //! Drops the items queued after the first aCount (a change that was undone).
    void DropLogs(size_t aCount);

    // Each acts only while `TA` is in a transaction. A commit writes the
    // queued items first (inside the transaction), then empties the queue
    // and `Actions` and commits; when writing fails, nothing is committed
    // and the queue and `Actions` stay. A rollback drops both.
    virtual void Commit(bool aStartNew = false);
    virtual void Rollback(bool aStartNew = false);
    virtual void CommitRetaining();
    virtual void RollbackRetaining();

protected:
    //! Writes every queued item as an `Orv$Log` row in queue order; absent
    //! values (0, empty, `liaNone`) are stored as NULL.
    virtual void WriteLog();

private:
    //! The tables the queued change-log items name.
    std::vector<int32_t> ChangedTables() const;
    //! Tells the session's cache database of the committed tables.
    void TablesCommitted(const std::vector<int32_t>& aTables);
    void Hook(TcTransaction& aTA);
    void Unhook();
    void BeforeCommit();
    void AfterEnd();

    TcBaseSession& fSession;
    TcTransaction* fTA = nullptr;
    std::unique_ptr<TcTransaction> fOwnedTA;
    TStringList fActions;
    std::vector<std::unique_ptr<TcLogItem>> fLogs;
    std::unique_ptr<TcQuery> fLogStatement;
    bool fHooked = false;
};

} // namespace vor
