// A dataset script of the platform's script compiler summing a column of a
// 10,000-row table through its metadataset, against the same loop in C++
// over the metadataset (each run opens it again and starts at the first
// row: a metadataset opens on the row it showed last); and the compile of a 5,000-line script with the
// platform's classes and routines declared.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_session.hpp"
#include "core/text_routines.hpp"
#include "db/dataset/fields.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace {

constexpr int kRows = 10000;
constexpr double kSum = 0.25 * kRows * (kRows - 1) / 2;

//! One database and logged-in session for every benchmark of the program.
struct TFixture {
    TFixture() {
        vor::RegisterFirebirdSession();
        {
            auto db = Database.Connect();
            db->ExecSQL(
                "CREATE TABLE BenchRow (ID INTEGER NOT NULL PRIMARY KEY, Amount NUMERIC(15, 2) NOT NULL)");
            db->Transaction().Commit();
            for (const char* sql : {
                     "GRANT SELECT ON BenchRow TO Application",
                     "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 10000) DO BEGIN "
                     "INSERT INTO BenchRow (ID, Amount) VALUES (:i, :i * 0.25); i = i + 1; END END",
                     "INSERT INTO Orv$Table (ID, Identifier, Name, FullTableScanAllowed) VALUES (8001, "
                     "'BENCHROW', 'Row', "
                     "'Y')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8011, 8001, 1, "
                     "'ID', 'Id')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8012, 8001, 2, "
                     "'AMOUNT', 'Amount')",
                     "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, "
                     "'PK_BENCHROW', 8001, 'Y', 'Y')",
                     "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, "
                     "8011, 1)",
                 })
                db->ExecSQL(sql);
            db->Transaction().Commit();
        }
        Session = vor::bench::LoginBenchSession(Database);
    }
    vor::test::PlatformDatabase Database;
    std::unique_ptr<vor::TcBaseSession> Session;
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

std::unique_ptr<vor::TcMetadataset> NewMetadataset() {
    vor::TcMetadatasetParts parts;
    parts.SQL = "SELECT ID, Amount FROM BenchRow";
    parts.MainTableIdentifier = "BenchRow";
    auto mds = vor::TcMetadataset::CreateIn(Fixture().Session->CT(), parts);
    mds->SetFetchAll(true);
    mds->DefaultSQL();
    return mds;
}

void BM_DatasetScriptSumsColumn(benchmark::State& state) {
    auto mds = NewMetadataset();
    vor::TVorlaneScriptCompiler script;
    script.Init(Fixture().Session.get(), 5, "DATA", nullptr);
    script.InitMetaDataset(mds.get());
    script.Compile(R"(
function Sum: Double;
begin
  Result := 0;
  Dataset.Open;
  Dataset.First;
  while not Dataset.EOF do
  begin
    Result := Result + FieldByName('AMOUNT').AsFloat;
    Dataset.Next;
  end;
  Dataset.Close;
end;
)",
                   "DATA");
    double sum = 0;
    for (auto _ : state) {
        std::vector<vor::pascal::Arg> none;
        vor::pascal::Arg result;
        script.RunProcedure("Sum", &none, &result);
        sum = result.value.AsDouble();
    }
    if (sum != kSum) state.SkipWithError(("wrong sum " + std::to_string(sum)).c_str());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DatasetScriptSumsColumn)->Unit(benchmark::kMillisecond);

void BM_CxxSumsMetadataset(benchmark::State& state) {
    auto mds = NewMetadataset();
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        mds->Open();
        mds->First();
        while (!mds->Eof()) {
            sum += mds->FieldByName("AMOUNT").AsFloat();
            mds->Next();
        }
        mds->Close();
    }
    if (sum != kSum) state.SkipWithError(("wrong sum " + std::to_string(sum)).c_str());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CxxSumsMetadataset)->Unit(benchmark::kMillisecond);

std::string FiveThousandLines() {
    std::string text = "var gTotal: Integer;\n";
    int lines = 1;
    for (int p = 0; lines < 5000; ++p) {
        text += "function Step" + std::to_string(p) +
                "(aValue: Integer; const aName: String): Integer;\n"
                "var i: Integer; s: String;\nbegin\n  Result := aValue;\n"
                "  for i := 1 to 3 do\n    Result := Result + i * 2;\n"
                "  s := aName + Session.User.UserName;\n  if Length(s) > 10 then\n    gTotal := gTotal + 1\n"
                "  else\n    gTotal := gTotal - GetDBInt('SELECT 1 FROM RDB$DATABASE', '');\nend;\n";
        lines += 12;
    }
    return text;
}

void BM_CompilePlatformScript5000Lines(benchmark::State& state) {
    std::string text = FiveThousandLines();
    for (auto _ : state) {
        vor::TVorlaneScriptCompiler script;
        script.Init(Fixture().Session.get(), 5, "LIBR", nullptr);
        script.Compile(text, "LIBR", true);
        benchmark::DoNotOptimize(script.HasCompiledCode());
    }
    state.counters["lines"] = 5000;
}
BENCHMARK(BM_CompilePlatformScript5000Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
