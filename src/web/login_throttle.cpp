/*
 * Tracks login failures in two tables, one by address and one by user name, and turns them into
 * waiting times. A caller asks WaitSeconds before trying a login and reports the outcome through
 * Failed or Succeeded. These public methods take fLock; the helpers Remaining, Fail and MakeRoom
 * expect it to be held already. Stale entries are removed when they are next looked up or when a
 * table is full, not by a timer.
 */
#include "web/login_throttle.hpp"

#include <algorithm>
#include <cmath>

#include "core/strings.hpp"

namespace vor {

namespace {

//! A key as kept: names from outside are cut, so that a long one cannot make a table large.
std::string Key(std::string_view aText, bool aUpper) {
    constexpr size_t kMaxKey = 256;
    const std::string_view kept = aText.substr(0, kMaxKey);
    // User names are upper-cased so that "Ann" and "ANN" share one count; addresses are kept as
    // given.
    return aUpper ? UpperCase(kept) : std::string(kept);
}

} // namespace

TcLoginThrottle::TLimits TcLoginThrottle::AddressLimits() {
    return {};
}

TcLoginThrottle::TLimits TcLoginThrottle::UserNameLimits() {
    TLimits limits;
    limits.FreeFailures = 10;
    limits.MaxLockOut = TSeconds(60.0);
    limits.ForgetAfter = TSeconds(900.0);
    return limits;
}

// At least one key is allowed, since with a limit of 0 MakeRoom would go on to erase from an empty
// table.
TcLoginThrottle::TcLoginThrottle(size_t aMaxKeys, TLimits aAddress, TLimits aUserName)
    : fMaxKeys(std::max<size_t>(aMaxKeys, 1)), fAddressLimits(aAddress), fUserNameLimits(aUserName) {}

TcLoginThrottle::TSeconds TcLoginThrottle::Remaining(TTable& aTable, const TLimits& aLimits,
                                                     const std::string& aKey, TClock::time_point aNow) {
    auto found = aTable.find(aKey);
    if (found == aTable.end()) return TSeconds(0);
    if (aNow - found->second.LastFailure >= aLimits.ForgetAfter) {
        aTable.erase(found);
        return TSeconds(0);
    }
    // The entry stays after its lock-out ends, so the next failure continues the doubling instead
    // of starting over.
    return found->second.LockedUntil > aNow ? TSeconds(found->second.LockedUntil - aNow) : TSeconds(0);
}

int TcLoginThrottle::WaitSeconds(std::string_view aAddress, std::string_view aUserName,
                                 TClock::time_point aNow) {
    std::lock_guard lock(fLock);
    const TSeconds wait = std::max(Remaining(fAddresses, fAddressLimits, Key(aAddress, false), aNow),
                                   Remaining(fUserNames, fUserNameLimits, Key(aUserName, true), aNow));
    // Rounding up keeps 0.2 seconds from being reported as 0, which would mean the login may be
    // tried now.
    return wait.count() <= 0 ? 0 : static_cast<int>(std::ceil(wait.count()));
}

void TcLoginThrottle::MakeRoom(TTable& aTable, const TLimits& aLimits, TClock::time_point aNow) {
    if (aTable.size() < fMaxKeys) return;
    std::erase_if(
        aTable, [&](const auto& aEntry) { return aNow - aEntry.second.LastFailure >= aLimits.ForgetAfter; });
    // If the sweep freed nothing, the stalest keys go until one place is free for the caller's new
    // entry.
    while (aTable.size() >= fMaxKeys) {
        auto oldest = std::min_element(aTable.begin(), aTable.end(), [](const auto& a, const auto& b) {
            return a.second.LastFailure < b.second.LastFailure;
        });
        aTable.erase(oldest);
    }
}

void TcLoginThrottle::Fail(TTable& aTable, const TLimits& aLimits, const std::string& aKey,
                           TClock::time_point aNow) {
    auto found = aTable.find(aKey);
    if (found != aTable.end() && aNow - found->second.LastFailure >= aLimits.ForgetAfter) {
        aTable.erase(found);
        found = aTable.end();
    }
    if (found == aTable.end()) {
        // Room is made before the insert: a new entry has no LastFailure yet and could itself be
        // picked as the oldest.
        MakeRoom(aTable, aLimits, aNow);
        found = aTable.emplace(aKey, TEntry{}).first;
    }
    TEntry& entry = found->second;
    // The count stops at 1 << 20 so that it cannot overflow.
    entry.Failures = std::min(entry.Failures + 1, 1 << 20);
    entry.LastFailure = aNow;
    // For an address with 5 free failures the 6th locks for 1 second, the 7th for 2 and the 15th
    // for 512; the 16th would give 1024 and is cut to 900.
    const int over = entry.Failures - aLimits.FreeFailures;
    if (over <= 0) return;
    // 1, 2, 4, ... times the first lock-out (the exponent is bounded: the cap is reached long before)
    const TSeconds lockOut =
        std::min(aLimits.FirstLockOut * std::ldexp(1.0, std::min(over - 1, 30)), aLimits.MaxLockOut);
    entry.LockedUntil = aNow + std::chrono::duration_cast<TClock::duration>(lockOut);
}

void TcLoginThrottle::Failed(std::string_view aAddress, std::string_view aUserName, TClock::time_point aNow) {
    std::lock_guard lock(fLock);
    Fail(fAddresses, fAddressLimits, Key(aAddress, false), aNow);
    Fail(fUserNames, fUserNameLimits, Key(aUserName, true), aNow);
}

void TcLoginThrottle::Succeeded(std::string_view aAddress, std::string_view aUserName) {
    std::lock_guard lock(fLock);
    // Erasing the entries also gives both keys their full number of free failures back.
    fAddresses.erase(Key(aAddress, false));
    fUserNames.erase(Key(aUserName, true));
}

size_t TcLoginThrottle::KeyCount() const {
    std::lock_guard lock(fLock);
    return fAddresses.size() + fUserNames.size();
}

} // namespace vor
