// User maintenance: application users exist as users of the database server
// (who log in with their password) and as `Orv$User` rows (login name, name,
// blocked flag) that roles and permissions hang on. These operations keep
// both in step for an administrator who types the server administrator's
// credentials: create or update one user, deactivate one, reset every
// user's password. The server's users change through the session's database
// services; the rows and grants through a connection of the administrator's
// own, made for one operation and freed after it.
//
// A database that checks no passwords (an embedded one) proves a login with
// the project's password file ([Common] LoginPasswordFile): a created or
// updated user's verifier is written there too, so that the user can log in
// with the new password, and a deactivated user's verifier is taken out.
// `Orv$User.Password_` never holds a password, only "Invalid".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vor {

class TcBaseSession;
class TcVorTransaction;

//! The server administrator's credentials as typed in the window.
struct TcAdministratorLogin {
    std::string UserName;
    std::string Password;
};

class TcUserMaintenance {
public:
    //! aCT is the window's own transaction (reads, and the revokes the
    //! logged-in user granted).
    TcUserMaintenance(TcBaseSession& aSession, TcVorTransaction& aCT) : fSession(aSession), fCT(aCT) {}

    //! Creates the server user (or sets its password), inserts or unblocks
    //! its `Orv$User` row (the name only changes when aName is given) and
    //! grants aRole. A login or role that is no plain identifier is refused
    //! before anything changes. Answers "User %s created, ID %d" or "User %s
    //! updated, ID %d" in the session's language.
    std::string CreateOrUpdateUser(const std::string& aLoginName, const std::string& aPassword,
                                   const std::string& aName, const std::string& aRole,
                                   const TcAdministratorLogin& aAdmin, int32_t* aID = nullptr);
    //! Removes the server user, then (also when that failed) blocks the row
    //! and revokes the login's roles that the administrator or the logged-in
    //! user granted; the removal's error is raised after that. The
    //! logged-in user's own ID is refused ("User not deleted.") before
    //! anything changes. aDisplayName names the user in messages.
    std::string DeactivateUser(int32_t aUserID, const std::string& aDisplayName,
                               const TcAdministratorLogin& aAdmin);
    //! Gives every unblocked login but "SYSDBA" a new random password and
    //! the role Application (with the admin option for the logged-in user),
    //! and takes each user's name from the table Relatie. Answers the logins
    //! with their new passwords, to be shown once and kept nowhere.
    //! aProgress (optional) is told each login.
    std::vector<std::pair<std::string, std::string>>
    RemakeAllUsers(const TcAdministratorLogin& aAdmin,
                   const std::function<void(const std::string&)>& aProgress = {});

    //! The unblocked users (ID, name or else login) by name: the rows of the
    //! cached query ORV$ACTIVEUSER, read afresh.
    std::vector<std::pair<int32_t, std::string>> ActiveUsers();

private:
    //! The password file of a database that checks no passwords; empty otherwise.
    std::string LoginPasswordFile() const;
    //! Tells the cache database that Orv$User changed.
    void UserTableChanged();

    TcBaseSession& fSession;
    TcVorTransaction& fCT;
};

//! A new random password of 16 letters and digits from the system's secure source.
std::string NewRandomPassword();

} // namespace vor
