// `TcBaseUser`: the logged-in user of a session: the `Orv$User` row, its
// roles, its permissions (its own, the device's and its roles') and the
// views to open after login. The session creates it from its class
// reference; the password given at login is kept only in memory, for
// further connections of the same user, and is never logged or shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "core/value_string_list.hpp"

namespace vor {

class TcBaseSession;
class TcVorTransaction;

class TcBaseUser {
public:
    explicit TcBaseUser(TcBaseSession& aSession);
    TcBaseUser(const TcBaseUser&) = delete;
    TcBaseUser& operator=(const TcBaseUser&) = delete;
    virtual ~TcBaseUser() = default;

    //! Loads name, roles, permissions and auto-open views (after `Validate`
    //! and the device's `Initialize`).
    virtual void Initialize();
    virtual void Finalize();
    //! True when the login is an unblocked `Orv$User`; sets `ID`, `Username`
    //! and `Password`. Any failure is logged (level 1) and answers false.
    virtual bool Validate(const std::string& aUserName, const std::string& aPassword);
    //! "ID", "UserName" and "Name" (case ignored), else `Properties`.
    virtual std::string GetProperty(const std::string& aPropertyName);
    virtual void SetProperty(const std::string& aPropertyName, const std::string& aValue);

    void InitializeRolesAndPermissions(TcVorTransaction& aCT);
    //! Evaluates a permission expression (platform/session/permission_expression.hpp).
    bool HasPermission(const std::string& aPermission) const;
    bool HasPermissionID(int32_t aID) const;
    bool HasRole(const std::string& aRole) const;
    bool HasRoleID(int32_t aID) const;
    bool IsSuperUser() const { return HasPermission("OPEN_GENERAL_VIEW"); }
    //! "Y" / "N" as given (any case; "YES" / "NO" by their first letter),
    //! else the permission expression's answer as "Y" or "N".
    std::string YesNoValueOrCheckPermission(const std::string& aValue) const;
    void ChangePassword(const std::string& aCurrentPassword, const std::string& aNewPassword);

    TcBaseSession& Session() const noexcept { return fSession; }
    int32_t ID = -1;
    std::string Username;
    std::string Name;
    bool UserInCache = false;
    //! Sorted, each once.
    TStringList Roles;
    std::vector<int32_t> RoleIDs;
    //! Upper-cased, sorted, each once.
    TStringList Permissions;
    std::vector<int32_t> PermissionIDs;
    std::vector<int32_t> AutoOpenViews;
    TStringList AutoExecuteActions;
    TcValueStringlist Properties;

    const std::string& Password() const noexcept { return fPassword; }

private:
    void AddPermission(const std::string& aIdentifier, int32_t aID, bool aCheckID);
    void AddAutoOpenView(int32_t aViewID);

    TcBaseSession& fSession;
    std::string fPassword;
};

} // namespace vor
