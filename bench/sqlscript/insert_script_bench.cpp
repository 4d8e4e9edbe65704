// bench/sqlscript/insert_script_bench.cpp
// A script of 100,000 INSERT statements, run by the script engine and by
// Firebird's own isql-fb on the same file, each into a fresh embedded database
// of the same layout, in the same run. Prints both rates and their ratio.
//
//   bench_sqlscript [statements]     (default 100000)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "core/exceptions.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "sqlscript/scripter_language.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Joined straight onto the CREATE DATABASE statement in CreateDatabase, so it brings its own
// closing semicolon. Its columns must fit the INSERTs of MakeScript.
const char* const kSetup = "CREATE TABLE Item (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(40), Price NUMERIC(9,2), "
                           "Added DATE);";

// Keys run from 1 to aCount without a gap, so no insert meets a duplicate key and the row count
// afterwards must equal aCount. For 0 or less the script is just the COMMIT.
std::string MakeScript(int aCount) {
    std::ostringstream text;
    for (int k = 1; k <= aCount; ++k) {
        // The parts are not zero-padded: k = 1205 gives price 205.5 and date 2026-12-2. The day
        // stays within 1 to 28, so each date is valid.
        text << "INSERT INTO Item (ID, Name, Price, Added) VALUES (" << k << ", 'Item number " << k << "', "
             << (k % 1000) << "." << (k % 100) << ", '2026-12-" << (1 + k % 28) << "');\n";
    }
    text << "COMMIT;\n";
    return text.str();
}

//! Creates a database with the benchmark table; writes are not forced to disk
//! so that both runs measure statement work rather than the disk.
void CreateDatabase(const std::string& aPath) {
    vor::TcDBScripter_IB engine;
    engine.SetForcedWrite(false);
    // One call for both statements, as the CREATE TABLE needs the connection that CREATE DATABASE
    // leaves open.
    engine.Execute("CREATE DATABASE '" + aPath + "' USER 'SYSDBA' PASSWORD 'masterkey';" + kSetup);
}

// Uses a connection of its own and so counts committed rows only. Text that is no number gives 0,
// which main then reports as a wrong count.
int CountRows(const std::string& aPath) {
    vor::TcDBScripter_IB engine;
    engine.Execute("CONNECT '" + aPath + "' USER 'SYSDBA' PASSWORD 'masterkey';SELECT COUNT(*) FROM Item;");
    engine.View().First();
    return std::atoi(engine.View().FieldByIndex(0).c_str());
}

// The script is in memory before the clock starts. Creating the engine, connecting, running and
// disconnecting are timed, since isql-fb's time also covers its start and connection.
double RunEngine(const std::string& aDatabase, const std::string& aScriptFile, bool aImplicit) {
    std::ifstream in(aScriptFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const auto start = Clock::now();
    vor::TcDBScripter_IB engine;
    if (aImplicit) {
        engine.SetStartTransactionMode(vor::TcDBScripter_StartTransactionMode::stmImplicit);
    }
    engine.Execute("CONNECT '" + aDatabase + "' USER 'SYSDBA' PASSWORD 'masterkey';");
    engine.Execute(text.str());
    engine.Disconnect();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double RunIsql(const std::string& aDatabase, const std::string& aScriptFile) {
    // The shell gets both paths in single quotes, so a path must not contain one; main builds them
    // from a fixed pattern.
    const std::string command = "isql-fb -q -user SYSDBA -password masterkey -i '" + aScriptFile + "' '" + aDatabase +
                                "' > /dev/null 2>&1";
    const auto start = Clock::now();
    const int rc = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // system returns -1 when it could not start a child, otherwise a wait status that the macros
    // take apart: exit code 1 is printed as 256.
    if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
        std::fprintf(stderr, "isql-fb failed (%d)\n", rc);
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    vor::ScripterLanguage = vor::TScripterLanguage::slEnglish;
    // mkdtemp writes the final name into this array, so it has to be writable.
    char pattern[] = "/tmp/vorsql-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string script = folder + "/inserts.sql";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a run reads it.
    std::ofstream(script, std::ios::binary) << MakeScript(count);
    try {
        // The order matters: the calls and ratios below pick the runs by index, and index 0 is the
        // baseline.
        struct Run {
            const char* name;
            std::string database;
            double seconds = 0;
        } runs[] = {{"isql-fb", folder + "/isql.fdb"},
                    {"engine, implicit transaction", folder + "/implicit.fdb"},
                    {"engine, transaction per statement", folder + "/explicit.fdb"}};
        for (auto& run : runs) {
            CreateDatabase(run.database);
        }
        runs[0].seconds = RunIsql(runs[0].database, script);
        runs[1].seconds = RunEngine(runs[1].database, script, true);
        runs[2].seconds = RunEngine(runs[2].database, script, false);
        for (const auto& run : runs) {
            const int rows = CountRows(run.database);
            std::printf("%-36s %8.3f s %10.0f statements/s (%d rows)\n", run.name, run.seconds, count / run.seconds, rows);
            // A rate counts only if all rows arrived, so a shortfall ends the program with an
            // error.
            if (rows != count) {
                std::fprintf(stderr, "%s stored %d rows instead of %d\n", run.name, rows, count);
                return 1;
            }
        }
        // With equal statement counts the ratio of rates is the inverse ratio of times: 2 s for
        // isql-fb and 1 s for the engine print 2.00, so above 1 the engine is faster.
        std::printf("rate ratio engine/isql-fb: implicit %.2f, per statement %.2f\n", runs[0].seconds / runs[1].seconds,
                    runs[0].seconds / runs[2].seconds);
    } catch (const vor::Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    }
    std::filesystem::remove_all(folder);
    benchmark::DoNotOptimize(count);
    return 0;
}
