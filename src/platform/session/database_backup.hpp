// The session's backup of its application database: the backup file beside
// a local database (or named in a save dialog for a database on a server),
// the server administrator's login, and the backup itself through the
// database's services with ten numbered generations kept, its verbose lines
// shown as the progress display's second line.
//
// The administrator's password is never written anywhere: a login dialog
// asks for it, or, for the project's developer account ([Development]
// DeveloperAccount, compared without regard to case), it is read from the
// protected setting (ISC_PASSWORD, else the first line of the file that
// [Common] ServerPasswordFile names).
#pragma once

#include <string>

namespace vor {

class TcBaseSession;

//! The generations a session's backup keeps.
inline constexpr int kSessionBackupFilesToKeep = 10;

//! The backup file of a local database: the database's file with its
//! extension replaced by " - " + aSuffix (when given) + ".fbk".
std::string LocalBackupFileName(const std::string& aDatabasePath, const std::string& aSuffix);

//! Backs up the session's active database (see the top of this file).
//! Answers the file written; empty when the save dialog was cancelled. A
//! cancelled login is a silent abort (`EAbort`); errors of the backup service
//! reach the caller.
std::string CreateDatabaseBackup(TcBaseSession& aSession, const std::string& aSuffix);

} // namespace vor
