// src/platform/cachedb/session_cache_db.hpp
//
// The cache database as the session takes it: `TcSessionCacheDB` answers the
// session's look-ups (registry, users, roles, permissions, devices) from the
// mirrored tables, and `TcCacheDBLoader`, installed with `RegisterCacheDB`,
// loads the stored cache at login from a current cache file or the database.
// A stored cache that is damaged, or that was built for another meta version
// or other compiled-code formats, is refused, reported through the session
// and built again from the database; nothing of it is used.
#pragma once

#include <memory>
#include <string>

#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/create_cache_db.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_hooks.hpp"

namespace vor {

class TcSessionCacheDB : public ISessionCacheDB, private IcCacheDBSession {
public:
    explicit TcSessionCacheDB(std::unique_ptr<TcCacheDB> aCacheDB);
    ~TcSessionCacheDB() override;

    TcCacheDB& CacheDatabase() const noexcept { return *fCacheDB; }

    void CreateMapping(int32_t aMetaVersion) override;
    void InitSession(TcBaseSession& aSession, TcTransaction& aTransaction) override;
    void AnnounceUp() override { fCacheDB->BroadcastDatabaseUp(); }
    void AnnounceDown() override { fCacheDB->BroadcastDatabaseDown(); }
    void TableChanged(int32_t aTableID) override { fCacheDB->TableChanged(aTableID); }
    bool FindRegistrySection(const std::string& aName, int32_t& aSectionID, bool& aIsLive) override;
    std::vector<TRegistryKey> RegistryKeys(int32_t aSectionID, const std::string& aKeyName) override;
    bool FindUser(int32_t aUserID, std::string& aName) override;
    std::vector<std::pair<std::string, int32_t>> UserRoles(int32_t aUserID) override;
    std::vector<std::pair<std::string, int32_t>> UserPermissions(int32_t aUserID) override;
    std::vector<std::pair<std::string, int32_t>> DevicePermissions(int32_t aDeviceID) override;
    std::vector<std::pair<std::string, int32_t>> RolePermissions(int32_t aRoleID) override;
    std::vector<int32_t> UserAutoOpenViews(int32_t aUserID) override;
    std::vector<int32_t> RoleAutoOpenViews(int32_t aRoleID) override;
    bool FindDevice(const std::string& aIdentifier, TDevice& aDevice) override;

private:
    // the session as the cached queries see it
    bool CacheDBChanged() const override;
    void SetCacheDBChanged(bool aValue) override;
    void HandleLookupDefinitionChange(const std::string& aIdentifier) override;
    TcCacheDB* CacheDB() override { return fCacheDB.get(); }

    //! (IDENTIFIER, ID) of the rows of aTargetTable that the link rows of
    //! aLinkTable with aOwnerColumn = aOwnerID point at through aTargetColumn.
    std::vector<std::pair<std::string, int32_t>> Linked(const char* aLinkTable, const char* aOwnerColumn,
                                                        int32_t aOwnerID, const char* aTargetColumn,
                                                        const char* aTargetTable);
    std::vector<int32_t> AutoOpenViews(const char* aTable, const char* aOwnerColumn, int32_t aOwnerID);

    std::unique_ptr<TcCacheDB> fCacheDB;
    TcBaseSession* fSession = nullptr;
};

//! What a cache build asks of a logged-in session.
class TcSessionBuildContext : public IcCacheDBBuildSession {
public:
    explicit TcSessionBuildContext(TcBaseSession& aSession) : fSession(aSession) {}
    bool CacheDBChanged() const override { return fSession.CacheDBChanged; }
    void SetCacheDBChanged(bool aValue) override { fSession.CacheDBChanged = aValue; }
    void HandleLookupDefinitionChange(const std::string& aIdentifier) override {
        fSession.HandleLookupDefinitionChange(aIdentifier);
    }
    TcCacheDB* CacheDB() override { return fBuilt ? fBuilt.get() : nullptr; }
    bool DevelopmentMode() const override { return fSession.InDevelopmentMode(); }
    bool Silent() const override { return fSession.SilentMode; }
    int32_t MetaVersion() const override { return fSession.MetaVersion(); }
    TLanguage Language() const override { return fSession.Language(); }
    bool Confirm(const std::string& aQuestion) override {
        return fSession.MessageDialogConfirmation(aQuestion);
    }
    void ShowMessage(const std::string& aText) override { fSession.ShowMessage(aText); }
    void ClearCompiledScriptCache() override { fSession.CompiledScriptCache().clear(); }
    TcBaseSession* BaseSession() override { return &fSession; }
    std::string ApplicationIdentifier() const override { return fSession.ApplicationIdentifier(); }
    void CreateAppCache_AddDefinitions(TcInterBaseToMemDB& aCopier) override {
        fSession.CreateAppCache_AddDefinitions(aCopier);
    }
    void CreateAppCache_AfterStructureCreation(TcTransaction& aTA, TcCacheDB& aCacheDB) override;
    void CreateAppCache_ExecuteChecks(TcTransaction& aTA, std::vector<std::string>& aMessages,
                                      bool& aFatal) override;
    void SetCacheDB(std::unique_ptr<TcCacheDB> aCacheDB) override { fBuilt = std::move(aCacheDB); }
    //! The built cache, handed on once.
    std::unique_ptr<TcCacheDB> TakeCacheDB() { return std::move(fBuilt); }

private:
    TcBaseSession& fSession;
    std::unique_ptr<TcCacheDB> fBuilt;
};

class TcCacheDBLoader : public ICacheDBLoader {
public:
    std::unique_ptr<ISessionCacheDB> RetrieveCacheDB(TcBaseSession& aSession, TcTransaction& aTransaction,
                                                     const TcCacheDBLoadRequest& aRequest) override;
};

//! Builds the cache of the session's database in one run of its own
//! transaction and returns it (the stored copy, loaded back).
std::unique_ptr<TcCacheDB> BuildSessionCacheDB(TcBaseSession& aSession);

//! Installs the loader in the session's class registry (program start-up).
void RegisterCacheDB();

} // namespace vor
