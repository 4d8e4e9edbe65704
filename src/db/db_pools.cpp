/*
 * Lends out database connections from fixed-size pools and keeps a registry that finds those pools
 * by name or alias. A request goes through GetItem, which claims a place under the pool's lock and
 * connects in Activate after releasing it. ReturnItem commits through Deactivate, empties the
 * place if the item is flagged, and wakes the waiters. The force-flush flag set on a failed
 * connection passes from TcPooledDB to its item, so the next request for that place builds a new
 * one. Where both are held, the registry's list lock is taken before a pool's lock.
 */
#include "db/db_pools.hpp"

#include <chrono>

#include "core/exceptions.hpp"
#include "core/format.hpp"

namespace vor {

namespace {

// Items that were still handed out when their pool went away. They are kept
// (not freed under their users) until the process ends.
std::mutex gOrphanLock;
std::vector<std::unique_ptr<TcPooledItem>>& Orphans() {
    static std::vector<std::unique_ptr<TcPooledItem>> orphans;
    return orphans;
}

// Uses the steady clock, so setting the system time neither shortens nor stretches a wait.
int64_t TickMSec() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Bounds the destructor's wait and the time GetItem keeps trying, and sizes fWaits, which needs
// one slot more for the count 0.
constexpr int kMaxWaitCycles = 10;

} // namespace

// --- TcPooledItem -----------------------------------------------------------

TcPooledItem::TcPooledItem(TcPool& aPool) : fPool(&aPool) {
    MarkActive();
}

// The activity fields are plain members, so the pool calls this and Deactivate with its lock held.
// A new item marks itself in its constructor and is therefore taken before another thread can see
// it.
void TcPooledItem::MarkActive() {
    fActive = true;
    fLastAction = Now();
}

void TcPooledItem::Deactivate() {
    fLastAction = Now();
    fActive = false;
}

bool TcPooledItem::CanFlush() const {
    if (fActive) return false;
    // Both sides are in days: with the default limit of 10/1440 (about 0.0069), an item idle for
    // 12 minutes (about 0.0083) may go and one idle for 8 minutes stays.
    return Now() - fLastAction > fPool->PoolFlushTime();
}

// --- TcPool -----------------------------------------------------------------

TcPool::TcPool(int32_t aMaxConnections) : fWaits(kMaxWaitCycles + 1, 0) {
    // Starts from zero places, so a negative size is refused here as well.
    SetMaxConnections(aMaxConnections);
}

TcPool::~TcPool() {
    std::unique_lock lock(fLock);
    fDestroying = true;
    // wait_for releases the lock while it sleeps, which lets ReturnItem get in. A return uses up a
    // cycle just as a timeout does; at the default 5000 ms the ten cycles last about 50 seconds at
    // most.
    for (int cycle = 0; cycle < kMaxWaitCycles; ++cycle) {
        bool anyActive = false;
        for (const auto& item : fPlaces)
            if (item && item->Active()) anyActive = true;
        if (!anyActive) break;
        const uint64_t generation = fEventGeneration;
        fEvent.wait_for(lock, std::chrono::milliseconds(fPoolSleepMSec.load()),
                        [&] { return fEventGeneration != generation; });
    }
    for (auto& item : fPlaces) {
        if (item && item->Active()) {
            std::lock_guard orphanGuard(gOrphanLock);
            Orphans().push_back(std::move(item));
        }
    }
    fPlaces.clear();
}

int32_t TcPool::MaxConnections() const {
    std::lock_guard guard(fLock);
    return static_cast<int32_t>(fPlaces.size());
}

void TcPool::SetMaxConnections(int32_t aValue) {
    std::lock_guard guard(fLock);
    if (aValue < static_cast<int32_t>(fPlaces.size())) RaiseDeveloperError("Cannot lower MaxConnections");
    fPlaces.resize(static_cast<size_t>(aValue));
    // fUsed must stay as long as fPlaces, because GetItem indexes both with the same place number.
    fUsed.resize(static_cast<size_t>(aValue), 0);
}

void* TcPool::GetItem() {
    int64_t start = TickMSec();
    int cycles = 0;
    TcPooledItem* taken = nullptr;
    for (;;) {
        std::unique_lock lock(fLock);
        // Checked again after each wait, so a thread that was waiting when destruction began gives
        // up instead of taking a place.
        if (fDestroying) break;
        for (size_t place = 0; place < fPlaces.size(); ++place) {
            auto& item = fPlaces[place];
            if (item && item->Active()) continue;
            // An empty place is filled while the lock is held, so CreateItem should stay cheap;
            // the slow connecting is left to Activate. If CreateItem throws, the place is still
            // empty and its counters are unchanged.
            if (!item)
                item = CreateItem();
            else
                item->MarkActive();
            ++fUsed[place];
            ++fWaits[cycles];
            taken = item.get();
            break;
        }
        if (taken) break;
        // No free place: wait for a return (or the end of a cycle).
        const uint64_t generation = fEventGeneration;
        // The generation was read under the same lock as the scan, so a return that happens before
        // the wait begins is not missed. Comparing it also filters out spurious wake-ups.
        fEvent.wait_for(lock, std::chrono::milliseconds(fPoolSleepMSec.load()),
                        [&] { return fEventGeneration != generation; });
        lock.unlock();
        const int64_t now = TickMSec();
        if (now < start) start = now;
        // Stops at 10, the last index of fWaits. Early wake-ups count too, so the number can reach
        // 10 well before the time limit.
        if (cycles < kMaxWaitCycles) ++cycles;
        // The limit is elapsed time, not the cycle count: with a sleep of 5000 ms the request
        // gives up once more than 50000 ms have passed. A thread that is woken but loses the place
        // to another keeps its original start time.
        if (now - start > int64_t(kMaxWaitCycles) * fPoolSleepMSec) break;
    }
    if (!taken) RaiseDeveloperError("Unable to get pooleditem");
    try {
        // Runs without the lock, so a slow connect does not hold up other threads. The item is
        // already marked active, which keeps them from choosing it.
        taken->Activate();
    } catch (...) {
        try {
            // The place was claimed before activation; without this return it would stay busy for
            // good. The item is not flagged here, so a later request may try to activate it again.
            ReturnItem(taken->GetItem());
        } catch (...) {
            // The activation failure is the one to report.
        }
        throw;
    }
    return taken->GetItem();
}

void TcPool::ReturnItem(void* aValue) {
    std::exception_ptr failure;
    {
        std::lock_guard guard(fLock);
        // The payload pointer is the only key, so callers must hand back exactly the pointer they
        // got from GetItem.
        auto it = std::find_if(fPlaces.begin(), fPlaces.end(),
                               [&](const auto& item) { return item && item->GetItem() == aValue; });
        if (it == fPlaces.end()) RaiseDeveloperError("Returning unknown item to pool");
        TcPooledItem& item = **it;
        try {
            // Runs under the pool's lock, so for database items the commit delays other requests
            // and returns on this pool.
            item.Deactivate();
        } catch (...) {
            // The place is given back all the same; the failure goes to the caller.
            failure = std::current_exception();
            // The override may have thrown before reaching the base part. The qualified call skips
            // the override and just marks the item idle.
            if (item.Active()) item.TcPooledItem::Deactivate();
            item.SetForceFlushOnDeactivate(true);
        }
        // Destroys the item and its payload, so the caller must not touch the pointer after
        // returning it. The empty place is filled again by a later GetItem.
        if (item.ForceFlushOnDeactivate()) it->reset();
        ++fEventGeneration;
    }
    // Wakes all waiters; each scans the places again, and those that find none free go back to
    // waiting.
    fEvent.notify_all();
    if (failure) std::rethrow_exception(failure);
}

void TcPool::Flush(bool aForceFlush) {
    std::lock_guard guard(fLock);
    for (auto& item : fPlaces) {
        if (!item) continue;
        bool flushable = item->CanFlush();
        if (aForceFlush && !flushable) {
            // An item in use cannot be freed here, so the flag leaves that to ReturnItem.
            if (item->Active())
                item->SetForceFlushOnDeactivate(true);
            else
                flushable = true;
        }
        if (!flushable) continue;
        try {
            // For a database item this commits a default transaction that is still open before the
            // connection is dropped.
            item->Deactivate();
        } catch (...) {
            // An idle connection that cannot even end its transaction is
            // dropped all the same.
        }
        item.reset();
    }
}

void TcPool::GetStats(TStringList& aStrLst) {
    // MaxConnections takes fLock itself and the mutex is not recursive, so this line must come
    // before the guard below.
    aStrLst.Add(Format("Max connections: %d", {MaxConnections()}));
    aStrLst.Add(Format("Flush time: %s", {TimeToStr(PoolFlushTime())}));
    // Integer division: a sleep of 1500 ms is listed as 1.
    aStrLst.Add(Format("Sleep seconds: %d", {PoolSleepMSec() / 1000}));
    std::lock_guard guard(fLock);
    aStrLst.Add("Pool uses:");
    aStrLst.Add("Item - Hits");
    // Hits belong to the place, not the item, so they carry on after a flush replaces the
    // connection. Places never used are left out.
    for (size_t place = 0; place < fUsed.size(); ++place)
        if (fUsed[place] > 0) aStrLst.Add(Format("%d    - %d", {static_cast<int>(place), fUsed[place]}));
    aStrLst.Add("");
    aStrLst.Add("Pool waits:");
    aStrLst.Add("Waits - Cycles");
    for (size_t cycles = 0; cycles < fWaits.size(); ++cycles)
        if (fWaits[cycles] > 0)
            aStrLst.Add(Format("%d     - %d", {static_cast<int>(cycles), fWaits[cycles]}));
    aStrLst.Add("");
    aStrLst.Add("Connections");
    aStrLst.Add("Item - Active - Last action");
    for (size_t place = 0; place < fPlaces.size(); ++place) {
        const auto& item = fPlaces[place];
        if (!item) continue;
        const std::string lastAction = DateTimeToStr(item->LastAction());
        if (item->Active())
            aStrLst.Add(Format("%d      V        %s", {static_cast<int>(place), lastAction}));
        else
            aStrLst.Add(Format("%d               %s", {static_cast<int>(place), lastAction}));
    }
    aStrLst.Add("");
}

std::vector<int32_t> TcPool::Used() const {
    std::lock_guard guard(fLock);
    return fUsed;
}

std::vector<int32_t> TcPool::Waits() const {
    std::lock_guard guard(fLock);
    return fWaits;
}

int32_t TcPool::ItemCount() const {
    std::lock_guard guard(fLock);
    int32_t count = 0;
    for (const auto& item : fPlaces)
        if (item) ++count;
    return count;
}

// --- TcPooledDB -------------------------------------------------------------

TcPooledDB::TcPooledDB(TcDatabaseClass aDatabaseClass, const std::string&, const std::string&,
                       const std::string&, const std::string&)
    : fDB(aDatabaseClass()) {
    // The connection strings are unnamed parameters because nothing here uses them;
    // TcPooledDBItem::Activate takes them from the pool when it connects.
    fDB->Transaction().SetTransactionMode(tmSerializable);
    // a pooled connection runs the same statements for request after request
    fDB->SetStatementCacheSize(kPooledStatementCacheSize);
}

void TcPooledDB::StartTransaction() {
    try {
        fDB->Transaction().StartTransaction();
    } catch (...) {
        // TcPooledDBItem::Deactivate copies this flag to the item, where ReturnItem acts on it.
        fForceFlushOnDeactivate = true;
        throw;
    }
}

void TcPooledDB::Commit() {
    // Does nothing without an open transaction, so a connection that was never written through can
    // be returned as it is. The read transaction is separate and is not ended here.
    if (fDB->Transaction().InTransaction()) fDB->Transaction().Commit(false);
}

void TcPooledDB::Rollback() {
    if (fDB->Transaction().InTransaction()) fDB->Transaction().Rollback(false);
}

TcTransaction& TcPooledDB::ReadTransaction() {
    // The object is created once and restarted when needed. After a failed start it remains, so
    // another call tries the start again.
    if (!fReadTransaction) {
        fReadTransaction = fDB->CreateTransaction();
        fReadTransaction->SetTransactionMode(tmReadOnly);
    }
    if (!fReadTransaction->InTransaction()) {
        try {
            fReadTransaction->StartTransaction();
        } catch (...) {
            fForceFlushOnDeactivate = true;
            throw;
        }
    }
    return *fReadTransaction;
}

void TcPooledDB::EndReadTransaction() noexcept {
    try {
        if (fReadTransaction && fReadTransaction->InTransaction()) fReadTransaction->Commit(false);
    } catch (...) {
        // The method is noexcept, so the flag is the only trace a failure leaves.
        fForceFlushOnDeactivate = true;
    }
}

// --- TcPooledDBItem ---------------------------------------------------------

TcPooledDBItem::TcPooledDBItem(TcDBPool& aPool, TcDatabaseClass aDatabaseClass,
                               const std::string& aDatabaseConnectString, const std::string& aUserName,
                               const std::string& aPassword, const std::string& aRole)
    : TcPooledItem(aPool), fPooledDB(std::make_unique<TcPooledDB>(aDatabaseClass, aDatabaseConnectString,
                                                                  aUserName, aPassword, aRole)) {}

void TcPooledDBItem::Activate() {
    TcDatabase& db = fPooledDB->DB();
    // A connection kept from an earlier use is taken as it is; the connect happens on first use or
    // after the connection was closed.
    if (db.Connected()) return;
    // The cast holds because the constructor accepts only a TcDBPool.
    const auto& pool = static_cast<const TcDBPool&>(Pool());
    db.Connect(pool.fDatabaseConnectString, pool.fUserName, pool.fPassword, pool.fRole);
}

void TcPooledDBItem::Deactivate() {
    try {
        fPooledDB->Commit();
    } catch (...) {
        // A connection whose work could not be committed is not handed out
        // again: its transaction is rolled back and the connection dropped;
        // the one returning it learns of the failure.
        try {
            fPooledDB->Rollback();
        } catch (...) {
        }
        // The item is flagged and made idle before the rethrow, so ReturnItem finds it inactive
        // and empties the place. The rethrown error is the commit's, even if the rollback failed
        // too.
        SetForceFlushOnDeactivate(true);
        TcPooledItem::Deactivate();
        throw;
    }
    // The OR keeps a flag that Flush set on the item while the connection was in use.
    SetForceFlushOnDeactivate(ForceFlushOnDeactivate() || fPooledDB->ForceFlushOnDeactivate());
    TcPooledItem::Deactivate();
}

// --- TcDBPool, TcNamedDBPool ------------------------------------------------

TcDBPool::TcDBPool(int32_t aMaxConnections, TcDatabaseClass aDatabaseClass,
                   std::string aDatabaseConnectString, std::string aUserName, std::string aPassword,
                   std::string aRole)
    : TcPool(aMaxConnections), fDatabaseConnectString(std::move(aDatabaseConnectString)),
      fUserName(std::move(aUserName)), fPassword(std::move(aPassword)), fRole(std::move(aRole)),
      fDatabaseClass(aDatabaseClass) {}

std::unique_ptr<TcPooledItem> TcDBPool::CreateItem() {
    return std::make_unique<TcPooledDBItem>(*this, fDatabaseClass, fDatabaseConnectString, fUserName,
                                            fPassword, fRole);
}

TcNamedDBPool::TcNamedDBPool(std::string aName, std::string_view aAliases, int32_t aMaxConnections,
                             TcDatabaseClass aDatabaseClass, std::string aDBName, std::string aUserName,
                             std::string aPassword, std::string aRole)
    : TcDBPool(aMaxConnections, aDatabaseClass, std::move(aDBName), std::move(aUserName),
               std::move(aPassword), std::move(aRole)),
      fName(std::move(aName)) {
    // Upper-cased because FindPool compares aliases exactly against an upper-cased name. For
    // example, "main, ,rep" gives MAIN and REP; the blank part is skipped.
    const std::string aliases = UpperCase(aAliases);
    size_t start = 0;
    for (;;) {
        const size_t comma = aliases.find(',', start);
        const std::string part = Trim(std::string_view(aliases).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!part.empty()) fAliases.Add(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

TcPooledDB& TcNamedDBPool::GetCon() {
    // GetItem raises rather than returning null, and the void pointer was made from a TcPooledDB
    // pointer, so the cast restores the same type.
    return *static_cast<TcPooledDB*>(GetItem());
}

void TcNamedDBPool::ReturnCon(TcPooledDB& aCon) {
    ReturnItem(&aCon);
}

// --- TcDBPools --------------------------------------------------------------

TcDBPools::~TcDBPools() {
    std::lock_guard guard(fListLock);
    // A vector promises no order for destroying its elements, so the pools are popped one by one.
    // Each may wait for its busy items while the list lock is held.
    while (!fPools.empty())
        fPools.pop_back();
}

TcNamedDBPool* TcDBPools::FindPool(const std::string& aName) {
    // The list mutex is recursive, so callers that already hold it can call this. If two pools
    // match, the one registered first is returned.
    std::lock_guard guard(fListLock);
    const std::string upper = UpperCase(aName);
    for (const auto& pool : fPools) {
        if (SameText(pool->Name(), aName)) return pool.get();
        for (const auto& alias : pool->Aliases())
            if (alias.Str == upper) return pool.get();
    }
    return nullptr;
}

IcDBPool& TcDBPools::RegisterDBPool(const std::string& aName, std::string_view aAliases,
                                    TcDatabaseClass aDatabaseClass, int32_t aMaxConnections,
                                    const std::string& aDBName, const std::string& aUserName,
                                    const std::string& aPassword, const std::string& aRole,
                                    int32_t aPoolFlushMinutes) {
    std::lock_guard guard(fListLock);
    if (FindPool(aName)) RaiseDeveloperErrorFmt("Pool %s already registered.", {aName});
    auto pool = std::make_unique<TcNamedDBPool>(aName, aAliases, aMaxConnections, aDatabaseClass, aDBName,
                                                aUserName, aPassword, aRole);
    // Minutes become days: 5 gives 5/1440, about 0.0035. Zero or less leaves the pool's default of
    // 10 minutes.
    if (aPoolFlushMinutes > 0) pool->SetPoolFlushTime(aPoolFlushMinutes / 1440.0);
    fPools.push_back(std::move(pool));
    // The pool lives on the heap, so the reference survives growth of the list and ends when the
    // pool is unregistered.
    return *fPools.back();
}

void TcDBPools::UnRegisterDBPool(const std::string& aName) {
    // Declared outside the locked block so that the pool is destroyed after the list lock is
    // released; its destructor may wait for busy connections, and other pools stay reachable
    // meanwhile.
    std::unique_ptr<TcNamedDBPool> removed;
    {
        std::lock_guard guard(fListLock);
        TcNamedDBPool* pool = FindPool(aName);
        if (!pool) RaiseDeveloperErrorFmt("Pool %s is not registered.", {aName});
        auto it = std::find_if(fPools.begin(), fPools.end(), [&](const auto& p) { return p.get() == pool; });
        removed = std::move(*it);
        fPools.erase(it);
    }
}

IcDBPool* TcDBPools::GetDBPool(const std::string& aName) {
    return FindPool(aName);
}

void TcDBPools::CheckFlush(bool aForceFlush) {
    // Held throughout, so no pool can be unregistered during the pass.
    std::lock_guard guard(fListLock);
    for (const auto& pool : fPools)
        pool->Flush(aForceFlush);
}

const std::vector<std::unique_ptr<TcNamedDBPool>>& TcDBPools::LockList() {
    // The lock outlives the call. The same thread must call UnlockList once for each LockList and
    // must not use the list afterwards.
    fListLock.lock();
    return fPools;
}

void TcDBPools::UnlockList() {
    fListLock.unlock();
}

namespace {

// The sections of an ini text: section name (upper-cased) to its name=value lines.
class TcIniText {
public:
    explicit TcIniText(const TStringList& aText) {
        std::string section;
        for (const auto& item : aText) {
            const std::string line = Trim(item.Str);
            if (line.empty() || line[0] == ';') continue;
            // Both brackets must be present, so the line has at least two characters and size() -
            // 2 cannot wrap around.
            if (line.front() == '[' && line.back() == ']') {
                section = UpperCase(Trim(line.substr(1, line.size() - 2)));
                continue;
            }
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            // Splits at the first '=' only, so "Key=a=b" stores "a=b". Blanks right after the '='
            // stay in the value.
            fValues.push_back({section, UpperCase(Trim(line.substr(0, eq))), line.substr(eq + 1)});
        }
    }
    std::string ReadString(const std::string& aSection, const std::string& aKey,
                           const std::string& aDefault) const {
        const std::string section = UpperCase(aSection), key = UpperCase(aKey);
        // With a repeated key the first line wins, since entries keep the order of the text.
        for (const auto& entry : fValues)
            if (entry.Section == section && entry.Key == key) return entry.Value;
        return aDefault;
    }
    int32_t ReadInteger(const std::string& aSection, const std::string& aKey, int32_t aDefault) const {
        return StrToIntDef(Trim(ReadString(aSection, aKey, {})), aDefault);
    }

private:
    struct Entry {
        std::string Section, Key, Value;
    };
    std::vector<Entry> fValues;
};

} // namespace

void TcDBPools::InitializePools(const TStringList& aSettingsFile, TcDatabaseClass aDatabaseClass,
                                const TcDecodePoolStrings& aDecodePoolStrings) {
    const TcIniText ini(aSettingsFile);
    auto decoded = [&](const std::string& aSection, const char* aKey) {
        std::string value = ini.ReadString(aSection, aKey, {});
        // An empty setting skips the decoder and stays empty.
        if (value.empty() || !aDecodePoolStrings) return value;
        std::string result;
        aDecodePoolStrings(value, result);
        return result;
    };
    const int32_t count = ini.ReadInteger("DB Pools", "NrOfItems", 0);
    // Sections are numbered from 1: a count of 3 reads "DB Pool 1" to "DB Pool 3". A section
    // without an identifier is skipped and does not end the loop.
    for (int32_t i = 1; i <= count; ++i) {
        const std::string section = Format("DB Pool %d", {i});
        const std::string identifier = ini.ReadString(section, "Identifier", {});
        if (identifier.empty()) continue;
        const std::string connection = decoded(section, "DatabaseConnection");
        const std::string userName = decoded(section, "DatabaseUserName");
        const std::string password = decoded(section, "DatabasePassword");
        const std::string role = decoded(section, "DatabaseRole");
        // Raises on a name already in use; pools registered by earlier rounds then remain and
        // fGlobalLock is not set.
        RegisterDBPool(identifier, ini.ReadString(section, "Aliases", {}), aDatabaseClass,
                       ini.ReadInteger(section, "PoolSize", 5), connection, userName, password, role,
                       ini.ReadInteger(section, "FlushMinutes", 5));
    }
    // GlobalLock() answers null until this point is reached.
    fGlobalLock = &TcDatabase::GlobalLock();
}

} // namespace vor
