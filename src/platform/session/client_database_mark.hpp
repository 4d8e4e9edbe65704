// The mark a desktop client keeps while it has a database open, so that the
// upgrade tool refuses to change that database under it and leaves every
// other database alone: a named mutex per database, in the user's session
// and machine-wide, named after a digest of the database's path (its
// canonical path when it is a local file, so that two spellings of one file
// meet at one name).
#pragma once

#include <memory>
#include <string>

namespace vor {

class TcNamedMutex;

//! The mutex name that stands for a client having aDatabase open.
std::string ClientDatabaseMutexName(const std::string& aDatabase);

//! Whether a desktop client (of any user of this machine) has aDatabase open.
bool ClientHasDatabaseOpen(const std::string& aDatabase);

//! Held by a client while it has a database open.
class TcClientDatabaseMark {
public:
    //! Marks aDatabase as open in this process; a mark that cannot be made
    //! (no runtime folder) is left out, as the client runs without it.
    explicit TcClientDatabaseMark(const std::string& aDatabase);
    ~TcClientDatabaseMark();
    TcClientDatabaseMark(const TcClientDatabaseMark&) = delete;
    TcClientDatabaseMark& operator=(const TcClientDatabaseMark&) = delete;

private:
    std::unique_ptr<TcNamedMutex> fSession;
    std::unique_ptr<TcNamedMutex> fMachine;
};

} // namespace vor
