// The files of the project manager: each project's configuration file (the
// ini file the desktop client and the web server are started with) and the
// rules that keep the manager's file work inside a project's own folder.
//
// Project configuration file, as the manager writes it for a new project:
//
//   [Config]            Version=2 (layout version; 1 when absent)
//   [Database]          <project name>=<folder>/<project name>.fdb, Active=<project name>
//   [Cache]             Cache=0
//   [Common]            ApplicationIdentifier, DatabaseCharacterSet=ISO8859_1,
//                       NewProjectSQL (only when that script exists), Role=Development
//   [Config//]          Login=Vorlane.jpg
//
// Other keys (the client's) survive when the manager edits or copies a file.
// Files are written whole to a temporary file that then replaces the old one,
// so a crash leaves the old or the new file, and a symbolic link standing in
// the file's place is replaced, never written through.
#pragma once

#include <string>
#include <string_view>

namespace vor {
class TcIniStringList;
}

namespace vor::plan {

//! Refuses, with a user error, a project name that cannot stand as a file
//! name in the project folder: empty, "." or "..", or holding "/", "\" or a
//! control character. Names come from the dialogs and from the settings file.
void CheckProjectName(std::string_view aName);

//! The configuration file of a new project, line by line as written (the
//! `NewProjectSQL` line only when aNewProjectSQL is not empty, and
//! `LoginPasswordFile`, the file of the logins' verifiers that the client
//! checks on a database that checks no passwords, only when one is given).
std::string NewProjectIniText(const std::string& aName, const std::string& aFolder,
                              const std::string& aNewProjectSQL, const std::string& aLoginPasswordFile = {});
//! The configuration file of a project made from an existing database: the
//! same without `Config` and `NewProjectSQL`, the entry holding aDatabase.
std::string DatabaseProjectIniText(const std::string& aName, const std::string& aDatabase);

//! Writes aText (UTF-8) as the file: Windows-1252 when every character has
//! one there, else UTF-8 with a byte-order mark (both read back the same).
//! aPrivate makes the file readable by its owner only. A symbolic link at
//! aFileName is replaced by the file.
void SaveIniText(const std::string& aFileName, std::string_view aText, bool aPrivate = false);
//! Writes the ini list with `SaveIniText`.
void SaveIniFile(TcIniStringList& aIni, const std::string& aFileName, bool aPrivate = false);

//! The value of `Database`/`Active` names the entry whose value is the active
//! database; "Unable to determine the active database." when either is empty.
std::string ActiveDatabaseOf(TcIniStringList& aIni);

//! Brings a configuration file of layout version 1 to version 2: `Version`
//! 2, no `Config//`/`Splash`, `Config//`/`Login` = "Vorlane.jpg". Files of
//! version 2 or more are left alone. True when the file was changed.
bool MigrateProjectIni(const std::string& aFileName);

//! A database entry as a path: relative ones are taken in aFolder.
std::string DatabaseFileInFolder(const std::string& aDatabase, const std::string& aFolder);
//! True when aPath, with every symbolic link and ".." resolved, lies inside
//! aFolder (resolved the same way). A database on a named server
//! ("host:/path") lies in no local folder.
bool IsInsideFolder(const std::string& aPath, const std::string& aFolder);
//! Refuses to work on aPath unless it lies inside the project folder:
//! "%s is not a file of the project folder %s; it is left alone.".
void CheckInsideProjectFolder(const std::string& aPath, const std::string& aFolder);
//! True when something (a file, a folder, a symbolic link, even a dangling
//! one) stands at aPath.
bool PathTaken(const std::string& aPath);

//! aPath with its extension (the part after the last "." of the file name)
//! replaced by aExtension ("." included), or aExtension appended.
std::string ChangeFileExt(const std::string& aPath, std::string_view aExtension);

} // namespace vor::plan
