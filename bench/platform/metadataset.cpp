// A metadataset against the bare Firebird data set it wraps, on a table of
// 100,000 rows in an embedded platform database: opening and scrolling end
// to end, and posting 10,000 edits (rolled back after each run).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_session.hpp"
#include "bench_smoke.hpp"
#include "core/text_routines.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace {

// The fill statement in the fixture repeats this number as a literal, and the scroll benchmarks
// compare their counts with it, so both must change together.
constexpr int kRows = 100000;
// Must not exceed kRows, because the edit loops move one row on after each post.
constexpr int kEdits = 10000;

//! One database and logged-in session for every benchmark of the program.
struct TFixture {
    TFixture() {
        vor::RegisterFirebirdSession();
        {
            // The connection lives only in this block, so it is gone before the session logs in.
            auto db = Database.Connect();
            db->ExecSQL("CREATE TABLE Big (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(40))");
            // Firebird carries out a CREATE TABLE at commit, so the grant and the inserts below
            // need this commit first.
            db->Transaction().Commit();
            // After the grant and the fill, the rows describe Big to the platform: table 8001 has
            // the columns 8011 and 8012, and row 8031 ties primary index 8021 to column 8011. The
            // ids are cross-references, so changing one means changing the rows that point to it.
            for (const char* sql : {
                     "GRANT SELECT, INSERT, UPDATE, DELETE ON Big TO Application",
                     "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 100000) DO BEGIN "
                     "INSERT INTO Big (ID, Name) VALUES (:I, 'row ' || :I); I = I + 1; END END",
                     "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (8001, 'BIG', 'Big')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8011, 8001, 1, "
                     "'ID', "
                     "'Id')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8012, 8001, 2, "
                     "'NAME', 'Name')",
                     "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, "
                     "'PK_BIG', "
                     "8001, 'Y', 'Y')",
                     "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, "
                     "8011, 1)",
                 })
                db->ExecSQL(sql);
            // The session reads through another connection, which sees these rows only once they
            // are committed.
            db->Transaction().Commit();
        }
        Session = vor::bench::LoginBenchSession(Database);
    }
    // Declared before Session, so it is destroyed after it: the session must not outlive its
    // database.
    vor::test::PlatformDatabase Database;
    std::unique_ptr<vor::TcBaseSession> Session;
};

// Built on the first call. The benchmarks make that call before their timed loops, so creating and
// filling the database is not measured.
TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

// Made on the session's CT, so rolling back that transaction also undoes what is posted through
// the data set.
std::unique_ptr<vor::TcMetadataset> NewMetadataset() {
    vor::TcMetadatasetParts parts;
    parts.SQL = "SELECT ID, Name FROM Big";
    parts.OrderBy = "ID";
    parts.MainTableIdentifier = "Big";
    auto mds = vor::TcMetadataset::CreateIn(Fixture().Session->CT(), parts);
    mds->DefaultSQL();
    return mds;
}

std::unique_ptr<vor::TcDataset_IBX> NewBareDataset() {
    // static_cast does not check the type: this holds only while the fixture's session runs on
    // Firebird. Sharing the session's TA puts the bare data set on the same footing as the
    // metadataset.
    auto& ta = static_cast<vor::TcTransaction_IBX&>(Fixture().Session->CT().TA());
    auto ds = std::make_unique<vor::TcDataset_IBX>(ta);
    ds->SetSQL("SELECT ID, Name FROM Big ORDER BY ID");
    vor::TcUpdateStatements statements;
    // OLD_ID is the key as it was before the edit, so the row would be found even if the edit
    // changed ID; the refresh looks it up by the current key.
    statements.Modify = "UPDATE Big SET Name = :NAME WHERE ID = :OLD_ID";
    statements.Refresh = "SELECT ID, Name FROM Big WHERE ID = :ID";
    vor::ApplyUpdateStatements(*ds, statements);
    return ds;
}

void BM_ScrollMetadataset(benchmark::State& aState) {
    auto mds = NewMetadataset();
    for (auto _ : aState) {
        mds->Open(false);
        int rows = 0;
        for (mds->First(); !mds->Eof(); mds->Next())
            ++rows;
        if (rows != kRows) aState.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_ScrollMetadataset)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(2.0));

void BM_ScrollBareDataset(benchmark::State& aState) {
    auto ds = NewBareDataset();
    for (auto _ : aState) {
        // Closed first so that each round runs the query and fetches the rows again.
        ds->Close();
        ds->Open();
        int rows = 0;
        for (ds->First(); !ds->Eof(); ds->Next())
            ++rows;
        if (rows != kRows) aState.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_ScrollBareDataset)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(2.0));

// The rows come in order of ID, so i = 0 writes 'edit 0' to ID 1 and i = 9999 writes 'edit 9999'
// to ID 10000; the other 90,000 rows stay untouched.
void BM_PostEditsMetadataset(benchmark::State& aState) {
    auto mds = NewMetadataset();
    for (auto _ : aState) {
        mds->Open(false);
        for (int i = 0; i < kEdits; ++i) {
            mds->Edit();
            mds->FieldByName("NAME").SetAsString("edit " + std::to_string(i));
            mds->Post();
            mds->Next();
        }
        aState.PauseTiming();
        // Without the rollback, later rounds would write the same texts over themselves, since i
        // starts at 0 again. It is kept out of the timing because only the opening and the posts
        // are compared.
        Fixture().Session->CT().Rollback(true);
        aState.ResumeTiming();
    }
}
BENCHMARK(BM_PostEditsMetadataset)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(2.0));

void BM_PostEditsBareDataset(benchmark::State& aState) {
    auto ds = NewBareDataset();
    for (auto _ : aState) {
        ds->Close();
        ds->Open();
        for (int i = 0; i < kEdits; ++i) {
            ds->Edit();
            ds->FieldByName("NAME").SetAsString("edit " + std::to_string(i));
            ds->Post();
            ds->Next();
        }
        aState.PauseTiming();
        // The data set was made on the session's own TA, so the session's rollback covers these
        // posts too.
        Fixture().Session->CT().Rollback(true);
        aState.ResumeTiming();
    }
}
BENCHMARK(BM_PostEditsBareDataset)->Unit(benchmark::kMillisecond)->MinTime(vor::bench::Seconds(2.0));

} // namespace

BENCHMARK_MAIN();
