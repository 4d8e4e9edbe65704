// vorlane-cli: logs in to a project database, runs one default action (a
// type and an identifier, as a menu entry would) through the headless view
// presenter and prints what the presenter was asked to show: each view with
// its variables, each of its datasets with the composed SQL and its rows
// (a detail's rows for the first row of its master), and the session's
// messages as they come. Exits non-zero with the error when the login or the action fails.
//
// The password is never taken from the command line: it comes from
// VOR_PASSWORD, from standard input with --password-stdin, or from the
// project ini's Common/Password. The database is the one the project ini's
// Database section names as Active (or its only one), unless -d names another.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/program_usage.hpp"
#include "core/strings.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/actions/headless_presenter.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/rule_sets.hpp"
#include "platform/scripts/script_actions.hpp"
#include "platform/scripts/script_dialogs.hpp"
#include "platform/session/active_database.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/view_loading.hpp"
#include "platform/workflow/workflow_engine.hpp"
#include "sqlscript/sql_script_runner.hpp"

namespace {

const vor::TcProgramUsage kUsage{
    "vorlane-cli", "logs in to a project, runs one default action headless and prints the views it showed.",
    "usage: vorlane-cli PROJECT.ini TYPE IDENTIFIER [-u USER] [-r ROLE] [-d DATABASE] "
    "[--password-stdin]\n"
    "  Runs the default action TYPE (FORM, FORM_MODAL, LOOKUPFORM, STATUSVIEW, WIZARD,\n"
    "  ACTION, ...) on IDENTIFIER and prints what it showed. The password comes from\n"
    "  VOR_PASSWORD, standard input (--password-stdin) or the project ini\n"
    "  (Common/Password); user and role default to Common/Loginname and Common/Role.\n"};

//! The statement on one line: line breaks and runs of blanks become one blank.
std::string OneLine(const std::string& aSQL) {
    std::string line;
    for (const char c : aSQL) {
        const bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\t';
        if (blank && (line.empty() || line.back() == ' ')) continue;
        line += blank ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

void PrintDataset(const vor::TcDatasetDef& aDef) {
    vor::TcMetadataset* dataset = aDef.Dataset();
    std::cout << "  dataset " << aDef.Identifier();
    if (!dataset) {
        std::cout << " (not made)\n";
        return;
    }
    if (vor::TcMetadataset* master = dataset->MasterDataset())
        std::cout << " (detail of " << (master->MainTable() ? master->MainTable()->Identifier : "?") << ")";
    std::cout << "\n    sql: " << OneLine(dataset->SQL()) << "\n";
    if (!dataset->Active()) {
        std::cout << "    (closed)\n";
        return;
    }
    vor::TDataSet* data = dataset->Dataset();
    std::string header;
    for (int i = 0; data && i < data->FieldCount(); ++i)
        header += (i ? " | " : "") + data->Fields(i).FieldName;
    std::cout << "    columns: " << header << "\n";
    int rows = 0;
    for (dataset->First(); !dataset->Eof(); dataset->Next()) {
        std::string line;
        for (int i = 0; i < data->FieldCount(); ++i)
            line += (i ? " | " : "") + data->Fields(i).AsString();
        std::cout << "    row: " << line << "\n";
        ++rows;
    }
    std::cout << "    rows: " << rows << "\n";
    // Back on the first row: the details printed next follow it.
    dataset->First();
}

void PrintShown(const vor::TcHeadlessViewPresenter& aPresenter) {
    for (const auto& shown : aPresenter.Shown()) {
        std::cout << "shown: " << shown.Kind << " " << shown.Identifier << (shown.Modal ? " (modal)" : "")
                  << "\n";
        if (!shown.Handler) continue;
        vor::TcVariables& variables = shown.Handler->Variables();
        for (int i = 0; i < variables.Count(); ++i)
            std::cout << "  variable " << variables.Variable(i).NameIsValue() << "\n";
        if (vor::TcDBFormViewDef* form = shown.Handler->DBFormViewDef()) {
            std::cout << "  caption: " << form->Caption() << "\n";
            for (const auto& def : form->DatasetDefs())
                PrintDataset(*def);
        }
    }
}

int Run(int argc, char** argv) {
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
    std::vector<std::string> positional;
    std::string user;
    std::string role;
    std::string database;
    bool passwordStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((arg == "-u" || arg == "-r" || arg == "-d") && hasValue) {
            (arg == "-u" ? user : arg == "-r" ? role : database) = argv[++i];
        } else if (arg == "--password-stdin") {
            passwordStdin = true;
        } else if (arg == "-h" || arg == "--help") {
            return kUsage.Help();
        } else if (!arg.starts_with("-")) {
            positional.push_back(arg);
        } else {
            return kUsage.Reject(arg);
        }
    }
    if (positional.size() != 3) return kUsage.Refuse("a project ini, a type and an identifier expected");

    vor::RegisterFirebirdSession();
    vor::RegisterSQLScriptRunner();
    // a session loads the cache database of the system tables at login
    vor::RegisterCacheDB();
    vor::RegisterWorkflowEngine();
    // the application's scripts: compiled by the platform compiler, its library
    // rule sets gathered at login
    vor::RegisterPlatformScriptCompiler();
    vor::RegisterLibraryRulesLoader();
    std::unique_ptr<vor::TcBaseSession> session = vor::TcBaseSession::Create();
    vor::TcHeadlessPresenter presenter;
    presenter.OnMessage = [](const std::string& aMessage) { std::cout << "message: " << aMessage << "\n"; };
    session->SetPresenter(&presenter);
    if (const int loginCode = vor::CommandLineLogin(*session, presenter, "vorlane-cli", positional[0],
                                                    database, user, role, passwordStdin))
        return loginCode;
    presenter.LockOwner = session->CurrentUserName();

    int exitCode = 0;
    {
        vor::TcHeadlessViewPresenter views(*session);
        vor::TcSessionActions actions(*session, views);
        // the scripts the action runs show their messages and views headless too
        vor::TcPresenterScriptDialogs dialogs(presenter);
        vor::TScriptDialogsScope dialogsScope(&dialogs);
        vor::TScriptActionsScope actionsScope(&actions);
        vor::TcActionDef action(nullptr, vor::GetViewScriptVersion(session->MetaVersion()));
        action.SetStringAttribute(vor::TcActionDef::idxType, vor::UpperCase(positional[1]));
        action.SetStringAttribute(vor::TcActionDef::idxIdentifier, positional[2]);
        bool refresh = false;
        const bool shown = actions.ExecuteDefaultAction(action, &session->CT(), nullptr, nullptr, {}, true,
                                                        nullptr, refresh);
        PrintShown(views);
        if (!shown) {
            std::cerr << "vorlane-cli: the view did not open\n";
            exitCode = 1;
        }
    }
    session->Finalize();
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "vorlane-cli: " << e.what() << "\n";
        return 1;
    }
}
