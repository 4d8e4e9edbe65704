/*
 * Turns a connected login into a user with a name, roles, permissions and views to open, and
 * answers access questions from those lists. Validate supplies the ID that Initialize looks
 * everything up with, and Initialize also needs the device's ID, so both must be ready first. Data
 * comes either from the session's cache database or by SQL over its transaction; a user the cache
 * does not know is read entirely by SQL. Afterwards the checks work on the loaded lists alone,
 * until Finalize empties them.
 */
#include "platform/session/base_user.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/permission_expression.hpp"

namespace vor {

namespace {

// Lets loading code add the same name repeatedly without checking: a permission granted by two
// roles is added twice but listed once.
void MakeSortedUnique(TStringList& aList) {
    aList.SetSorted(true);
    aList.SetDuplicates(TStringList::TDuplicates::dupIgnore);
}

} // namespace

TcBaseUser::TcBaseUser(TcBaseSession& aSession) : fSession(aSession) {
    MakeSortedUnique(Roles);
    MakeSortedUnique(Permissions);
}

// ID, Username and fPassword are set only once a matching row is found, so a refused login leaves
// them as they were. An exception also ends as false, so the caller cannot tell a database error
// from a refusal except by the debug log.
bool TcBaseUser::Validate(const std::string& aUserName, const std::string& aPassword) {
    try {
        // The server checked the password of the login it connected: that
        // must be this user (without a password the client library connects
        // the process's own login instead of the name given).
        const std::string connected = Trim(fSession.CT().GetDBStr("SELECT CURRENT_USER FROM RDB$DATABASE"));
        if (!SameText(connected, aUserName)) {
            fSession.Debug("Login " + UpperCase(aUserName) + " is not the database user " + connected + ".",
                           1);
            return false;
        }
        // Both sides are upper-cased, so a login typed as "anna" matches a LoginName stored as
        // "Anna". A blocked user gives no row and is refused like an unknown one.
        std::unique_ptr<TcQuery> query = fSession.CT().CreateQry(
            "SELECT ID FROM Orv$User WHERE    Upper(LoginName) = :UserName AND    Blocked = 'N'");
        query->ParamByName("UserName").SetAsString(UpperCase(aUserName));
        query->Open();
        if (query->Eof()) return false;
        ID = query->Fields(0).AsInteger();
        Username = UpperCase(aUserName);
        fPassword = aPassword;
        return true;
    } catch (const std::exception& e) {
        fSession.Debug(e.what(), 1);
        return false;
    }
}

void TcBaseUser::Initialize() {
    ISessionCacheDB* cache = fSession.UseCacheDB ? fSession.CacheDB() : nullptr;
    std::string cachedName;
    // Must be settled before InitializeRolesAndPermissions runs, because that method chooses
    // between cache and SQL by this flag.
    UserInCache = cache != nullptr && cache->FindUser(ID, cachedName);
    if (UserInCache) {
        Name = cachedName;
    } else {
        std::unique_ptr<TcQuery> query =
            fSession.CT().CreateQry("SELECT ID, Name FROM Orv$User WHERE    ID = :ID");
        query->ParamByName("ID").SetAsInteger(ID);
        query->Open();
        if (query->Eof()) RaiseUserErrorFmt("User %d not registered. [CacheDB]", {ID});
        Name = query->FieldByName("Name").AsString();
    }
    // Fills RoleIDs, which the cache branch below walks to collect the views of the roles.
    InitializeRolesAndPermissions(fSession.CT());

    AutoOpenViews.clear();
    if (cache != nullptr && UserInCache) {
        // The user's own views go in before those of the roles. With own views 7, 3 and role views
        // 3, 9 the result is 7, 3, 9.
        for (const int32_t view : cache->UserAutoOpenViews(ID))
            AddAutoOpenView(view);
        for (const int32_t role : RoleIDs) {
            for (const int32_t view : cache->RoleAutoOpenViews(role))
                AddAutoOpenView(view);
        }
    } else {
        for (const char* sql :
             {"SELECT    Orv$View FROM    Orv$UserAutoOpenView WHERE    Orv$User=%d ORDER BY    SeqNr ",
              "SELECT    AO.Orv$View FROM    Orv$RoleAutoOpenView AO    JOIN Orv$UserRole UR ON "
              "(UR.Orv$Role=AO.Orv$Role AND UR.Orv$User=%d) ORDER BY    SeqNr "}) {
            std::unique_ptr<TcQuery> query = fSession.CT().ExecQry(sql, {ID});
            for (; !query->Eof(); query->Next())
                AddAutoOpenView(query->Fields(0).AsInteger());
        }
    }
    AutoExecuteActions.Clear();
}

// Keeps the first position of a view and drops later repeats. The list stays in opening order,
// hence the linear search instead of sorting.
void TcBaseUser::AddAutoOpenView(int32_t aViewID) {
    if (std::find(AutoOpenViews.begin(), AutoOpenViews.end(), aViewID) == AutoOpenViews.end()) {
        AutoOpenViews.push_back(aViewID);
    }
}

// The name list drops repeats by itself, but PermissionIDs is a plain vector: with aCheckID false
// the ID is appended even if already present. Role permissions are added with the check, since
// several roles often share one.
void TcBaseUser::AddPermission(const std::string& aIdentifier, int32_t aID, bool aCheckID) {
    Permissions.Add(UpperCase(aIdentifier));
    if (!aCheckID || !HasPermissionID(aID)) PermissionIDs.push_back(aID);
}

// Rebuilds the four lists from scratch, so it can be called again to pick up changed grants. aCT
// is used only when the data does not come from the cache.
void TcBaseUser::InitializeRolesAndPermissions(TcVorTransaction& aCT) {
    Roles.Clear();
    RoleIDs.clear();
    Permissions.Clear();
    PermissionIDs.clear();
    ISessionCacheDB* cache = fSession.UseCacheDB && UserInCache ? fSession.CacheDB() : nullptr;
    const int32_t deviceID = fSession.Device().ID;
    if (cache != nullptr) {
        for (const auto& [identifier, id] : cache->UserRoles(ID)) {
            Roles.Add(identifier);
            RoleIDs.push_back(id);
        }
        for (const auto& [identifier, id] : cache->UserPermissions(ID))
            AddPermission(identifier, id, false);
        for (const auto& [identifier, id] : cache->DevicePermissions(deviceID))
            AddPermission(identifier, id, false);
        for (const int32_t role : RoleIDs) {
            for (const auto& [identifier, id] : cache->RolePermissions(role))
                AddPermission(identifier, id, true);
        }
        return;
    }
    {
        std::unique_ptr<TcQuery> query = aCT.ExecQry(
            "SELECT DISTINCT R.Identifier, R.ID FROM    Orv$Role R    JOIN Orv$UserRole UR ON (R.ID = "
            "UR.Orv$Role) WHERE    UR.Orv$User = %d",
            {ID});
        for (; !query->Eof(); query->Next()) {
            Roles.Add(query->Fields(0).AsString());
            RoleIDs.push_back(query->Fields(1).AsInteger());
        }
    }
    // IDColumn says which of the two result columns holds the ID; the identifier is in the other
    // one, at 1 - IDColumn. For the role query IDColumn is 1, so the identifier is read from
    // column 0.
    struct Source {
        const char* SQL;
        int32_t Arg;
        int IDColumn;
    };
    const Source sources[] = {
        {"SELECT P.ID, P.Identifier FROM    Orv$UserPermission UP    JOIN Orv$Permission P ON "
         "(UP.Orv$Permission "
         "= P.ID) WHERE    UP.Orv$User = %d",
         ID, 0},
        {"SELECT P.ID, P.Identifier FROM    Orv$DevicePermission DP    JOIN Orv$Permission P ON "
         "(DP.Orv$Permission = P.ID) WHERE    DP.Orv$Device = %d",
         deviceID, 0},
        {"SELECT DISTINCT P.Identifier, P.ID FROM    Orv$UserRole UR    JOIN Orv$RolePermission RP ON "
         "(UR.Orv$Role "
         "= RP.Orv$Role)    JOIN Orv$Permission P ON (RP.Orv$Permission = P.ID) WHERE    UR.Orv$User = %d",
         ID, 1},
    };
    // DISTINCT removes repeats only within the role query, so the ID check stays on to catch a
    // permission the user or device already brought.
    for (const Source& source : sources) {
        std::unique_ptr<TcQuery> query = aCT.ExecQry(source.SQL, {source.Arg});
        for (; !query->Eof(); query->Next()) {
            const int32_t id = query->Fields(source.IDColumn).AsInteger();
            AddPermission(query->Fields(1 - source.IDColumn).AsString(), id, true);
        }
    }
}

bool TcBaseUser::HasPermission(const std::string& aPermission) const {
    return EvaluatePermissionExpression(aPermission, Permissions);
}

bool TcBaseUser::HasPermissionID(int32_t aID) const {
    return std::find(PermissionIDs.begin(), PermissionIDs.end(), aID) != PermissionIDs.end();
}

bool TcBaseUser::HasRole(const std::string& aRole) const {
    int index = 0;
    return Roles.Find(UpperCase(aRole), index);
}

bool TcBaseUser::HasRoleID(int32_t aID) const {
    return std::find(RoleIDs.begin(), RoleIDs.end(), aID) != RoleIDs.end();
}

// "yes" gives "Y" and "n" gives "N". Other text is passed on unchanged, not upper-cased, as a
// permission expression.
std::string TcBaseUser::YesNoValueOrCheckPermission(const std::string& aValue) const {
    const std::string value = UpperCase(aValue);
    if (value == "Y" || value == "N") return value;
    if (value == "YES" || value == "NO") return value.substr(0, 1);
    return HasPermission(aValue) ? "Y" : "N";
}

// The three built-in names are tested first, so they take precedence over entries of the same name
// in Properties. An unknown name gives an empty string.
std::string TcBaseUser::GetProperty(const std::string& aPropertyName) {
    if (SameText(aPropertyName, "ID")) return IntToStr(ID);
    if (SameText(aPropertyName, "UserName")) return Username;
    if (SameText(aPropertyName, "Name")) return Name;
    const int32_t index = Properties.IndexOf(aPropertyName);
    return index < 0 ? std::string() : Properties.GetValueByIndex(index);
}

void TcBaseUser::SetProperty(const std::string& aPropertyName, const std::string& aValue) {
    Properties.SetValue(aPropertyName, aValue);
}

// The database goes first: if it raises, fPassword keeps the old password, which still matches the
// login.
void TcBaseUser::ChangePassword(const std::string& aCurrentPassword, const std::string& aNewPassword) {
    fSession.DBVor().ChangeCurrentUserPassword(aCurrentPassword, aNewPassword);
    fPassword = aNewPassword;
}

// Returns the object to its state before Validate, with ID back at -1, so that nothing of one
// login carries over to the next.
void TcBaseUser::Finalize() {
    ID = -1;
    Username.clear();
    Name.clear();
    fPassword.clear();
    UserInCache = false;
    Roles.Clear();
    RoleIDs.clear();
    Permissions.Clear();
    PermissionIDs.clear();
    AutoOpenViews.clear();
    AutoExecuteActions.Clear();
    Properties.Clear();
}

} // namespace vor
