// The dataset exports of 100,000 rows (an integer key, two texts, an amount
// and a date) from a metadataset in an embedded platform database: to CSV
// and to a workbook (.xlsx), each opening the dataset afresh as an export
// from a screen does. The peer is the same open and scroll through every row
// without writing anything, the floor of both exports.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench_session.hpp"
#include "bench_smoke.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/exports/dataset_exports.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace {

constexpr int kRows = 100000;

struct TFixture {
    TFixture() {
        vor::RegisterFirebirdSession();
        {
            auto db = Database.Connect();
            db->ExecSQL(
                "CREATE TABLE Big (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(40), City VARCHAR(40), "
                "Amount NUMERIC(15, 2), OrderDate DATE)");
            db->Transaction().Commit();
            for (const char* sql : {
                     "GRANT SELECT ON Big TO Application",
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 100000) DO BEGIN "
                     "INSERT INTO Big VALUES (:I, 'Customer \"' || :I || '\", Ltd', "
                     "DECODE(MOD(:I, 3), 0, 'K\xC3\xB6ln', 1, 'Delft', '=cmd'), :I * 1.25, "
                     "DATEADD(MOD(:I, 365) DAY TO DATE '2026-01-01')); I = I + 1; END END",
                     "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (8001, 'BIG', 'Big')",
                     "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8041, 'B_INT', 'Int', "
                     "'INT')",
                     "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (8042, "
                     "'B_STR', 'Str', "
                     "'CHR', 40)",
                     "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8043, 'B_DEC', 'Dec', "
                     "'DEC')",
                     "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8044, 'B_DAT', 'Dat', "
                     "'DAT')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES "
                     "(8011, 8001, "
                     "1, 'ID', 'Id', 8041)",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES "
                     "(8012, 8001, "
                     "2, 'NAME', 'Name', 8042)",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES "
                     "(8013, 8001, "
                     "3, 'CITY', 'City', 8042)",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES "
                     "(8014, 8001, "
                     "4, 'AMOUNT', 'Amount', 8043)",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES "
                     "(8015, 8001, "
                     "5, 'ORDERDATE', 'Date', 8044)",
                     "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, "
                     "'PK_BIG', "
                     "8001, 'Y', 'Y')",
                     "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, "
                     "8011, 1)",
                 })
                db->ExecSQL(sql);
            db->Transaction().Commit();
        }
        Session = vor::bench::LoginBenchSession(Database);
    }
    vor::test::PlatformDatabase Database;
    vor::test::TempFolder Folder{"vor-bench-exports"};
    std::unique_ptr<vor::TcBaseSession> Session;
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

std::unique_ptr<vor::TcMetadataset> NewMetadataset() {
    vor::TcMetadatasetParts parts;
    parts.SQL = "SELECT ID, Name, City, Amount, OrderDate FROM Big";
    parts.OrderBy = "ID";
    parts.MainTableIdentifier = "Big";
    auto mds = vor::TcMetadataset::CreateIn(Fixture().Session->CT(), parts);
    mds->DefaultSQL();
    return mds;
}

void BM_ExportCSV(benchmark::State& aState) {
    auto mds = NewMetadataset();
    const std::string file = Fixture().Folder.File("big.csv");
    for (auto _ : aState) {
        mds->Close();
        vor::ExportMDSToCSV(*mds, nullptr, nullptr, file);
    }
    aState.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_ExportCSV)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(3.0));

void BM_ExportXlsx(benchmark::State& aState) {
    auto mds = NewMetadataset();
    const std::string file = Fixture().Folder.File("big.xlsx");
    for (auto _ : aState) {
        mds->Close();
        vor::ExportMDSToXls(*mds, nullptr, nullptr, file, "Big", nullptr);
    }
    aState.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(3.0));

// The peer: the same dataset opened and read field by field, nothing written.
void BM_ScrollAndReadOnly(benchmark::State& aState) {
    auto mds = NewMetadataset();
    for (auto _ : aState) {
        mds->Close();
        mds->Open(false);
        size_t bytes = 0;
        int rows = 0;
        for (mds->First(); !mds->Eof(); mds->Next(), ++rows)
            for (const char* field : {"ID", "NAME", "CITY", "AMOUNT", "ORDERDATE"})
                bytes += mds->FieldByName(field).AsString().size();
        benchmark::DoNotOptimize(bytes);
        if (rows != kRows) aState.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_ScrollAndReadOnly)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(3.0));

} // namespace

BENCHMARK_MAIN();
