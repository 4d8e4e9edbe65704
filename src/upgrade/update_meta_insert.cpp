/*
 * Prepares a plain database in two steps on one connection: a TcUpdateMetaInsert with the
 * new-project SQL files, then a TcUpdateScript with the application XML. The first step fills and
 * checks all its scripts before it writes anything, runs them in order and then grants rights on
 * the user's tables. Both steps are executed without a list, so the context records no version for
 * them. The run's ordinary check and update follow on connections of their own.
 */
#include "upgrade/update_meta_insert.hpp"

#include <filesystem>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "sqlscript/new_project.hpp"
#include "upgrade/update_context.hpp"
#include "upgrade/upgrade_run.hpp"

namespace vor {

namespace fs = std::filesystem;

TcUpdateMetaInsert::TcUpdateMetaInsert(std::string aUserName, std::string aPassword)
    : TcBaseUpdate(1), fUserName(std::move(aUserName)), fPassword(std::move(aPassword)) {}

void TcUpdateMetaInsert::AddFile(const std::string& aFile) {
    if (!fs::exists(aFile)) RaiseUserErrorFmt("File %s not found.", {aFile});
    fFiles.push_back(aFile);
}

std::string TcUpdateMetaInsert::FillPlaceholders(const std::string& aScript) const {
    std::string script = aScript;
    if (UpperCase(script).find("%VORLANE_PASSWORD%") != std::string::npos) {
        // a user is never created without a password
        if (fPassword.empty()) RaiseUserError("The users' script needs a password; none was given.");
        script = StringReplace(script, "'%VORLANE_PASSWORD%'", QuotedStr(fPassword), true, true);
        // A placeholder still left has no quotes directly around it, so the password goes in with
        // its own quotes doubled and none added: a'b becomes a''b.
        script = StringReplace(script, "%VORLANE_PASSWORD%", StringReplace(fPassword, "'", "''"), true, true);
    }
    // the login name as a new project fills it, with the same refusals
    return FillNewProjectPlaceholders(script, fUserName);
}

void TcUpdateMetaInsert::DoExecute() {
    // every placeholder is checked before the first script runs
    std::vector<std::string> scripts;
    for (const std::string& file : fFiles)
        scripts.push_back(FillPlaceholders(ReadScriptFile(file)));
    // A reserved word (ADMIN, USER) fails only in the users' script's GRANT,
    // after the system tables were committed: the database judges the name
    // before anything is written.
    try {
        // The name stands as an unquoted alias, so a reserved word such as ADMIN makes the
        // statement fail without touching any data.
        Transaction().Query("SELECT 1 AS " + fUserName + " FROM RDB$DATABASE");
    } catch (const std::exception&) {
        RaiseUserErrorFmt(
            "The user name \"%s\" is a reserved word of the database; choose another first user.",
            {fUserName});
    }
    // With no transaction active, each script below runs in its engine's own transactions and is
    // committed at its end, so the next script finds the tables it made.
    Transaction().Commit(false);
    for (const std::string& script : scripts)
        ExecuteScript(script);
    Transaction().StartTransaction();
    std::string grants;
    // TRIM is needed because Firebird pads RDB$RELATION_NAME with blanks. RDB$RELATIONS lists
    // views as well as tables, so views get the grant too.
    for (const auto& row : Transaction().Query("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                               "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND NOT "
                                               "(RDB$RELATION_NAME STARTING WITH 'ORV$') AND NOT "
                                               "(RDB$RELATION_NAME STARTING WITH 'ODB$') ORDER BY 1")) {
        grants += "GRANT ALL ON " + QuotedSqlName(row.at(0).value_or("")) + " TO Development;\n";
    }
    if (!grants.empty()) ExecuteScript(grants);
    // Leaves a new transaction active, which the context commits when the step returns.
    Transaction().Commit(true);
}

void RunPlainDatabaseUpgrade(TcUpgradeRun& aRun) {
    const fs::path folder = fs::path(aRun.Settings().ProgramFolder) / "New Project";
    const std::string applicationScripts = (folder / "Vorlane Application Scripts.xml").string();
    // Looked for before connecting, since the file is used only after the first step has already
    // committed its tables.
    if (!fs::exists(applicationScripts))
        RaiseUserErrorFmt("Cannot find script \"%s\".", {applicationScripts});
    {
        aRun.Print("Connecting to database.");
        auto db = aRun.Connect();
        auto context = aRun.NewContext(*db);
        TcUpdateMetaInsert step(aRun.Settings().UserName, aRun.Settings().Password);
        for (const std::string& file : NewProjectScriptFiles())
            step.AddFile((folder / file).string());
        try {
            aRun.Print("Inserting Meta tables.");
            context->Execute(nullptr, step);
            aRun.Print("Executing Meta scripts.");
            TcUpdateScript scripts(applicationScripts);
            context->Execute(nullptr, scripts);
        } catch (...) {
            if (!context->LastAction().empty()) aRun.Print(context->LastAction());
            throw;
        }
        db->Disconnect();
    }
    aRun.Print("Done.");
    // Check loads the versions from the new registry into the lists; Update skips a list whose
    // version is still 0.
    if (aRun.Check()) aRun.Update();
}

} // namespace vor
