// vortrafo: the model transformation from the command line, for developers.
//
//   vortrafo csm2db DATABASE [-u USER] [--verbose] [--execute]
//   vortrafo forward DATABASE [-u USER] [--verbose] [--sketch] [--accept-artificial-keys]
//   vortrafo reverse DATABASE [-u USER] [--verbose] [--system-only | --application-only]
//
// csm2db prints the script that brings the schema of a project database to
// its physical model (Orv$Domain, Orv$Table, Orv$Column, ...); the model rows
// are left as they are. With --execute the script then runs through the SQL
// script engine; a statement that fails stops it, and the statement is named.
// A script with "** manual **" marks is never executed.
//
// forward brings the physical model to the conceptual model, prints the
// script that brings the schema to it and executes it (as csm2db --execute).
// reverse brings the schema into the physical and the conceptual model and
// writes no script. Each runs as one unit of work: a failure changes no model
// row. forward commits its model only once its script has run: the script's
// lines that record a rename in the model run in the model's transaction,
// and when a statement fails the model is rolled back and keeps of this run
// only those lines that ran (the names the database now has).
//
// The password comes from the environment variable VOR_PASSWORD (the
// embedded engine, a database path without a host, checks none); it is never
// taken from the command line, where other users of the machine can read it.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "core/program_usage.hpp"
#include "core/strings.hpp"
#include "db/database.hpp"
#include "db/transaction.hpp"
#include "firebird/fb_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "sqlscript/new_project.hpp"
#include "sqlscript/scripter_language.hpp"
#include "transform/script_parts.hpp"
#include "transform/transformations.hpp"

namespace {

int Usage(bool aHelp) {
    std::FILE* out = aHelp ? stdout : stderr;
    if (aHelp)
        std::fputs(
            "vortrafo: keeps the conceptual model, the physical model and a project database's schema in "
            "step: csm2db prints (and with --execute runs) the script that brings the schema to the physical "
            "model; forward brings the physical model to the conceptual model and runs the script; reverse "
            "brings the schema into the models.\n",
            out);
    std::fputs(
        "usage: vortrafo csm2db DATABASE [-u USER] [--verbose] [--execute]\n"
        "       vortrafo forward DATABASE [-u USER] [--verbose] [--sketch] [--accept-artificial-keys]\n"
        "       vortrafo reverse DATABASE [-u USER] [--verbose] [--system-only | --application-only]\n",
        out);
    return aHelp ? 0 : 2;
}

//! The SQL script engine on the database, as the login of the run.
void ConnectScriptEngine(vor::TcDBScripter_IB& aEngine, const std::string& aDatabase,
                         const std::string& aUser, const std::string& aPassword) {
    vor::ScripterLanguage = vor::TScripterLanguage::slEnglish;
    aEngine.SetDatabaseFileName(aDatabase);
    aEngine.SetUserName(aUser);
    aEngine.SetPassword(aPassword);
    aEngine.SetCharacterSet("UTF8");
    aEngine.SetReplaceParameters(false);
    aEngine.Connect();
}

} // namespace

int main(int argc, char** argv) {
    if (vor::TcProgramUsage::IsVersionRequest(argc, argv))
        return vor::TcProgramUsage::PrintVersion("vortrafo");
    std::string command, database, user = "SYSDBA";
    bool execute = false, verbose = false, sketch = false, acceptKeys = false, systemOnly = false,
         applicationOnly = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--help" || arg == "-h") return Usage(true);
        if (arg == "-u" && k + 1 < argc) {
            user = argv[++k];
        } else if (arg == "--execute") {
            execute = true;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--sketch") {
            sketch = true;
        } else if (arg == "--accept-artificial-keys") {
            acceptKeys = true;
        } else if (arg == "--system-only") {
            systemOnly = true;
        } else if (arg == "--application-only") {
            applicationOnly = true;
        } else if (!arg.empty() && arg[0] != '-' && command.empty()) {
            command = arg;
        } else if (!arg.empty() && arg[0] != '-' && database.empty()) {
            database = arg;
        } else {
            std::fprintf(stderr, "vortrafo: unknown argument %s\n", arg.c_str());
            return Usage(false);
        }
    }
    if (command != "csm2db" && command != "forward" && command != "reverse") {
        std::fprintf(stderr, "vortrafo: unknown command %s\n", command.empty() ? "(none)" : command.c_str());
        return Usage(false);
    }
    if (database.empty()) {
        std::fputs("vortrafo: no database given\n", stderr);
        return Usage(false);
    }
    if (systemOnly && applicationOnly) {
        std::fputs("vortrafo: --system-only and --application-only exclude each other\n", stderr);
        return Usage(false);
    }
    if (command == "forward") execute = true;
    const char* password = std::getenv("VOR_PASSWORD");
    const std::string secret = password != nullptr ? password : "masterkey";
    try {
        std::unique_ptr<vor::TcDatabase> db = vor::TcDatabase::CreateInstance<vor::TcDatabase_IBX>();
        db->SetCharacterSet("UTF8");
        db->Connect(database, user, secret, {});
        vor::TcTransaction& ta = db->Transaction();
        std::string script;
        bool manual = false;
        std::vector<std::string> modelUpdatesRun;
        {
            vor::TcTransformations trafo(ta, vor::ReadMetaVersion(ta));
            trafo.LeaveOpenAtEnd = command == "forward";
            trafo.VerboseLogging = verbose;
            trafo.OnAddToLog = [](const std::string& aLine) { std::fprintf(stderr, "%s\n", aLine.c_str()); };
            trafo.SketchMode = sketch;
            trafo.AcceptArtificialKeys = acceptKeys;
            trafo.ApplicationOnly = applicationOnly;
            // a question the engine would ask a developer ends the run here: the
            // answer is the one that cancels ("Yes" to "... cancel?", "No" otherwise)
            trafo.OnConfirm = [](const std::string& aQuestion) {
                std::fprintf(stderr, "vortrafo: %s (cancelled)\n", aQuestion.c_str());
                return aQuestion.ends_with("cancel?");
            };
            std::vector<vor::TcScriptPart> parts;
            bool operationDone = false;
            try {
                if (command == "forward") {
                    trafo.ForwardEngineering(sketch);
                } else if (command == "reverse") {
                    trafo.ReverseEngineering(systemOnly);
                } else {
                    trafo.Execute_CSM2DB();
                }
                operationDone = true;
                script = trafo.Script().Text();
                manual = trafo.ManualInterventionRequired;
                std::fputs(script.c_str(), stdout);
                if (command == "forward" && !script.empty()) {
                    if (manual) vor::RaiseUserError("the script holds manual marks and is not executed");
                    parts = vor::SplitModelUpdates(trafo.Script());
                }
                // the session transaction has only read; the schema's tables it read must be free for the DDL
                ta.Commit(true);
                vor::TcDBScripter_IB engine;
                bool connected = false;
                for (const vor::TcScriptPart& part : parts) {
                    if (part.ModelUpdate) {
                        trafo.TAM().ExecSQL(part.Text);
                        modelUpdatesRun.push_back(part.Text);
                        continue;
                    }
                    if (vor::Trim(part.Text).empty()) continue;
                    if (!connected) {
                        ConnectScriptEngine(engine, database, user, secret);
                        connected = true;
                    }
                    vor::RunScriptText(engine, part.Text, command);
                }
                if (connected) {
                    engine.Disconnect();
                    std::fputs("vortrafo: script executed\n", stderr);
                }
                if (trafo.LeaveOpenAtEnd) trafo.AddToLog("Commit performed");
            } catch (...) {
                // nothing of a failed run stays: not even its developer-log row
                // the operation logs its own failure
                if (trafo.LeaveOpenAtEnd && operationDone) trafo.AddToLog("Rollback performed");
                trafo.TAM().Rollback(true);
                ta.Rollback(true);
                if (!modelUpdatesRun.empty()) {
                    // the renames that did run: the model records the names the database has now
                    for (const std::string& update : modelUpdatesRun)
                        trafo.TAM().ExecSQL(update);
                    trafo.TAM().Commit(true);
                    std::fputs(
                        "vortrafo: the model was rolled back; it records the names of the renames that "
                        "ran\n",
                        stderr);
                }
                throw;
            }
            trafo.TAM().Commit();
        }
        ta.Commit();
        if (command == "forward" || !execute || script.empty()) return 0;
        if (manual) {
            std::fputs("vortrafo: the script holds manual marks and is not executed\n", stderr);
            return 1;
        }
        db->Disconnect();
        vor::TcDBScripter_IB engine;
        ConnectScriptEngine(engine, database, user, secret);
        vor::RunScriptText(engine, script, command);
        engine.Disconnect();
        std::fputs("vortrafo: script executed\n", stderr);
        return 0;
    } catch (const vor::Exception& e) {
        std::fprintf(stderr, "vortrafo: %s\n", e.Message().c_str());
        return 1;
    }
}
