// vorsession: logs in to a project database the way a program of the
// platform does, and prints what the session found: the meta version, the
// user with roles and permissions, and the device. Exits non-zero with the
// session's message when the login fails.
//
// With --run FILE PROCEDURE it then compiles FILE as a library script of the
// platform and runs the procedure in the session: the script's messages and
// dialogs (ShowMessage, MessageDlg) go to the session's presenter, which
// prints them on standard error; a function's result is printed on standard
// output. What the script changes in the database is kept only where the
// script commits it (CT.CommitRetaining).
//
// The password is never taken from the command line (where other users of
// the machine can read it): it comes from the environment variable
// VOR_PASSWORD, from standard input with --password-stdin, or from the
// project ini's Common/Password. The embedded engine (a database path without
// a host) checks no password, but one must be given: without it the client
// library connects the process's own login, which the session refuses.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "core/program_usage.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script_dialogs.hpp"
#include "platform/session/active_database.hpp"
#include "platform/session/base_session.hpp"
#include "platform/workflow/workflow_engine.hpp"
#include "sqlscript/sql_script_runner.hpp"

namespace {

void Usage(bool aHelp = false) {
    if (aHelp)
        std::cout << "vorsession: logs in to a project database and, with --run, runs a script procedure in "
                     "the session.\n";
    (aHelp ? std::cout : std::cerr)
        << "usage: vorsession PROJECT.ini [-u USER] [-r ROLE] [-d DATABASE] [--password-stdin]\n"
           "                  [--run SCRIPT.pas PROCEDURE]\n"
           "  The password comes from VOR_PASSWORD, standard input (--password-stdin)\n"
           "  or the project ini (Common/Password); user and role default to the ini's\n"
           "  Common/Loginname and Common/Role.\n";
}

//! Compiles the file as a library script of the session and runs the
//! procedure with the presenter as the script's dialogs.
void RunLibraryScript(vor::TcBaseSession& aSession, vor::ISessionPresenter& aPresenter,
                      const std::string& aFileName, const std::string& aProcedure) {
    vor::RegisterPlatformScriptCompiler();
    std::unique_ptr<vor::TcScript> script = vor::MakeScriptCompiler();
    auto& compiler = dynamic_cast<vor::TVorlaneScriptCompiler&>(*script);
    compiler.SetIdentifier(std::filesystem::path(aFileName).stem().string());
    compiler.Init(&aSession, -1, "LIBR", nullptr);
    vor::TcPresenterScriptDialogs dialogs(aPresenter);
    vor::TScriptDialogsScope scope(&dialogs);
    std::string text;
    vor::LoadStringAsUTF8(aFileName, text);
    compiler.Compile(text, "LIBR");
    std::vector<vor::pascal::Arg> none;
    vor::pascal::Arg result;
    compiler.RunProcedure(aProcedure, &none, &result);
    if (!result.value.IsEmpty()) std::cout << result.value.AsString() << "\n";
}

std::string Join(const vor::TStringList& aList) {
    std::string text;
    for (const auto& item : aList)
        text += (text.empty() ? "" : ", ") + item.Str;
    return text.empty() ? "(none)" : text;
}

int Run(int argc, char** argv) {
    if (vor::TcProgramUsage::IsVersionRequest(argc, argv))
        return vor::TcProgramUsage::PrintVersion("vorsession");
    std::string ini;
    std::string user;
    std::string role;
    std::string database;
    std::string scriptFile;
    std::string procedure;
    bool passwordStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((arg == "-u" || arg == "-r" || arg == "-d") && hasValue) {
            (arg == "-u" ? user : arg == "-r" ? role : database) = argv[++i];
        } else if (arg == "--run" && i + 2 < argc) {
            scriptFile = argv[++i];
            procedure = argv[++i];
        } else if (arg == "--password-stdin") {
            passwordStdin = true;
        } else if (arg == "-h" || arg == "--help") {
            Usage(true);
            return 0;
        } else if (ini.empty() && !arg.starts_with("-")) {
            ini = arg;
        } else {
            std::cerr << "vorsession: unknown argument " << arg << "\n";
            Usage();
            return 2;
        }
    }
    if (ini.empty()) {
        std::cerr << "vorsession: no project ini given\n";
        Usage();
        return 2;
    }

    vor::RegisterFirebirdSession();
    vor::RegisterSQLScriptRunner();
    // a session loads the cache database of the system tables at login
    vor::RegisterCacheDB();
    vor::RegisterWorkflowEngine();
    std::unique_ptr<vor::TcBaseSession> session = vor::TcBaseSession::Create();
    vor::TcHeadlessPresenter presenter;
    presenter.OnMessage = [](const std::string& aMessage) { std::cerr << aMessage << "\n"; };
    session->SetPresenter(&presenter);
    if (const int loginCode = vor::CommandLineLogin(*session, presenter, "vorsession", ini, database, user,
                                                    role, passwordStdin))
        return loginCode;

    const vor::TcBaseUser& u = session->User();
    const vor::TcBaseDevice& d = session->Device();
    std::cout << "database:     " << session->ActiveDatabaseName() << " (" << session->ActiveDatabaseURL()
              << ")\n"
              << "meta version: " << session->MetaVersion() << "\n"
              << "role:         " << session->Role()
              << (session->InDevelopmentMode() ? " (development mode)" : "") << "\n"
              << "user:         " << u.Username << " (ID " << u.ID << ", " << u.Name << ")\n"
              << "roles:        " << Join(u.Roles) << "\n"
              << "permissions:  " << Join(u.Permissions) << "\n"
              << "device:       " << d.Identifier << " (ID " << d.ID << ", cluster " << d.Cluster
              << ", location " << d.Location << (d.DefaultPrinterAllowed ? ", as the DEFAULT device" : "")
              << ")\n"
              << "cache:        " << (session->CacheDB() != nullptr ? "loaded" : "none") << "\n";
    if (!scriptFile.empty()) RunLibraryScript(*session, presenter, scriptFile, procedure);
    session->Finalize();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "vorsession: " << e.what() << "\n";
        return 1;
    }
}
