/*
 * Manages Firebird connections and transactions and keeps their handles in step. The database
 * object lists its transactions and queries; before an attachment ends, the queries give up their
 * statements, the statement cache is emptied and the transactions are released, in that order. A
 * transaction starts on demand when its handle is required and closes its queries' cursors before
 * it ends. Attachments and transactions can also be adopted from elsewhere; these are marked
 * external, and teardown drops only the added reference. Teardown paths swallow errors, while
 * connecting, committing and rolling back raise them through the connection's status.
 */
#include "firebird/fb_database.hpp"
#include "firebird/fb_statement_cache.hpp"

#include <algorithm>

#include "core/strings.hpp"
#include "firebird/fb_api.hpp"
#include "firebird/fb_schema.hpp"

namespace vor {

using namespace Firebird;

// Splits at the first colon: "db1/3051:/data/app.fdb" gives the host "db1", the port "3051" and
// the path "/data/app.fdb". Without a colon, or with one in first place, the whole string is the
// path and the host stays empty. The port is kept as text and not checked.
TcFbDatabaseName ParseFbDatabaseName(const std::string& aConnectString) {
    TcFbDatabaseName name;
    const size_t colon = aConnectString.find(':');
    // "C:\data\app.fdb" names a drive; a single letter is never a host here.
    if (colon == std::string::npos || colon <= 1) {
        name.Path = aConnectString;
        return name;
    }
    std::string host = aConnectString.substr(0, colon);
    name.Path = aConnectString.substr(colon + 1);
    const size_t slash = host.find('/');
    if (slash != std::string::npos) {
        name.Port = host.substr(slash + 1);
        host.resize(slash);
    }
    name.Host = host;
    return name;
}

// --- TcDatabase_IBX ---------------------------------------------------------

TcDatabase_IBX::TcDatabase_IBX() : fStatus(std::make_unique<TcFbStatus>()) {}

TcDatabase_IBX::~TcDatabase_IBX() {
    // The default transaction goes first: it ends on the attachment.
    FreeDefaultTransaction();
    ReleaseDependents();
    if (fAttachment) {
        // Adopted attachments skip the detach and are only released. A successful detach has
        // consumed the reference, so the pointer is cleared to skip the release; after a failed
        // one the release still happens and the error is dropped.
        if (!fExternal) {
            fAttachment->detach(fStatus->Get());
            if (!fStatus->Failed()) fAttachment = nullptr;
        }
        if (fAttachment) fAttachment->release();
        fAttachment = nullptr;
    }
}

std::unique_ptr<TcDatabase> TcDatabase_IBX::CreateDatabaseObject() {
    return CreateInstance<TcDatabase_IBX>();
}

// Returns the block as a byte string that may contain zeros, so callers pass its size along with
// the data. An empty text or a page size of 0 or less leaves that option out, which is how
// DoConnect omits the creation settings.
std::string TcDatabase_IBX::BuildDPB(const std::string& aUserName, const std::string& aPassword,
                                     const std::string& aRole, const std::string& aCreateCharacterSet,
                                     int32_t aPageSize) const {
    TcFbStatus status;
    IXpbBuilder* dpb = FbUtil().getXpbBuilder(status.Get(), IXpbBuilder::DPB, nullptr, 0);
    status.Check();
    // file names are UTF-8 here; without the tag the client reads them in
    // the system's character set and refuses every non-ASCII letter
    dpb->insertTag(status.Get(), isc_dpb_utf8_filename);
    // Credentials travel only when a password is given; without one the
    // client's own login (the embedded engine's process user, or the
    // environment) applies.
    if (!aPassword.empty()) {
        dpb->insertString(status.Get(), isc_dpb_user_name, aUserName.c_str());
        dpb->insertString(status.Get(), isc_dpb_password, aPassword.c_str());
    }
    if (!aRole.empty()) dpb->insertString(status.Get(), isc_dpb_sql_role_name, aRole.c_str());
    if (!CharacterSet().empty()) dpb->insertString(status.Get(), isc_dpb_lc_ctype, CharacterSet().c_str());
    // Every connection and every new database made here uses SQL dialect 3.
    dpb->insertInt(status.Get(), isc_dpb_sql_dialect, 3);
    if (!aCreateCharacterSet.empty())
        dpb->insertString(status.Get(), isc_dpb_set_db_charset, aCreateCharacterSet.c_str());
    if (aPageSize > 0) dpb->insertInt(status.Get(), isc_dpb_page_size, aPageSize);
    // The bytes are copied out before dispose() frees the builder's buffer. The failure is noted
    // first and raised last, so the builder goes on either path.
    std::string bytes(reinterpret_cast<const char*>(dpb->getBuffer(status.Get())),
                      dpb->getBufferLength(status.Get()));
    const bool failed = status.Failed();
    dpb->dispose();
    if (failed) status.Raise();
    return bytes;
}

void TcDatabase_IBX::DoConnect(const std::string& aConnectString, const std::string& aUserName,
                               const std::string& aPassword, const std::string& aRole) {
    if (fAttachment) RaiseDeveloperError("Database already connected.");
    const std::string dpb = BuildDPB(aUserName, aPassword, aRole, {}, 0);
    // The parameter block is built before the lock is taken, so the lock covers the attach and the
    // state changes after it.
    std::lock_guard guard(GlobalLock());
    IAttachment* attachment =
        FbProvider().attachDatabase(fStatus->Get(), aConnectString.c_str(), static_cast<unsigned>(dpb.size()),
                                    reinterpret_cast<const unsigned char*>(dpb.data()));
    fStatus->Check();
    // The member is set only after the check, so a failed attach leaves the object disconnected
    // and ready for another try.
    fAttachment = attachment;
    fExternal = false;
    // Each connection starts with a new schema object, so nothing kept for an earlier database
    // carries over.
    fSchema = std::make_unique<TMySchema>();
}

// Follows the same course as DoConnect with the creation options added and no role. The object
// stays connected to the new database.
void TcDatabase_IBX::CreateDatabase(const std::string& aConnectString, const std::string& aUserName,
                                    const std::string& aPassword, const std::string& aDefaultCharacterSet,
                                    int32_t aPageSize) {
    if (fAttachment) RaiseDeveloperError("Database already connected.");
    const std::string dpb = BuildDPB(aUserName, aPassword, {}, aDefaultCharacterSet, aPageSize);
    std::lock_guard guard(GlobalLock());
    IAttachment* attachment =
        FbProvider().createDatabase(fStatus->Get(), aConnectString.c_str(), static_cast<unsigned>(dpb.size()),
                                    reinterpret_cast<const unsigned char*>(dpb.data()));
    fStatus->Check();
    fAttachment = attachment;
    fExternal = false;
    fSchema = std::make_unique<TMySchema>();
}

void TcDatabase_IBX::DropDatabase() {
    // Asking for the attachment first makes an unconnected object raise before anything is rolled
    // back or released.
    IAttachment& attachment = RequireAttachment();
    // The default transaction is rolled back openly, so a failure raises here; ReleaseDependents
    // then quietly ends what other work is left before the drop.
    Transaction().Rollback();
    ReleaseDependents();
    attachment.dropDatabase(fStatus->Get());
    fStatus->Check();
    // A successful drop consumes the attachment, so there is nothing to release. A failed one
    // raises above and leaves the object connected.
    fAttachment = nullptr;
}

// Does nothing when not connected. If the detach fails, it raises with fAttachment still set, so
// the object stays connected, though its statements and transactions have already been let go.
void TcDatabase_IBX::DoDisconnect() {
    if (!fAttachment) return;
    ReleaseDependents();
    if (!fExternal) {
        fAttachment->detach(fStatus->Get());
        fStatus->Check();
    } else {
        fAttachment->release();
    }
    fAttachment = nullptr;
    fExternal = false;
}

bool TcDatabase_IBX::GetConnected() {
    return fAttachment != nullptr;
}

// Statements and transactions cannot outlive their attachment: they are freed
// and ended (rolled back) before it goes.
void TcDatabase_IBX::ReleaseDependents() noexcept {
    for (TcQuery_IBX* query : fQueries)
        query->ReleaseHandles();
    // the queries have put their statements back: they go with the attachment
    if (fStatementCache) fStatementCache->Clear();
    // Transactions started here are rolled back and adopted ones just released. The objects stay
    // in the list and can start again on a later connection.
    for (TcTransaction_IBX* transaction : fTransactions)
        transaction->ReleaseHandle();
}

std::unique_ptr<TcTransaction> TcDatabase_IBX::NewTransaction() {
    return std::make_unique<TcTransaction_IBX>(*this);
}

std::unique_ptr<TcTransaction> TcDatabase_IBX::ReplaceTransaction(std::unique_ptr<TcTransaction> aTa) {
    // The type is checked before the base class takes ownership. The cast also gives null for an
    // empty pointer, so that throws bad_cast as well.
    if (!dynamic_cast<TcTransaction_IBX*>(aTa.get())) throw std::bad_cast();
    return TcDatabase::ReplaceTransaction(std::move(aTa));
}

// A change of size always discards the present cache with its statements. A count of 0 or less
// leaves the connection without one.
void TcDatabase_IBX::SetStatementCacheSize(int32_t aCount) {
    if (fStatementCache) fStatementCache->Clear();
    fStatementCache.reset();
    if (aCount > 0) fStatementCache = std::make_unique<TcFbStatementCache>(static_cast<size_t>(aCount));
}

// Turns a missing connection into an exception, so callers can use the returned reference without
// a null test.
IAttachment& TcDatabase_IBX::RequireAttachment() const {
    if (!fAttachment) throw EIBClientError("Database not connected.", ibxeNotConnected);
    return *fAttachment;
}

// Whatever was held before is detached or released first. The adopted attachment then gets a
// reference of its own, and a later disconnect gives back just that one. Null is accepted and
// leaves the object unconnected.
void TcDatabase_IBX::SetExternalComponent(IAttachment* aDB) {
    DoDisconnect();
    fAttachment = aDB;
    if (fAttachment) fAttachment->addRef();
    fExternal = true;
    fSchema = std::make_unique<TMySchema>();
}

// Created on demand, so it can be asked for before any connection exists. Connecting replaces the
// object, so a reference taken earlier must not be kept across a connect.
TMySchema& TcDatabase_IBX::Schema() {
    if (!fSchema) fSchema = std::make_unique<TMySchema>();
    return *fSchema;
}

void* TcDatabase_IBX::NativeHandle() const {
    return fAttachment;
}

// True says only that the call came back without an exception, not that a statement has stopped.
// Without a connection the answer is false.
bool TcDatabase_IBX::CancelOperation() noexcept {
    IAttachment* attachment = fAttachment;
    if (!attachment) return false;
    try {
        // a status of its own: the connection's belongs to the thread that runs the statement
        TcFbStatus status;
        attachment->cancelOperation(status.Get(), fb_cancel_raise);
        return true;
    } catch (...) {
        return false;
    }
}

void TcDatabase_IBX::ClearCancel() noexcept {
    if (!fAttachment) return;
    try {
        // a cancel that found no statement running waits for the next one; disabling
        // cancels drops it, and enabling them again makes the connection as it was
        TcFbStatus status;
        // The order matters: enabling first and disabling last would leave the connection deaf to
        // later cancels.
        fAttachment->cancelOperation(status.Get(), fb_cancel_disable);
        fAttachment->cancelOperation(status.Get(), fb_cancel_enable);
    } catch (...) {
        // a connection that is gone has nothing pending
    }
}

void TcDatabase_IBX::SetComponentName(const std::string& aComponentName) {
    fComponentName = aComponentName;
}

// --- TcTransaction_IBX ------------------------------------------------------

TcTransaction_IBX::TcTransaction_IBX(TcDatabase_IBX& aDatabase)
    : TcTransaction(aDatabase), fDatabase_IBX(&aDatabase) {
    // Being listed lets the database end this transaction before its attachment goes; the
    // destructor takes the entry out again.
    aDatabase.fTransactions.push_back(this);
}

TcTransaction_IBX::~TcTransaction_IBX() {
    // The handle goes first, which also closes the cursors of this transaction's queries. Those
    // queries are then cut loose so that none keeps a pointer to a destroyed transaction. The
    // lists live in the database object, which must therefore still exist.
    ReleaseHandle();
    // Queries still alive on this transaction lose their statements now.
    for (TcQuery_IBX* query : fDatabase_IBX->fQueries)
        if (query->fTransaction_IBX == this) {
            query->ReleaseHandles();
            query->fTransaction_IBX = nullptr;
        }
    auto& list = fDatabase_IBX->fTransactions;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Translates the mode into the words that DoStartTransaction looks up. A running transaction keeps
// its settings; the new ones apply from the next start. All the modes use "nowait", so a lock
// conflict fails at once instead of waiting.
void TcTransaction_IBX::SetTransactionMode(TcTransaction_Mode aValue) {
    TcTransaction::SetTransactionMode(aValue);
    switch (aValue) {
    case tmReadCommitted:
        fParams = {"read_committed", "rec_version", "nowait"};
        break;
    case tmSerializable:
        // Concurrency is Firebird's snapshot isolation: the transaction keeps seeing the data as
        // committed when it started.
        fParams = {"concurrency", "nowait"};
        break;
    case tmReadOnly:
        fParams = {"read_committed", "rec_version", "read", "nowait"};
        break;
    case tmUnknown:
        RaiseInternalError("TcTransaction_IBX.SetTransactionMode", "Unknown transaction mode.");
    }
}

std::unique_ptr<TcQuery> TcTransaction_IBX::NewQuery() {
    return std::make_unique<TcQuery_IBX>(*this);
}

void TcTransaction_IBX::SetComponentName(const std::string& aComponentName) {
    fComponentName = aComponentName;
}

void* TcTransaction_IBX::NativeHandle() const {
    return fHandle;
}

// The transaction held so far is let go first, which rolls it back if it was started here. The
// adopted one gets its own reference; ReleaseHandle later only drops that, while a commit or
// rollback ends the transaction itself.
void TcTransaction_IBX::SetExternalComponent(ITransaction* aTA) {
    ReleaseHandle();
    fHandle = aTA;
    if (fHandle) fHandle->addRef();
    fExternal = true;
}

// Starts a transaction when none is running, so callers need no explicit start. The dereference
// relies on the start either setting fHandle or raising, as DoStartTransaction does.
ITransaction& TcTransaction_IBX::RequireHandle() {
    if (!fHandle) StartTransaction();
    return *fHandle;
}

void TcTransaction_IBX::DoStartTransaction() {
    IAttachment& attachment = fDatabase_IBX->RequireAttachment();
    TcFbStatus& status = fDatabase_IBX->Status();
    IXpbBuilder* tpb = FbUtil().getXpbBuilder(status.Get(), IXpbBuilder::TPB, nullptr, 0);
    status.Check();
    static const std::pair<const char*, unsigned char> kTags[] = {
        {"read_committed", isc_tpb_read_committed},
        {"rec_version", isc_tpb_rec_version},
        {"nowait", isc_tpb_nowait},
        {"wait", isc_tpb_wait},
        {"concurrency", isc_tpb_concurrency},
        {"consistency", isc_tpb_consistency},
        {"read", isc_tpb_read},
        {"write", isc_tpb_write},
        {"no_rec_version", isc_tpb_no_rec_version},
    };
    // Tags go in by the order of fParams, not of the table, and a word the table does not hold
    // adds nothing.
    for (const std::string& line : fParams)
        for (const auto& [text, tag] : kTags)
            if (line == text) tpb->insertTag(status.Get(), tag);
    ITransaction* handle = attachment.startTransaction(status.Get(), tpb->getBufferLength(status.Get()),
                                                       tpb->getBuffer(status.Get()));
    tpb->dispose();
    status.Check();
    // The handle is stored only after the check, so a failed start leaves no transaction behind,
    // and the start is announced only once it is in place.
    fHandle = handle;
    fExternal = false;
    Notify(TcFbTransactionEvent::Start);
}

// The transaction has no query list of its own, so it picks its queries out of the database's
// list. The queries keep their statements; only the cursors close.
void TcTransaction_IBX::CloseCursors() noexcept {
    for (TcQuery_IBX* query : fDatabase_IBX->fQueries)
        if (query->fTransaction_IBX == this) query->CloseCursor();
}

// Common path of commit and rollback, doing nothing when no transaction runs. Cursors close before
// the attempt, so they stay closed even when the end fails and the transaction goes on.
void TcTransaction_IBX::EndHandle(bool aCommit) {
    if (!fHandle) return;
    CloseCursors();
    TcFbStatus& status = fDatabase_IBX->Status();
    // An adopted transaction ends for real as well: its owner handed over
    // the work, and a commit that only let go of the handle would lose it
    // when the owner rolls back. The successful end frees the reference this
    // wrapper took; the owner's own reference then names an ended transaction.
    if (aCommit)
        fHandle->commit(status.Get());
    else
        fHandle->rollback(status.Get());
    // A failed end leaves the transaction running (a failed commit can
    // still be rolled back).
    status.Check();
    // The handle is cleared before the notifications, so a handler that asks already finds no
    // transaction running.
    fHandle = nullptr;
    fExternal = false;
    Notify(aCommit ? TcFbTransactionEvent::Commit : TcFbTransactionEvent::Rollback);
    if (OnAfterTransactionEnd()) OnAfterTransactionEnd()(*this);
}

// Takes over the transaction that is in force after a statement changed it, or null when none is
// left. The old handle is overwritten and not released, and the end handler runs only for null.
void TcTransaction_IBX::HandleReplacedByStatement(ITransaction* aHandle) {
    // The client library has already let go of the old transaction object.
    CloseCursors();
    fHandle = aHandle;
    fExternal = false;
    if (!fHandle && OnAfterTransactionEnd()) OnAfterTransactionEnd()(*this);
}

void TcTransaction_IBX::DoCommit() {
    EndHandle(true);
}

void TcTransaction_IBX::DoRollback() {
    EndHandle(false);
}

// The work is made permanent but the handle stays in use, so cursors are not closed here and the
// end handler is not called; only the notification goes out.
void TcTransaction_IBX::DoCommitRetaining() {
    if (!fHandle) return;
    fHandle->commitRetaining(fDatabase_IBX->Status().Get());
    fDatabase_IBX->Status().Check();
    Notify(TcFbTransactionEvent::CommitRetaining);
}

// Mirrors DoCommitRetaining: the changes are undone while the same handle stays current. Without a
// transaction it does nothing.
void TcTransaction_IBX::DoRollbackRetaining() {
    if (!fHandle) return;
    fHandle->rollbackRetaining(fDatabase_IBX->Status().Get());
    fDatabase_IBX->Status().Check();
    Notify(TcFbTransactionEvent::RollbackRetaining);
}

bool TcTransaction_IBX::GetInTransaction() {
    return fHandle != nullptr;
}

// Quiet end for teardown, with neither notification nor end handler. A transaction started here is
// rolled back, while an adopted one goes on under its owner. The local status keeps the
// connection's own from being overwritten.
void TcTransaction_IBX::ReleaseHandle() noexcept {
    if (!fHandle) return;
    CloseCursors();
    if (!fExternal) {
        TcFbStatus status;
        fHandle->rollback(status.Get());
        // A successful rollback has consumed the reference, so clearing the pointer skips the
        // release below; after a failure that release still drops it.
        if (!status.Failed()) fHandle = nullptr;
    }
    if (fHandle) fHandle->release();
    fHandle = nullptr;
    fExternal = false;
}

} // namespace vor
