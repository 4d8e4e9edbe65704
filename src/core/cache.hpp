// A two-level string cache: items by identifier, each holding entries key ->
// value stamped with the time they were stored, with an optional lifetime
// per item. Identifiers and keys compare with their ASCII letters
// upper-cased. Created with locked access, every operation runs under a
// re-entrant mutex and the cache may be shared between threads.
//
// `TcSettings` keeps a settings store in the item "Settings" with typed
// accessors, "Y"/"N" booleans and a read-only mode.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/date_time.hpp"

namespace vor {

class TcCacheItemEntry {
public:
    TcCacheItemEntry(std::string aKey, std::string aValue, TDateTime aCreatedAt)
        : fKey(std::move(aKey)), fValue(std::move(aValue)), fCreatedAt(aCreatedAt) {}
    const std::string& Key() const noexcept { return fKey; }
    const std::string& Value() const noexcept { return fValue; }
    TDateTime CreatedAt() const noexcept { return fCreatedAt; }

private:
    friend class TcCache;
    std::string fKey;
    std::string fValue;
    TDateTime fCreatedAt;
};

class TcCacheItem {
public:
    explicit TcCacheItem(std::string aIdentifier) : fIdentifier(std::move(aIdentifier)) {}
    const std::string& Identifier() const noexcept { return fIdentifier; }
    //! Upper-cased key -> entry.
    const std::unordered_map<std::string, TcCacheItemEntry>& Items() const noexcept { return fItems; }
    //! 0: entries never expire.
    int32_t ValiditySeconds() const noexcept { return fValiditySeconds; }

private:
    friend class TcCache;
    std::unordered_map<std::string, TcCacheItemEntry> fItems;
    std::string fIdentifier;
    int32_t fValiditySeconds = 0;
};

class TcCache {
public:
    explicit TcCache(bool aLockedAccess);
    TcCache(const TcCache&) = delete;
    TcCache& operator=(const TcCache&) = delete;
    virtual ~TcCache() = default;

    //! Stores the value stamped with the current time, creating the item and
    //! the entry when absent; does nothing while disabled.
    virtual void SetValue(std::string_view aIdentifier, std::string_view aKey, std::string_view aValue);
    //! Empties aValue, then finds the entry; an entry past its lifetime is
    //! removed and counts as absent. Always false while disabled.
    bool GetValue(std::string_view aIdentifier, std::string_view aKey, std::string& aValue);
    //! Removes the entry, and the item when it has no entries left (also while disabled).
    void DeleteKey(std::string_view aIdentifier, std::string_view aKey);
    //! Sets the item's lifetime in seconds (0: forever), creating the item when absent.
    void SetValidity(std::string_view aIdentifier, int32_t aNrOfSeconds);
    void Clear();

    bool Enabled() const noexcept { return fEnabled.load(); }
    //! Stores the flag and clears the cache (on enabling as well as disabling).
    void SetEnabled(bool aValue);

    //! The mutex of a cache with locked access (re-entrant); nothing otherwise.
    void Lock() {
        if (fLock) fLock->lock();
    }
    void Unlock() {
        if (fLock) fLock->unlock();
    }
    //! Upper-cased identifier -> item; read it only under `Lock`.
    const std::map<std::string, std::unique_ptr<TcCacheItem>>& Items() const noexcept { return fItems; }

    //! Replaces the clock that stamps and expires entries (tests); an empty
    //! function restores `Now`.
    void SetClock(std::function<TDateTime()> aNow) { fNow = std::move(aNow); }

private:
    class Guard {
    public:
        explicit Guard(TcCache& aCache) : fCache(aCache) { fCache.Lock(); }
        ~Guard() { fCache.Unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        TcCache& fCache;
    };

    TDateTime CurrentTime() const { return fNow ? fNow() : Now(); }
    void StoreValue(std::string_view aIdentifier, std::string_view aKey, std::string_view aValue);
    TcCacheItem& EnsureItem(std::string_view aIdentifier);

    std::atomic<bool> fEnabled{true};
    std::unique_ptr<std::recursive_mutex> fLock;
    std::map<std::string, std::unique_ptr<TcCacheItem>> fItems;
    std::function<TDateTime()> fNow;
};

class TcSettings : public TcCache {
public:
    //! aLockedAccess: for settings that threads read while another may write them.
    explicit TcSettings(bool aLockedAccess = false) : TcCache(aLockedAccess) {}

    bool HasSetting(std::string_view aKey);
    //! A missing key gives "", 0 or false, or with
    //! `RaiseExceptionOnNonExistingSetting` the developer error "Setting %s not found.".
    std::string GetAsString(std::string_view aKey);
    //! 0 when the value is not a number.
    int32_t GetAsInteger(std::string_view aKey);
    //! True exactly when the value is "Y".
    bool GetAsBoolean(std::string_view aKey);
    void SetAsString(std::string_view aKey, std::string_view aValue);
    void SetAsInteger(std::string_view aKey, int32_t aValue);
    void SetAsBoolean(std::string_view aKey, bool aValue);

    //! Raises the user error "Cannot modify settings." when read-only.
    void SetValue(std::string_view aIdentifier, std::string_view aKey, std::string_view aValue) override;

    bool ReadOnly() const noexcept { return fReadOnly; }
    void SetReadOnly(bool aValue) noexcept { fReadOnly = aValue; }
    bool RaiseExceptionOnNonExistingSetting() const noexcept { return fRaiseExceptionOnNonExistingSetting; }
    void SetRaiseExceptionOnNonExistingSetting(bool aValue) noexcept {
        fRaiseExceptionOnNonExistingSetting = aValue;
    }

    static constexpr const char* kIdentifier = "Settings";

private:
    bool Lookup(std::string_view aKey, std::string& aValue);

    bool fReadOnly = false;
    bool fRaiseExceptionOnNonExistingSetting = false;
};

} // namespace vor
