/*
 * Looks up and stores strings in two steps, first the item for an identifier, then the entry for a
 * key, upper-casing both names on the way in. Writes go from SetValue through StoreValue to
 * EnsureItem, while expiry is worked out only when GetValue reads an entry. The settings accessors
 * convert typed values to strings and use the same calls under one fixed identifier.
 */
#include "core/cache.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"

namespace vor {

namespace {
constexpr double kSecondsPerDay = 86400.0;
}

TcCache::TcCache(bool aLockedAccess) {
    if (aLockedAccess) fLock = std::make_unique<std::recursive_mutex>();
}

// Takes no lock itself, so callers hold a Guard. The reference survives the adding of other items,
// since the map holds pointers, but not the erasing of this one.
TcCacheItem& TcCache::EnsureItem(std::string_view aIdentifier) {
    std::string id = UpperCase(aIdentifier);
    auto it = fItems.find(id);
    if (it == fItems.end()) it = fItems.emplace(id, std::make_unique<TcCacheItem>(id)).first;
    return *it->second;
}

void TcCache::StoreValue(std::string_view aIdentifier, std::string_view aKey, std::string_view aValue) {
    Guard guard(*this);
    TcCacheItem& item = EnsureItem(aIdentifier);
    std::string key = UpperCase(aKey);
    const TDateTime now = CurrentTime();
    auto it = item.fItems.find(key);
    if (it == item.fItems.end()) {
        item.fItems.emplace(key, TcCacheItemEntry(key, std::string(aValue), now));
    } else {
        // Overwriting also renews the stamp, so the entry's lifetime starts again.
        it->second.fValue = aValue;
        it->second.fCreatedAt = now;
    }
}

void TcCache::SetValue(std::string_view aIdentifier, std::string_view aKey, std::string_view aValue) {
    if (!Enabled()) return;
    StoreValue(aIdentifier, aKey, aValue);
}

bool TcCache::GetValue(std::string_view aIdentifier, std::string_view aKey, std::string& aValue) {
    aValue.clear();
    if (!Enabled()) return false;
    Guard guard(*this);
    auto item = fItems.find(UpperCase(aIdentifier));
    if (item == fItems.end()) return false;
    auto& entries = item->second->fItems;
    auto entry = entries.find(UpperCase(aKey));
    if (entry == entries.end()) return false;
    const int32_t seconds = item->second->fValiditySeconds;
    // Stamps count in days, so a validity of 900 seconds adds 900 / 86400 = 0.0104 day. An entry
    // whose age reaches the validity exactly is already expired.
    if (seconds != 0 && !(CurrentTime() < entry->second.fCreatedAt + seconds / kSecondsPerDay)) {
        // Only the entry goes; the item stays even when empty, because it holds the validity.
        entries.erase(entry);
        return false;
    }
    aValue = entry->second.fValue;
    return true;
}

void TcCache::DeleteKey(std::string_view aIdentifier, std::string_view aKey) {
    Guard guard(*this);
    auto item = fItems.find(UpperCase(aIdentifier));
    if (item == fItems.end()) return;
    item->second->fItems.erase(UpperCase(aKey));
    // The validity goes with the item, so an item created again under this identifier starts at 0,
    // without expiry.
    if (item->second->fItems.empty()) fItems.erase(item);
}

void TcCache::SetValidity(std::string_view aIdentifier, int32_t aNrOfSeconds) {
    Guard guard(*this);
    // Expiry is tested on reading, so a new validity also applies to entries stored earlier.
    EnsureItem(aIdentifier).fValiditySeconds = aNrOfSeconds;
}

void TcCache::Clear() {
    Guard guard(*this);
    fItems.clear();
}

void TcCache::SetEnabled(bool aValue) {
    fEnabled = aValue;
    Clear();
}

// ---- TcSettings ----

bool TcSettings::Lookup(std::string_view aKey, std::string& aValue) {
    if (GetValue(kIdentifier, aKey, aValue)) return true;
    if (fRaiseExceptionOnNonExistingSetting) RaiseDeveloperErrorFmt("Setting %s not found.", {aKey});
    return false;
}

bool TcSettings::HasSetting(std::string_view aKey) {
    std::string value;
    // Asks GetValue rather than Lookup, so a missing setting does not raise here.
    return GetValue(kIdentifier, aKey, value);
}

std::string TcSettings::GetAsString(std::string_view aKey) {
    std::string value;
    Lookup(aKey, value);
    return value;
}

int32_t TcSettings::GetAsInteger(std::string_view aKey) {
    std::string value;
    return Lookup(aKey, value) ? StrToIntDef(value, 0) : 0;
}

bool TcSettings::GetAsBoolean(std::string_view aKey) {
    std::string value;
    return Lookup(aKey, value) && YNToBool(value);
}

void TcSettings::SetAsString(std::string_view aKey, std::string_view aValue) {
    SetValue(kIdentifier, aKey, aValue);
}

void TcSettings::SetAsInteger(std::string_view aKey, int32_t aValue) {
    SetValue(kIdentifier, aKey, IntToStr(aValue));
}

void TcSettings::SetAsBoolean(std::string_view aKey, bool aValue) {
    SetValue(kIdentifier, aKey, BoolToYN(aValue));
}

void TcSettings::SetValue(std::string_view aIdentifier, std::string_view aKey, std::string_view aValue) {
    if (fReadOnly) RaiseUserError("Cannot modify settings.");
    // The qualified name picks the base version; a plain SetValue would call this override again
    // without end.
    TcCache::SetValue(aIdentifier, aKey, aValue);
}

} // namespace vor
