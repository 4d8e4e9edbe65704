// tools/vorsql/vorsql.cpp
// vorsql runs an SQL script through the script engine and prints what the
// engine shows for every statement. A tool for tests and developers.
//
//   vorsql [options] script.sql
//     -d <database>     connect to the database before the script runs
//     -u <user>         user name (default SYSDBA)
//     -p <password>     password (default masterkey)
//     -P <name>=<value> define a named parameter
//     --implicit        implicit transaction model (one transaction until COMMIT)
//     --quiet           print nothing but errors
//     --dutch           the engine's Dutch texts
//
// Exit code 0 when the script ran to its end, 1 when a statement stopped it.
#include <cstdio>

#include "core/exceptions.hpp"
#include "core/program_usage.hpp"
#include "core/streams.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "sqlscript/scripter_language.hpp"
#include "sqlscript/text_runner.hpp"

namespace {

const vor::TcProgramUsage kUsage{
    "vorsql", "runs an SQL script through the script engine and prints what it shows for every statement.",
    "usage: vorsql [-d database] [-u user] [-p password] [-P name=value] [--implicit] [--quiet] [--dutch] "
    "script.sql\n"};

} // namespace

int main(int argc, char** argv) {
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
    vor::ScripterLanguage = vor::TScripterLanguage::slEnglish;
    std::string database, user = "SYSDBA", password = "masterkey", script;
    bool implicit = false, quiet = false;
    std::vector<std::pair<std::string, std::string>> parameters;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if ((arg == "-d" || arg == "-u" || arg == "-p" || arg == "-P") && k + 1 < argc) {
            const std::string value = argv[++k];
            if (arg == "-d")
                database = value;
            else if (arg == "-u")
                user = value;
            else if (arg == "-p")
                password = value;
            else {
                const size_t eq = value.find('=');
                if (eq == std::string::npos) return kUsage.Refuse("-P takes name=value, not " + value);
                parameters.emplace_back(value.substr(0, eq), value.substr(eq + 1));
            }
        } else if (arg == "--implicit") {
            implicit = true;
        } else if (arg == "--dutch") {
            vor::ScripterLanguage = vor::TScripterLanguage::slDutch;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (!arg.empty() && arg[0] != '-' && script.empty()) {
            script = arg;
        } else {
            return kUsage.Reject(arg);
        }
    }
    if (script.empty()) return kUsage.Refuse("no script given");
    std::string text;
    try {
        text = vor::LoadFileToString(script);
    } catch (const vor::Exception& e) {
        std::fprintf(stderr, "vorsql: %s\n", e.Message().c_str());
        return 2;
    }

    vor::TcDBScripter_IB engine;
    if (implicit) {
        engine.SetStartTransactionMode(vor::TcDBScripter_StartTransactionMode::stmImplicit);
    }
    for (const auto& [name, value] : parameters) {
        engine.Parameters().SetValue(name, value);
    }
    engine.SetScriptDir(script.find('/') == std::string::npos ? std::string()
                                                              : script.substr(0, script.rfind('/')));
    vor::TcScriptTextRunner runner(engine);
    runner.Quiet = quiet;
    bool ok = true;
    try {
        if (!database.empty()) {
            engine.SetDatabaseFileName(database);
            engine.SetUserName(user);
            engine.SetPassword(password);
            engine.Connect();
        }
    } catch (const vor::Exception& e) {
        std::fprintf(stderr, "vorsql: %s\n", e.Message().c_str());
        return 1;
    }
    ok = runner.Run(text);
    if (ok) {
        try {
            engine.Commit();
        } catch (const vor::Exception& e) {
            runner.AddError(e.Message());
            ok = false;
        }
    }
    runner.Write("vorsql");
    return ok ? 0 : 1;
}
