// The active database of a project file, as the front ends choose it: the
// ini's Database section lists the databases by name (name=URL) and may name
// the active one in its entry "Active".
#pragma once

#include <string>

namespace vor {

class TcBaseSession;
class TcHeadlessPresenter;

//! Chooses the session's active database from its database list (read
//! from the project ini's Database section): an entry named "Active" gives
//! the name of the active database and leaves the list, as it names no
//! database itself; without one, a list of exactly one database makes that
//! one active; otherwise none is chosen.
void ChooseActiveDatabase(TcBaseSession& aSession);

//! Opens the project file a command line names for a session: the file is
//! taken from the current folder (the session would look for a bare name
//! beside the program), its settings are read and the active database is
//! chosen — aDatabase when given, else as ChooseActiveDatabase does. Returns
//! an empty text on success, else what is wrong, for the program to print.
std::string OpenProjectFile(TcBaseSession& aSession, const std::string& aPath, const std::string& aDatabase);

//! A command-line program's login: opens the project file (`OpenProjectFile`),
//! takes the project ini's user, role and password, the password of
//! VOR_PASSWORD, a line of standard input with aPasswordStdin, then aUser
//! and aRole when given, and logs in; where the project file names a
//! Common/LoginPasswordFile, its verifier must accept the password first. 0,
//! or after the problem was written to standard error after aProgram's name
//! the exit code (1 for the project file or a refused password, 2 without a
//! user).
int CommandLineLogin(TcBaseSession& aSession, TcHeadlessPresenter& aPresenter, const std::string& aProgram,
                     const std::string& aProjectFile, const std::string& aDatabase, const std::string& aUser,
                     const std::string& aRole, bool aPasswordStdin);

} // namespace vor
