/*
 * Keeps the server's record of one visitor: identity, named values, page hits, script additions,
 * and the counters that hold back parallel requests and bytes sent. fDataLock guards the values,
 * hits, script lists and transfer counters, while fInfoLock guards agent, referer and host name;
 * code that needs both takes fDataLock first. Enter and Leave bracket a request and count it
 * against the session's limit, and OnTransferData slows the sending thread. SaveToStream and
 * LoadFromStream carry the state across a stream whose layout has grown by version, so both must
 * change together.
 */
#include "web/web_session.hpp"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/exceptions.hpp"
#include "platform/session/network_helpers.hpp"
#include "web/local_clock.hpp"
#include "web/web_manager.hpp"
#include "web/web_site.hpp"

namespace vor {

namespace {

// TDateTime values count in days, so one second is 1/86400.
constexpr double kSecond = 1.0 / 86400.0;

void WriteDateTime(TStream& aStream, TDateTime aValue) {
    aStream.WriteDouble(aValue);
}

void WriteStrings(TStream& aStream, const TStringList& aList) {
    aStream.WriteInt32(aList.Count());
    for (int i = 0; i < aList.Count(); ++i)
        WriteStringToStream(aStream, aList[i]);
}

void ReadStrings(TStream& aStream, TStringList& aList) {
    aList.Clear();
    int32_t count = aStream.ReadInt32();
    // The count is checked against the bytes left, at four bytes an entry, before anything is
    // added: a count of 1000 needs at least 4000 bytes. The product is taken in 64 bits because a
    // large count times 4 would overflow 32.
    if (count < 0 || int64_t(count) * 4 > aStream.Remaining()) RaiseUserError("Error reading stream");
    for (int32_t i = 0; i < count; ++i)
        aList.Add(ReadStringFromStream(aStream));
}

//! A request path as a page hit keeps it: at most kMaxPageHitPath bytes,
//! cut before a UTF-8 sequence, so that a client's long addresses cannot
//! make a session's record of its requests large.
std::string KeptPath(std::string_view aPath) {
    if (aPath.size() <= kMaxPageHitPath) return std::string(aPath);
    // Leaves room for the three dots, so the result stays within kMaxPageHitPath.
    size_t cut = kMaxPageHitPath - 3;
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence. If the cut falls on the third byte of
    // a character, it moves back two bytes to the lead byte, and the whole character is dropped.
    while (cut > 0 && (static_cast<unsigned char>(aPath[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(aPath.substr(0, cut)) + "...";
}

// Null when there is no site list or the identifier is empty, which is how a hit without a site is
// saved.
TcWebSite* SiteOf(const TcWebSites* aWebSites, const std::string& aIdentifier) {
    return aWebSites && !aIdentifier.empty() ? aWebSites->FindIdentifier(aIdentifier) : nullptr;
}

} // namespace

void TcSessionPageHit::SaveToStream(TStream& aStream) const {
    WriteStringToStream(aStream, fPath);
    WriteStringToStream(aStream, fWebSite ? fWebSite->Identifier() : std::string());
    WriteDateTime(aStream, fDateTime);
    aStream.WriteByte(fNotModified ? 1 : 0);
}

void TcSessionPageHit::LoadFromStream(TStream& aStream, const TcWebSites* aWebSites, int32_t aVersion) {
    // Shortened again on loading, so a stream holding longer paths still ends up within the limit.
    fPath = KeptPath(ReadStringFromStream(aStream));
    fWebSite = SiteOf(aWebSites, ReadStringFromStream(aStream));
    fDateTime = aStream.ReadDouble();
    // Streams below version 8 have no such byte; reading one would shift everything after it.
    fNotModified = aVersion >= 8 ? aStream.ReadByte() != 0 : false;
}

namespace {

//! Both addresses in the same /24 IPv4 network. Only IPv4 addresses can
//! be: an address of another form (IPv6) must equal the session's.
bool InSameNetwork(std::string_view aAddress1, std::string_view aAddress2) {
    const std::string a(aAddress1), b(aAddress2);
    return IsIPv4Address(a) && IsIPv4Address(b) && IsInSameSubnet(a, b, "255.255.255.0");
}

} // namespace

// Without a manager the time-out is 20 of a day's 1440 minutes.
TcWebSession::TcWebSession(TcWebManager* aWebManager, std::string_view aClientIP, std::string_view aSessionID)
    : fWebManager(aWebManager), fID(aSessionID), fClientIP(aClientIP), fCreatedOn(Now()),
      fLastAction(fCreatedOn), fTimeout(aWebManager ? aWebManager->DefaultSessionTimeout() : 20.0 / 1440.0) {
    fValues.SetAddOnNonExistence(false);
}

TcWebSession::~TcWebSession() = default;

// Sixteen random bytes become 32 lowercase hex digits, high half first: byte 0xAF gives "af". A
// failed or short read raises, so no identifier is built from partly filled bytes.
std::string TcWebSession::NewSessionID() {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        throw Exception("No random source for session identifiers.");
    static const char* kHex = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    return id;
}

// The identifier must be equal, and the address equal or in the same network; an empty aClientIP
// skips the address test. Touch runs only after both tests pass, so a mismatch does not count as
// activity.
bool TcWebSession::Matches(std::string_view aClientIP, std::string_view aSessionID) {
    if (aSessionID != fID) return false;
    if (!aClientIP.empty() && aClientIP != fClientIP && !InSameNetwork(aClientIP, fClientIP)) return false;
    Touch();
    return true;
}

std::string TcWebSession::UserAgent() const {
    std::lock_guard lock(fInfoLock);
    return fUserAgent;
}

bool TcWebSession::HasUserAgent(std::string_view aAgent) const {
    std::lock_guard lock(fInfoLock);
    return fUserAgent == aAgent;
}

void TcWebSession::SetUserAgent(std::string_view aValue) {
    {
        std::lock_guard lock(fInfoLock);
        if (aValue == fUserAgent) return;
    }
    // Asked between the two holds of fInfoLock, so the manager's search does not block readers of
    // the agent. Agent and flag are then written in one hold and belong to the same value.
    const bool searchEngine = fWebManager && fWebManager->IsSearchEngine(aValue);
    std::lock_guard lock(fInfoLock);
    fUserAgent = aValue;
    fIsSearchEngine = searchEngine;
}

std::string TcWebSession::Referer() const {
    std::lock_guard lock(fInfoLock);
    return fReferer;
}

void TcWebSession::SetReferer(std::string_view aValue) {
    std::lock_guard lock(fInfoLock);
    fReferer = aValue;
}

// An absent name reads as an empty string, which fits SetData, where storing an empty value
// deletes the name.
std::string TcWebSession::GetData(std::string_view aName) const {
    std::lock_guard lock(fDataLock);
    TcVariable* v = fValues.FindVariable(aName);
    return v ? v->AsString() : std::string();
}

void TcWebSession::SetData(std::string_view aName, std::string_view aValue) {
    std::lock_guard lock(fDataLock);
    if (aValue.empty()) {
        if (fValues.HasVariable(aName)) fValues.Delete(aName);
    } else if (TcVariable* existing = fValues.FindVariable(aName)) {
        existing->SetAsString(aValue);
    } else {
        fValues.Add(aName, aValue);
    }
    // Must follow each change of fValues within the same hold of the lock, as LoadFromStream also
    // does, or the flag and the list disagree.
    fHasValues = fValues.Count() > 0;
}

// Appends a hit after dropping the oldest ones to make room: with a limit of 500, the 501st hit
// removes the first. The returned reference points into fHits and ends with its entry, which a
// later Hit or TruncatePageHits may remove.
TcSessionPageHit& TcWebSession::Hit(TcWebSite* aWebSite, std::string_view aPath) {
    // Raised to at least 1 before the cast, because a negative setting would turn into a huge
    // unsigned limit.
    const size_t limit = static_cast<size_t>(std::max(fWebManager ? fWebManager->MaxPageHitsLog() : 500, 1));
    std::lock_guard lock(fDataLock);
    while (fHits.size() >= limit)
        fHits.pop_front();
    TcSessionPageHit& hit = fHits.emplace_back();
    hit.fPath = KeptPath(aPath);
    hit.fWebSite = aWebSite;
    hit.fDateTime = Now();
    if (aWebSite) fLastWebSite = aWebSite;
    return hit;
}

int TcWebSession::HitCount() const {
    std::lock_guard lock(fDataLock);
    return static_cast<int>(fHits.size());
}

// Keeps the newest entries: with 10 hits and a maximum of 4, the first 6 go. Zero empties the list
// and a negative maximum changes nothing.
void TcWebSession::TruncatePageHits(int aMaxPageHits) {
    std::lock_guard lock(fDataLock);
    if (aMaxPageHits >= 0 && static_cast<int>(fHits.size()) > aMaxPageHits)
        fHits.erase(fHits.begin(),
                    fHits.begin() + (static_cast<std::ptrdiff_t>(fHits.size()) - aMaxPageHits));
}

// On true the calling thread still holds fLock, so no page can enter the session while it is
// removed, and the caller must release it. On false nothing is held. Sessions marked as blocked
// access are never reported idle.
bool TcWebSession::CanFlush() {
    // asked under the session list's lock, which never waits for a page: a
    // session whose lock a page (or anyone) holds is busy, not idle
    if (fIsBlockedAccessSession || Now() - fLastAction <= fTimeout || !fLock.try_lock()) return false;
    // Tested again under the lock, since a request may have used the session between the first
    // test and try_lock.
    if (Now() - fLastAction > fTimeout) return true;
    fLock.unlock();
    return false;
}

std::string TcWebSession::GetClientHost() {
    std::string address;
    {
        std::lock_guard lock(fInfoLock);
        if (!fClientHost.empty()) return fClientHost;
        address = fClientIP;
    }
    // looked up without the session's locks: its requests go on meanwhile
    std::string host = fWebManager ? fWebManager->ResolveHostName(address) : std::string("unknown");
    std::lock_guard lock(fInfoLock);
    // Several threads may have looked the name up at once; the first to store it wins and all
    // return that one.
    if (fClientHost.empty()) fClientHost = host;
    return fClientHost;
}

bool TcWebSession::HasHitOn(const TcWebSite* aWebSite) const {
    std::lock_guard lock(fDataLock);
    for (const auto& hit : fHits)
        if (hit.fWebSite == aWebSite) return true;
    return false;
}

std::vector<TcSessionPageHit> TcWebSession::PageHits() const {
    std::lock_guard lock(fDataLock);
    return {fHits.begin(), fHits.end()};
}

TStringList TcWebSession::DataLines() const {
    std::lock_guard lock(fDataLock);
    TStringList lines;
    for (int32_t i = 0; i < fValues.Count(); ++i) {
        const TcVariable& value = fValues.Variable(i);
        lines.Add(value.Name() + "=" + value.AsString());
    }
    return lines;
}

// Unlike GetClientHost this starts no lookup, and falls back to the address.
std::string TcWebSession::KnownClientHost() const {
    std::lock_guard lock(fInfoLock);
    return fClientHost.empty() ? fClientIP : fClientHost;
}

void TcWebSession::SetClientHost(std::string aHost) {
    std::lock_guard lock(fInfoLock);
    fClientHost = std::move(aHost);
}

// Takes a place by raising fLockCount and, if that exceeds the limit, gives it back and waits for
// a Leave before trying again. Each successful Enter needs one Leave; after the time-out exception
// no place is held, so Leave must not be called. A limit of zero or less admits everyone.
void TcWebSession::Enter() {
    int limit = fWebManager ? fWebManager->MaxConnectionsPerSession() : 0;
    int readTimeout = fWebManager ? fWebManager->ConnectionReadTimeoutSeconds() : 180;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int count = ++fLockCount;
        if (limit <= 0 || count <= limit) return;
        // Lets extra requests in when the session has shown no activity for over five seconds, for
        // instance behind stalled pages. With a limit of 4, counts 5 to 11 pass and 12 waits.
        if (Now() - fLastAction > 5 * kSecond && count < 3 * limit) return;
        std::unique_lock lock(fEventLock);
        --fLockCount;
        // at most 10 s a wait, and never past the read time-out
        const auto deadline = start + std::chrono::seconds(readTimeout);
        // The lower bound of 1 ms keeps the wait positive once the deadline has passed.
        const auto wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         deadline - std::chrono::steady_clock::now()),
                                     std::chrono::milliseconds(1), std::chrono::milliseconds(10000));
        bool signalled = fLockEvent.wait_for(lock, wait) == std::cv_status::no_timeout;
        if (!signalled && std::chrono::steady_clock::now() >= deadline)
            throw Exception("Server connection timout.");
    }
}

// The count drops before the wake-up, so woken threads see the free place. All are woken, and
// those finding no place wait again.
void TcWebSession::Leave() {
    --fLockCount;
    std::lock_guard lock(fEventLock);
    fLockEvent.notify_all();
}

// The sleep happens after CountTransferData has released fDataLock, so other requests of the
// session can go on. A day has 86400000 ms.
void TcWebSession::OnTransferData(int64_t aSize) {
    const TDateTime earliest = CountTransferData(aSize);
    const TDateTime now = Now();
    if (earliest > now)
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<int64_t>((earliest - now) * 86400000.0)));
}

// Returns the earliest time at which the bytes sent so far fit the limit, or 0 for no wait. At
// 100000 bytes a second, 300000 bytes in the window give its start plus 3 seconds; one second in,
// OnTransferData sleeps two.
TDateTime TcWebSession::CountTransferData(int64_t aSize) {
    if (!fWebManager) return 0;
    const std::string& permission = fWebManager->IgnoreMaxConnectionsPerSessionPermissionName();
    // Sessions holding the permission value leave before any counting. GetData takes fDataLock
    // itself, so this has to come before the lock below.
    if (!permission.empty() &&
        GetData(permission) == fWebManager->IgnoreMaxConnectionsPerSessionPermissionValue())
        return 0;
    TDateTime earliest = 0;
    const int32_t limit = fWebManager->MaxBytesPerSecondPerSession();
    // the window needs the time to the millisecond only when it holds a limit
    const TDateTime now = limit > 0 ? Now() : LocalNowToTheSecond();
    {
        std::lock_guard lock(fDataLock);
        // A new window opens once the previous transfer came more than five seconds after the
        // window's start, so old traffic stops weighing on the rate.
        if (fDataTransferCountStart == 0 ||
            fDataTransferCountLastAction - fDataTransferCountStart > 5 * kSecond) {
            fDataTransferCountStart = now;
            fDataTransferTotalBytesSinceLastAction = 0;
        }
        fDataTransferTotalBytes += static_cast<int32_t>(aSize);
        if (fLastWebSite) fLastWebSite->AddDataTransferTotalBytes(static_cast<int32_t>(aSize));
        fDataTransferTotalBytesSinceLastAction += aSize;
        if (limit > 0)
            earliest = fDataTransferCountStart +
                       static_cast<double>(fDataTransferTotalBytesSinceLastAction) / limit * kSecond;
        fDataTransferCountLastAction = now;
        fLastAction = now;
    }
    return earliest;
}

void TcWebSession::AddScriptInclude(std::string_view aLine) {
    std::lock_guard lock(fDataLock);
    fScriptInclude.Add(aLine);
}

// Names are compared in upper case, so one differing only in case is added once, and the order of
// first addition is kept.
void TcWebSession::AddInitializationMethod(std::string_view aMethodName) {
    std::string name = UpperCase(aMethodName);
    std::lock_guard lock(fDataLock);
    for (int i = 0; i < fInitializationMethods.Count(); ++i)
        if (fInitializationMethods[i] == name) return;
    fInitializationMethods.Add(name);
}

TStringList TcWebSession::ScriptIncludes() const {
    std::lock_guard lock(fDataLock);
    TStringList copy;
    copy.Assign(fScriptInclude);
    return copy;
}

TStringList TcWebSession::InitializationMethods() const {
    std::lock_guard lock(fDataLock);
    TStringList copy;
    copy.Assign(fInitializationMethods);
    return copy;
}

void TcWebSession::SaveToStream(TStream& aStream) {
    std::lock_guard lock(fDataLock);
    std::unique_lock info(fInfoLock);
    WriteStringToStream(aStream, fID);
    WriteDateTime(aStream, fCreatedOn);
    WriteStringToStream(aStream, fClientIP);
    WriteStringToStream(aStream, fClientHost);
    WriteStringToStream(aStream, fUserAgent);
    // Copied while fInfoLock is held, because its place in the stream comes much later, after that
    // lock is released.
    const std::string referer = fReferer;
    info.unlock();
    WriteDateTime(aStream, fLastAction);
    TStringList data;
    for (int32_t i = 0; i < fValues.Count(); ++i)
        data.Add(fValues.Variable(i).Name() + "=" + fValues.Variable(i).AsString());
    WriteStrings(aStream, data);
    WriteStrings(aStream, fScriptInclude);
    WriteStrings(aStream, fInitializationMethods);
    aStream.WriteInt32(static_cast<int32_t>(fHits.size()));
    for (const auto& hit : fHits)
        hit.SaveToStream(aStream);
    WriteDateTime(aStream, fTimeout);
    WriteStringToStream(aStream, fLastWebSite ? fLastWebSite->Identifier() : std::string());
    WriteStringToStream(aStream, referer);
    aStream.WriteInt32(fDataTransferTotalBytes);
}

// Reads in the order SaveToStream writes, skipping fields that aVersion predates: agent from 3,
// creation time from 4, script lists from 5, referer from 6, byte total from 7. A raise midway
// leaves the session partly filled.
void TcWebSession::LoadFromStream(TStream& aStream, const TcWebSites* aWebSites, int32_t aVersion) {
    std::lock_guard lock(fDataLock);
    fID = ReadStringFromStream(aStream);
    bool hasCreated = aVersion >= 4;
    TDateTime created = hasCreated ? aStream.ReadDouble() : 0;
    fClientIP = ReadStringFromStream(aStream);
    std::string host = ReadStringFromStream(aStream);
    std::string agent = aVersion >= 3 ? ReadStringFromStream(aStream) : std::string();
    fLastAction = aStream.ReadDouble();
    // Older streams carry no creation time; the last action stands in for it.
    fCreatedOn = hasCreated ? created : fLastAction.load();
    TStringList data;
    ReadStrings(aStream, data);
    fValues.Clear();
    for (int i = 0; i < data.Count(); ++i)
        fValues.Add(data.Names(i), data.ValueFromIndex(i));
    fHasValues = fValues.Count() > 0;
    if (aVersion >= 5) {
        ReadStrings(aStream, fScriptInclude);
        ReadStrings(aStream, fInitializationMethods);
    }
    int32_t hits = aStream.ReadInt32();
    // Sixteen bytes is the least a hit takes: four for each of two strings and eight for the time.
    if (hits < 0 || int64_t(hits) * 16 > aStream.Remaining()) RaiseUserError("Error reading stream");
    fHits.clear();
    for (int32_t i = 0; i < hits; ++i)
        fHits.emplace_back().LoadFromStream(aStream, aWebSites, aVersion);
    fTimeout = aStream.ReadDouble();
    fLastWebSite = SiteOf(aWebSites, ReadStringFromStream(aStream));
    std::string referer = aVersion >= 6 ? ReadStringFromStream(aStream) : std::string();
    fDataTransferTotalBytes = aVersion >= 7 ? aStream.ReadInt32() : 0;
    // the agent list is a leaf lock: taking it under the session's lock keeps the order
    fIsSearchEngine = !agent.empty() && fWebManager && fWebManager->IsSearchEngine(agent);
    // The strings were read into locals first, so fInfoLock is held only for the moves and not
    // while reading the stream.
    std::lock_guard info(fInfoLock);
    fClientHost = std::move(host);
    fReferer = std::move(referer);
    fUserAgent = std::move(agent);
}

} // namespace vor
