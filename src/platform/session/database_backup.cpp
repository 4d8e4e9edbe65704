/*
 * Works out where a backup goes and under which login, then runs it through the session's database
 * services. The questions come first, the file name and then the login, so the progress display
 * appears only once both are settled. The service's output lines feed that display through a
 * callback while the backup runs.
 */
#include "platform/session/database_backup.hpp"

#include <filesystem>

#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "core/ini_string_list.hpp"
#include "core/strings.hpp"
#include "firebird/services/database_vor.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/progress.hpp"

namespace vor {

namespace fs = std::filesystem;

namespace {

std::string SuffixPart(const std::string& aSuffix) {
    return aSuffix.empty() ? std::string() : " - " + aSuffix;
}

//! Hides the progress display again, also when the backup fails.
struct TProgressShown {
    // May be null for a session without a progress display; the destructor then does nothing.
    IProgress* Progress;
    ~TProgressShown() {
        if (Progress) Progress->Hide();
    }
};

} // namespace

std::string LocalBackupFileName(const std::string& aDatabasePath, const std::string& aSuffix) {
    fs::path file(aDatabasePath);
    // Only the last extension goes: "/data/shop.fdb" with suffix "daily" becomes "/data/shop -
    // daily.fbk".
    file.replace_extension();
    return file.string() + SuffixPart(aSuffix) + ".fbk";
}

std::string CreateDatabaseBackup(TcBaseSession& aSession, const std::string& aSuffix) {
    std::string server;
    std::string path;
    SplitDatabaseURL(aSession.ActiveDatabaseURL(), server, path);
    std::string backupFile;
    // The server's path keeps its extension, so "shop.fdb" is proposed as "shop.fdb - daily.fbk",
    // which the dialog may change.
    if (!server.empty()) {
        // a file on the database server, where the service writes it
        backupFile = path + SuffixPart(aSuffix) + ".fbk";
        if (!Dialogs().PromptForSaveFileName("Database name", ".fbk", "",
                                             "Firebird backups|*.fbk|All files|*.*", backupFile))
            return {};
    } else {
        backupFile = LocalBackupFileName(path, aSuffix);
    }

    std::string userName = "SYSDBA";
    std::string password;
    std::unique_ptr<TcIniStringList> ini = aSession.GetIniFile();
    // Without an ini the developer name is empty, which leads to the login dialog; the branch that
    // reads through ini again is reached only when ini is not null.
    const std::string developer = ini ? Trim(ini->ReadString("Development", "DeveloperAccount", "")) : "";
    if (!developer.empty() && SameText(developer, aSession.User().Username)) {
        password = ServerAdministratorPassword(ini->ReadString("Common", "ServerPasswordFile", ""));
    } else if (!Dialogs().LoginDialog("User login for backups", userName, password)) {
        throw EAbort("");
    }

    IProgress* progress = aSession.Progress();
    if (progress) {
        progress->Show();
        progress->SetState("Backup database", "");
    }
    // Declared before the backup starts, so its destructor hides the display on a normal return,
    // on an exception and on the abort below.
    TProgressShown shown{progress};
    std::string written = aSession.DBVor().BackupDatabase(backupFile, kSessionBackupFilesToKeep, userName,
                                                          password, [progress](const std::string& aLine) {
                                                              if (progress) progress->SetSubState(aLine);
                                                          });
    // the login the backup asked for itself was cancelled
    if (written.empty()) throw EAbort("");
    return written;
}

} // namespace vor
