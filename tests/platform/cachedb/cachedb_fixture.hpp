// A platform database with a small application's metadata, built once per
// test program, and a session that records what the cache asks of it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/platform_database.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/create_cache_db.hpp"

namespace vor::test {

class TestCacheSession : public IcCacheDBBuildSession {
public:
    bool CacheDBChanged() const override { return fChanged; }
    void SetCacheDBChanged(bool aValue) override { fChanged = aValue; }
    void HandleLookupDefinitionChange(const std::string& aIdentifier) override {
        Changes.push_back(aIdentifier);
    }
    TcCacheDB* CacheDB() override { return Cache.get(); }
    bool DevelopmentMode() const override { return Development; }
    int32_t MetaVersion() const override { return Meta; }
    void SetCacheDB(std::unique_ptr<TcCacheDB> aCacheDB) override { Cache = std::move(aCacheDB); }

    bool fChanged = false;
    bool Development = false;
    int32_t Meta = 34;
    std::vector<std::string> Changes;
    std::unique_ptr<TcCacheDB> Cache;
};

//! The fixture's platform database (built on first use, dropped at exit).
PlatformDatabase& CacheFixtureDatabase();

//! Builds the cache of aDB in one committed run; the session holds the result.
void BuildCache(TcDatabase& aDB, TestCacheSession& aSession);

} // namespace vor::test
