// A view's rule sets attached to a metadataset, compiling the view's code
// script against loading the compiled code kept for the view, and one post
// through a scripted AfterPost handler against the same handler in C++, on
// an embedded platform database with a logged-in session and its cache.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_session.hpp"
#include "core/text_routines.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/rule_sets.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace {

// RegisterHandlers ties the procedure AfterPost to the drAfterPost event. With the argument 1 the
// statement ends in WHERE ID = 1, the same update the C++ handler in Posts runs, so the two
// benchmarks differ only in how the handler is called. Keep both statements equal.
constexpr const char* kScript = R"(procedure RegisterHandlers;
begin
  RegisterHandler(drAfterPost, 'AfterPost', '');
end;

procedure AfterPost;
begin
  ExecSQLF('UPDATE Counter SET Posts = Posts + 1 WHERE ID = %d', [1]);
end;
)";

struct TFixture {
    // The registrations come first, before the database is connected to and the session, its cache
    // and the data set are made. The view with its script has to be stored and committed before
    // the login, since the session reads it through a connection of its own.
    TFixture() {
        vor::RegisterFirebirdSession();
        vor::RegisterPlatformScriptCompiler();
        vor::RegisterFirebirdDataSetLayer();
        {
            auto db = Database.Connect();
            db->ExecSQL("CREATE TABLE Item (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(40))");
            db->ExecSQL("CREATE TABLE Counter (ID INTEGER NOT NULL PRIMARY KEY, Posts INTEGER)");
            // The tables must be committed before the grants and inserts below can use them.
            db->Transaction().Commit();
            for (const char* sql : {
                     "GRANT SELECT, INSERT, UPDATE, DELETE ON Item TO Application",
                     "GRANT SELECT, UPDATE ON Counter TO Application",
                     "INSERT INTO Item (ID, Name) VALUES (1, 'one')",
                     "INSERT INTO Counter (ID, Posts) VALUES (1, 0)",
                     "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (8001, 'ITEM', 'Item')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8011, 8001, 1, "
                     "'ID', 'Id')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8012, 8001, 2, "
                     "'NAME', 'Name')",
                     "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, "
                     "'PK_ITEM', 8001, 'Y', 'Y')",
                     "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, "
                     "8011, 1)",
                 })
                db->ExecSQL(sql);
            // The type DATA and identifier ITEM are the pair that AddRuleSetToRules is later given
            // to find this view. The script goes in as a parameter because it contains quotes and
            // line breaks.
            auto query =
                db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, "
                                            "CodeScript, Version_) VALUES (9001, 'DATA', 'ITEM', :Code, 4)");
            query->ParamByName("Code").SetAsString(kScript);
            query->Execute();
            db->Transaction().Commit();
        }
        Session = vor::bench::LoginBenchSession(Database);
        // Built from the logged-in session, so it can only follow the login, and after the inserts
        // so that the cache includes the view and the table's metadata.
        Session->SetCacheDB(std::make_unique<vor::TcSessionCacheDB>(vor::BuildSessionCacheDB(*Session)));
        vor::TcMetadatasetParts parts;
        parts.SQL = "SELECT ID, Name FROM Item";
        parts.MainTableIdentifier = "Item";
        // Only the target that Attach hangs its rules on; it is never opened here.
        Items = vor::TcMetadataset::CreateIn(Session->CT(), parts);
    }
    // The data set was made on the session's transaction, so it goes first, then the session; the
    // database, a member, is destroyed after this body has run.
    ~TFixture() {
        Items.reset();
        Session.reset();
    }
    vor::test::PlatformDatabase Database;
    std::unique_ptr<vor::TcBaseSession> Session;
    std::unique_ptr<vor::TcMetadataset> Items;
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

// Both variants run the same steps. Clearing the kept code in each round forces a new compilation;
// without clearing, at most the first round has to compile and the later ones load what was kept.
void Attach(benchmark::State& aState, bool aCompile) {
    TFixture& f = Fixture();
    for (auto _ : aState) {
        if (aCompile) f.Session->CompiledScriptCache().clear();
        // A new rules object each round, so that rule sets do not pile up and the count below
        // stays the same.
        vor::TcDatasetRules rules(&f.Session->CT(), *f.Items);
        vor::RuleSetManager().AddRuleSetToRules(*f.Session, rules, true, "ITEM", "DATA", "ds", f.Items.get(),
                                                nullptr);
        rules.RegisterHandlers();
        // Guards the measurement: without the script's rule set the round would time an attachment
        // that never touched the script.
        if (rules.RuleSets().size() != 2) aState.SkipWithError("no script rule set");
    }
}

void BM_AttachCompilingTheScript(benchmark::State& aState) {
    Attach(aState, true);
}
BENCHMARK(BM_AttachCompilingTheScript)->Unit(benchmark::kMicrosecond);

void BM_AttachKeptCode(benchmark::State& aState) {
    Attach(aState, false);
}
BENCHMARK(BM_AttachKeptCode)->Unit(benchmark::kMicrosecond);

// Uses a data set of its own, so the handler added here does not end up on the shared Items. Only
// the source of the AfterPost handler depends on aScripted; opening, editing and posting are the
// same.
void Posts(benchmark::State& aState, bool aScripted) {
    TFixture& f = Fixture();
    vor::TcMetadatasetParts parts;
    parts.SQL = "SELECT ID, Name FROM Item";
    parts.MainTableIdentifier = "Item";
    auto mds = vor::TcMetadataset::CreateIn(f.Session->CT(), parts);
    if (aScripted) {
        vor::RuleSetManager().AddRuleSetToRules(*f.Session, mds->Rules(), true, "ITEM", "DATA", "ds",
                                                mds.get(), nullptr);
    } else {
        vor::TcVorTransaction* ct = &f.Session->CT();
        // The lambda copies the pointer, as ct goes out of scope at the end of this branch while
        // the handler is called later, from Post. The transaction belongs to the fixture's
        // session, which outlives the data set.
        mds->Rules().Add(vor::drAfterPost, vor::rpNormal, vor::TcEmptyMethod([ct] {
                             ct->ExecSQL("UPDATE Counter SET Posts = Posts + 1 WHERE ID = 1");
                         }));
    }
    // The rules are initialised and activated once, after the handler has been added and before
    // the row is opened, so none of this is timed.
    mds->InitRules();
    mds->ActivateRules();
    mds->OpenKey("1");
    int i = 0;
    for (auto _ : aState) {
        mds->Edit();
        // The number grows with each round, 'edit 1', 'edit 2' and so on, so every post carries a
        // real change to the row.
        mds->FieldByName("NAME").SetAsString("edit " + std::to_string(++i));
        mds->Post();
    }
    // All rounds post in one transaction. Undoing them together puts Name back to 'one' and Posts
    // back to 0, so the next run starts from the same data.
    f.Session->CT().Rollback(true);
}

void BM_PostWithScriptedAfterPost(benchmark::State& aState) {
    Posts(aState, true);
}
BENCHMARK(BM_PostWithScriptedAfterPost)->Unit(benchmark::kMicrosecond);

void BM_PostWithCppAfterPost(benchmark::State& aState) {
    Posts(aState, false);
}
BENCHMARK(BM_PostWithCppAfterPost)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
