// Password verifiers of a project's logins. A database that checks no
// passwords (an embedded one, opened by the engine inside the program) cannot
// prove who logs in, so the programs that log in to one ask the project's
// password file as well: one line "USER:iterations:salt:digest" per user
// (PBKDF2 with SHA-256, hexadecimal), written by vorwebpassword. Only the
// verifier is stored, never the password.
#pragma once

#include <string>

namespace vor {

class TcIniStringList;

//! The verifier line of a password: "USER:iterations:salt:digest".
std::string MakeLoginPasswordVerifier(const std::string& aUserName, const std::string& aPassword);
//! Whether the file holds a verifier of the user that the password matches;
//! false for a missing file, an unknown user or a verifier of too few rounds.
bool CheckLoginPassword(const std::string& aFileName, const std::string& aUserName,
                        const std::string& aPassword);
//! Whether a line is a verifier line of a usable number of rounds.
bool IsLoginPasswordVerifier(const std::string& aLine);
//! Writes the user's verifier into the file, replacing a line of the same
//! user, as a new file only its owner may read that replaces the old one.
//! A file with a line that is no verifier is refused (a user error) and left
//! as it is.
void WriteLoginPasswordVerifier(const std::string& aFileName, const std::string& aUserName,
                                const std::string& aPassword);
//! Takes the user's verifier out of the file (nothing when the file or the
//! user is missing); the same refusal as `WriteLoginPasswordVerifier`.
void RemoveLoginPasswordVerifier(const std::string& aFileName, const std::string& aUserName);
//! The login password file a project file names in aSection's key
//! LoginPasswordFile, a relative name taken from aIniFileName's folder;
//! empty when it names none.
std::string LoginPasswordFileOf(TcIniStringList& aIni, const std::string& aSection,
                                const std::string& aIniFileName);
//! Whether the database is one the engine opens in this process (no server
//! checks the password): a plain path, not "host:path" nor a protocol URL.
bool IsEmbeddedDatabase(const std::string& aURL);

} // namespace vor
