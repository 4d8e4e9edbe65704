// `TcDatabase`: a connection to a database that owns a default transaction.
// Back ends derive from it; callers name only a `TcDatabaseClass` and create
// through it, so code above this layer never sees a back end's type.
//
// How the layer fits together:
// - A database owns its default transaction. Every other transaction, and
//   every query or data set a helper hands out, belongs to its caller
//   (`std::unique_ptr`), who frees queries before their transaction and
//   transactions before their database. A query that outlives its
//   transaction is reported as garbage and can still be freed.
// - Properties are getter/setter pairs (`AsString()` / `SetAsString()`);
//   the statement text is a plain string (`GetSQL` / `SetSQL`); end of data
//   is `Eof()` (`EOF` is a C macro).
// - Data sets live in the data-set layer beside this one; the helpers reach
//   it through `IcDataSetLayer` (db/data_set_link.hpp).
// - User names, passwords and roles go to the back end only: nothing here
//   keeps, logs or formats them into a message.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "db/db_errors.hpp"
#include "db/transaction.hpp"

namespace vor {

class TcDatabase;

//! The class reference of `TcDatabase`: makes a ready (unconnected) object
//! of one back end.
using TcDatabaseClass = std::unique_ptr<TcDatabase> (*)();

class TcDatabase {
public:
    virtual ~TcDatabase();
    TcDatabase(const TcDatabase&) = delete;
    TcDatabase& operator=(const TcDatabase&) = delete;

    //! Constructs a back end's database and gives it its default transaction
    //! (read committed). Always create databases through this (or a class reference).
    template <class T, class... TArgs> static std::unique_ptr<T> CreateInstance(TArgs&&... aArgs) {
        std::unique_ptr<T> db(new T(std::forward<TArgs>(aArgs)...));
        db->AfterConstruction();
        return db;
    }

    //! The process-wide lock of the layer: back ends hold it around connecting
    //! and, when asked, around running statements; pools hand it out.
    static std::recursive_mutex& GlobalLock() noexcept;

    const std::string& CharacterSet() const noexcept { return fCharacterSet; }
    void SetCharacterSet(std::string aValue) { fCharacterSet = std::move(aValue); }
    //! The connect string of the last `Connect`.
    const std::string& DatabaseConnectString() const noexcept { return fDatabaseConnectString; }
    TcTransaction& Transaction() const noexcept { return *fTransaction; }
    bool Connected() { return GetConnected(); }

    //! Stores the connect string, then connects. The user name, password and
    //! role are handed to the back end only, never kept or logged.
    void Connect(const std::string& aDatabaseConnectString, const std::string& aUserName,
                 const std::string& aPassword, const std::string& aRole);
    void Disconnect();

    //! Keeps up to aCount prepared statements by their SQL text for reuse
    //! while connected (0: none); a back end without such a cache ignores it.
    virtual void SetStatementCacheSize(int32_t aCount) { (void)aCount; }

    //! A new transaction of the back end in read-committed mode; the caller owns it.
    std::unique_ptr<TcTransaction> CreateTransaction();
    //! Makes aTa the default transaction (owned from now on); the previous one
    //! is handed back to the caller, who created it.
    virtual std::unique_ptr<TcTransaction> ReplaceTransaction(std::unique_ptr<TcTransaction> aTa);

    //! Turns a database error into what is finally raised; the base raises a
    //! developer error with the message. When an override returns, the
    //! database error itself is raised.
    virtual void HandleDatabaseError(const EDatabaseError& aError);
    virtual void SetComponentName(const std::string& aComponentName);
    //! The back end's client handle; nullptr in the base.
    virtual void* NativeHandle() const;
    //! Cancels the statement this connection runs now; called from another
    //! thread than the one running it (a time limit). The statement fails with
    //! the back end's "cancelled" error and the connection stays usable.
    //! False when nothing was sent (not connected, or a back end that cannot).
    virtual bool CancelOperation() noexcept { return false; }
    //! On the connection's own thread, after a `CancelOperation`: forgets a
    //! cancel that came when no statement ran, so that it does not end the
    //! connection's next statement.
    virtual void ClearCancel() noexcept {}

    // The statement helpers on the default transaction.
    TDataSetPtr CreateDS(const std::string& aStatement);
    TDataSetPtr CreateDS(const std::string& aStatement, FormatArgs aArguments);
    TDataSetPtr OpenDS(const std::string& aStatement);
    TDataSetPtr OpenDS(const std::string& aStatement, FormatArgs aArguments);
    void ExecSQL(const std::string& aStatement);
    void ExecSQL(const std::string& aStatement, FormatArgs aArguments);
    std::unique_ptr<TcQuery> ExecQry(const std::string& aStatement);
    std::unique_ptr<TcQuery> ExecQry(const std::string& aStatement, FormatArgs aArguments);
    std::unique_ptr<TcQuery> CreateQry(const std::string& aStatement);
    std::unique_ptr<TcQuery> CreateQry(const std::string& aStatement, FormatArgs aArguments);

protected:
    TcDatabase() = default;

    virtual void DoConnect(const std::string& aConnectString, const std::string& aUserName,
                           const std::string& aPassword, const std::string& aRole) = 0;
    virtual void DoDisconnect() = 0;
    virtual bool GetConnected() = 0;
    virtual std::unique_ptr<TcTransaction> NewTransaction() = 0;
    //! Runs once the most derived constructor is done: makes the default transaction.
    virtual void AfterConstruction();

    //! Frees the default transaction now (back ends that must free it before
    //! their own connection call this in their destructor).
    void FreeDefaultTransaction() noexcept;

private:
    std::string fCharacterSet;
    std::string fDatabaseConnectString;
    std::unique_ptr<TcTransaction> fTransaction;
};

} // namespace vor
