// The file cache of configuration data (`Orv$Config` rows: pictures, style
// sheets, text blocks). Every answer, found or not found, is kept as a file
// in the session's cache folder, so that the same identifier is read from
// the database once per cache lifetime; the project ini may point an
// identifier to a file of its own, which wins over the database.
//
// Cache file names: identifier, language and application joined by "-"
// (with "-!" for a "not found" answer), then "." and the data type. Each
// part is encoded so that only letters, digits, "_" and "$" stand as they
// are and every other byte becomes "%" and two hex digits: a name cannot
// leave the folder, and distinct identifiers never share a file.
#pragma once

#include <memory>
#include <string>

#include "core/date_time.hpp"
#include "core/lists.hpp"
#include "core/streams.hpp"

namespace vor {

class TcCachedConfig;

//! A file-name part: letters, digits, "_" and "$" kept, every other byte as "%XX".
std::string EncodeCacheFileNamePart(std::string_view aText);
//! The reverse; false for a text that `EncodeCacheFileNamePart` cannot have made.
bool DecodeCacheFileNamePart(std::string_view aText, std::string& aResult);

class TcCachedConfigItem {
public:
    explicit TcCachedConfigItem(TcCachedConfig& aCachedConfig) : fCachedConfig(aCachedConfig) {}

    //! 100 when the item answers for the application, identifier and
    //! language (an empty application or language answers for all), else 0.
    int Match(const std::string& aApplication, const std::string& aIdentifier,
              const std::string& aLanguage) const;
    //! Cache files only: unused for 5 hours, cached 8 days ago, or cached
    //! before aFlushIfCreatedBefore (when above 0).
    bool CanFlush(TDateTime aFlushIfCreatedBefore) const;
    //! Writes the stream (all of it) to the file, or an empty "not found" file for null.
    void Save(TStream* aStream);
    //! Deletes the file of a cache item.
    void DeleteFile();
    //! The explicit file, else the cache file in the folder.
    std::string GetFileName() const;

    std::string FileName;
    std::string Identifier;
    std::string Language;
    std::string ApplicationIdentifier;
    std::string DataType;
    TDateTime LastUsage = 0;
    TDateTime CachedSince = 0;
    bool Cached = true;
    bool Exists = false;

private:
    TcCachedConfig& fCachedConfig;
};

class TcCachedConfig {
public:
    TcCachedConfig() = default;
    TcCachedConfig(const TcCachedConfig&) = delete;
    TcCachedConfig& operator=(const TcCachedConfig&) = delete;

    void Add(std::unique_ptr<TcCachedConfigItem> aItem) { fItems.Add(std::move(aItem)); }
    //! The first matching item, its `LastUsage` set to now; null when none.
    TcCachedConfigItem* FindItem(const std::string& aApplication, const std::string& aLanguage,
                                 const std::string& aIdentifier);
    //! Takes the item out and frees it.
    void Remove(TcCachedConfigItem* aItem) { fItems.Remove(aItem); }
    //! Deletes the files and items that may be flushed.
    void Flush(TDateTime aFlushIfCreatedBefore);

    const std::string& CacheFolder() const noexcept { return fCacheFolder; }
    //! The folder becomes aSessionCacheFolder/Config; a new folder is created
    //! and its files become items (stale ones are deleted).
    void SetCacheFolder(const std::string& aSessionCacheFolder);
    TcLockList<TcCachedConfigItem>& Items() noexcept { return fItems; }

private:
    TcLockList<TcCachedConfigItem> fItems;
    std::string fCacheFolder;
};

} // namespace vor
