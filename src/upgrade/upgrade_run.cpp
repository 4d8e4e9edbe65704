/*
 * Compares the versions recorded in a database with those the plug-in step lists offer, and runs
 * the steps that are missing. Check stores the recorded versions in the lists, and PendingSteps
 * and Update work from these, so Check has to come first. Update gives each step a connection and
 * a context of its own, then runs the meta scripts file, sets a flag for the next start of the
 * client and checks again. What happens on the way is reported through Print, while failures that
 * stop the work are also raised to the caller.
 */
#include "upgrade/upgrade_run.hpp"

#include <chrono>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/xml_node.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "firebird/fb_database.hpp"
#include "firebird/fb_errors.hpp"
#include "platform/session/client_database_mark.hpp"
#include "upgrade/db_converter.hpp"
#include "upgrade/step_progress.hpp"
#include "upgrade/update_context.hpp"

namespace vor {

namespace fs = std::filesystem;

// Without aRaiseIfMissing, a missing key gives an empty text, which VersionOf turns into 0.
// Missing registry tables still raise, and Check uses that to recognise a database that is not a
// platform database.
std::string GetRegistryValue(TcDatabase& aDB, const std::string& aSection, const std::string& aKey,
                             bool aRaiseIfMissing) {
    auto query = aDB.Transaction().CreateQry(
        "SELECT K.Value2 FROM Orv$RegistryKey K JOIN Orv$RegistrySection S ON S.ID = K.Orv$RegistrySection "
        "WHERE Upper(S.Name) = :Section AND Upper(K.Name) = :KeyName");
    query->ParamByName("Section").SetAsString(UpperCase(aSection));
    query->ParamByName("KeyName").SetAsString(UpperCase(aKey));
    query->Open();
    const bool found = !query->Eof();
    std::string value = found ? query->Fields(0).AsString() : std::string();
    query->Close();
    if (!found && aRaiseIfMissing)
        RaiseInternalErrorFmt("GetRegistryValue", "Registry value [%s] %s not found.", {aSection, aKey});
    return value;
}

// Tries the update first and inserts only when no row was touched. The section must already exist;
// it is not created here. The change stays in the database's own transaction, and committing it is
// left to the caller.
void SetRegistryValue(TcDatabase& aDB, const std::string& aSection, const std::string& aKey,
                      const std::string& aValue) {
    TcTransaction& ta = aDB.Transaction();
    auto update =
        ta.CreateQry("UPDATE Orv$RegistryKey SET Value2 = :Value WHERE Upper(Name) = :KeyName AND "
                     "Orv$RegistrySection IN (SELECT ID FROM Orv$RegistrySection WHERE Upper(Name) = "
                     ":Section)");
    update->ParamByName("Value").SetAsString(aValue);
    update->ParamByName("KeyName").SetAsString(UpperCase(aKey));
    update->ParamByName("Section").SetAsString(UpperCase(aSection));
    update->Execute();
    if (update->RowsAffected() > 0) return;
    auto section = ta.CreateQry("SELECT ID FROM Orv$RegistrySection WHERE Upper(Name) = :Section");
    section->ParamByName("Section").SetAsString(UpperCase(aSection));
    section->Open();
    if (section->Eof()) RaiseDeveloperErrorFmt("Registry section %s does not exist.", {aSection});
    const int64_t sectionID = section->Fields(0).AsInt64();
    section->Close();
    auto insert = ta.CreateQry("INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2) "
                               "VALUES (:Section, :KeyName, '-', :Value)");
    insert->ParamByName("Section").SetAsInt64(sectionID);
    insert->ParamByName("KeyName").SetAsString(UpperCase(aKey));
    insert->ParamByName("Value").SetAsString(aValue);
    insert->Execute();
}

namespace {

// Text that is not a whole number counts as 0, the value for "no version": " 42 " gives 42, "abc"
// gives 0.
int32_t VersionOf(const std::string& aText) {
    int32_t value = 0;
    return TryStrToInt(Trim(aText), value) ? value : 0;
}

std::string PartlyAppliedLine(int32_t aVersion) {
    return Format("Update version %d was partly applied; the next update goes on where it stopped.",
                  {aVersion});
}

//! A registry read refused for the login or its rights, not for a missing
//! registry: a platform database that this login may not read is not a
//! plain database.
bool IsLoginError(const std::exception& aError) {
    constexpr int64_t kNoPrivilege = 335544352; // "no permission for ... access to ..."
    constexpr int64_t kLogin = 335544472;       // "Your user name and password are not defined ..."
    // The server's error codes are tested first. An error of another type, or one without these
    // codes, is judged by its text, upper-cased so that letter case does not matter.
    if (const auto* server = dynamic_cast<const EIBInterBaseError*>(&aError)) {
        if (server->HasCode(kNoPrivilege) || server->HasCode(kLogin)) return true;
    }
    const std::string text = UpperCase(aError.what());
    return text.find("PASSWORD") != std::string::npos || text.find("LOGIN") != std::string::npos ||
           text.find("ROLE") != std::string::npos || text.find("NO PERMISSION") != std::string::npos;
}

} // namespace

TcUpgradeRun::TcUpgradeRun(TcUpgradeSettings aSettings, TcPluginLibraries& aPlugins, TOutput aOutput)
    : fSettings(std::move(aSettings)), fPlugins(aPlugins), fOutput(std::move(aOutput)) {
    // Prints the version it finds, so it has to run after fOutput is set.
    ReadMetaScriptVersion();
}

std::string TcUpgradeRun::MetaScriptsFile() const {
    return (fs::path(fSettings.ProgramFolder) / "New Project" / "Vorlane Meta Scripts.xml").string();
}

// The version stays 0 when the file is missing or has no Data/Info element, and Check does not
// take 0 for newer than a database at 0 or above.
void TcUpgradeRun::ReadMetaScriptVersion() {
    fAvailableMetaScriptVersion = 0;
    const std::string file = MetaScriptsFile();
    if (!fs::exists(file)) return;
    auto document = LoadXMLFromFile(file, xrmNoSimplify);
    if (const TcXMLNode* data = FindXMLNode(*document, "Data")) {
        if (const TcXMLNode* info = FindXMLNode(*data, "Info"))
            fAvailableMetaScriptVersion = VersionOf(XMLAttribute(*info, "Version"));
    }
    if (fAvailableMetaScriptVersion > 0)
        Print(Format("Vorlane Meta Script, version %d.", {fAvailableMetaScriptVersion}));
}

std::unique_ptr<TcDatabase> TcUpgradeRun::Connect() const {
    auto db = TcDatabase_IBX::CreateDatabaseObject();
    // The character set is part of a Firebird attachment, so it is set before connecting.
    db->SetCharacterSet("UTF8");
    db->Connect(fSettings.DatabaseName, fSettings.UserName, fSettings.Password, "");
    return db;
}

// The context keeps a reference to aDB, and its error hook keeps this run, so both must outlive
// it. Callers declare the database before the context, which therefore goes first.
std::unique_ptr<TcUpdateContext> TcUpgradeRun::NewContext(TcDatabase& aDB) const {
    auto context = std::make_unique<TcUpdateContext>(aDB, fSettings.UserName, fSettings.Password);
    context->OnConverterError = [this](const std::string& aText) { Print(aText); };
    return context;
}

bool TcUpgradeRun::Check() {
    Print("Connecting to database.");
    // Cleared before anything can fail, so that a check that raises leaves no result of an earlier
    // one behind.
    fAnythingToUpdate = false;
    fNewerThanTool = false;
    fCheckConnected = false;
    std::unique_ptr<TcDatabase> db;
    try {
        db = Connect();
        if (!db->Transaction().InTransaction()) db->Transaction().StartTransaction();
    } catch (const std::exception& e) {
        Print(Format("Error connecting to database (%s). ", {e.what()}));
        // The password goes with the failed login, so a later Connect of this run no longer has
        // it.
        fSettings.Password.clear();
        throw;
    }
    fCheckConnected = true;
    if (fPlugins.Updates().empty()) Print("No update DLL's found.");
    for (const auto& plugin : fPlugins.Updates()) {
        TcUpdates& updates = *plugin->Updates;
        try {
            const int32_t version =
                VersionOf(GetRegistryValue(*db, updates.RegistryName(), updates.RegistryValue(), false));
            plugin->SetCurrentVersion(version);
            // With steps up to 12, a database at 10 has work to do and one at 12 has none. A
            // version of 0 means the key is absent, and that does not count as an update.
            if (version > 0 && version < updates.MaxSupportedVersion()) fAnythingToUpdate = true;
        } catch (const std::exception& e) {
            if (IsLoginError(e)) {
                Print(Format("Error retrieving information from registry (%s). Not a valid username/login.",
                             {e.what()}));
                // Both -1 and -2 are below 1, so PendingSteps and Update pass over this list,
                // while the loop goes on with the other plug-ins.
                plugin->SetCurrentVersion(-1);
            } else {
                Print(Format("Error retrieving information from registry (%s). Not a Vorlane database.",
                             {e.what()}));
                plugin->SetCurrentVersion(-2);
            }
            // the failed statement ended the transaction's usefulness
            db->Transaction().Rollback(true);
        }
        if (updates.CurrentVersion() > 0) {
            Print(Format("Current %s meta version: %d (version %d available).",
                         {updates.Name(), updates.CurrentVersion(), updates.MaxSupportedVersion()}));
            if (updates.CurrentVersion() > updates.MaxSupportedVersion()) {
                fNewerThanTool = true;
                Print(
                    Format("The database is newer than this tool: %s meta version %d, this tool knows up to "
                           "version %d.",
                           {updates.Name(), updates.CurrentVersion(), updates.MaxSupportedVersion()}));
            }
            // A step that stopped halfway leaves the recorded version at the one before it, so the
            // version line above does not show it.
            if (const auto partly = TcStepProgress::PartlyAppliedVersion(
                    db->Transaction(), updates.RegistryName(), updates.RegistryValue()))
                Print(PartlyAppliedLine(*partly));
        }
    }
    // A registry that cannot be read ends the whole check here, whereas in the loop above it only
    // marked one list.
    try {
        fCurrentMetaScriptVersion = VersionOf(GetRegistryValue(*db, "VORLANE", "MetaVersion_Scripts", false));
    } catch (...) {
        fSettings.Password.clear();
        throw;
    }
    Print(Format("Current Vorlane Meta Script version: %d (version %d available).",
                 {fCurrentMetaScriptVersion, fAvailableMetaScriptVersion}));
    // Unlike for the step lists, 0 counts as outdated here: a database without the key and a file
    // at version 5 make an update.
    if (fCurrentMetaScriptVersion < fAvailableMetaScriptVersion) fAnythingToUpdate = true;
    db->Transaction().Commit(false);
    db->Disconnect();
    // For a database newer than the tool, the message above has already said why there is nothing
    // to do.
    if (!fAnythingToUpdate && !fNewerThanTool) Print("No update available.");
    return fAnythingToUpdate;
}

// Picks steps by the same comparison as Update: at version 10, a list of 9, 10, 11 and 12 gives 11
// and 12. The pointers lead into fPlugins and hold only while its lists do.
std::vector<std::pair<TcPluginUpdates*, TcBaseUpdate*>> TcUpgradeRun::PendingSteps() const {
    std::vector<std::pair<TcPluginUpdates*, TcBaseUpdate*>> steps;
    for (const auto& plugin : fPlugins.Updates()) {
        const TcUpdates& updates = *plugin->Updates;
        if (updates.CurrentVersion() <= 0) continue;
        for (int32_t i = 0; i < updates.Count(); ++i) {
            if (updates.Items(i).Version() > updates.CurrentVersion())
                steps.emplace_back(plugin.get(), &updates.Items(i));
        }
    }
    return steps;
}

void TcUpgradeRun::Update() {
    // The hook, when set, replaces the built-in test. A refusal comes before Finally exists, so it
    // prints no "Done." and starts no new check.
    const bool clientRunning =
        IsClientRunning ? IsClientRunning() : ClientHasDatabaseOpen(fSettings.DatabaseName);
    if (clientRunning) RaiseUserError("Please close Vorlane before updating.");
    // Runs on success and on failure alike, so the versions are read from the database again even
    // after a step raised. The error of that check is printed, not passed on: an exception leaving
    // a destructor during unwinding would end the program.
    struct Finally {
        TcUpgradeRun& Run;
        ~Finally() {
            Run.Print("Done.");
            try {
                Run.Check();
            } catch (const std::exception& e) {
                Run.Print(e.what());
            }
        }
    } finally{*this};

    bool executedStep = false;
    for (const auto& plugin : fPlugins.Updates()) {
        TcUpdates& updates = *plugin->Updates;
        if (updates.CurrentVersion() <= 0) continue;
        Print(Format("Checking %s.", {updates.Name()}));
        for (int32_t i = 0; i < updates.Count(); ++i) {
            TcBaseUpdate& step = updates.Items(i);
            // CurrentVersion rises after each finished step, so of two steps with the same version
            // only the first runs.
            if (step.Version() <= updates.CurrentVersion()) continue;
            Print("Connecting to database.");
            auto db = Connect();
            auto context = NewContext(*db);
            // The check has a transaction of its own, over before Execute starts. A refusal stops
            // this step and all later ones, also those of other plug-ins; steps already finished
            // stay committed.
            try {
                context->Check(&updates, step);
            } catch (const std::exception& e) {
                const std::string message =
                    Format("Cannot execute update %d: %s", {step.Version(), e.what()});
                Print(message);
                RaiseUserError(message);
            }
            Print(Format("Executing update version %d.", {step.Version()}));
            // Started after the check, so the time given to OnStepDone covers the step's work
            // alone. A steady clock does not jump when the system time is changed.
            const auto started = std::chrono::steady_clock::now();
            try {
                context->Execute(&updates, step);
            } catch (const std::exception& e) {
                Print(Format("Error updating to version %d: %s.", {step.Version(), e.what()}));
                if (!context->LastAction().empty()) Print(context->LastAction());
                if (context->PartlyApplied()) Print(PartlyAppliedLine(step.Version()));
                throw;
            }
            // Execute has already committed the version to the database; this brings the list in
            // memory level with it for the comparison above.
            plugin->SetCurrentVersion(step.Version());
            executedStep = true;
            if (OnStepDone) {
                OnStepDone(updates.Name(), step.Version(),
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            }
        }
    }
    // Runs at every update that gets this far, also when the database already has the file's
    // version.
    if (fs::exists(MetaScriptsFile())) {
        auto db = Connect();
        auto context = NewContext(*db);
        Print("Updating Vorlane Meta scripts.");
        TcUpdateScript script(MetaScriptsFile());
        context->Execute(nullptr, script);
    }
    auto db = Connect();
    if (!db->Transaction().InTransaction()) db->Transaction().StartTransaction();
    // After a step, the startup flag and the emptied Orv$MemDB are committed together. A run that
    // executed no step sets only the other flag, and one that failed does not get here.
    if (executedStep) {
        SetRegistryValue(*db, "VORLANE", "OnStartUp_ReverseEngineering_Meta", "Y");
        db->Transaction().ExecSQL("DELETE FROM Orv$MemDB");
    } else {
        SetRegistryValue(*db, "VORLANE", "OnStartUp_CreateCacheDB", "Y");
    }
    db->Transaction().Commit(false);
    db->Disconnect();
}

// Runs one XML file without Update's test for a running client and without a check at the end.
// Errors go to the caller after the context has rolled back what was still open.
void TcUpgradeRun::ExecuteScript(const std::string& aFileName) {
    Print("Connecting to database.");
    auto db = Connect();
    auto context = NewContext(*db);
    // Only the name is shown, without its folder: "scripts/a.xml" is printed as "a.xml".
    Print(Format("Executing script %s.", {fs::path(aFileName).filename().string()}));
    TcUpdateScript script(aFileName);
    context->Execute(nullptr, script);
    Print("Done.");
}

} // namespace vor
