/*
 * Wraps a `TcTransaction`, borrowed or owned, and adds a queue of log items and a sorted list of
 * named actions. Statements are forwarded to the bound transaction; one has to be bound through
 * `Init`, `ReplaceTA` or `Clone` before the first of them. A commit notes which tables the queue
 * mentions, sends or writes the queued items inside the transaction, commits, and then tells the
 * cache database about those tables. A rollback throws the queue away and tells the cache nothing.
 */
#include "platform/session/vor_transaction.hpp"
#include "platform/session/session_hooks.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "db/database.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

TcVorTransaction::TcVorTransaction(TcBaseSession& aSession, bool aAutoRegister) : fSession(aSession) {
    // `Find` searches by halving and needs the sorted order; ignoring duplicates keeps each action
    // text in the list once.
    fActions.SetSorted(true);
    fActions.SetDuplicates(TStringList::TDuplicates::dupIgnore);
    if (aAutoRegister) fSession.RegisterVorTransaction(this);
}

// The log statement belongs to the transaction and so goes before it. An owned transaction takes
// its hook along; a borrowed one lives on and must lose the hook, which points to this object.
TcVorTransaction::~TcVorTransaction() {
    fLogStatement.reset();
    fSession.UnregisterVorTransaction(this);
    if (fOwnedTA) {
        fOwnedTA.reset();
    } else {
        Unhook();
    }
}

// The callback also clears the actions when the transaction is ended directly, not through this
// wrapper. It captures `this`, so it must be removed before the wrapper goes.
void TcVorTransaction::Hook(TcTransaction& aTA) {
    aTA.SetOnAfterTransactionEnd([this](TcTransaction&) { fActions.Clear(); });
    fHooked = true;
}

// `fHooked` guards the hook of another wrapper: one that shares a transaction without having
// hooked it must not remove the handler.
void TcVorTransaction::Unhook() {
    if (fTA != nullptr && fHooked) fTA->SetOnAfterTransactionEnd({});
    fHooked = false;
}

// Binding the same borrowed transaction again changes nothing and keeps the prepared log
// statement. Otherwise the order matters: unhook while the old transaction still exists, free the
// statement, then free the transaction if it was owned.
void TcVorTransaction::Init(TcTransaction& aTA) {
    if (fTA == &aTA && fOwnedTA == nullptr) return;
    Unhook();
    fLogStatement.reset();
    fOwnedTA.reset();
    fTA = &aTA;
    Hook(aTA);
}

// With a new transaction the clone owns one on the same database in the same mode, with its own
// hook. Otherwise it shares this one's transaction unhooked, so the existing hook stays, and the
// transaction has to outlive the clone. Queued logs and actions are not copied.
std::unique_ptr<TcVorTransaction> TcVorTransaction::Clone(bool aNewTransaction) {
    std::unique_ptr<TcVorTransaction> clone = SessionClasses().TransactionClass().Create(fSession, true);
    if (aNewTransaction) {
        std::unique_ptr<TcTransaction> ta = TA().Database().CreateTransaction();
        ta->SetTransactionMode(TA().TransactionMode());
        clone->fTA = ta.get();
        clone->fOwnedTA = std::move(ta);
        clone->Hook(*clone->fTA);
    } else {
        clone->fTA = fTA;
    }
    return clone;
}

void TcVorTransaction::ReplaceTA(TcTransaction& aTA) {
    fLogStatement.reset();
    // The new transaction is not hooked; the old one must not keep a hook
    // that reaches this wrapper after it is gone.
    Unhook();
    fTA = &aTA;
}

// The forwarding methods all pass through here, so an unbound wrapper gives an internal error
// instead of a null dereference.
TcTransaction& TcVorTransaction::TA() const {
    if (fTA == nullptr) RaiseInternalError("TcVorTransaction.TA", "No transaction bound.");
    return *fTA;
}

TcDatabase& TcVorTransaction::GetDatabase() {
    return TA().Database();
}
// Running a statement through these forwarders records nothing: a changed table reaches the cache
// only when the caller also logs it with its table ID.
TDataSetPtr TcVorTransaction::CreateDS(const std::string& aStatement) {
    return TA().CreateDS(aStatement);
}
TDataSetPtr TcVorTransaction::CreateDS(const std::string& aStatement, FormatArgs aArguments) {
    return TA().CreateDS(aStatement, aArguments);
}
TDataSetPtr TcVorTransaction::OpenDS(const std::string& aStatement) {
    return TA().OpenDS(aStatement);
}
TDataSetPtr TcVorTransaction::OpenDS(const std::string& aStatement, FormatArgs aArguments) {
    return TA().OpenDS(aStatement, aArguments);
}
void TcVorTransaction::ExecSQL(const std::string& aStatement) {
    TA().ExecSQL(aStatement);
}
void TcVorTransaction::ExecSQL(const std::string& aStatement, FormatArgs aArguments) {
    TA().ExecSQL(aStatement, aArguments);
}
std::unique_ptr<TcQuery> TcVorTransaction::ExecQry(const std::string& aStatement, FormatArgs aArguments) {
    return TA().ExecQry(aStatement, aArguments);
}
std::unique_ptr<TcQuery> TcVorTransaction::ExecQry(const std::string& aStatement) {
    return TA().ExecQry(aStatement);
}
std::unique_ptr<TcQuery> TcVorTransaction::CreateQry(const std::string& aStatement) {
    return TA().CreateQry(aStatement);
}
std::unique_ptr<TcQuery> TcVorTransaction::CreateQry(const std::string& aStatement, FormatArgs aArguments) {
    return TA().CreateQry(aStatement, aArguments);
}
std::string TcVorTransaction::GetDBStr(const std::string& aSQL, const std::string& aErrorMsg) {
    return TA().GetDBStr(aSQL, aErrorMsg);
}
std::string TcVorTransaction::GetDBStr(const std::string& aSQL, FormatArgs aParams,
                                       const std::string& aErrorMsg) {
    return TA().GetDBStr(aSQL, aParams, aErrorMsg);
}
int32_t TcVorTransaction::GetDBInt(const std::string& aSQL, const std::string& aErrorMsg) {
    return TA().GetDBInt(aSQL, aErrorMsg);
}
int32_t TcVorTransaction::GetDBInt(const std::string& aSQL, FormatArgs aParams,
                                   const std::string& aErrorMsg) {
    return TA().GetDBInt(aSQL, aParams, aErrorMsg);
}

// The first owner of an action text keeps it; a second owner adding the same text changes nothing.
// The owner pointer serves only for comparison and is not followed here.
void TcVorTransaction::AddAction(const void* aOwner, const std::string& aAction) {
    int index = 0;
    if (fActions.Find(aAction, index)) return;
    fActions.AddObject(aAction, const_cast<void*>(aOwner));
}

void TcVorTransaction::RemoveLastAction(const void* aOwner) {
    const int index = fActions.IndexOfObject(aOwner);
    if (index >= 0) fActions.Delete(index);
}

// Only the owner that added the text can remove it, so one whose `AddAction` was ignored as a
// duplicate leaves the entry alone.
void TcVorTransaction::RemoveAction(const void* aOwner, const std::string& aAction) {
    int index = 0;
    if (fActions.Find(aAction, index) && fActions.Objects(index) == aOwner) fActions.Delete(index);
}

// Keeps the oldest aCount items: with 5 queued, 3 drops the last two, and 5 or more drops nothing.
void TcVorTransaction::DropLogs(size_t aCount) {
    if (aCount < fLogs.size()) fLogs.resize(aCount);
}

// An item with a view but no table is written to the log yet never counts as a table change.
void TcVorTransaction::Log(int32_t aComponentID) {
    auto item = std::make_unique<TcLogItem>();
    item->UserID = fSession.User().ID;
    item->ViewID = aComponentID;
    fLogs.push_back(std::move(item));
}

// IDs of zero or less are left unset. The info lines are copied, so the caller keeps its own list.
void TcVorTransaction::Log(int32_t aComponentID, int32_t aTableID, TLogItemAction aAction,
                           const std::string& aKeyValue, const TStringList* aInfo) {
    auto item = std::make_unique<TcLogItem>();
    item->UserID = fSession.User().ID;
    if (aComponentID > 0) item->ViewID = aComponentID;
    if (aTableID > 0) item->TableID = aTableID;
    item->KeyValue = aKeyValue;
    item->Action = aAction;
    if (aInfo != nullptr) item->Info.Assign(*aInfo);
    fLogs.push_back(std::move(item));
}

void TcVorTransaction::WriteLog() {
    // Prepared once and kept for later commits. It is tied to the present transaction, which is
    // why `Init` and `ReplaceTA` discard it.
    if (!fLogStatement) {
        fLogStatement =
            TA().CreateQry("INSERT INTO Orv$Log (Datetime_, Orv$User, Orv$Table, Action_, Keyvalue, "
                           "Orv$View, Info)VALUES(:Datetime_, :Orv$User, :Orv$Table, :Action_, "
                           ":Keyvalue, :Orv$View, :Info)");
    }
    TcQuery& q = *fLogStatement;
    for (const std::unique_ptr<TcLogItem>& item : fLogs) {
        // Absent values stay NULL: every parameter is cleared first.
        q.ClearParams();
        if (item->DateTime > 0) q.ParamByName("Datetime_").SetAsDateTime(item->DateTime);
        if (item->UserID > 0) q.ParamByName("Orv$User").SetAsInteger(item->UserID);
        if (item->TableID > 0) q.ParamByName("Orv$Table").SetAsInteger(item->TableID);
        if (item->Action != TLogItemAction::liaNone)
            q.ParamByName("Action_").SetAsString(item->GetActionStr());
        if (!item->KeyValue.empty()) q.ParamByName("Keyvalue").SetAsString(item->KeyValue);
        if (item->ViewID > 0) q.ParamByName("Orv$View").SetAsInteger(item->ViewID);
        if (item->Info.Count() > 0) q.ParamByName("Info").SetAsString(item->Info.Text());
        q.Execute();
    }
}

void TcVorTransaction::BeforeCommit() {
    if (IChangeLogSender* sender = fSession.ChangeLogSender; sender && !fLogs.empty()) {
        // What the sender takes is out of the queue; the rest is written below.
        std::erase_if(
            fLogs, [sender](const std::unique_ptr<TcLogItem>& aItem) { return sender->SendLogItem(*aItem); });
    }
    if (!fLogs.empty()) {
        // The rows go in together or not at all: when one fails, those
        // written before it are undone, so that a later commit of the same
        // queue writes each item once.
        TA().ExecSQL("SAVEPOINT VOR$WRITELOG");
        try {
            WriteLog();
        } catch (...) {
            // A failing rollback is swallowed, so that the caller sees the error that stopped the
            // writing.
            try {
                TA().ExecSQL("ROLLBACK TO SAVEPOINT VOR$WRITELOG");
            } catch (...) {
            }
            throw;
        }
        TA().ExecSQL("RELEASE SAVEPOINT VOR$WRITELOG");
        // Reached only when all rows are in; after an error the queue is still filled for the next
        // attempt.
        fLogs.clear();
    }
    fActions.Clear();
}

void TcVorTransaction::AfterEnd() {
    fLogs.clear();
    fActions.Clear();
}

// Gives each table once, in order of first mention: items for tables 7, 3, none and 7 give {7, 3}.
std::vector<int32_t> TcVorTransaction::ChangedTables() const {
    std::vector<int32_t> tables;
    for (const std::unique_ptr<TcLogItem>& item : fLogs)
        if (item->TableID > 0 && std::find(tables.begin(), tables.end(), item->TableID) == tables.end())
            tables.push_back(item->TableID);
    return tables;
}

void TcVorTransaction::TablesCommitted(const std::vector<int32_t>& aTables) {
    if (ISessionCacheDB* cache = fSession.CacheDB())
        for (int32_t table : aTables)
            cache->TableChanged(table);
}

void TcVorTransaction::Commit(bool aStartNew) {
    if (!TA().InTransaction()) return;
    // Taken before `BeforeCommit`, which empties the queue, and reported after the commit, so that
    // a commit that raises signals no table. Without a running transaction the queue stays as it
    // is.
    const std::vector<int32_t> tables = ChangedTables();
    BeforeCommit();
    TA().Commit(aStartNew);
    TablesCommitted(tables);
}

void TcVorTransaction::CommitRetaining() {
    if (!TA().InTransaction()) return;
    // The same order as in `Commit`; only the kind of commit differs.
    const std::vector<int32_t> tables = ChangedTables();
    BeforeCommit();
    TA().CommitRetaining();
    TablesCommitted(tables);
}

void TcVorTransaction::Rollback(bool aStartNew) {
    if (!TA().InTransaction()) return;
    // The queued items describe changes that are about to be undone, so they are dropped, not
    // written.
    AfterEnd();
    TA().Rollback(aStartNew);
}

void TcVorTransaction::RollbackRetaining() {
    if (!TA().InTransaction()) return;
    AfterEnd();
    TA().RollbackRetaining();
}

} // namespace vor
