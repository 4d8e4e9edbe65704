// A script of 100,000 INSERT statements run by teq without a window and by
// vorsql on the same file, each into a fresh embedded database of the same
// layout, in the same run: the query utility's scripter (spreadsheet and
// program commands on top) against the plain one. Both print their output to
// /dev/null. Prints both times and their ratio.
//
//   bench_teq_script [statements]     (default 100000)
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

void CreateDatabase(const std::string& aPath) {
    vor::TcDBScripter_IB lEngine;
    lEngine.SetForcedWrite(false);
    lEngine.Execute(
        "CREATE DATABASE '" + aPath +
        "' USER 'SYSDBA' PASSWORD 'masterkey';CREATE TABLE Item (ID INTEGER NOT NULL PRIMARY KEY, "
        "Name VARCHAR(40), Price NUMERIC(9,2));");
}

int CountRows(const std::string& aPath) {
    vor::TcDBScripter_IB lEngine;
    lEngine.Execute("CONNECT '" + aPath + "' USER 'SYSDBA' PASSWORD 'masterkey';SELECT COUNT(*) FROM Item;");
    lEngine.View().First();
    return std::atoi(lEngine.View().FieldByIndex(0).c_str());
}

double Run(const std::string& aCommand) {
    const auto lStart = Clock::now();
    const int lCode = std::system((aCommand + " > /dev/null 2>&1").c_str());
    const double lSeconds = std::chrono::duration<double>(Clock::now() - lStart).count();
    if (lCode == -1 || !WIFEXITED(lCode) || WEXITSTATUS(lCode) != 0) {
        std::fprintf(stderr, "failed (%d): %s\n", lCode, aCommand.c_str());
        std::exit(1);
    }
    return lSeconds;
}

} // namespace

int main(int argc, char** argv) {
    const int lCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    vor::ScripterLanguage = vor::TScripterLanguage::slEnglish;
    char lPattern[] = "/tmp/teq-bench-XXXXXX";
    const std::string lFolder = mkdtemp(lPattern);
    const std::string lScript = lFolder + "/inserts.sql";
    {
        std::ofstream lOut(lScript, std::ios::binary);
        for (int k = 1; k <= lCount; ++k)
            lOut << "INSERT INTO Item (ID, Name, Price) VALUES (" << k << ", 'Item number " << k << "', "
                 << (k % 1000) << "." << (k % 100) << ");\n";
    }
    try {
        const std::string lTeqDB = lFolder + "/teq.fdb", lVorsqlDB = lFolder + "/vorsql.fdb";
        CreateDatabase(lTeqDB);
        CreateDatabase(lVorsqlDB);
        // both in one transaction from the first statement, committed at the end
        const double lVorsql =
            Run(std::string("'") + VOR_VORSQL + "' --implicit -d '" + lVorsqlDB + "' '" + lScript + "'");
        const double lTeq =
            Run(std::string("'") + VOR_TEQ + "' -script '" + lScript + "' -database '" + lTeqDB + "'");
        for (const auto& [lName, lDatabase] : {std::pair{"teq", lTeqDB}, std::pair{"vorsql", lVorsqlDB}}) {
            if (const int lRows = CountRows(lDatabase); lRows != lCount) {
                std::fprintf(stderr, "%s stored %d rows instead of %d\n", lName, lRows, lCount);
                return 1;
            }
        }
        std::printf("teq -script   %8.3f s %10.0f statements/s\n", lTeq, lCount / lTeq);
        std::printf("vorsql        %8.3f s %10.0f statements/s\n", lVorsql, lCount / lVorsql);
        std::printf("time ratio teq/vorsql: %.2f (goal at most 1.10)\n", lTeq / lVorsql);
    } catch (const vor::Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    }
    std::filesystem::remove_all(lFolder);
    return 0;
}
