// The second binding of the database layer: a database described by a list
// of driver parameters ("Database=/data/app.fdb;Server=dbhost;Port=3051"),
// over the same Firebird client. It offers statements with fields and
// parameters and the transaction operations, but no data sets.
//
// Parameters (names without regard to case): Database, Server, Port,
// User_Name, Password, RoleName, CharacterSet, Protocol (Local or TCPIP),
// DriverID (FB or IB). Any other name is refused, so that a mistyped one
// never connects somewhere unintended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/query.hpp"

namespace vor {

class TcDatabase_IBX;
class TcTransaction_IBX;
class TcDatasetStatement;

class TcDatabase_FD : public TcDatabase {
public:
    static std::unique_ptr<TcDatabase> CreateDatabaseObject();
    static TcDatabaseClass Class() noexcept { return &CreateDatabaseObject; }
    ~TcDatabase_FD() override;

    //! The parameter lines of the last connect, in order (the password line
    //! included; never logged).
    const std::vector<std::string>& Params() const noexcept { return fParams; }
    //! True when the last connect asked for a login prompt (no password given).
    bool LoginPrompt() const noexcept { return fLoginPrompt; }
    //! The connection underneath.
    TcDatabase_IBX& Connection() const noexcept { return *fDB; }

    std::unique_ptr<TcTransaction> ReplaceTransaction(std::unique_ptr<TcTransaction> aTa) override;
    void* NativeHandle() const override;

protected:
    TcDatabase_FD();
    friend class TcDatabase;
    void DoConnect(const std::string& aConnectString, const std::string& aUserName,
                   const std::string& aPassword, const std::string& aRole) override;
    void DoDisconnect() override;
    bool GetConnected() override;
    std::unique_ptr<TcTransaction> NewTransaction() override;

private:
    std::unique_ptr<TcDatabase_IBX> fDB;
    std::vector<std::string> fParams;
    bool fLoginPrompt = false;
};

class TcTransaction_FD : public TcTransaction {
public:
    explicit TcTransaction_FD(TcDatabase_FD& aDatabase);
    //! Rolls back (without a new transaction) before it goes.
    ~TcTransaction_FD() override;

    void SetTransactionMode(TcTransaction_Mode aValue) override;
    std::unique_ptr<TcQuery> NewQuery() override;
    //! Data sets are not offered by this binding.
    TDataSetPtr NewDataSet(const std::string& aStatement) override;
    IcDataSet& DatasetInterface(TDataSet& aDataSet) override;
    void* NativeHandle() const override;
    TcTransaction_IBX& Inner() const noexcept { return *fTA; }

protected:
    void DoStartTransaction() override;
    void DoCommit() override;
    void DoCommitRetaining() override;
    void DoRollback() override;
    void DoRollbackRetaining() override;
    bool GetInTransaction() override;

private:
    std::unique_ptr<TcTransaction_IBX> fTA;
};

class TcQuery_FD : public TcQuery {
public:
    explicit TcQuery_FD(TcTransaction_FD& aTransaction);
    ~TcQuery_FD() override;

    std::string GetSQL() const override { return fSQL; }
    void SetSQL(const std::string& aSQL) override;
    //! The parameters are known from the text: one per distinct ":NAME".
    void AfterCreate() override;
    int32_t RecordCount() override;

protected:
    bool GetBOFImpl() const override;
    bool GetEOFImpl() const override;
    void DoExecute() override;
    void DoOpen() override;
    void DoNext() override;
    void DoPrepare() override;
    void DoClose() override;
    int32_t GetRowsAffected() override;
    int64_t GenerateValue(const std::string& aGeneratorName) override;
    bool GetPrepared() const override;
    bool GetActive() const override;

private:
    void CopyParams();
    void RebuildParams();
    TcTransaction_FD* fTransaction_FD;
    std::string fSQL;
    std::unique_ptr<TcDatasetStatement> fStatement;
};

} // namespace vor
