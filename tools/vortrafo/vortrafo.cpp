// vortrafo: the model transformation from the command line, for developers.
//
//   vortrafo csm2db DATABASE [-u USER] [--verbose] [--execute]
//
// csm2db prints the script that brings the schema of a project database to
// its physical model (Orv$Domain, Orv$Table, Orv$Column); the model rows are
// left as they are. With --execute the script then runs through the SQL
// script engine; a statement that fails stops it, and the statement is named.
// A script with "** manual **" marks is never executed.
//
// The password comes from the environment variable VOR_PASSWORD (the
// embedded engine, a database path without a host, checks none); it is never
// taken from the command line, where other users of the machine can read it.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "core/exceptions.hpp"
#include "db/database.hpp"
#include "db/transaction.hpp"
#include "firebird/fb_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "sqlscript/new_project.hpp"
#include "sqlscript/scripter_language.hpp"
#include "transform/transformations.hpp"

namespace {

int Usage(bool aHelp) {
    std::FILE* out = aHelp ? stdout : stderr;
    if (aHelp)
        std::fputs("vortrafo: prints (and with --execute runs) the script that brings a project database's "
                   "schema to its physical model.\n",
                   out);
    std::fputs("usage: vortrafo csm2db DATABASE [-u USER] [--verbose] [--execute]\n", out);
    return aHelp ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string command, database, user = "SYSDBA";
    bool execute = false, verbose = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--help" || arg == "-h") return Usage(true);
        if (arg == "-u" && k + 1 < argc) {
            user = argv[++k];
        } else if (arg == "--execute") {
            execute = true;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (!arg.empty() && arg[0] != '-' && command.empty()) {
            command = arg;
        } else if (!arg.empty() && arg[0] != '-' && database.empty()) {
            database = arg;
        } else {
            std::fprintf(stderr, "vortrafo: unknown argument %s\n", arg.c_str());
            return Usage(false);
        }
    }
    if (command != "csm2db") {
        std::fprintf(stderr, "vortrafo: unknown command %s\n", command.empty() ? "(none)" : command.c_str());
        return Usage(false);
    }
    if (database.empty()) {
        std::fputs("vortrafo: no database given\n", stderr);
        return Usage(false);
    }
    const char* password = std::getenv("VOR_PASSWORD");
    const std::string secret = password != nullptr ? password : "masterkey";
    try {
        std::unique_ptr<vor::TcDatabase> db = vor::TcDatabase::CreateInstance<vor::TcDatabase_IBX>();
        db->SetCharacterSet("UTF8");
        db->Connect(database, user, secret, {});
        vor::TcTransaction& ta = db->Transaction();
        std::string script;
        bool manual = false;
        {
            vor::TcTransformations trafo(ta, vor::ReadMetaVersion(ta));
            trafo.VerboseLogging = verbose;
            trafo.OnAddToLog = [](const std::string& aLine) { std::fprintf(stderr, "%s\n", aLine.c_str()); };
            try {
                trafo.Execute_CSM2DB();
            } catch (...) {
                // nothing of a failed run stays: not even its developer-log row
                trafo.TAM().Rollback();
                throw;
            }
            trafo.TAM().Commit();
            script = trafo.Script().Text();
            manual = trafo.ManualInterventionRequired;
        }
        ta.Commit();
        std::fputs(script.c_str(), stdout);
        if (!execute || script.empty()) return 0;
        if (manual) {
            std::fputs("vortrafo: the script holds manual marks and is not executed\n", stderr);
            return 1;
        }
        db->Disconnect();
        vor::ScripterLanguage = vor::TScripterLanguage::slEnglish;
        vor::TcDBScripter_IB engine;
        engine.SetDatabaseFileName(database);
        engine.SetUserName(user);
        engine.SetPassword(secret);
        engine.SetCharacterSet("UTF8");
        engine.SetReplaceParameters(false);
        engine.Connect();
        vor::RunScriptText(engine, script, "csm2db");
        engine.Disconnect();
        std::fputs("vortrafo: script executed\n", stderr);
        return 0;
    } catch (const vor::Exception& e) {
        std::fprintf(stderr, "vortrafo: %s\n", e.Message().c_str());
        return 1;
    }
}
