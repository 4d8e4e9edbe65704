/*
 * Takes a command-line program from a project file to a logged-in session. The settings are read
 * first, since they fill the database list the active database is chosen from. The login data is
 * then gathered in the presenter, where later sources overwrite earlier ones, and a password check
 * may stop the run before the session logs in.
 */
#include "platform/session/active_database.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "core/ini_string_list.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/login_passwords.hpp"
#include "platform/session/presenter.hpp"

namespace vor {

void ChooseActiveDatabase(TcBaseSession& aSession) {
    TcValueStringlist& databases = aSession.AvailableDatabases;
    if (const int32_t active = databases.IndexOf("Active"); active >= 0) {
        // The name is copied before the entry is deleted, as the index no longer refers to it
        // afterwards.
        const std::string name = databases.GetValueByIndex(active);
        databases.Delete(active);
        aSession.SetActiveDatabaseName(name);
    } else if (databases.Count() == 1) {
        aSession.SetActiveDatabaseName(databases.GetName(0));
    }
}

std::string OpenProjectFile(TcBaseSession& aSession, const std::string& aPath, const std::string& aDatabase) {
    if (!std::filesystem::is_regular_file(aPath)) return "project file " + aPath + " not found.";
    // The path must be set before LoadIniSettings.
    aSession.SetIniFileName(std::filesystem::absolute(aPath).string());
    aSession.LoadIniSettings();
    ChooseActiveDatabase(aSession);
    if (!aDatabase.empty()) {
        // Checked before it is set, so an unlisted name leaves the choice made above in place.
        if (aSession.GetDatabaseURLByName(aDatabase).empty())
            return "database " + aDatabase + " is not listed in " + aSession.IniFileName();
        aSession.SetActiveDatabaseName(aDatabase);
    } else if (!aSession.ActiveDatabaseName().empty() && aSession.ActiveDatabaseURL().empty()) {
        return "the active database " + aSession.ActiveDatabaseName() + " is not listed in " +
               aSession.IniFileName();
    }
    // Also reached with no active database, for example when two are listed, no "Active" entry
    // exists and aDatabase is empty.
    return {};
}

int CommandLineLogin(TcBaseSession& aSession, TcHeadlessPresenter& aPresenter, const std::string& aProgram,
                     const std::string& aProjectFile, const std::string& aDatabase, const std::string& aUser,
                     const std::string& aRole, bool aPasswordStdin) {
    if (const std::string problem = OpenProjectFile(aSession, aProjectFile, aDatabase); !problem.empty()) {
        std::cerr << aProgram << ": " << problem << "\n";
        return 1;
    }
    aPresenter.LoadLoginFromIni(*aSession.GetIniFile());
    // A variable that is set but empty still replaces the ini's password.
    if (const char* password = std::getenv("VOR_PASSWORD")) aPresenter.Password = password;
    if (aPasswordStdin) std::getline(std::cin, aPresenter.Password);
    // An empty argument keeps the ini's value.
    if (!aUser.empty()) aPresenter.LoginName = aUser;
    if (!aRole.empty()) aPresenter.Role = aRole;
    // Tested only after both sources of the name have been read.
    if (aPresenter.LoginName.empty()) {
        std::cerr << aProgram << ": no user given (-u USER or Common/Loginname)\n";
        return 2;
    }
    // the project's verifiers, where it names them, judge the password as
    // they do for the desktop client (an embedded database checks none)
    const std::string verifiers =
        LoginPasswordFileOf(*aSession.GetIniFile(), "Common", aSession.IniFileName());
    // An empty verifier path skips this check.
    if (!verifiers.empty() && !CheckLoginPassword(verifiers, aPresenter.LoginName, aPresenter.Password)) {
        std::cerr << aProgram << ": Your user name and password are not defined.\n";
        return 1;
    }
    // Exceptions from Login are not caught here, so 0 means that it returned normally.
    aSession.Login();
    return 0;
}

} // namespace vor
