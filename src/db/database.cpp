/*
 * Passes the statement helpers of a connection on to its default transaction and leaves connecting
 * and making transactions to the back end's virtual methods. The helpers use fTransaction without
 * testing it, so AfterConstruction must have run before them, and none may follow
 * FreeDefaultTransaction.
 */
#include "db/database.hpp"

#include "db/query.hpp"

namespace vor {

TcDatabase::~TcDatabase() = default;

std::recursive_mutex& TcDatabase::GlobalLock() noexcept {
    // A local static is built on the first call, which C++ makes thread-safe. Being recursive, the
    // lock can be taken again by the thread that holds it.
    static std::recursive_mutex lock;
    return lock;
}

void TcDatabase::AfterConstruction() {
    // NewTransaction is pure virtual in this class, so the base constructor could not call it;
    // CreateInstance comes here once the object is complete.
    fTransaction = CreateTransaction();
}

void TcDatabase::FreeDefaultTransaction() noexcept {
    fTransaction.reset();
}

std::unique_ptr<TcTransaction> TcDatabase::CreateTransaction() {
    std::unique_ptr<TcTransaction> transaction = NewTransaction();
    transaction->SetTransactionMode(tmReadCommitted);
    return transaction;
}

void TcDatabase::Connect(const std::string& aDatabaseConnectString, const std::string& aUserName,
                         const std::string& aPassword, const std::string& aRole) {
    // Stored before the attempt, so the new string stays even when DoConnect raises.
    fDatabaseConnectString = aDatabaseConnectString;
    DoConnect(aDatabaseConnectString, aUserName, aPassword, aRole);
}

void TcDatabase::Disconnect() {
    DoDisconnect();
}

std::unique_ptr<TcTransaction> TcDatabase::ReplaceTransaction(std::unique_ptr<TcTransaction> aTa) {
    // After the swap aTa holds the former default, which the return hands over instead of freeing.
    std::swap(fTransaction, aTa);
    return aTa;
}

void TcDatabase::HandleDatabaseError(const EDatabaseError& aError) {
    RaiseDeveloperError(aError.Message());
}

void TcDatabase::SetComponentName(const std::string&) {}

void* TcDatabase::NativeHandle() const {
    return nullptr;
}

TDataSetPtr TcDatabase::CreateDS(const std::string& aStatement) {
    return fTransaction->CreateDS(aStatement);
}
TDataSetPtr TcDatabase::CreateDS(const std::string& aStatement, FormatArgs aArguments) {
    return fTransaction->CreateDS(aStatement, aArguments);
}
TDataSetPtr TcDatabase::OpenDS(const std::string& aStatement) {
    return fTransaction->OpenDS(aStatement);
}
TDataSetPtr TcDatabase::OpenDS(const std::string& aStatement, FormatArgs aArguments) {
    return fTransaction->OpenDS(aStatement, aArguments);
}
void TcDatabase::ExecSQL(const std::string& aStatement) {
    fTransaction->ExecSQL(aStatement);
}
void TcDatabase::ExecSQL(const std::string& aStatement, FormatArgs aArguments) {
    fTransaction->ExecSQL(aStatement, aArguments);
}
std::unique_ptr<TcQuery> TcDatabase::ExecQry(const std::string& aStatement) {
    return fTransaction->ExecQry(aStatement);
}
std::unique_ptr<TcQuery> TcDatabase::ExecQry(const std::string& aStatement, FormatArgs aArguments) {
    return fTransaction->ExecQry(aStatement, aArguments);
}
std::unique_ptr<TcQuery> TcDatabase::CreateQry(const std::string& aStatement) {
    return fTransaction->CreateQry(aStatement);
}
std::unique_ptr<TcQuery> TcDatabase::CreateQry(const std::string& aStatement, FormatArgs aArguments) {
    return fTransaction->CreateQry(aStatement, aArguments);
}

} // namespace vor
