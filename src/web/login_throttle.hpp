// Failed logins of the web server, counted per client address and per user
// name. A key's first few failures are free; each later one locks the key
// out for a time that doubles with every failure, up to a cap, and a login
// asked while its address or its user name is locked out is refused at once
// (no password is checked, no thread waits). Attempts refused that way do
// not count, so a lock-out never grows by being hammered: the cap bounds how
// long an attacker can keep a user name locked (the user name's cap is short,
// its address's cap long). A key is forgotten once its last failure lies the
// forget time back, and each table holds at most a bounded number of keys
// (past it, forgotten keys go first, then the key whose last failure is the
// oldest). A successful login clears its address and its user name.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vor {

class TcLoginThrottle {
public:
    using TClock = std::chrono::steady_clock;
    using TSeconds = std::chrono::duration<double>;

    struct TLimits {
        int FreeFailures = 5;         //!< failures before the first lock-out
        TSeconds FirstLockOut{1.0};   //!< the first lock-out; each later one doubles
        TSeconds MaxLockOut{900.0};   //!< the longest lock-out
        TSeconds ForgetAfter{3600.0}; //!< a key without failures this long starts afresh
    };
    //! Addresses: 5 free failures, lock-outs up to 15 minutes. User names
    //! (tried from any address): 10 free, lock-outs up to a minute.
    static TLimits AddressLimits();
    static TLimits UserNameLimits();

    explicit TcLoginThrottle(size_t aMaxKeys = 10000, TLimits aAddress = AddressLimits(),
                             TLimits aUserName = UserNameLimits());

    //! Seconds (rounded up) until a login of aUserName from aAddress may be
    //! tried; 0 when it may be tried now.
    int WaitSeconds(std::string_view aAddress, std::string_view aUserName,
                    TClock::time_point aNow = TClock::now());
    void Failed(std::string_view aAddress, std::string_view aUserName,
                TClock::time_point aNow = TClock::now());
    void Succeeded(std::string_view aAddress, std::string_view aUserName);
    size_t KeyCount() const;

private:
    struct TEntry {
        int Failures = 0;
        TClock::time_point LastFailure;
        TClock::time_point LockedUntil;
    };
    using TTable = std::unordered_map<std::string, TEntry>;

    void Fail(TTable& aTable, const TLimits& aLimits, const std::string& aKey, TClock::time_point aNow);
    static TSeconds Remaining(TTable& aTable, const TLimits& aLimits, const std::string& aKey,
                              TClock::time_point aNow);
    void MakeRoom(TTable& aTable, const TLimits& aLimits, TClock::time_point aNow);

    const size_t fMaxKeys;
    const TLimits fAddressLimits, fUserNameLimits;
    //! Leaf lock: nothing else is taken while it is held.
    mutable std::mutex fLock;
    TTable fAddresses, fUserNames;
};

} // namespace vor
