// The Firebird services API: backup and restore of a database, and the users
// of the security database, through the service manager of a server
// ("host:service_mgr") or of the embedded engine ("service_mgr").
//
// Passwords are handed to the client library only; they never appear in a
// message, a log line or an exception text of this module.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "firebird/fb_errors.hpp"

namespace Firebird {
class IService;
}

namespace vor {

class TcSpb;

//! Receives each line a service reports (progress of a backup or restore).
using TServiceLogCallback = std::function<void(const std::string& aLine)>;

//! Server and path of a database URL: "host:path" or "host/port:path" name a
//! server; a drive ("C:\...") or a path without host ("/data/app.fdb") is
//! local (empty server).
void SplitDatabaseURL(const std::string& aURL, std::string& aServer, std::string& aPath);

//! One user of the security database.
struct TcFbUser {
    std::string UserName;
    std::string FirstName;
    std::string MiddleName;
    std::string LastName;
    int32_t UserID = 0;
    int32_t GroupID = 0;
};

//! A connection to a service manager for one task; detached when freed.
class TcFbServiceManager {
public:
    //! Attaches to the service manager of aServer (empty: the embedded engine
    //! of this process). An empty password attaches with the user name only
    //! (the embedded engine trusts it; a server refuses).
    TcFbServiceManager(const std::string& aServer, const std::string& aUserName,
                       const std::string& aPassword);
    ~TcFbServiceManager();
    TcFbServiceManager(const TcFbServiceManager&) = delete;
    TcFbServiceManager& operator=(const TcFbServiceManager&) = delete;

    //! Backs up aDatabasePath into aBackupFile (verbose, no garbage
    //! collection); every reported line goes to aLog. Raises the service's
    //! error when the backup fails.
    void Backup(const std::string& aDatabasePath, const std::string& aBackupFile,
                const TServiceLogCallback& aLog);
    //! Restores aBackupFile into a new database aDatabasePath (aReplace:
    //! overwrite an existing one).
    void Restore(const std::string& aBackupFile, const std::string& aDatabasePath, bool aReplace,
                 const TServiceLogCallback& aLog);

    //! The user, or false when the security database has none of that name.
    bool FindUser(const std::string& aUserName, TcFbUser& aUser);
    std::vector<TcFbUser> Users();
    void AddUser(const TcFbUser& aUser, const std::string& aPassword);
    //! Changes the user's names and IDs, and the password when not empty.
    void ModifyUser(const TcFbUser& aUser, const std::string& aPassword);
    void DeleteUser(const std::string& aUserName);

private:
    void Start(TcSpb& aRequest);
    void WaitFinished();
    //! Waits for a running task to end, ignoring its errors.
    void Drain() noexcept;
    bool Running();
    void ReadOutput(const TServiceLogCallback& aLog);
    //! Reads the service's output lines until it ends; raises its error.
    void ReadLines(const TServiceLogCallback& aLog);
    std::string Query(unsigned char aItem);

    Firebird::IService* fService = nullptr;
    std::string fServer;
};

//! The name of generation aNumber of a numbered backup file: aBase, ".",
//! aNumber zero-padded to as many digits as aGenerations has, and aExtension
//! ("Project", 1, 10, ".fbk" give "Project.01.fbk").
std::string NumberedBackupName(const std::string& aBase, int aNumber, int aGenerations,
                               const std::string& aExtension);

//! Rotates numbered backup files and backs up the database: with
//! aNrOfBackupFilesToKeep > 0 the backup is written as "<name>.<n><ext>"
//! (`NumberedBackupName`; 1 is the newest): the files numbered
//! aNrOfBackupFilesToKeep up to the highest number present (any count of
//! digits) are deleted, the others move up by one; otherwise it is written to
//! aBackupFileName itself. The rotation happens only once the backup has
//! been written (as "<name>.new<ext>" first): a failed backup raises the
//! service's error and leaves the older files as they were. Answers the file written. When the user name or
//! the password is empty the installed dialogs ask for both ("SYSDBA login
//! for backup"); when that login is cancelled nothing is done and the answer
//! is empty.
std::string BackupFirebirdDatabase(const std::string& aServer, const std::string& aPath,
                                   const std::string& aBackupFileName, int aNrOfBackupFilesToKeep,
                                   const std::string& aUserName, const std::string& aPassword,
                                   const TServiceLogCallback& aLogCallback);

//! The server administrator's password for backups, never kept in a
//! settings file: ISC_PASSWORD when set, else the first line of
//! aPasswordFile (none: empty).
std::string ServerAdministratorPassword(const std::string& aPasswordFile);

//! True when connections other than the asking one (and the server's own)
//! are attached to the database. A database that does not exist is not in
//! use; one the server will not open because another engine holds it
//! counts as in use.
bool DatabaseInUse(const std::string& aServer, const std::string& aPath, const std::string& aUserName,
                   const std::string& aPassword);

//! Restores aBackupFile over the database (replacing it). Credentials as for
//! the backup ("SYSDBA login for restore"); answers false, changing nothing,
//! when that login is cancelled. A database that is in use is not touched:
//! the user error "The database %s is in use. Close the programs that work
//! on it and restore again.".
bool RestoreFirebirdDatabase(const std::string& aServer, const std::string& aPath,
                             const std::string& aBackupFile, const std::string& aUserName,
                             const std::string& aPassword, const TServiceLogCallback& aLogCallback);

} // namespace vor
