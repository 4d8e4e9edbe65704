// Backup and restore of a project's active database through the Firebird
// server's services: numbered backups, a restore over the database, and the
// backup followed by a restore that compacts it.
#include <filesystem>

#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "core/ini_string_list.hpp"
#include "desktop/vorplan/project_files.hpp"
#include "desktop/vorplan/project_manager.hpp"
#include "firebird/services/fb_services.hpp"

namespace fs = std::filesystem;

namespace vor::plan {

namespace {

//! The generations a backup of the manager keeps.
constexpr int kBackupGenerations = 10;

const char* const kInUse = "The database %s is in use. Close the programs that work on it and restore again.";

} // namespace

// Without an auto login both strings come back empty. BackupDatabase and RestoreDatabase pass them
// on like that, while BackupAndRestoreDatabase asks for a login instead.
void TcProjectManager::BackupCredentials(std::string& aUserName, std::string& aPassword) const {
    aUserName.clear();
    aPassword.clear();
    if (GetAutoLogin().empty()) return;
    aUserName = "SYSDBA";
    // the password is never kept in the settings file itself
    aPassword = ServerAdministratorPassword(fProjectInifile->ReadString("Common", "ServerPasswordFile", ""));
}

void TcProjectManager::BackupDatabase() {
    if (GetSelectedProject().empty()) return;
    std::string server;
    std::string path;
    SplitDatabaseURL(GetActiveDatabase(), server, path);
    std::string backupFile;
    // For a server database the user picks the backup file, starting from the project's name in
    // the project folder, and cancelling ends the backup. A local database is backed up beside
    // itself without a question: /data/shop.fdb goes to /data/shop.fbk.
    if (!server.empty()) {
        backupFile = (fs::path(GetProjectFolder()) / (GetSelectedProject() + ".fbk")).string();
        if (!PromptForSaveFileName("Database name", ".fbk", GetProjectFolder(),
                                   "Firebird backups|*.fbk|All files|*.*", backupFile))
            return;
    } else {
        backupFile = ChangeFileExt(path, ".fbk");
    }
    std::string userName;
    std::string password;
    BackupCredentials(userName, password);
    TProgressScope progress(fUi);
    BackupFirebirdDatabase(server, path, backupFile, kBackupGenerations, userName, password,
                           progress.Callback());
}

void TcProjectManager::RestoreDatabase() {
    if (GetSelectedProject().empty()) return;
    std::string server;
    std::string path;
    SplitDatabaseURL(GetActiveDatabase(), server, path);
    std::string backupFile = server.empty() ? ChangeFileExt(path, ".fbk") : GetSelectedProject() + ".fbk";
    if (!PromptForOpenFileName("Select backup file", ".fbk", GetProjectFolder(),
                               "Firebird database files (*.fbk)|*.fbk|All Files|*.*", backupFile))
        return;
    std::string userName;
    std::string password;
    BackupCredentials(userName, password);
    // The last point at which the user can turn back; the restore that follows writes over the
    // active database.
    if (!fUi.Ask("Are you sure you want to override the database with the selected backup file?")) return;
    TProgressScope progress(fUi);
    RestoreFirebirdDatabase(server, path, backupFile, userName, password, progress.Callback());
}

// Backs up to a temporary file, restores that into a second database file and renames the result
// over the original. The original is only read until the rename, so a failure in an earlier step
// leaves it as it was.
void TcProjectManager::BackupAndRestoreDatabase() {
    if (GetSelectedProject().empty()) return;
    if (!fUi.Ask("Are you sure you want to backup and restore the database?")) return;
    std::string server;
    std::string path;
    const std::string database = GetActiveDatabase();
    SplitDatabaseURL(database, server, path);
    // the compacted file takes the database's place: that needs the file here
    if (!server.empty())
        RaiseUserErrorFmt("%s is a database on a server; only a database on this computer can be backed up "
                          "and restored in one go.",
                          {database});
    // Both names derive from the database's own path, so /data/shop.fdb gives
    // /data/shop_VorPlan.fbk and /data/shop_VorPlan.fdb. Staying in the same folder matters for
    // the final step, since a rename cannot cross file systems.
    const std::string temporaryBackup = ChangeFileExt(path, "_VorPlan.fbk");
    const std::string temporaryDatabase = ChangeFileExt(path, "_VorPlan.fdb");
    std::string userName;
    std::string password;
    BackupCredentials(userName, password);
    // One missing value is enough to ask for the login; cancelling ends here with nothing written.
    if ((userName.empty() || password.empty()) &&
        !Dialogs().LoginDialog("SYSDBA login for backup", userName, password))
        return;
    // A program that has the old file open would go on working on it after the rename, and its
    // changes would be lost with that file. Hence the check before any work starts.
    if (DatabaseInUse({}, path, userName, password)) RaiseUserErrorFmt(kInUse, {path});
    TProgressScope progress(fUi);
    // The destructor removes the temporary backup on every way out, including exceptions. It uses
    // the error_code form of remove because a throw during unwinding would end the program. File
    // is a reference, so the string it names has to be declared before this object.
    struct TRemoveBackup {
        const std::string& File;
        ~TRemoveBackup() {
            std::error_code ignored;
            fs::remove(File, ignored);
        }
    } removeBackup{temporaryBackup};
    // Passes 0 generations, unlike BackupDatabase, as this file lives only until the function
    // ends.
    BackupFirebirdDatabase({}, path, temporaryBackup, 0, userName, password, progress.Callback());
    // A failed restore may leave a partial database file; it is deleted before the error goes on
    // to the caller.
    try {
        RestoreFirebirdDatabase({}, temporaryDatabase, temporaryBackup, userName, password,
                                progress.Callback());
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporaryDatabase, ignored);
        throw;
    }
    // one rename puts the restored file in the database's place: there is no
    // moment without a database under its name
    std::error_code error;
    // If the rename fails, the original keeps its name and the restored file stays on disk; the
    // message gives both paths so that the user can find it.
    fs::rename(temporaryDatabase, path, error);
    if (error)
        RaiseUserErrorFmt("The restored database %s could not replace %s: %s.",
                          {temporaryDatabase, path, error.message()});
}

} // namespace vor::plan
