// The script layer on data: a script opens a 10,000-row table of a platform
// database through the bindings and sums a column, against the same loop in
// C++ over the data set; and the compile of a 5,000-line script.
#include <benchmark/benchmark.h>

#include <string>

#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/scripts/script.hpp"

namespace {

constexpr int kRows = 10000;

// Database is declared before Connection, so the connection is destroyed first, while the database
// object it came from still exists.
struct TFixture {
    vor::test::PlatformDatabase Database{false};
    std::unique_ptr<vor::TcDatabase> Connection;
    TFixture() {
        vor::RegisterFirebirdDataSetLayer();
        Connection = Database.Connect();
        vor::TcTransaction& ta = Connection->Transaction();
        ta.ExecSQL("CREATE TABLE BenchRow (ID INTEGER NOT NULL PRIMARY KEY, Amount NUMERIC(15, 2) NOT NULL)");
        // Firebird needs the new table committed before a later statement can use it, so the
        // insert block runs only after this.
        ta.Commit(true);
        // One block fills the table on the server, without a round trip per row. IDs run from 0 to
        // 9999 and Amount from 0 to 2499.75, exact in two decimals.
        ta.ExecSQL("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < " + std::to_string(kRows) +
                   ") DO BEGIN INSERT INTO BenchRow (ID, Amount) VALUES (:i, :i * 0.25); i = i + 1; END END");
        ta.Commit(true);
    }
};

// Built on the first call and then shared by both sum benchmarks, which call it before their
// loops, so the setup is not timed.
TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

// Firebird folds unquoted names to upper case, hence AMOUNT in the lookup.
const char* kSumScript = R"(
function Sum(DB: TcDatabase): Double;
var DS: TDataSet;
begin
  Result := 0;
  DS := DB.OpenDS('SELECT ID, Amount FROM BenchRow');
  while not DS.EOF do
  begin
    Result := Result + DS.FieldByName('AMOUNT').AsFloat;
    DS.Next;
  end;
  DS.Free;
end;
)";

void BM_ScriptSumsColumn(benchmark::State& state) {
    vor::TcDatabase& db = *Fixture().Connection;
    vor::TcScript script;
    script.Compile(kSumScript, "LIBR");
    double sum = 0;
    for (auto _ : state) {
        std::vector<vor::pascal::Arg> args{vor::pascal::Arg::Object(&db, "TcDatabase")};
        vor::pascal::Arg result;
        script.RunProcedure("Sum", &args, &result);
        sum = result.value.AsDouble();
    }
    // Quarters are exact in a double, so the sum can be compared with !=: 2500 * 9999 / 2 =
    // 12498750. The leading 0.25 also keeps the product out of int arithmetic.
    if (sum != 0.25 * kRows * (kRows - 1) / 2) state.SkipWithError("wrong sum");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ScriptSumsColumn)->Unit(benchmark::kMillisecond);

void BM_CxxSumsColumn(benchmark::State& state) {
    vor::TcDatabase& db = *Fixture().Connection;
    double sum = 0;
    for (auto _ : state) {
        // Without this reset a second pass would add to the first and fail the check below.
        sum = 0;
        vor::TDataSetPtr ds = db.OpenDS("SELECT ID, Amount FROM BenchRow");
        while (!ds->Eof()) {
            // Looks the field up by name on every row, as the script does, to keep the two loops
            // comparable.
            sum += ds->FieldByName("AMOUNT").AsFloat();
            ds->Next();
        }
    }
    if (sum != 0.25 * kRows * (kRows - 1) / 2) state.SkipWithError("wrong sum");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CxxSumsColumn)->Unit(benchmark::kMillisecond);

std::string FiveThousandLines() {
    std::string text = "var gTotal: Integer;\n";
    int lines = 1;
    // Each function adds 12 lines to the first one, so the loop ends after 417 functions, at 1 +
    // 417 * 12 = 5005. The number p keeps their names distinct.
    for (int p = 0; lines < 5000; ++p) {
        text += "function Step" + std::to_string(p) +
                "(aValue: Integer; const aName: String): Integer;\n"
                "var i: Integer; s: String;\nbegin\n  Result := aValue;\n"
                "  for i := 1 to 3 do\n    Result := Result + i * 2;\n"
                "  s := aName + IntToStr(Result);\n  if Length(s) > 10 then\n    gTotal := gTotal + 1\n"
                "  else\n    gTotal := gTotal - 1;\nend;\n";
        lines += 12;
    }
    return text;
}

void BM_Compile5000Lines(benchmark::State& state) {
    std::string text = FiveThousandLines();
    for (auto _ : state) {
        // A new script object per pass, so its construction and destruction are timed with the
        // compile.
        vor::TcScript script;
        script.Compile(text, "LIBR", true);
        benchmark::DoNotOptimize(script.HasCompiledCode());
    }
    state.counters["lines"] = 5000;
}
BENCHMARK(BM_Compile5000Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
