// Scrolling 100,000 rows with three fields read per row: through the data
// set, against the same through the bare query layer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdlib.h>

#include "db/query.hpp"
#include "firebird/services/dataset_ibx.hpp"

namespace vor {
namespace {

// Times reading the same 100,000 rows in two ways, through a query object and through a data set.
// Both benchmarks share one temporary database, which the first call of Database() creates and
// fills before its timed loop, and which is dropped when the program exits. Each iteration opens
// the select anew, adds up the three fields of every row and commits.
constexpr int kRows = 100000;
const char* const kSelect = "SELECT ID, NAME, AMOUNT FROM PEOPLE";

class BenchDatabase {
public:
    BenchDatabase() {
        // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "vor_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        fFolder = pattern;
        fDB = TcDatabase::CreateInstance<TcDatabase_IBX>();
        fDB->CreateDatabase((fFolder / "bench.fdb").string(), "SYSDBA", "", "UTF8");
        fDB->ExecSQL("CREATE TABLE PEOPLE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30), AMOUNT DOUBLE "
                     "PRECISION)");
        // Firebird needs the new table committed before later statements can rely on it.
        fDB->Transaction().Commit();
        // The loop runs inside the database, so filling takes one statement instead of 100,000.
        // Row 3 becomes (3, 'Name 3', 4.5).
        fDB->ExecSQL(Format("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %d) DO BEGIN "
                            "INSERT INTO PEOPLE VALUES (:I, 'Name ' || :I, :I * 1.5); I = I + 1; END END",
                            {kRows}));
        fDB->Transaction().Commit();
    }
    ~BenchDatabase() {
        fDB->DropDatabase();
        std::error_code ignored;
        // The overload with an error code reports failure without throwing, which matters in a
        // destructor.
        std::filesystem::remove_all(fFolder, ignored);
    }
    TcDatabase_IBX& DB() { return *fDB; }

private:
    std::filesystem::path fFolder;
    std::unique_ptr<TcDatabase_IBX> fDB;
};

BenchDatabase& Database() {
    static BenchDatabase database;
    return database;
}

void BM_ScrollQuery(benchmark::State& aState) {
    TcDatabase_IBX& db = Database().DB();
    for (auto _ : aState) {
        auto query = db.ExecQry(kSelect);
        // 64 bits are needed: the IDs add up to 100,000 * 100,001 / 2 = 5,000,050,000.
        int64_t sum = 0;
        size_t length = 0;
        double amount = 0;
        while (!query->Eof()) {
            sum += query->Fields(0).AsInteger();
            length += query->Fields(1).AsString().size();
            amount += query->Fields(2).AsFloat();
            query->Next();
        }
        benchmark::DoNotOptimize(sum + static_cast<int64_t>(length) + static_cast<int64_t>(amount));
        db.Transaction().Commit();
    }
    aState.SetItemsProcessed(aState.iterations() * kRows);
}

void BM_ScrollDataSet(benchmark::State& aState) {
    TcDatabase_IBX& db = Database().DB();
    for (auto _ : aState) {
        TcDataset_IBX ds(static_cast<TcTransaction_IBX&>(db.Transaction()));
        ds.SetSQL(kSelect);
        ds.Open();
        // Looked up by name once per iteration, outside the row loop; the references then give the
        // values of the current row after each Next().
        TField& id = ds.FieldByName("ID");
        TField& name = ds.FieldByName("NAME");
        TField& amountField = ds.FieldByName("AMOUNT");
        int64_t sum = 0;
        size_t length = 0;
        double amount = 0;
        while (!ds.Eof()) {
            sum += id.AsInteger();
            length += name.AsString().size();
            amount += amountField.AsFloat();
            ds.Next();
        }
        benchmark::DoNotOptimize(sum + static_cast<int64_t>(length) + static_cast<int64_t>(amount));
        // Closed before the commit ends the transaction that the data set reads in.
        ds.Close();
        db.Transaction().Commit();
    }
    aState.SetItemsProcessed(aState.iterations() * kRows);
}

BENCHMARK(BM_ScrollQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollDataSet)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vor

BENCHMARK_MAIN();
