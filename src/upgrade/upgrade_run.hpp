// The upgrade run without a window: checks which meta version each plug-in's
// step list has reached in a database, runs the missing steps one by one, each
// in its own transaction with its version recorded, stops at the first step
// that fails (the database stays at the last completed version), runs the
// meta-scripts file and leaves the start-up flags for the desktop client.
// Every message is a line handed to `OnOutput`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "upgrade/plugin_library.hpp"

namespace vor {

class TcUpdateContext;

//! Value2 of a registry key (section and key compared upper-cased); empty
//! when there is none, or an internal error when asked to raise.
std::string GetRegistryValue(TcDatabase& aDB, const std::string& aSection, const std::string& aKey,
                             bool aRaiseIfMissing);
//! Writes Value2 of a registry key, inserting the key when the section has none.
void SetRegistryValue(TcDatabase& aDB, const std::string& aSection, const std::string& aKey,
                      const std::string& aValue);

struct TcUpgradeSettings {
    std::string DatabaseName;
    std::string UserName;
    std::string Password;
    //! The folder of "New Project" (the meta-scripts file and the new-project files).
    std::string ProgramFolder;
};

class TcUpgradeRun {
public:
    using TOutput = std::function<void(const std::string& aLine)>;

    TcUpgradeRun(TcUpgradeSettings aSettings, TcPluginLibraries& aPlugins, TOutput aOutput);

    //! Reads the versions. True when anything is to be updated. A database
    //! that cannot be reached raises after printing why.
    bool Check();
    //! Runs the pending steps of every list, then the meta-scripts file and
    //! the start-up flags; prints "Done." and checks again in every case. A
    //! failing step or check raises after the lines that say which and why.
    void Update();
    //! Runs one converter XML file in its own transaction.
    void ExecuteScript(const std::string& aFileName);

    //! The steps that an update would run now, after a `Check`: list and step.
    std::vector<std::pair<TcPluginUpdates*, TcBaseUpdate*>> PendingSteps() const;

    bool AnythingToUpdate() const noexcept { return fAnythingToUpdate; }
    //! After a `Check`: a list's version in the database is above the
    //! highest version of its steps.
    bool NewerThanTool() const noexcept { return fNewerThanTool; }
    int32_t AvailableMetaScriptVersion() const noexcept { return fAvailableMetaScriptVersion; }
    int32_t CurrentMetaScriptVersion() const noexcept { return fCurrentMetaScriptVersion; }
    //! The path of the meta-scripts file.
    std::string MetaScriptsFile() const;
    //! Tells of every step that starts (list, version) and ends (with its seconds).
    std::function<void(const std::string& aList, int32_t aVersion, double aSeconds)> OnStepDone;

    //! Asked whether a desktop client has the database open; an update is
    //! refused while one does. Unset: the clients' mark of the database
    //! (`ClientHasDatabaseOpen`).
    std::function<bool()> IsClientRunning;

    const TcUpgradeSettings& Settings() const noexcept { return fSettings; }
    //! The database and login of the next action (a window changes them
    //! between actions; a failed check clears the password here).
    TcUpgradeSettings& Settings() noexcept { return fSettings; }
    //! After a `Check`: it reached the database (a later read may still
    //! have raised).
    bool CheckConnected() const noexcept { return fCheckConnected; }
    std::unique_ptr<TcDatabase> Connect() const;
    //! The context of one step or script run on aDB, with this run's login;
    //! the converter's non-fatal errors ("Unknown tag: ...") are printed.
    std::unique_ptr<TcUpdateContext> NewContext(TcDatabase& aDB) const;
    void Print(const std::string& aLine) const {
        if (fOutput) fOutput(aLine);
    }

private:
    void ReadMetaScriptVersion();

    TcUpgradeSettings fSettings;
    TcPluginLibraries& fPlugins;
    TOutput fOutput;
    bool fAnythingToUpdate = false;
    bool fNewerThanTool = false;
    bool fCheckConnected = false;
    int32_t fAvailableMetaScriptVersion = 0;
    int32_t fCurrentMetaScriptVersion = 0;
};

} // namespace vor
