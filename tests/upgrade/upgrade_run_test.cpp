// The upgrade run on real embedded databases: the plug-in built beside the
// tool, the steps a database gets, the catalogue they produce, and a run that
// stops at a failing step and resumes there.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "core/exceptions.hpp"
#include "upgrade/update_context.hpp"
#include "upgrade_support.hpp"

namespace vor::test {
namespace {

using Lines = std::vector<std::string>;

struct Recorder {
    Lines Output;
    TcUpgradeRun::TOutput Sink() {
        return [this](const std::string& aLine) { Output.push_back(aLine); };
    }
    bool Has(const std::string& aLine) const {
        return std::find(Output.begin(), Output.end(), aLine) != Output.end();
    }
    Lines Starting(const std::string& aPrefix) const {
        Lines result;
        for (const auto& line : Output)
            if (line.rfind(aPrefix, 0) == 0) result.push_back(line);
        return result;
    }
};

std::string MetaVersion(const std::string& aPath) {
    auto db = ConnectDatabase(aPath);
    const std::string value = GetRegistryValue(*db, "VORLANE", "METAVERSION", true);
    db->Transaction().Commit(false);
    return value;
}

Lines ExecutedUpdates(int aFrom, int aTo) {
    Lines lines;
    for (int v = aFrom; v <= aTo; ++v)
        lines.push_back("Executing update version " + std::to_string(v) + ".");
    return lines;
}

// The catalogue of an upgraded database is that of a new project, grants
// included: a login has the same rights on both.
void ExpectCatalogueOfANewProject(const std::string& aUpgraded, const std::string& aNewProject) {
    const Lines upgraded = CatalogueDump(aUpgraded);
    const Lines created = CatalogueDump(aNewProject);
    for (const std::string& line : Missing(created, upgraded))
        ADD_FAILURE() << "missing after the upgrade: " << line;
    for (const std::string& line : Missing(upgraded, created))
        ADD_FAILURE() << "only after the upgrade: " << line;
}

// Rows of a version-1 project that the steps carry over, change or drop:
// categories with a parent, views in them, abbreviations and synonyms, lookups
// named SYS_, a role that step 6 deletes.
void AddVersion1Data(const std::string& aPath) {
    auto engine = ConnectScriptEngine(aPath, false);
    RunScript(*engine, R"(
INSERT INTO Orv$Category (Name) VALUES ('SALES');
INSERT INTO Orv$Category (Name, Parent) SELECT 'ORDERS', ID FROM Orv$Category WHERE Name = 'SALES';
INSERT INTO Orv$View (Orv$ViewType, Identifier, Orv$Category)
  SELECT 'FORM', 'ORDERFORM', ID FROM Orv$Category WHERE Name = 'ORDERS';
INSERT INTO Orv$View (Orv$ViewType, Identifier) VALUES ('MENU', 'DEVELOPMENT');
INSERT INTO Orv$Abbreviation (Word, Abbreviation) VALUES ('NUMBER', 'NR');
INSERT INTO Orv$Synonym (Word, Synonym) VALUES ('CLIENT', 'CUSTOMER');
INSERT INTO Orv$CachedQuery (Identifier, Orv$CachedQueryType, IsGenerated) VALUES ('SYS_OLD', 'C', 'N');
INSERT INTO Orv$CachedQuery (Identifier, Orv$CachedQueryType, IsGenerated) VALUES ('SYS_KEPT', 'C', 'Y');
INSERT INTO Orv$Role (Identifier) VALUES ('MANAGER');
)",
              "data");
    engine->Disconnect();
}

// The rows that AddVersion1Data's rows became, as one list.
Lines Version1DataRows(const std::string& aPath) {
    auto db = ConnectDatabase(aPath);
    Lines rows;
    for (const char* sql : {"SELECT C.Identifier, P.Identifier FROM Orv$ViewCategory C LEFT JOIN "
                            "Orv$ViewCategory P ON P.ID = C.Orv$ViewCategory ORDER BY C.ID",
                            "SELECT V.Identifier, C.Identifier, V.IsSystem FROM Orv$View V LEFT JOIN "
                            "Orv$ViewCategory C ON C.ID = V.Orv$ViewCategory ORDER BY V.Identifier",
                            "SELECT Type_, OldText, NewText FROM Orv$NameGenerationRule ORDER BY 1",
                            "SELECT Identifier FROM Orv$CachedQuery WHERE Identifier STARTING WITH 'SYS_'",
                            "SELECT Identifier FROM Orv$Role"}) {
        for (const std::string& row : QueryRows(*db, sql))
            rows.push_back(row);
    }
    db->Transaction().Commit(false);
    db->Disconnect();
    return rows;
}

// A step list and its steps, without a database.
class CountingStep final : public TcBaseUpdate {
public:
    CountingStep(int32_t aVersion, int* aRuns, bool aFail = false)
        : TcBaseUpdate(aVersion), fRuns(aRuns), fFail(aFail) {}

protected:
    void DoExecute() override {
        ++*fRuns;
        if (fFail) throw std::runtime_error("step failed");
    }

private:
    int* fRuns;
    bool fFail;
};

class NoContext final : public IUpdateContext {
public:
    IUpdateTransaction& GetTransaction() override { throw std::runtime_error("none"); }
    void ExecuteScript(const std::string&) override {}
    void ExecuteXMLScript(const std::string&) override {}
    void ExecuteXMLFile(const std::string&) override {}
};

TEST(UpdateList, KeepsVersionOrderRunsFirstOfAVersionAndClearsTheContext) {
    TcUpdates updates("x", "S", "K");
    int runs10 = 0, runs2 = 0, runs33 = 0, runsSecond2 = 0;
    updates.Add(std::make_unique<CountingStep>(10, &runs10));
    updates.Add(std::make_unique<CountingStep>(2, &runs2, true));
    updates.Add(std::make_unique<CountingStep>(33, &runs33));
    updates.Add(std::make_unique<CountingStep>(2, &runsSecond2));
    ASSERT_EQ(updates.Count(), 4);
    EXPECT_EQ(updates.Items(0).Version(), 2);
    EXPECT_EQ(updates.Items(2).Version(), 10);
    EXPECT_EQ(updates.Items(3).Version(), 33);
    EXPECT_EQ(updates.MaxSupportedVersion(), 33);

    NoContext context;
    updates.Execute(7, context); // no such step: nothing, no error
    EXPECT_THROW(updates.Execute(2, context), std::runtime_error);
    EXPECT_EQ(runs2, 1);
    EXPECT_EQ(runsSecond2, 0);
    EXPECT_EQ(updates.Items(0).UpdateContext(), nullptr);
}

TEST(PluginLibraries, LoadsTheDeliveredPluginAndRefusesAnotherContractVersion) {
    Recorder recorder;
    TcPluginLibraries plugins(recorder.Sink());
    plugins.LoadFolder(VOR_VORMEND_DIR);
    plugins.LoadFolder(VOR_WRONG_PLUGIN_DIR);
    ASSERT_EQ(plugins.Updates().size(), 1u);
    const TcPluginUpdates& vorlane = *plugins.Updates()[0];
    EXPECT_EQ(vorlane.FileName, "vormend_vorlane.so");
    EXPECT_EQ(vorlane.Updates->Name(), "Orvelle Vorlane");
    EXPECT_EQ(vorlane.Updates->RegistryName(), "VORLANE");
    EXPECT_EQ(vorlane.Updates->RegistryValue(), "METAVERSION");
    EXPECT_EQ(vorlane.Updates->MaxSupportedVersion(), 34);
    ASSERT_EQ(vorlane.Updates->Count(), 33);
    for (int32_t i = 0; i < 33; ++i)
        EXPECT_EQ(vorlane.Updates->Items(i).Version(), i + 2);
    EXPECT_EQ(plugins.LoadedCount(), 2u);
    EXPECT_TRUE(recorder.Has("Orvelle Vorlane upgrade script, version 34."));
    EXPECT_TRUE(recorder.Has("Unsupported update version of the module vormend_wrongversion.so: version 3."));
    EXPECT_THROW(plugins.LoadLibrary("vormend_vorlane.so"), EUser); // never by bare name

    // a file that is no library is named with the loader's reason
    TempFolder folder;
    std::ofstream(folder.File("vormend_broken.so")) << "not a library";
    plugins.LoadFolder(folder.Path());
    const Lines refused = recorder.Starting("The module vormend_broken.so cannot be loaded: ");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("vormend_broken.so"), refused[0].rfind("vormend_broken.so")) << refused[0];
    EXPECT_EQ(plugins.LoadedCount(), 2u);
}

TEST(UpgradeRun, CurrentDatabaseGetsNoStep) {
    PlatformDatabase db;
    Recorder recorder;
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    TcUpgradeRun run(SettingsFor(db.Path()), plugins, recorder.Sink());
    EXPECT_FALSE(run.Check());
    EXPECT_TRUE(run.PendingSteps().empty());
    EXPECT_TRUE(recorder.Has("Current Orvelle Vorlane meta version: 34 (version 34 available)."));
    EXPECT_TRUE(recorder.Has("No update available."));
}

TEST(UpgradeRun, Version21GetsSteps22To34AndTheCatalogueOfANewProject) {
    PlatformDatabase reference;
    TempFolder folder;
    const std::string path = folder.File("version21.fdb");
    CreateVersion21Database(path);

    Recorder recorder;
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    TcUpgradeRun run(SettingsFor(path), plugins, recorder.Sink());
    ASSERT_TRUE(run.Check());
    EXPECT_TRUE(recorder.Has("Current Orvelle Vorlane meta version: 21 (version 34 available)."));
    ASSERT_EQ(run.PendingSteps().size(), 13u);
    run.Update();

    EXPECT_EQ(recorder.Starting("Executing update version "), ExecutedUpdates(22, 34));
    EXPECT_TRUE(recorder.Has("Done."));
    EXPECT_EQ(MetaVersion(path), "34");
    EXPECT_TRUE(recorder.Has("Current Orvelle Vorlane meta version: 34 (version 34 available)."));
    {
        auto connection = ConnectDatabase(path);
        EXPECT_EQ(GetRegistryValue(*connection, "VORLANE", "OnStartUp_ReverseEngineering_Meta", true), "Y");
        connection->Transaction().Commit(false);
    }

    ExpectCatalogueOfANewProject(path, reference.Path());
}

TEST(UpgradeRun, Version1GetsSteps2To34AndTheCatalogueOfANewProject) {
    PlatformDatabase reference;
    TempFolder folder;
    const std::string path = folder.File("version1.fdb");
    CreateVersion1Database(path);
    EXPECT_EQ(MetaVersion(path), "1");

    Recorder recorder;
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    TcUpgradeRun run(SettingsFor(path), plugins, recorder.Sink());
    ASSERT_TRUE(run.Check());
    ASSERT_EQ(run.PendingSteps().size(), 33u);
    run.Update();
    EXPECT_EQ(recorder.Starting("Executing update version "), ExecutedUpdates(2, 34));
    EXPECT_TRUE(recorder.Starting("Error updating").empty()) << recorder.Starting("Error updating")[0];
    EXPECT_EQ(MetaVersion(path), "34");
    ExpectCatalogueOfANewProject(path, reference.Path());
}

TEST(UpgradeSteps, CarryTheDataOfAVersion1Project) {
    TempFolder folder;
    const std::string path = folder.File("data.fdb");
    CreateVersion1Database(path);
    AddVersion1Data(path);
    RunSteps(path, 2, 34);
    auto db = ConnectDatabase(path);
    EXPECT_EQ(QueryRows(*db, "SELECT C.Identifier, P.Identifier FROM Orv$ViewCategory C LEFT JOIN "
                             "Orv$ViewCategory P ON P.ID = C.Orv$ViewCategory ORDER BY C.ID"),
              (Lines{"VORLANE|<null>", "SALES|<null>", "ORDERS|SALES"}));
    EXPECT_EQ(QueryRows(*db, "SELECT V.Identifier, C.Identifier, V.IsSystem FROM Orv$View V LEFT JOIN "
                             "Orv$ViewCategory C ON C.ID = V.Orv$ViewCategory ORDER BY V.Identifier"),
              (Lines{"DEVELOPMENT|<null>|Y", "ORDERFORM|ORDERS|N"}));
    EXPECT_EQ(QueryRows(*db, "SELECT Type_, OldText, NewText FROM Orv$NameGenerationRule ORDER BY 1"),
              (Lines{"ABR|NUMBER|NR", "REP|CLIENT|CUSTOMER"}));
    EXPECT_EQ(QueryRows(*db, "SELECT Identifier FROM Orv$CachedQuery WHERE Identifier STARTING WITH 'SYS_'"),
              (Lines{"SYS_KEPT"}));
    EXPECT_EQ(QueryRows(*db, "SELECT Identifier FROM Orv$Role"), Lines{});
    db->Transaction().Commit(false);
}

TEST(UpgradeSteps, Step9RefusesClassesOfOneTypeSharingAnIdentifier) {
    TempFolder folder;
    const std::string path = folder.File("classes.fdb");
    CreateVersion1Database(path);
    RunSteps(path, 2, 8);
    {
        auto engine = ConnectScriptEngine(path, false);
        RunScript(*engine, R"(
INSERT INTO Orv$Class (SyncID, Model_, Type_, Name, Identifier) VALUES (1, 1, 'C', 'Person', 'PERSON');
INSERT INTO Orv$Class (SyncID, Model_, Type_, Name, Identifier) VALUES (2, 1, 'C', 'Person 2', 'PERSON');
INSERT INTO Orv$Class (SyncID, Model_, Type_, Name, Identifier) VALUES (3, 1, 'S', 'Person', 'PERSON');
)",
                  "classes");
        engine->Disconnect();
    }
    try {
        RunSteps(path, 9, 9);
        FAIL() << "no refusal";
    } catch (const EUser& e) {
        EXPECT_STREQ(e.what(),
                     "Please make sure the following items are unique in the model:\nComplexPERSON.");
    }
    EXPECT_EQ(MetaVersion(path), "8");
    auto db = ConnectDatabase(path);
    EXPECT_EQ(
        db->Transaction().GetDBInt(
            "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'UC3_ORV$CLASS'"),
        0);
    db->Transaction().ExecSQL("UPDATE Orv$Class SET Identifier = 'PERSON2' WHERE SyncID = 2");
    db->Transaction().Commit(false);
    db->Disconnect();
    RunSteps(path, 9, 9);
    EXPECT_EQ(MetaVersion(path), "9");
}

TEST(UpgradeRun, FailingStepStopsAtTheVersionBeforeAndASecondRunResumes) {
    TempFolder folder;
    const std::string path = folder.File("version21.fdb");
    CreateVersion21Database(path);
    {
        // an object in the way of step 29
        auto engine = ConnectScriptEngine(path, false);
        RunScript(*engine, "CREATE TABLE Orv$TrafoIgnoreRelation (X INTEGER);", "conflict");
        engine->Disconnect();
    }
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    Recorder first;
    TcUpgradeRun run(SettingsFor(path), plugins, first.Sink());
    ASSERT_TRUE(run.Check());
    EXPECT_ANY_THROW(run.Update());
    EXPECT_EQ(first.Starting("Executing update version "), ExecutedUpdates(22, 29));
    const Lines errors = first.Starting("Error updating to version 29: ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("ORV$TRAFOIGNORERELATION"), std::string::npos) << errors[0];
    EXPECT_TRUE(first.Has("Done."));
    EXPECT_EQ(MetaVersion(path), "28");

    {
        auto engine = ConnectScriptEngine(path, false);
        RunScript(*engine, "DROP TABLE Orv$TrafoIgnoreRelation;", "clear");
        engine->Disconnect();
    }
    Recorder second;
    TcUpgradeRun again(SettingsFor(path), plugins, second.Sink());
    ASSERT_TRUE(again.Check());
    again.Update();
    EXPECT_EQ(second.Starting("Executing update version "), ExecutedUpdates(29, 34));
    EXPECT_EQ(MetaVersion(path), "34");
}

// A step that commits between its scripts and fails in their middle: what it
// committed stays, the run says so, and the next run (the conflict removed)
// goes on where it stopped instead of failing on the work that is done. Step
// 18 runs outside the step's transaction, each statement committed on its
// own; step 22 commits the step's transaction between its scripts.
TEST(UpgradeRun, AStepFailingHalfWayIsResumedByTheNextRun) {
    struct TCase {
        int32_t From, Failing;
        const char* Conflict;
        const char* Clear;
    };
    const TCase cases[] = {
        {17, 18, "CREATE TABLE Orv$AC_Node (X INTEGER);", "DROP TABLE Orv$AC_Node;"},
        {21, 22,
         "SET TERM ^ ;\nCREATE TRIGGER Orv$RuleOnCommit ACTIVE ON CONNECT POSITION 9 AS BEGIN END^\nSET TERM "
         "; ^\n",
         "DROP TRIGGER Orv$RuleOnCommit;"},
    };
    PlatformDatabase reference;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Failing);
        TempFolder folder;
        const std::string path = folder.File("halfway.fdb");
        CreateVersion1Database(path);
        RunSteps(path, 2, c.From);
        auto script = [&](const std::string& aScript) {
            auto engine = ConnectScriptEngine(path, false);
            RunScript(*engine, aScript, "conflict");
            engine->Disconnect();
        };
        script(c.Conflict);
        const std::string partly = "Update version " + std::to_string(c.Failing) +
                                   " was partly applied; the next update goes on where it stopped.";

        TcPluginLibraries plugins;
        plugins.LoadFolder(VOR_VORMEND_DIR);
        Recorder first;
        TcUpgradeRun run(SettingsFor(path), plugins, first.Sink());
        ASSERT_TRUE(run.Check());
        EXPECT_ANY_THROW(run.Update());
        ASSERT_EQ(first.Starting("Error updating to version " + std::to_string(c.Failing) + ": ").size(), 1u);
        EXPECT_TRUE(first.Has(partly));
        EXPECT_EQ(MetaVersion(path), std::to_string(c.From));
        // the check after the failed update tells it too
        EXPECT_EQ(std::count(first.Output.begin(), first.Output.end(), partly), 2);

        script(c.Clear);
        Recorder second;
        TcUpgradeRun again(SettingsFor(path), plugins, second.Sink());
        ASSERT_TRUE(again.Check());
        EXPECT_TRUE(second.Has(partly));
        again.Update();
        EXPECT_TRUE(second.Starting("Error updating").empty()) << second.Starting("Error updating")[0];
        EXPECT_EQ(second.Starting("Executing update version "), ExecutedUpdates(c.Failing, 34));
        EXPECT_EQ(MetaVersion(path), "34");
        EXPECT_EQ(std::count(second.Output.begin(), second.Output.end(), partly), 1);
        ExpectCatalogueOfANewProject(path, reference.Path());
    }
}

// Every step, failed in the middle of its DDL and run again, ends where it
// would have ended: a DDL trigger counts the data-definition statements and
// stops the one chosen. One database counts what each step runs, the other
// stops that step half way and runs it again; at the end the stopped one has
// the catalogue and the rows of the one that ran through.
TEST(UpgradeRun, EveryStepStoppedHalfWayIsFinishedByTheNextRun) {
    TempFolder folder;
    const std::string counted = folder.File("counted.fdb");
    const std::string stopped = folder.File("stopped.fdb");
    const char* const kStopper = R"(
CREATE GENERATOR ZZ_DDL;
CREATE TABLE ZZ_STOP (AT_ BIGINT);
INSERT INTO ZZ_STOP VALUES (-1);
CREATE EXCEPTION ZZ_STOPPED 'stopped half way';
SET TERM ^ ;
CREATE TRIGGER ZZ_DDL_STOP BEFORE ANY DDL STATEMENT AS
BEGIN
  IF (GEN_ID(ZZ_DDL, 1) = (SELECT AT_ FROM ZZ_STOP)) THEN EXCEPTION ZZ_STOPPED;
END^
SET TERM ; ^
COMMIT;
)";
    for (const std::string& path : {counted, stopped}) {
        CreateVersion1Database(path);
        AddVersion1Data(path);
        auto engine = ConnectScriptEngine(path, false);
        RunScript(*engine, kStopper, "stopper");
        engine->Disconnect();
    }
    auto statements = [](const std::string& aPath) {
        auto db = ConnectDatabase(aPath);
        const int64_t value = db->Transaction().GetDBInt("SELECT GEN_ID(ZZ_DDL, 0) FROM RDB$DATABASE");
        db->Transaction().Commit(false);
        db->Disconnect();
        return value;
    };
    auto stopAt = [](const std::string& aPath, int64_t aAt) {
        auto db = ConnectDatabase(aPath);
        db->Transaction().ExecSQL("UPDATE ZZ_STOP SET AT_ = " + std::to_string(aAt));
        db->Transaction().Commit(false);
        db->Disconnect();
    };
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    TcUpdates& updates = *plugins.Updates().at(0)->Updates;
    auto run = [&updates](const std::string& aPath, TcBaseUpdate& aStep, bool* aPartly) {
        auto connection = ConnectDatabase(aPath);
        TcUpdateContext context(*connection, kFixtureLogin, kFixturePassword);
        struct Told {
            TcUpdateContext& Context;
            bool* Partly;
            ~Told() {
                if (Partly != nullptr) *Partly = Context.PartlyApplied();
            }
        } told{context, aPartly};
        context.Check(&updates, aStep);
        context.Execute(&updates, aStep);
        connection->Disconnect();
    };
    int partlyApplied = 0;
    for (int32_t i = 0; i < updates.Count(); ++i) {
        TcBaseUpdate& step = updates.Items(i);
        SCOPED_TRACE(step.Version());
        const int64_t before = statements(counted);
        run(counted, step, nullptr);
        const int64_t count = statements(counted) - before;
        if (count >= 2) {
            // the first statement of the second half fails
            stopAt(stopped, statements(stopped) + count / 2 + 1);
            bool partly = false;
            try {
                run(stopped, step, &partly);
                ADD_FAILURE() << "not stopped";
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find("stopped half way"), std::string::npos) << e.what();
            }
            EXPECT_EQ(MetaVersion(stopped), std::to_string(step.Version() - 1));
            if (partly) ++partlyApplied;
            stopAt(stopped, -1);
        }
        ASSERT_NO_THROW(run(stopped, step, nullptr));
        EXPECT_EQ(MetaVersion(stopped), std::to_string(step.Version()));
    }
    // most steps commit between their statements: they were left partly applied
    EXPECT_GE(partlyApplied, 10);
    // a connection keeps the DDL triggers it started with: the rest goes on a new one
    for (const std::string& path : {counted, stopped}) {
        for (const char* script : {"DROP TRIGGER ZZ_DDL_STOP;\nCOMMIT;\n",
                                   "DROP EXCEPTION ZZ_STOPPED;\nDROP TABLE ZZ_STOP;\nDROP GENERATOR ZZ_DDL;\n"
                                   "COMMIT;\n"}) {
            auto engine = ConnectScriptEngine(path, false);
            RunScript(*engine, script, "stopper gone");
            engine->Disconnect();
        }
    }
    // the catalogue and rows of a run that was never stopped (whose catalogue
    // is a new project's: UpgradeRun.Version1GetsSteps2To34...)
    EXPECT_EQ(Version1DataRows(stopped), Version1DataRows(counted));
    ExpectCatalogueOfANewProject(stopped, counted);
}

TEST(UpgradeRun, ADatabaseNewerThanTheToolIsSaidToBe) {
    PlatformDatabase db;
    {
        auto connection = ConnectDatabase(db.Path());
        SetRegistryValue(*connection, "VORLANE", "METAVERSION", "35");
        connection->Transaction().Commit(false);
    }
    Recorder recorder;
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    TcUpgradeRun run(SettingsFor(db.Path()), plugins, recorder.Sink());
    EXPECT_FALSE(run.Check());
    EXPECT_TRUE(run.NewerThanTool());
    EXPECT_TRUE(recorder.Has("The database is newer than this tool: Orvelle Vorlane meta version 35, this "
                             "tool knows up to version 34."));
    EXPECT_FALSE(recorder.Has("No update available."));
}

// The procedures of the rule engine for a login of the platform that does
// not own the database: the same rights on a new project and an upgraded
// one, and a violation that reaches the caller as the rule's exception.
TEST(UpgradeRun, TheRuleEngineRunsForAPlatformLoginOnANewAndAnUpgradedDatabase) {
    PlatformDatabase created;
    TempFolder folder;
    const std::string upgraded = folder.File("rules.fdb");
    CreateVersion21Database(upgraded);
    RunSteps(upgraded, 22, 33);
    for (const std::string& path : {created.Path(), upgraded}) {
        SCOPED_TRACE(path);
        {
            auto owner = ConnectDatabase(path);
            owner->Transaction().ExecSQL(
                "INSERT INTO Orv$Rule (ID, SyncID, Model_, Type_, Name) VALUES (9001, "
                "9001, (SELECT MIN(ID) FROM Orv$Model), 'R', 'NoOrphans')");
            owner->Transaction().Commit(false);
        }
        auto user = ConnectDatabase(path, kFirstUserName, "APPLICATION");
        TcTransaction& ta = user->Transaction();
        ta.ExecSQL("INSERT INTO Orv$RuleToEnforce (Rule_, SQL) VALUES (9001, 'SELECT 7 FROM RDB$DATABASE')");
        try {
            ta.ExecSQL("EXECUTE PROCEDURE Orv$RuleEnforce");
            ADD_FAILURE() << "no violation";
        } catch (const std::exception& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("NoOrphans (violation data: 7)"), std::string::npos) << text;
        }
        ta.Rollback(false);
        // without a role of the platform the procedures are not there for a login
        auto plain = ConnectDatabase(path, kFirstUserName);
        EXPECT_ANY_THROW(plain->Transaction().ExecSQL("EXECUTE PROCEDURE Orv$StrPos('A', 'BAC')"));
        plain->Transaction().Rollback(false);
    }
}

TEST(UpgradeRun, RefusesWhileTheClientRunsAndChecksAPlainDatabase) {
    TempFolder folder;
    const std::string path = folder.File("plain.fdb");
    CreateEmptyDatabase(path);
    Recorder recorder;
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    TcUpgradeRun run(SettingsFor(path), plugins, recorder.Sink());
    // the registry read fails: not a platform database
    EXPECT_ANY_THROW(run.Check());
    EXPECT_EQ(plugins.Updates()[0]->Updates->CurrentVersion(), -2);
    EXPECT_EQ(recorder.Starting("Error retrieving information from registry (").size(), 1u);
    EXPECT_NE(recorder.Output.back().find("Not a Vorlane database."), std::string::npos);

    run.IsClientRunning = [] { return true; };
    try {
        run.Update();
        FAIL() << "no refusal";
    } catch (const EUser& e) {
        EXPECT_STREQ(e.what(), "Please close Vorlane before updating.");
    }
}

TEST(UpdateContext, RecordsNoVersionWithoutAListAndKeepsTheFailingStatement) {
    PlatformDatabase db;
    auto connection = ConnectDatabase(db.Path());
    TcUpdateContext context(*connection, kFixtureLogin, kFixturePassword);

    class ScriptStep final : public TcBaseUpdate {
    public:
        ScriptStep(int32_t aVersion, std::string aScript)
            : TcBaseUpdate(aVersion), fScript(std::move(aScript)) {}

    protected:
        void DoExecute() override { ExecuteScript(fScript); }

    private:
        std::string fScript;
    };
    TcUpdates list("test", "VORLANE", "METAVERSION");
    ScriptStep good(40, "CREATE TABLE T1 (A INTEGER);");
    context.Execute(nullptr, good); // no list: no version
    ScriptStep bad(41, "INSERT INTO Orv$Keyword (Keyword) VALUES ('ZZ1');\n"
                       "INSERT INTO Orv$Keyword (Keyword) VALUES ('ZZ2');\n"
                       "INSERT INTO Nowhere (Keyword) VALUES ('ZZ3');\n");
    EXPECT_ANY_THROW(context.Execute(&list, bad));
    EXPECT_NE(context.LastAction().find("Nowhere"), std::string::npos) << context.LastAction();
    connection->Disconnect();

    EXPECT_EQ(MetaVersion(db.Path()), "34");
    auto check = ConnectDatabase(db.Path());
    EXPECT_EQ(
        check->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$Keyword WHERE Keyword STARTING WITH 'ZZ'"),
        0);
    EXPECT_EQ(
        check->Transaction().GetDBInt("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T1'"),
        1);
    check->Transaction().Commit(false);
}

TEST(UpdateContext, ACommitInAStepScriptEndsTheStepTransactionThroughTheContext) {
    PlatformDatabase db;
    class CommittingStep final : public TcBaseUpdate {
    public:
        CommittingStep(int32_t aVersion, bool aFail)
            : TcBaseUpdate(aVersion), fFail(aFail), fTag(aFail ? "ZZF" : "ZZG") {}
        bool InTransactionAfterCommit = true;

    protected:
        void DoExecute() override {
            ExecuteScript("INSERT INTO Orv$Keyword (Keyword) VALUES ('" + fTag + "1');\nCOMMIT;\n" +
                          "INSERT INTO Orv$Keyword (Keyword) VALUES ('" + fTag + "2');\n");
            InTransactionAfterCommit = Transaction().InTransaction();
            Transaction().StartTransaction();
            ExecuteScript("INSERT INTO Orv$Keyword (Keyword) VALUES ('" + fTag + "3');\n");
            if (fFail) ExecuteScript("INSERT INTO Nowhere (X) VALUES (1);\n");
        }

    private:
        bool fFail;
        std::string fTag;
    };
    auto keywords = [&] {
        auto check = ConnectDatabase(db.Path());
        auto rows =
            QueryRows(*check, "SELECT Keyword FROM Orv$Keyword WHERE Keyword STARTING WITH 'ZZ' ORDER BY 1");
        check->Transaction().Commit(false);
        check->Disconnect();
        return rows;
    };
    TcUpdates list("test", "VORLANE", "METAVERSION");
    {
        auto connection = ConnectDatabase(db.Path());
        TcUpdateContext context(*connection, kFixtureLogin, kFixturePassword);
        CommittingStep failing(34, true);
        EXPECT_ANY_THROW(context.Execute(&list, failing));
        EXPECT_FALSE(failing.InTransactionAfterCommit);
        connection->Disconnect();
    }
    // what the script committed stays, the restarted transaction is rolled back
    EXPECT_EQ(keywords(), (Lines{"ZZF1", "ZZF2"}));
    EXPECT_EQ(MetaVersion(db.Path()), "34");
    {
        auto connection = ConnectDatabase(db.Path());
        TcUpdateContext context(*connection, kFixtureLogin, kFixturePassword);
        CommittingStep good(34, false);
        context.Execute(&list, good);
        EXPECT_FALSE(good.InTransactionAfterCommit);
        connection->Disconnect();
    }
    EXPECT_EQ(keywords(), (Lines{"ZZF1", "ZZF2", "ZZG1", "ZZG2", "ZZG3"}));
    EXPECT_EQ(MetaVersion(db.Path()), "34");
}

} // namespace
} // namespace vor::test
