/*
 * Changes a user in up to four places: the account on the database server, the verifier in the
 * password file where one is in use, the `Orv$User` row and the role grants. Creating and
 * deactivating a user write the row on a short-lived administrator connection, while remaking all
 * users works in the window's transaction `fCT`. The tests that refuse a request come before the
 * first change. The cache database is signalled after the commits, so that a reader who reacts to
 * the signal can find the new rows.
 */
#include "platform/session/user_maintenance.hpp"

#include <openssl/rand.h>

#include <memory>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/ini_string_list.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "firebird/services/database_vor.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/login_passwords.hpp"
#include "platform/session/session_hooks.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

//! The administrator's connection for one operation: a database object of
//! the session's class on the session's database, without role.
std::unique_ptr<TcDatabase> AdministratorConnection(TcBaseSession& aSession,
                                                    const TcAdministratorLogin& aAdmin) {
    // A missing database object is raised here, before `Connect` would go through a null pointer.
    // The caller owns the connection and has to free its queries before it.
    std::unique_ptr<TcDatabase> db = CreateDatabaseVorObject();
    if (!db) RaiseInternalError("TcUserMaintenance", "No database class is installed.");
    db->Connect(aSession.ActiveDatabaseURL(), aAdmin.UserName, aAdmin.Password, "");
    return db;
}

// Dutch is used for lNL alone; every other language gets the English text.
bool English(const TcBaseSession& aSession) {
    return aSession.Language() != lNL;
}

} // namespace

// Builds the password from random bytes by rejection sampling. The alphabet has 57 characters (I,
// O, l, 0 and 1 are left out, as they are easily misread), and 256 % 57 = 28, so only bytes below
// 228 = 4 x 57 count. Byte 227 gives index 56, the last character '9'; byte 228 is dropped, as it
// would favour the first letters.
std::string NewRandomPassword() {
    static const char cAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    constexpr size_t cSize = sizeof cAlphabet - 1;
    std::string password;
    // One round of 32 bytes nearly always yields 16 usable ones; when too many are dropped, the
    // loop draws again and continues the same password.
    while (password.size() < 16) {
        unsigned char bytes[32];
        // `RAND_bytes` answers 1 on success only. Any other answer has to stop here, or the
        // password would be made of uninitialised memory.
        if (RAND_bytes(bytes, sizeof bytes) != 1) RaiseInternalError("NewRandomPassword", "No random bytes.");
        for (unsigned char b : bytes)
            // drop the bytes above the last whole multiple: every letter equally likely
            if (b < 256 - 256 % cSize && password.size() < 16) password += cAlphabet[b % cSize];
    }
    return password;
}

// Callers take an empty answer as "no verifier to keep" and skip the file. That is the answer for
// a database that is not embedded and for a session without an ini file.
std::string TcUserMaintenance::LoginPasswordFile() const {
    if (!IsEmbeddedDatabase(fSession.ActiveDatabaseURL())) return {};
    std::unique_ptr<TcIniStringList> ini = fSession.GetIniFile();
    return ini ? LoginPasswordFileOf(*ini, "Common", fSession.IniFileName()) : std::string();
}

// The cache knows tables by number, so the ID of `Orv$User` is looked up by its identifier, in
// whatever case it is stored. Without a cache, or without a row for the table, nothing is
// signalled.
void TcUserMaintenance::UserTableChanged() {
    ISessionCacheDB* cache = fSession.CacheDB();
    if (!cache) return;
    auto query = fCT.TA().CreateQry("SELECT ID FROM Orv$Table WHERE UPPER(Identifier) = 'ORV$USER'");
    query->Open();
    if (!query->Eof()) cache->TableChanged(query->Fields(0).AsInteger());
}

std::string TcUserMaintenance::CreateOrUpdateUser(const std::string& aLoginName, const std::string& aPassword,
                                                  const std::string& aName, const std::string& aRole,
                                                  const TcAdministratorLogin& aAdmin, int32_t* aID) {
    // both go into a GRANT statement as they stand
    if (!IsPlainSqlIdentifier(aLoginName))
        RaiseUserErrorFmt("The login name %s is not a plain name (a letter, then letters, digits, _ or $).",
                          {aLoginName});
    if (!IsPlainSqlIdentifier(aRole))
        RaiseUserErrorFmt("The role %s is not a plain name (a letter, then letters, digits, _ or $).",
                          {aRole});
    // Connecting comes first: when it raises, neither the server user nor the password file has
    // been touched.
    std::unique_ptr<TcDatabase> admin = AdministratorConnection(fSession, aAdmin);
    fSession.DBVor().CreateOrModifyUser(aLoginName, aPassword, aAdmin.UserName, aAdmin.Password);
    if (const std::string file = LoginPasswordFile(); !file.empty())
        WriteLoginPasswordVerifier(file, aLoginName, aPassword);

    TcTransaction& ta = admin->Transaction();
    auto find = ta.CreateQry("SELECT ID FROM Orv$User WHERE LoginName = :LoginName");
    find->ParamByName("LoginName").SetAsString(aLoginName);
    find->Open();
    // No row for the login means insert, a row means update. The ID is copied out here because the
    // query is freed before the next statement.
    const bool created = find->Eof();
    int32_t id = created ? 0 : find->Fields(0).AsInteger();
    find.reset();
    if (created) {
        auto insert = ta.CreateQry("INSERT INTO Orv$User(ID, LoginName, Name, Password_, Blocked) "
                                   "VALUES (:ID, :LoginName, :Name, :Password_, 'N')");
        insert->ParamByName("LoginName").SetAsString(aLoginName);
        insert->ParamByName("Name").SetAsString(aName);
        insert->ParamByName("Password_").SetAsString("Invalid");
        // `ID` is the one parameter not set above; it is left to this call, whose result is the ID
        // reported to the caller.
        id = static_cast<int32_t>(insert->GetIDAndExecute("gOrv$User"));
    } else {
        // The statement without `Name` leaves the stored name alone. The parameter exists in the
        // second text only, so the test before setting it must stay the same as this one.
        auto update = ta.CreateQry(
            aName.empty() ? "UPDATE Orv$User SET Blocked = 'N', Password_ = :Password_ WHERE ID = :ID"
                          : "UPDATE Orv$User SET Blocked = 'N', Name = :Name, Password_ = :Password_ "
                            "WHERE ID = :ID");
        if (!aName.empty()) update->ParamByName("Name").SetAsString(aName);
        update->ParamByName("Password_").SetAsString("Invalid");
        update->ParamByName("ID").SetAsInteger(id);
        update->Execute();
    }
    // A GRANT takes no parameters for its names, hence the text formatting and the identifier
    // checks at the start. It shares the transaction of the row, so both take effect with the one
    // commit.
    ta.ExecSQL(Format("GRANT %s TO %s", {aRole, aLoginName}));
    ta.Commit();
    admin.reset();
    UserTableChanged();
    if (aID) *aID = id;
    if (English(fSession))
        return Format(created ? "User %s created, ID %d" : "User %s updated, ID %d", {aLoginName, id});
    return Format(created ? "Gebruiker %s aangemaakt, ID %d" : "Gebruiker %s gewijzigd, ID %d",
                  {aLoginName, id});
}

// Only a NULL name falls back to the login name. `ORDER BY 2` sorts on that combined column, so a
// user without a name is listed under the login.
std::vector<std::pair<int32_t, std::string>> TcUserMaintenance::ActiveUsers() {
    std::vector<std::pair<int32_t, std::string>> users;
    auto query = fCT.TA().CreateQry(
        "SELECT ID, COALESCE(Name, LoginName) FROM Orv$User WHERE Blocked = 'N' ORDER BY 2");
    query->Open();
    for (; !query->Eof(); query->Next())
        users.emplace_back(query->Fields(0).AsInteger(), Trim(query->Fields(1).AsString()));
    return users;
}

std::string TcUserMaintenance::DeactivateUser(int32_t aUserID, const std::string& aDisplayName,
                                              const TcAdministratorLogin& aAdmin) {
    if (aUserID == fSession.User().ID) RaiseUserError("User not deleted.");
    auto read = fCT.TA().CreateQry("SELECT LoginName FROM Orv$User WHERE ID = :ID");
    read->ParamByName("ID").SetAsInteger(aUserID);
    read->Open();
    if (read->Eof())
        RaiseUserErrorFmt(English(fSession) ? "%s not found." : "%s niet gevonden.", {aDisplayName});
    const std::string login = Trim(read->Fields(0).AsString());
    read.reset();

    // The login name was read through `fCT` and copied, since everything below needs it: the
    // server user, the grants and the password file all go by name, not by ID.
    std::unique_ptr<TcDatabase> admin = AdministratorConnection(fSession, aAdmin);
    // Holds the error of the removal while the remaining steps run; it is rethrown at the very
    // end, in place of the success text.
    std::exception_ptr removal;
    try {
        fSession.DBVor().DeleteUser(login, aAdmin.UserName, aAdmin.Password);
    } catch (...) {
        removal = std::current_exception();
    }
    // the row is blocked and the roles revoked whether or not the server user went
    TcTransaction& ta = admin->Transaction();
    ta.ExecSQL(Format("UPDATE Orv$User SET Blocked = 'Y' WHERE ID = %d", {aUserID}));
    // In Firebird's privilege table 'M' marks membership of a role, and the relation name is then
    // the role's name. The system columns are blank-padded, hence the TRIMs.
    auto roles = ta.CreateQry("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$GRANTOR) FROM RDB$USER_PRIVILEGES "
                              "WHERE RDB$USER = :UserName AND RDB$PRIVILEGE = 'M'");
    // Names granted without quotes are stored in upper case, so a login `jan` has to be looked up
    // as `JAN`.
    roles->ParamByName("UserName").SetAsString(UpperCase(login));
    roles->Open();
    // The grants are collected first, so that the query on the privilege table is closed before
    // the REVOKE statements change that table.
    std::vector<std::pair<std::string, std::string>> grants;
    for (; !roles->Eof(); roles->Next())
        grants.emplace_back(roles->Fields(0).AsString(), roles->Fields(1).AsString());
    roles.reset();
    // A plain REVOKE takes back what the executing user granted, so each one runs on the
    // connection of its grantor: the administrator's or, through `fCT`, the logged-in user's. A
    // grant by a third user is left as it is.
    for (const auto& [role, grantor] : grants) {
        const std::string revoke = Format("REVOKE %s FROM %s", {role, login});
        if (SameText(grantor, aAdmin.UserName))
            ta.ExecSQL(revoke);
        else if (SameText(grantor, fSession.User().Username))
            fCT.TA().ExecSQL(revoke);
    }
    // The revokes are spread over two transactions, so both need a commit; the administrator's,
    // which also holds the blocked row, goes first.
    ta.Commit();
    fCT.CommitRetaining();
    admin.reset();
    if (const std::string file = LoginPasswordFile(); !file.empty()) RemoveLoginPasswordVerifier(file, login);
    UserTableChanged();
    if (removal) std::rethrow_exception(removal);
    return English(fSession) ? "User deactivated." : "Gebruiker gedeactiveerd.";
}

std::vector<std::pair<std::string, std::string>>
TcUserMaintenance::RemakeAllUsers(const TcAdministratorLogin& aAdmin,
                                  const std::function<void(const std::string&)>& aProgress) {
    TcTransaction& ta = fCT.TA();
    // both prepared first: a database without Relatie stops before any password changes
    auto person = ta.CreateQry("SELECT InformeleNaam, Naam FROM Relatie WHERE Orv$User = :Orv$User");
    // ID 0 serves only to run the statement once; the same query is closed and reopened for each
    // user below.
    person->ParamByName("Orv$User").SetAsInteger(0);
    person->Open();
    auto rename = ta.CreateQry("UPDATE Orv$User SET Name = :Name WHERE ID = :ID");
    struct TUser {
        int32_t ID;
        std::string Login, Name;
    };
    // The list is read completely before the loop, which commits in every round and should not
    // depend on an open query.
    std::vector<TUser> users;
    {
        auto all = ta.CreateQry("SELECT ID, LoginName, Name FROM Orv$User WHERE Blocked = 'N' ");
        all->Open();
        for (; !all->Eof(); all->Next())
            users.push_back(
                {all->Fields(0).AsInteger(), Trim(all->Fields(1).AsString()), all->Fields(2).AsString()});
    }
    const std::string file = LoginPasswordFile();
    std::vector<std::pair<std::string, std::string>> passwords;
    for (const TUser& user : users) {
        if (aProgress) aProgress(user.Login);
        // The server's own administrator keeps its password and gets no grant, but its name is
        // still brought up to date below.
        if (user.Login != "SYSDBA") {
            const std::string password = NewRandomPassword();
            fSession.DBVor().CreateOrModifyUser(user.Login, password, aAdmin.UserName, aAdmin.Password);
            if (!file.empty()) WriteLoginPasswordVerifier(file, user.Login, password);
            passwords.emplace_back(user.Login, password);
        }
        // Commits what the previous round left open, its grant and its rename. The last round's
        // work is committed after the loop.
        fCT.CommitRetaining();
        if (user.Login != "SYSDBA") {
            // Within a quoted identifier a quote is doubled: `a"b` becomes `"a""b"`. Logins come
            // from the table here and are not checked as plain names, and quoting also keeps their
            // case.
            const std::string quoted = StringReplace(user.Login, "\"", "\"\"");
            ta.ExecSQL(user.Login == fSession.User().Username
                           ? Format("GRANT Application TO \"%s\" WITH ADMIN OPTION", {quoted})
                           : Format("GRANT Application TO \"%s\"", {quoted}));
        }
        person->Close();
        person->ParamByName("Orv$User").SetAsInteger(user.ID);
        person->Open();
        // A user without a row in Relatie keeps the present name. Otherwise `InformeleNaam` wins
        // when it differs, and `Naam` steps in when it is empty: informal "" with `Naam` "Jansen"
        // gives "Jansen".
        if (!person->Eof()) {
            const std::string informal = person->Fields(0).AsString();
            if (informal != user.Name) {
                // A rename that fails is shown and the loop goes on, so that one name does not
                // keep the remaining users from getting their passwords.
                try {
                    rename->ParamByName("Name").SetAsString(informal.empty() ? person->Fields(1).AsString()
                                                                             : informal);
                    rename->ParamByName("ID").SetAsInteger(user.ID);
                    rename->Execute();
                } catch (const std::exception& e) {
                    fSession.ShowMessage(e.what());
                }
            }
        }
    }
    fCT.CommitRetaining();
    UserTableChanged();
    return passwords;
}

} // namespace vor
