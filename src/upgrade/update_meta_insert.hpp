// The plain-database upgrade: turns an ordinary Firebird database into a
// platform database with the new-project files, gives the role Development
// all rights on every user table, runs the application scripts and then
// checks and upgrades the database like any other.
#pragma once

#include <string>
#include <vector>

#include "upgrade/updates.hpp"

namespace vor {

class TcUpgradeRun;

//! The tool's own step that runs the new-project SQL files; version 1.
class TcUpdateMetaInsert final : public TcBaseUpdate {
public:
    TcUpdateMetaInsert(std::string aUserName, std::string aPassword);

    //! Appends a script; a file that does not exist raises "File %s not found.".
    void AddFile(const std::string& aFile);
    const std::vector<std::string>& Files() const noexcept { return fFiles; }

    //! A script with its placeholders filled: the password, which must not
    //! be empty where a script asks for one, and the login name as a new
    //! project fills it (a plain identifier other than PUBLIC, as it stands
    //! unquoted in GRANT statements).
    std::string FillPlaceholders(const std::string& aScript) const;

protected:
    void DoExecute() override;

private:
    std::vector<std::string> fFiles;
    std::string fUserName, fPassword;
};

//! Runs the plain-database upgrade of the run's database, then its check and,
//! when the check finds work, its update.
void RunPlainDatabaseUpgrade(TcUpgradeRun& aRun);

} // namespace vor
