// A view session over given settings: defines, development mode, the
// user's permissions and super-user flag, language, meta version and an
// optional transaction and cache database. It stands where the application session is not
// running (the command-line checker, the cache builder's tools, tests).
#pragma once

#include <set>

#include "core/strings.hpp"
#include "platform/views/view_types.hpp"

namespace vor {

class TcSimpleViewSession : public IViewSession {
public:
    bool HasDefine(std::string_view aName) const override { return fDefines.count(UpperCase(aName)) > 0; }
    bool DevelopmentMode() const override { return fDevelopmentMode; }
    //! A permission expression: names separated by blanks, each optionally
    //! negated with "!"; every item must hold.
    bool UserHasPermission(std::string_view aPermission) override;
    bool UserIsSuperUser() override { return fSuperUser; }
    bool UserHasPermissionID(int aID) override { return fPermissionIDs.count(aID) > 0; }
    TLanguage Language() const override { return fLanguage; }
    int MetaVersion() const override { return fMetaVersion; }
    bool HasConfigData(std::string_view aIdentifier) override {
        return fConfigData.count(UpperCase(aIdentifier)) > 0;
    }
    TcTransaction* Transaction() override { return fTransaction; }
    TcCacheDB* CacheDB() override { return fCacheDB; }
    std::string ApplicationIdentifier() const override { return fApplicationIdentifier; }

    void AddDefine(std::string_view aName) { fDefines.insert(UpperCase(aName)); }
    void AddPermission(std::string_view aName) { fPermissions.insert(UpperCase(aName)); }
    void AddConfigData(std::string_view aName) { fConfigData.insert(UpperCase(aName)); }
    void AddPermissionID(int aID) { fPermissionIDs.insert(aID); }

    bool fDevelopmentMode = false;
    bool fSuperUser = false;
    TLanguage fLanguage = lEN;
    int fMetaVersion = 33;
    TcTransaction* fTransaction = nullptr;
    TcCacheDB* fCacheDB = nullptr;
    std::string fApplicationIdentifier;

private:
    std::set<std::string> fDefines;
    std::set<std::string> fPermissions;
    std::set<std::string> fConfigData;
    std::set<int> fPermissionIDs;
};

} // namespace vor
