// The peer of the web search benchmark: the search's statement run bare on
// a Firebird data set of its own, prepared once, its parameters set and
// every row fetched, as many times as asked; prints the median in ms.
//
//   bench_web_search_bare DATABASE STATEMENT-FILE ROUNDS MAXROWS [NAME=VALUE]...
//
// MAXROWS 0 fetches every row; a page of the web search's result reads 13
// (its 12 rows and one to know whether there are more).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text_routines.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: bench_web_search_bare DATABASE STATEMENT-FILE ROUNDS MAXROWS [NAME=VALUE]...\n");
        return 2;
    }
    try {
        vor::RegisterFirebirdDataSetLayer();
        auto db = vor::test::ConnectDatabase(argv[1]);
        const std::string sql = vor::test::ReadTextFile(argv[2]);
        const int rounds = std::max(1, std::atoi(argv[3]));
        const int maxRows = std::max(0, std::atoi(argv[4]));
        auto& ta = static_cast<vor::TcTransaction_IBX&>(db->Transaction());
        vor::TcDataset_IBX ds(ta);
        ds.SetSQL(sql);
        std::vector<double> times;
        int rows = 0;
        for (int round = 0; round <= rounds; ++round) {
            const auto started = std::chrono::steady_clock::now();
            ds.Close();
            for (int i = 5; i < argc; ++i) {
                const std::string pair = argv[i];
                const size_t equals = pair.find('=');
                if (equals == std::string::npos) throw std::runtime_error("not NAME=VALUE: " + pair);
                ds.ParamByName(pair.substr(0, equals)).SetValue(vor::Variant(pair.substr(equals + 1)));
            }
            ds.Open();
            rows = 0;
            for (ds.First(); !ds.Eof() && (maxRows == 0 || rows < maxRows); ds.Next()) {
                volatile size_t length = ds.Fields(0).AsString().size();
                (void)length;
                ++rows;
            }
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
            if (round > 0) times.push_back(took.count()); // the first round prepares
        }
        std::sort(times.begin(), times.end());
        std::printf("%.3f ms median of %d rounds, %d rows\n", times[times.size() / 2], rounds, rows);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_web_search_bare: %s\n", e.what());
        return 1;
    }
}
