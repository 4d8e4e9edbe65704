// The peer of the web search benchmark: the search's statement run bare on
// a Firebird data set of its own, prepared once, its parameters set and
// its rows fetched.
//
//   bench_web_search_bare [-i] DATABASE STATEMENT-FILE ROUNDS MAXROWS [NAME=VALUE]...
//
// MAXROWS 0 fetches every row; a page of the web search's result reads 13
// (its 12 rows and one to know whether there are more). Without -i the
// statement runs ROUNDS times back to back and the median and the best
// round are printed in ms. With -i (ROUNDS is not used) the program
// prepares the statement, prints "ready", and then runs it once for every
// line it reads, printing that round's ms: the benchmark interleaves these
// rounds with the web rounds, so that both meet the same load of the
// machine and the same rhythm.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/text_routines.hpp"
#include "firebird/fb_database.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"

namespace {

//! One round: the parameters set, the data set opened, up to aMaxRows rows read; its ms.
double Round(vor::TcDataset_IBX& aDataset, int aMaxRows, const std::vector<std::string>& aValues,
             int& aRows) {
    const auto started = std::chrono::steady_clock::now();
    aDataset.Close();
    for (const std::string& pair : aValues) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) throw std::runtime_error("not NAME=VALUE: " + pair);
        aDataset.ParamByName(pair.substr(0, equals)).SetValue(vor::Variant(pair.substr(equals + 1)));
    }
    aDataset.Open();
    aRows = 0;
    for (aDataset.First(); !aDataset.Eof() && (aMaxRows == 0 || aRows < aMaxRows); aDataset.Next()) {
        volatile size_t length = aDataset.Fields(0).AsString().size();
        (void)length;
        ++aRows;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

} // namespace

int main(int argc, char** argv) {
    const bool interleaved = argc > 1 && std::string(argv[1]) == "-i";
    const int first = interleaved ? 2 : 1;
    if (argc - first < 4) {
        std::fprintf(stderr, "usage: bench_web_search_bare [-i] DATABASE STATEMENT-FILE ROUNDS MAXROWS "
                             "[NAME=VALUE]...\n");
        return 2;
    }
    try {
        vor::RegisterFirebirdDataSetLayer();
        // connected as the web server connects (its ini's DatabaseCharacterSet,
        // none by default): the character set decides how the engine compares
        // the texts of the conditions
        std::unique_ptr<vor::TcDatabase> db = vor::TcDatabase::CreateInstance<vor::TcDatabase_IBX>();
        db->Connect(argv[first], "SYSDBA", "", "");
        const std::string sql = vor::test::ReadTextFile(argv[first + 1]);
        const int rounds = std::max(1, std::atoi(argv[first + 2]));
        const int maxRows = std::max(0, std::atoi(argv[first + 3]));
        const std::vector<std::string> values(argv + first + 4, argv + argc);
        auto& ta = static_cast<vor::TcTransaction_IBX&>(db->Transaction());
        vor::TcDataset_IBX ds(ta);
        ds.SetSQL(sql);
        int rows = 0;
        Round(ds, maxRows, values, rows); // the first round prepares
        if (interleaved) {
            std::printf("ready\n");
            std::fflush(stdout);
            for (std::string line; std::getline(std::cin, line);) {
                const double took = Round(ds, maxRows, values, rows);
                std::printf("%.3f ms, %d rows\n", took, rows);
                std::fflush(stdout);
            }
            return 0;
        }
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round)
            times.push_back(Round(ds, maxRows, values, rows));
        std::sort(times.begin(), times.end());
        std::printf("%.3f ms median of %d rounds, %d rows, best %.3f ms\n", times[times.size() / 2], rounds,
                    rows, times.front());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_web_search_bare: %s\n", e.what());
        return 1;
    }
}
