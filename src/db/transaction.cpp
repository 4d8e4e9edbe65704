/*
 * Runs a transaction's start, commit and rollback, makes the statements that run on it, and times
 * and logs slow ones. The public transaction methods test whether a transaction is active, leave
 * the work to the back end's Do* operations and clear the count of modifying statements. Queries
 * come from NewQuery; those made through LinkedQuery are also recorded as raw pointers until they
 * are unlinked or the transaction is destroyed. StartQueryTimer and EndQueryTimer bracket a
 * statement, using a clock and a log sink shared by the whole process, each behind its own mutex.
 */
#include "db/transaction.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/exceptions.hpp"
#include "db/database.hpp"
#include "db/query.hpp"

namespace vor {

namespace {

std::mutex gSinkLock;
TQueryLogSink gSink;
std::atomic<bool> gQueryTimingEnabled{true};
std::mutex gClockLock;
std::function<double()> gClock;

// Lets QueryClockNow skip gClockLock while the steady clock is in use. It is only a hint; gClock
// itself is read under the lock.
std::atomic<bool> gClockReplaced{false};

} // namespace

double QueryClockNow() {
    if (gClockReplaced.load(std::memory_order_relaxed)) {
        std::lock_guard guard(gClockLock);
        // The flag may be out of date once the lock is held, so the function is tested again, and
        // an empty one falls through to the steady clock. The replacement runs with gClockLock
        // held, so it must not call QueryClockNow or SetQueryClock.
        if (gClock) return gClock();
    }
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SetQueryLogSink(TQueryLogSink aSink) {
    std::lock_guard guard(gSinkLock);
    gSink = std::move(aSink);
}

bool HasQueryLogSink() {
    std::lock_guard guard(gSinkLock);
    return static_cast<bool>(gSink);
}

void LogQueryLine(const std::string& aLine) {
    // The sink is copied under the lock and called after its release, so a sink may itself log or
    // install another sink. A copy taken just before SetQueryLogSink can still run afterwards, so
    // whatever a sink refers to must outlive such a call.
    TQueryLogSink sink;
    {
        std::lock_guard guard(gSinkLock);
        sink = gSink;
    }
    if (sink) sink(aLine);
}

void SetQueryTimingEnabled(bool aEnabled) noexcept {
    gQueryTimingEnabled = aEnabled;
}

void SetQueryClock(std::function<double()> aNow) {
    std::lock_guard guard(gClockLock);
    gClock = std::move(aNow);
    gClockReplaced = static_cast<bool>(gClock);
}

TcTransaction::TcTransaction(TcDatabase& aDatabase) : fDatabase(&aDatabase) {}

TcTransaction::~TcTransaction() {
    // The listeners run while the queries are still linked, so a query that a listener frees here
    // drops out of the garbage report below.
    for (auto it = fNotifyBeforeDestroy.rbegin(); it != fNotifyBeforeDestroy.rend(); ++it)
        (*it)->BeforeTransactionDestroy();
    fNotifyBeforeDestroy.clear();
    if (!fLinkedItems.empty() && HasQueryLogSink())
        for (TcQuery* query : fLinkedItems)
            LogQueryLine(Format("Garbage query: %s", {query->GetSQL()}));
    // The queries stay with their owners; they must not reach back here when freed.
    for (TcQuery* query : fLinkedItems)
        query->fTransaction = nullptr;
    fLinkedItems.clear();
}

void TcTransaction::SetTransactionMode(TcTransaction_Mode aValue) {
    fTransactionMode = aValue;
}

void TcTransaction::SetOnAfterTransactionEnd(TNotifyEvent aValue) {
    fOnAfterTransactionEnd = std::move(aValue);
}

void TcTransaction::StartTransaction() {
    if (!InTransaction()) DoStartTransaction();
}

void TcTransaction::Commit(bool aStartNew) {
    // A database error goes to the database's handler first and then on to the caller. The count
    // stays as it was and no new transaction starts, because the lines after this block are not
    // reached.
    if (InTransaction()) {
        try {
            DoCommit();
        } catch (const EDatabaseError& error) {
            fDatabase->HandleDatabaseError(error);
            throw;
        }
    }
    fModificationCount = 0;
    if (aStartNew) StartTransaction();
}

void TcTransaction::CommitRetaining() {
    if (InTransaction()) {
        try {
            DoCommitRetaining();
        } catch (const EDatabaseError& error) {
            fDatabase->HandleDatabaseError(error);
            throw;
        }
    }
    fModificationCount = 0;
}

void TcTransaction::Rollback(bool aStartNew) {
    // Unlike in Commit, an error goes straight to the caller without passing through
    // HandleDatabaseError.
    if (InTransaction()) DoRollback();
    fModificationCount = 0;
    if (aStartNew) StartTransaction();
}

void TcTransaction::RollbackRetaining() {
    // With no transaction active this starts one, whereas CommitRetaining then merely clears the
    // count.
    if (InTransaction())
        DoRollbackRetaining();
    else
        StartTransaction();
    fModificationCount = 0;
}

TDataSetPtr TcTransaction::NewDataSet(const std::string& aStatement) {
    return DataSetLayer().NewDataSet(*this, aStatement);
}

IcDataSet& TcTransaction::DatasetInterface(TDataSet& aDataSet) {
    return DataSetLayer().DatasetInterface(aDataSet);
}

void TcTransaction::SetComponentName(const std::string&) {}

void* TcTransaction::NativeHandle() const {
    return nullptr;
}

void TcTransaction::ExecSQL(const std::string& aStatement) {
    // Taken straight from NewQuery, so the query never enters fLinkedItems; it is freed when this
    // returns or throws.
    std::unique_ptr<TcQuery> query = NewQuery();
    query->SetSQL(aStatement);
    query->Execute();
}

void TcTransaction::ExecSQL(const std::string& aStatement, FormatArgs aArguments) {
    ExecSQL(Format(aStatement, aArguments));
}

std::unique_ptr<TcQuery> TcTransaction::LinkedQuery(const std::string& aSQLText) {
    std::unique_ptr<TcQuery> query = NewQuery();
    // Linked before SetSQL and AfterCreate: if either throws, the unique_ptr frees the query,
    // whose destructor takes the pointer out again through UnlinkQuery.
    fLinkedItems.push_back(query.get());
    query->SetSQL(aSQLText);
    query->AfterCreate();
    return query;
}

std::unique_ptr<TcQuery> TcTransaction::CreateQry(const std::string& aStatement) {
    return LinkedQuery(aStatement);
}

std::unique_ptr<TcQuery> TcTransaction::CreateQry(const std::string& aStatement, FormatArgs aArguments) {
    return LinkedQuery(Format(aStatement, aArguments));
}

std::unique_ptr<TcQuery> TcTransaction::ExecQry(const std::string& aStatement) {
    std::unique_ptr<TcQuery> query = CreateQry(aStatement);
    query->Open();
    return query;
}

std::unique_ptr<TcQuery> TcTransaction::ExecQry(const std::string& aStatement, FormatArgs aArguments) {
    std::unique_ptr<TcQuery> query = CreateQry(aStatement, aArguments);
    query->Open();
    return query;
}

TDataSetPtr TcTransaction::CreateDS(const std::string& aStatement) {
    return NewDataSet(aStatement);
}

TDataSetPtr TcTransaction::CreateDS(const std::string& aStatement, FormatArgs aArguments) {
    return NewDataSet(Format(aStatement, aArguments));
}

TDataSetPtr TcTransaction::OpenDS(const std::string& aStatement) {
    // The empty argument list still sends the text through Format, unlike the one-argument
    // CreateDS: "LIKE 'A%%'" is passed on as "LIKE 'A%'".
    return OpenDS(aStatement, {});
}

TDataSetPtr TcTransaction::OpenDS(const std::string& aStatement, FormatArgs aArguments) {
    return DataSetLayer().OpenDataSet(*this, Format(aStatement, aArguments));
}

template <class TResult>
TResult TcTransaction::FirstValue(const std::string& aSQL, const std::string& aErrorMsg) {
    // The callers have already formatted the text, so the one-argument CreateQry is used to avoid
    // formatting it twice.
    std::unique_ptr<TcQuery> query = CreateQry(aSQL);
    query->Open();
    if (query->Eof()) {
        if (!aErrorMsg.empty()) RaiseUserError(aErrorMsg);
        // Gives "" or 0, so without a message the caller cannot tell a missing row from a stored
        // "" or 0.
        return TResult{};
    }
    if constexpr (std::is_same_v<TResult, std::string>)
        return query->GetFields(0).AsString();
    else if constexpr (std::is_same_v<TResult, int64_t>)
        return query->GetFields(0).AsInt64();
    else
        return query->GetFields(0).AsInteger();
}

std::string TcTransaction::GetDBStr(const std::string& aSQL, const std::string& aErrorMsg) {
    return FirstValue<std::string>(aSQL, aErrorMsg);
}

std::string TcTransaction::GetDBStr(const std::string& aSQL, FormatArgs aArguments,
                                    const std::string& aErrorMsg) {
    return FirstValue<std::string>(Format(aSQL, aArguments), aErrorMsg);
}

int32_t TcTransaction::GetDBInt(const std::string& aSQL, const std::string& aErrorMsg) {
    return FirstValue<int32_t>(aSQL, aErrorMsg);
}

int32_t TcTransaction::GetDBInt(const std::string& aSQL, FormatArgs aArguments,
                                const std::string& aErrorMsg) {
    return FirstValue<int32_t>(Format(aSQL, aArguments), aErrorMsg);
}

int64_t TcTransaction::GetDBInt64(const std::string& aSQL, const std::string& aErrorMsg) {
    return FirstValue<int64_t>(aSQL, aErrorMsg);
}

void TcTransaction::StartQueryTimer() {
    // With timing off no start is stored, and the matching stop finds nothing to measure. A
    // statement already being timed when timing is switched off is still measured to its end.
    if (gQueryTimingEnabled) fQueryTimerStart = QueryClockNow();
}

std::optional<double> TcTransaction::StopQueryTimer() {
    if (!fQueryTimerStart) return std::nullopt;
    const double elapsed = QueryClockNow() - *fQueryTimerStart;
    fQueryTimerStart.reset();
    // The threshold itself does not count as slow: from 10.0 to 12.0 gives 2.0 and no line, from
    // 10.0 to 12.5 gives 2.5 and a line.
    if (elapsed > SlowQueryThreshold && HasQueryLogSink()) return elapsed;
    return std::nullopt;
}

void TcTransaction::EndQueryTimer(const TcQuery& aQuery) {
    // The statement text is only fetched for a line that is written.
    if (const auto elapsed = StopQueryTimer())
        LogQueryLine(Format("Query execution elapsed: %8.1f: %s", {*elapsed, aQuery.GetSQL()}));
}

void TcTransaction::EndQueryTimer(IcDataSet& aDataset) {
    if (const auto elapsed = StopQueryTimer())
        LogQueryLine(Format("Query execution elapsed: %8.1f: %s", {*elapsed, aDataset.SQL()}));
}

void TcTransaction::UnlinkQuery(TcQuery* aQuery) noexcept {
    auto it = std::find(fLinkedItems.begin(), fLinkedItems.end(), aQuery);
    if (it != fLinkedItems.end()) fLinkedItems.erase(it);
}

void TcTransaction::AddNotifyBeforeDestroy(IcNotifyBeforeTransactionDestroy* aListener) {
    // A listener added twice is told twice, and each RemoveNotifyBeforeDestroy call takes out one
    // entry.
    fNotifyBeforeDestroy.push_back(aListener);
}

void TcTransaction::RemoveNotifyBeforeDestroy(IcNotifyBeforeTransactionDestroy* aListener) noexcept {
    auto it = std::find(fNotifyBeforeDestroy.begin(), fNotifyBeforeDestroy.end(), aListener);
    if (it != fNotifyBeforeDestroy.end()) fNotifyBeforeDestroy.erase(it);
}

} // namespace vor
