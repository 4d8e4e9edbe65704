#include "web/web_manager.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "core/date_time.hpp"
#include "web/local_clock.hpp"
#include "web/web_connection.hpp"
#include "web/web_util.hpp"

namespace vor {

namespace {
// As many lines as the log pages show: a log never grows without bound.
constexpr size_t kKeptLogLines = 49900;

std::string SystemHostName(const std::string& aAddress) {
    std::string host;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    addrinfo* info = nullptr;
    if (getaddrinfo(aAddress.c_str(), nullptr, &hints, &info) == 0 && info) {
        char name[NI_MAXHOST];
        if (getnameinfo(info->ai_addr, info->ai_addrlen, name, sizeof name, nullptr, 0, NI_NAMEREQD) == 0)
            host = name;
        freeaddrinfo(info);
    }
    return host;
}
} // namespace

TcWebManager::TcWebManager(IcDBPools* aPools, bool aIsDebugServer)
    : fPools(aPools), fIsDebugServer(aIsDebugServer),
      fNrOfHitsStart(Now()), fLogs{TcLogRing(kKeptLogLines), TcLogRing(kKeptLogLines),
                                   TcLogRing(kKeptLogLines)} {
    // The process-wide currency form: the symbol as its HTML entity, so that
    // amounts formatted as currency ("%m") can be written into pages, and the
    // negative pattern "symbol, blank, minus, amount".
    {
        TFormatSettings* own = SetThreadFormatSettings(nullptr);
        FormatSettings().CurrencyString = "&euro;";
        FormatSettings().NegCurrFormat = 12;
        SetThreadFormatSettings(own);
    }
    fStatsPageHits = std::make_unique<TcStatsPageHits>(*this, std::string());
    fPageHitDNSResolver = std::make_unique<TcPageHitDNSResolver>(*this);
}

TcWebManager::~TcWebManager() {
    StopMaintenance();
    // queued hits are resolved and written before anything they use goes
    fPageHitDNSResolver.reset();
    fStatsPageHits.reset();
    std::lock_guard lock(fSessionsLock);
    fSessions.clear();
    fFlushedSessions.clear();
}

void TcWebManager::StartMaintenance(std::chrono::milliseconds aInterval) {
    StopMaintenance();
    fMaintenanceStop = false;
    fMaintenance = std::thread([this, aInterval] {
        int32_t pass = 0;
        std::unique_lock lock(fMaintenanceLock);
        while (!fMaintenanceWake.wait_for(lock, aInterval, [this] { return fMaintenanceStop; })) {
            lock.unlock();
            MaintenancePass(pass);
            lock.lock();
        }
    });
}

void TcWebManager::MaintenancePass(int32_t& aPass) {
    try {
        UpdateServerState();
        if (fState != TcServerState::ssRunning) return;
        ++aPass;
        FlushSessions(aPass % 20 == 0);
        if (fPools) fPools->CheckFlush(false);
        fStatsPageHits->Flush();
        if (aPass % 30 == 0) {
            SaveSessions();
            FlushBlockedIPs();
        }
        fIPAddressConnections.Flush();
        if (aPass == 2147483647) aPass = 0;
    } catch (const std::exception& e) {
        AddLog(TWebLog::wlError, Format("TcWebServerMaintenanceThread.Execute: %s", {std::string(e.what())}));
    }
}

void TcWebManager::StopMaintenance() {
    {
        std::lock_guard lock(fMaintenanceLock);
        fMaintenanceStop = true;
    }
    fMaintenanceWake.notify_all();
    if (fMaintenance.joinable()) fMaintenance.join();
}

void TcWebManager::SetCacheFolder(const std::string& aFolder) {
    if (!aFolder.empty()) std::filesystem::create_directories(aFolder);
    fCacheFolder = aFolder;
}

void TcWebManager::SetState(TcServerState aState) {
    fState = aState;
    if (aState == TcServerState::ssInMaintenance && fPools) fPools->CheckFlush(true);
}

void TcWebManager::SetSearchEngineUserAgents(const TStringList& aAgents) {
    std::unique_lock lock(fSearchEngineLock);
    fSearchEngineAgents.Clear();
    fSearchEngineUserAgents.Clear();
    for (int i = 0; i < aAgents.Count(); ++i) {
        if (fSearchEngineUserAgents.IndexOf(aAgents[i]) < 0) fSearchEngineUserAgents.Add(aAgents[i]);
        std::string agent = UpperCase(Trim(aAgents[i]));
        if (!agent.empty()) fSearchEngineAgents.Add(agent);
    }
    fSearchEngineUserAgents.Sort();
}

TStringList TcWebManager::SearchEngineUserAgents() const {
    std::shared_lock lock(fSearchEngineLock);
    TStringList copy;
    copy.Assign(fSearchEngineUserAgents);
    return copy;
}

bool TcWebManager::IsSearchEngine(std::string_view aUserAgent) const {
    std::string agent = UpperCase(aUserAgent);
    std::shared_lock lock(fSearchEngineLock);
    for (int i = 0; i < fSearchEngineAgents.Count(); ++i)
        if (agent.find(fSearchEngineAgents[i]) != std::string::npos) return true;
    return false;
}

std::optional<std::string> TcWebManager::KnownHostName(const std::string& aAddress) const {
    std::lock_guard lock(fAddressLock);
    auto known = fResolved.find(aAddress);
    if (known == fResolved.end()) return std::nullopt;
    return known->second;
}

std::string TcWebManager::ResolveHostName(const std::string& aAddress) {
    {
        std::lock_guard lock(fAddressLock);
        auto known = fResolved.find(aAddress);
        if (known != fResolved.end()) return known->second;
    }
    // The look-up runs on a thread of its own, so a resolver that does not
    // answer costs the caller at most the time limit.
    THostNameLookup lookup;
    {
        std::lock_guard lock(fAddressLock);
        lookup = fHostNameLookup ? fHostNameLookup : THostNameLookup(SystemHostName);
    }
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answer = promise->get_future();
    std::thread([promise, aAddress, lookup] {
        std::string host;
        try {
            host = lookup(aAddress);
        } catch (...) {
        }
        promise->set_value(host);
    }).detach();
    std::string host =
        answer.wait_for(fResolveTimeLimit.load()) == std::future_status::ready ? answer.get() : std::string();
    if (host.empty()) host = "unknown";
    std::lock_guard lock(fAddressLock);
    // bounded: past the limit the unresolved go first, then whatever comes first
    const size_t limit = fMaxResolvedAddresses;
    if (fResolved.size() >= limit && !fResolved.count(aAddress)) {
        for (auto it = fResolved.begin(); it != fResolved.end();)
            it = it->second == "unknown" ? fResolved.erase(it) : std::next(it);
        while (fResolved.size() >= limit)
            fResolved.erase(fResolved.begin());
    }
    fResolved[aAddress] = host;
    return host;
}

size_t TcWebManager::ResolvedAddressCount() const {
    std::lock_guard lock(fAddressLock);
    return fResolved.size();
}

void TcWebManager::ForgetUnresolvedAddresses() {
    std::lock_guard lock(fAddressLock);
    for (auto it = fResolved.begin(); it != fResolved.end();)
        it = it->second == "unknown" ? fResolved.erase(it) : std::next(it);
}

void TcWebManager::SetHostNameLookup(THostNameLookup aLookup) {
    std::lock_guard lock(fAddressLock);
    fHostNameLookup = std::move(aLookup);
}

void TcWebManager::AddInvalidAccess(const std::string& aClientIP, int32_t aPoints,
                                    std::string_view aSessionID) {
    std::lock_guard lock(fAddressLock);
    if (fBlockedIPs.size() >= kMaxPenaltyAddresses && !fBlockedIPs.count(aClientIP)) {
        // a flood of addresses: those that are not refused give up their points at
        // once (one pass for a whole table of them); refused ones stay refused
        std::erase_if(fBlockedIPs, [](const auto& aEntry) {
            return !aEntry.second.fPersistent && aEntry.second.fHits < kBlockedPoints;
        });
        if (fBlockedIPs.size() >= kMaxPenaltyAddresses) return;
    }
    TcBlockedIPEntry& entry = fBlockedIPs[aClientIP];
    entry.fIP = aClientIP;
    entry.AddHit(aPoints);
    if (!aSessionID.empty()) entry.fSessionID = aSessionID;
}

bool TcWebManager::IsAddressBlocked(const std::string& aClientIP) {
    if (aClientIP == "127.0.0.1" || aClientIP == "0:0:0:0:0:0:0:1") return false;
    std::lock_guard lock(fAddressLock);
    auto found = fBlockedIPs.find(aClientIP);
    return found != fBlockedIPs.end() && found->second.Blocked();
}

int TcWebManager::PenaltyAddressCount() const {
    std::lock_guard lock(fAddressLock);
    return static_cast<int>(fBlockedIPs.size());
}

void TcWebManager::FlushBlockedIPs() {
    std::lock_guard lock(fAddressLock);
    for (auto it = fBlockedIPs.begin(); it != fBlockedIPs.end();)
        it = it->second.CanFlush() ? fBlockedIPs.erase(it) : std::next(it);
}

std::string SessionLogLink(std::string_view aSessionID) {
    return "<a href=\"?action=session&amp;id=" + std::string(aSessionID) + "\">-&gt;</a>";
}

std::string LogLineHtml(std::string_view aLine, const std::function<std::string(std::string_view)>& aEscape) {
    // a line ends with the link to its session (made here, never from request text)
    constexpr std::string_view kStart = "<a href=\"?action=session&amp;id=";
    const size_t at = aLine.rfind(kStart);
    if (at != std::string_view::npos) {
        const std::string_view id = aLine.substr(at + kStart.size(), 32);
        bool hex = id.size() == 32;
        for (char c : id)
            hex = hex && std::isxdigit(static_cast<unsigned char>(c));
        if (hex && aLine.substr(at) == SessionLogLink(id))
            return aEscape(aLine.substr(0, at)) + std::string(aLine.substr(at));
    }
    return aEscape(aLine);
}

std::string EscapeLogControls(std::string_view aText) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(aText.size());
    for (const char c : aText) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Whether aText holds a control character (below 0x20, or 0x7F); eight
// characters at a time, since every log line is looked at.
bool HasControls(std::string_view aText) noexcept {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    size_t k = 0;
    for (; k + 8 <= aText.size(); k += 8) {
        uint64_t x = 0;
        std::memcpy(&x, aText.data() + k, 8);
        // a byte below 0x20, or one equal to 0x7F (the tests say whether any byte is, exactly)
        const uint64_t below = (x - kOnes * 0x20) & ~x & kHigh;
        const uint64_t y = x ^ (kOnes * 0x7F);
        const uint64_t del = (y - kOnes) & ~y & kHigh;
        if ((below | del) != 0) return true;
    }
    for (; k < aText.size(); ++k) {
        const auto u = static_cast<unsigned char>(aText[k]);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

} // namespace

void TcWebManager::AddLog(TWebLog aLog, std::string_view aLine, const TcWebConnection* aConnection) {
    AddLog(aLog, aLine, {}, {}, aConnection);
}

void TcWebManager::AddLog(TWebLog aLog, std::string_view aFirst, std::string_view aSecond,
                          std::string_view aThird, const TcWebConnection* aConnection) {
    // the line is made in a buffer of the thread and swapped into the ring (the
    // buffer gets the memory of the line it replaces); a host that is told of
    // each line (OnLog, which may log again) gets a copy of its own
    const bool told = static_cast<bool>(OnLog);
    thread_local std::string buffer;
    std::string& line = buffer;
    line.clear();
    // (room for a usual line at once: while the ring fills it takes each buffer's memory)
    line.reserve(128);
    const std::string& time = LogTimeNow();
    line.append(time).append(" - ").append(aFirst).append(aSecond).append(aThird);
    // (the session identifier of a link stays out: a log is read by others than the visitor)
    if (aConnection && !aConnection->fPath.empty()) {
        const std::string& path = aConnection->fPath;
        line.append(" (");
        if (path.find('?') == std::string::npos)
            line.append(path);
        else
            line.append(PathWithoutSessionID(path));
        line.append(")");
    }
    // request text (a decoded path, a referrer) may hold line breaks: one
    // entry stays one line, in the list and in the saved log
    if (HasControls(line)) line = EscapeLogControls(line);
    // the server-information pages show the line with a link to the request's session
    std::string toldLine = told ? line : std::string();
    if (const TcWebSession* session = aConnection ? aConnection->Session() : nullptr;
        session && !session->IsBlockedAccessSession())
        line += SessionLogLink(session->SessionID());
    // the ring keeps no memory far larger than its line (a log of short lines
    // after long ones gives the memory back)
    if (line.capacity() > std::max<size_t>(256, 2 * line.size())) line.shrink_to_fit();
    fLogs[static_cast<size_t>(aLog)].Take(line);
    // a long line's buffer is not kept for the thread's life
    if (buffer.capacity() > 4096) std::string().swap(buffer);
    // The memory the ring gave back held a line written a whole ring ago, long
    // out of the caches: it is fetched now, for this thread's next line, and
    // that line is not held up by it.
    for (size_t at = 0; at < std::min<size_t>(buffer.capacity(), 256); at += 64)
        __builtin_prefetch(buffer.data() + at, 1);
    if (told) OnLog(aLog, toldLine);
}

std::vector<std::string> TcWebManager::LogLines(TWebLog aLog) const {
    std::lock_guard lock(fLogLock);
    return fLogs[static_cast<size_t>(aLog)].Lines();
}

// Holds a place of the ring while its line is swapped or read: a few
// instructions, so a thread that finds it held waits on the spot.
class TcLogRing::TSlotGuard {
public:
    explicit TSlotGuard(const TSlot& aSlot) : fSlot(aSlot) {
        for (int tries = 0; fSlot.Busy.exchange(true, std::memory_order_acquire); ++tries) {
            if (tries > 64) std::this_thread::yield();
        }
    }
    ~TSlotGuard() { fSlot.Busy.store(false, std::memory_order_release); }
    TSlotGuard(const TSlotGuard&) = delete;
    TSlotGuard& operator=(const TSlotGuard&) = delete;

private:
    const TSlot& fSlot;
};

TcLogRing::TcLogRing(size_t aCapacity)
    : fCapacity(std::max<size_t>(1, aCapacity)),
      fBlocks(std::make_unique<std::atomic<TSlot*>[]>((fCapacity + kBlock - 1) / kBlock)) {}

TcLogRing::~TcLogRing() {
    for (size_t k = 0; k < (fCapacity + kBlock - 1) / kBlock; ++k)
        delete[] fBlocks[k].load();
}

size_t TcLogRing::BlockSize(size_t aBlock) const noexcept {
    return std::min(kBlock, fCapacity - aBlock * kBlock);
}

TcLogRing::TSlot& TcLogRing::SlotOf(uint64_t aNumber) {
    const size_t place = static_cast<size_t>(aNumber % fCapacity);
    std::atomic<TSlot*>& block = fBlocks[place / kBlock];
    TSlot* slots = block.load(std::memory_order_acquire);
    if (slots == nullptr) {
        // the first line of its block: the thread that makes it first wins
        auto made = std::make_unique<TSlot[]>(BlockSize(place / kBlock));
        if (block.compare_exchange_strong(slots, made.get(), std::memory_order_acq_rel))
            slots = made.release();
    }
    return slots[place % kBlock];
}

void TcLogRing::Take(std::string& aLine) {
    const uint64_t number = fNext.fetch_add(1, std::memory_order_relaxed);
    TSlot& slot = SlotOf(number);
    TSlotGuard guard(slot);
    // a thread held up so long that the ring went round once more leaves the newer line
    if (slot.Number > number + 1) return;
    slot.Line.swap(aLine);
    slot.Number = number + 1;
    // the place of a line a few to come, written a whole ring ago and long out
    // of the caches: fetched now, so the line that takes it is not held up by it
    const size_t ahead = static_cast<size_t>((number + kPrefetchAhead) % fCapacity);
    if (const TSlot* slots = fBlocks[ahead / kBlock].load(std::memory_order_relaxed))
        __builtin_prefetch(&slots[ahead % kBlock], 1);
}

std::vector<std::string> TcLogRing::Lines() const {
    const uint64_t first = fFirst.load(std::memory_order_acquire);
    std::vector<std::pair<uint64_t, std::string>> found;
    found.reserve(Count());
    for (size_t k = 0; k < (fCapacity + kBlock - 1) / kBlock; ++k) {
        const TSlot* slots = fBlocks[k].load(std::memory_order_acquire);
        for (size_t i = 0; slots != nullptr && i < BlockSize(k); ++i) {
            TSlotGuard guard(slots[i]);
            if (slots[i].Number > first) found.emplace_back(slots[i].Number, slots[i].Line);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& aLeft, const auto& aRight) { return aLeft.first < aRight.first; });
    std::vector<std::string> lines;
    lines.reserve(found.size());
    for (auto& [number, line] : found)
        lines.push_back(std::move(line));
    return lines;
}

void TcLogRing::Assign(std::vector<std::string> aLines) {
    if (aLines.size() > fCapacity)
        aLines.erase(aLines.begin(), aLines.begin() + static_cast<std::ptrdiff_t>(aLines.size() - fCapacity));
    // the given lines take the next numbers; every line before them is gone
    const uint64_t base = fNext.fetch_add(aLines.size(), std::memory_order_relaxed);
    fFirst.store(base, std::memory_order_release);
    for (size_t k = 0; k < aLines.size(); ++k) {
        TSlot& slot = SlotOf(base + k);
        TSlotGuard guard(slot);
        slot.Line = std::move(aLines[k]);
        slot.Number = base + k + 1;
    }
    // and their memory with them
    for (size_t k = 0; k < (fCapacity + kBlock - 1) / kBlock; ++k) {
        TSlot* slots = fBlocks[k].load(std::memory_order_acquire);
        for (size_t i = 0; slots != nullptr && i < BlockSize(k); ++i) {
            TSlotGuard guard(slots[i]);
            if (slots[i].Number <= base) {
                slots[i].Number = 0;
                std::string().swap(slots[i].Line);
            }
        }
    }
}

size_t TcLogRing::Count() const noexcept {
    const uint64_t first = fFirst.load(std::memory_order_acquire);
    const uint64_t next = fNext.load(std::memory_order_relaxed);
    return static_cast<size_t>(std::min<uint64_t>(next - first, fCapacity));
}

void TcWebManager::AddConnectionLog(const TcWebConnection& aConnection, const TStringList& aLines) {
    for (int i = 0; i < aLines.Count(); ++i)
        AddLog(TWebLog::wlError, aLines[i], &aConnection);
}

} // namespace vor
