// The database of a new project: an empty embedded database filled by the
// four new-project scripts (system tables, their rows, roles and grants, the
// first user), run through the script engine. Used by the tool that makes
// project databases and by the test fixtures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vor {

class TcDBScripter_IB;

//! The four SQL files of a new project, in the order they run.
const std::vector<std::string>& NewProjectScriptFiles();

//! True for a plain identifier: a letter followed by at most 30 letters,
//! digits, "_" or "$" (ASCII only). Only such a name can stand unquoted in
//! the scripts without changing what they do.
bool IsPlainIdentifier(std::string_view aName);
//! The text of a script file; "File %s not found." / "Cannot read %s." when it cannot be read.
std::string ReadScriptFile(const std::string& aPath);

//! Fills every "%VORLANE_USERNAME%" (case ignored) with aUserName. Raises a
//! user error, changing nothing, when aUserName is not a plain identifier or
//! when the script holds another "%VORLANE_...%" placeholder.
std::string FillNewProjectPlaceholders(const std::string& aScript, const std::string& aUserName);

//! Runs a script text through the engine and commits what it left open.
//! When a statement stops it, rolls back and raises a user error
//! "<aName>: <message>" followed by the failing statement and the failures
//! that SET SUPPRESS_ERROR passed over before it (a failed CHECK stops a
//! generated script only at the check that ends its checks section).
void RunScriptText(TcDBScripter_IB& aEngine, const std::string& aScript, const std::string& aName);

//! Runs the four scripts of aScriptFolder in their order on a connected
//! engine, with aUserName as the first user; every placeholder is checked
//! before the first script runs.
void RunNewProjectScripts(TcDBScripter_IB& aEngine, const std::string& aScriptFolder,
                          const std::string& aUserName);

//! Creates the embedded database file aPath (UTF8, 8 KiB pages, owned by
//! SYSDBA) and fills it with the new-project scripts of aScriptFolder, with
//! aUserName as the first user. The scripts run without a disk flush per
//! commit; the finished database writes safely again. On failure the caller
//! removes the half-made file.
void CreateNewProjectDatabase(const std::string& aPath, const std::string& aScriptFolder,
                              const std::string& aUserName);

} // namespace vor
