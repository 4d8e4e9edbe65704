// The new-project scripts through the project's own SQL script engine: a clean
// run on an empty database, a second run that stops at once and damages
// nothing, and the time a fixture database takes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "fixtures/platform_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor::test {
namespace {

std::string Registry(TcDatabase& aDB, const std::string& aKey) {
    return aDB.Transaction().GetDBStr(
        "SELECT K.Value2 FROM Orv$RegistryKey K JOIN Orv$RegistrySection S ON K.Orv$RegistrySection = S.ID "
        "WHERE UPPER(S.Name) = 'VORLANE' AND UPPER(K.Name) = UPPER('" +
        aKey + "')");
}

std::string Joined(const std::vector<std::string>& aRows) {
    std::string text;
    for (const std::string& row : aRows)
        text += row + "\n";
    return text;
}

// What a second run could damage: the objects of the catalogue and the rows of
// every system table (generator values are left out: drawing a key is not
// undone by a rollback, and no row depends on an unused key).
std::string Fingerprint(TcDatabase& aDB) {
    std::string text = Joined(QueryRows(
        aDB, "SELECT 'relations', COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
             "SELECT 'columns', COUNT(*) FROM RDB$RELATION_FIELDS F JOIN RDB$RELATIONS R "
             "ON R.RDB$RELATION_NAME = F.RDB$RELATION_NAME WHERE R.RDB$SYSTEM_FLAG = 0 UNION ALL "
             "SELECT 'domains', COUNT(*) FROM RDB$FIELDS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
             "SELECT 'indexes', COUNT(*) FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
             "SELECT 'constraints', COUNT(*) FROM RDB$RELATION_CONSTRAINTS UNION ALL "
             "SELECT 'triggers', COUNT(*) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
             "SELECT 'procedures', COUNT(*) FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
             "SELECT 'generators', COUNT(*) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
             "SELECT 'roles', COUNT(*) FROM RDB$ROLES WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
             "SELECT 'privileges', COUNT(*) FROM RDB$USER_PRIVILEGES"));
    for (const std::string& table :
         QueryRows(aDB, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
                        "AND RDB$RELATION_TYPE = 0 ORDER BY 1")) {
        text += table + " " + aDB.Transaction().GetDBStr("SELECT COUNT(*) FROM \"" + table + "\"") + "\n";
    }
    aDB.Transaction().Commit(false);
    return text;
}

TEST(SchemaScripts, RunCleanOnAnEmptyDatabaseAndTheRegistryReadsVersion33) {
    TempFolder folder;
    const std::string path = folder.File("new.fdb");
    CreateEmptyDatabase(path);
    auto engine = ConnectScriptEngine(path, true);
    for (const std::string& file : NewProjectScriptFiles()) {
        const std::string script =
            FillNewProjectPlaceholders(ReadTextFile(NewProjectFolder() + "/" + file), kFirstUserName);
        EXPECT_NO_THROW(RunScript(*engine, script, file));
    }
    engine->Disconnect();

    auto db = ConnectDatabase(path);
    EXPECT_EQ(Registry(*db, "MetaVersion"), "34");
    EXPECT_EQ(Registry(*db, "MetaVersion_Scripts"), "2");
    EXPECT_EQ(QueryRows(*db, "SELECT LoginName, Password_, Blocked FROM Orv$User"),
              std::vector<std::string>{"VORTEST|Invalid|N"});
    EXPECT_EQ(db->Transaction().GetDBInt(
                  "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND "
                  "(RDB$RELATION_NAME STARTING 'ORV$' OR RDB$RELATION_NAME STARTING 'ODB$')"),
              141);
}

// A rule that is not a calculation runs its SQL as a query: the first row is a
// violation, raised with the query's first column however many it has.
TEST(SchemaScripts, ARuleQueryRaisesItsViolationWithTheFirstColumn) {
    PlatformDatabase platform;
    auto db = platform.Connect();
    db->ExecSQL("INSERT INTO Orv$Rule (Model_, Type_, Name, Behavior) SELECT 1, MIN(T.Code), 'Order check', "
                "(SELECT MIN(B.Code) FROM Orv$RuleBehavior B WHERE B.Code <> 'C') FROM Orv$RuleType T");
    const std::string rule = db->Transaction().GetDBStr("SELECT MAX(ID) FROM Orv$Rule");
    struct TCase {
        const char* Label;
        const char* Query;
        const char* Error; // a part of the error, nullptr: none
    };
    const TCase cases[] = {
        {"one column", "SELECT 'A' FROM RDB$DATABASE", "Order check (violation data: A)"},
        {"two columns", "SELECT 'B', 2 FROM RDB$DATABASE", "Order check (violation data: B)"},
        {"a null first of three", "SELECT CAST(NULL AS VARCHAR(5)), 'X', 3 FROM RDB$DATABASE",
         "Order check (violation data: )"},
        {"twelve columns", "SELECT ID, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 FROM Orv$Model WHERE ID = 1",
         "Order check (violation data: 1)"},
        {"no row", "SELECT 'C', 2 FROM RDB$DATABASE WHERE 1 = 0", nullptr},
        {"the rule's own error", "SELECT NoSuchColumn, 2 FROM RDB$DATABASE", "NOSUCHCOLUMN"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string call =
            "EXECUTE PROCEDURE Orv$RuleExecuteSQL(" + rule + ", '" + StringReplace(c.Query, "'", "''") + "')";
        try {
            db->ExecSQL(call);
            EXPECT_EQ(c.Error, nullptr) << "no error";
        } catch (const Exception& e) {
            ASSERT_NE(c.Error, nullptr) << e.Message();
            EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("mismatch"), std::string::npos) << e.Message();
        }
    }
}

TEST(SchemaScripts, ABadFirstUserNameStopsBeforeAnyScriptRuns) {
    TempFolder folder;
    const std::string path = folder.File("new.fdb");
    CreateEmptyDatabase(path);
    auto engine = ConnectScriptEngine(path, true);
    EXPECT_THROW(RunNewProjectScripts(*engine, "VORTEST; DROP ROLE Application"), EUser);
    engine->Disconnect();
    auto db = ConnectDatabase(path);
    EXPECT_EQ(db->Transaction().GetDBInt("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0"), 0);
}

// A second run of the scripts on a platform database stops at the first
// object that exists and leaves schema and data as they were.
TEST(SchemaScripts, ASecondRunFailsAtTheFirstExistingObjectAndDamagesNothing) {
    PlatformDatabase platform;
    auto db = platform.Connect();
    db->ExecSQL("INSERT INTO Orv$Dictionary (Word, Verified) VALUES ('Vorlane', 'Y')");
    db->Transaction().Commit(false);
    const std::string before = Fingerprint(*db);

    struct Case {
        std::string File;
        std::string FirstStatement; // where the second run must stop
        std::string Error;          // part of the server's error
    };
    const std::vector<Case> cases = {
        {"Vorlane DDL.sql", "CREATE DOMAIN Orv$ID AS INTEGER", "CREATE DOMAIN ORV$ID failed"},
        {"Vorlane DML.sql", "INSERT INTO Orv$RegistrySection (Name, IsLive) VALUES ('VORLANE', 'N')",
         "UC1_ORV$REGISTRYSECTION"},
        {"Vorlane DCL.sql", "CREATE ROLE Application", "APPLICATION"},
        {"Vorlane Users.sql", "INSERT INTO Orv$User (LoginName, Name, Password_, Blocked)", "UC1_ORV$USER"},
    };
    auto engine = ConnectScriptEngine(platform.Path(), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string script =
            FillNewProjectPlaceholders(ReadTextFile(NewProjectFolder() + "/" + c.File), kFirstUserName);
        try {
            RunScript(*engine, script, c.File);
            ADD_FAILURE() << "the second run went through";
        } catch (const EUser& e) {
            EXPECT_EQ(e.Message().rfind(c.File + ": ", 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
        }
        EXPECT_EQ(engine->LastStatement().rfind(c.FirstStatement, 0), 0u) << engine->LastStatement();
        EXPECT_FALSE(engine->TransactionStarted());
    }
    // the whole sequence, as the fixture runs it, stops in the first script
    try {
        RunNewProjectScripts(*engine);
        ADD_FAILURE() << "the second run went through";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message().rfind("Vorlane DDL.sql: ", 0), 0u) << e.Message();
    }
    engine->Disconnect();

    EXPECT_EQ(Fingerprint(*db), before);
    EXPECT_EQ(QueryRows(*db, "SELECT Word, Verified FROM Orv$Dictionary"),
              std::vector<std::string>{"Vorlane|Y"});
    EXPECT_EQ(Registry(*db, "MetaVersion"), "34");
}

double SecondsOf(const std::function<void()>& aWork) {
    const auto start = std::chrono::steady_clock::now();
    aWork();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A fixture database must be cheap enough for many tests. The real figures are
// printed; the bound is generous so that a slow machine does not fail.
TEST(SchemaScripts, CreatingAFixtureDatabaseIsFast) {
    TempFolder folder;
    const double build = SecondsOf([&] { BuildPlatformDatabase(folder.File("fresh.fdb"), false); });
    const double buildWithSample = SecondsOf([&] { BuildPlatformDatabase(folder.File("sample.fdb"), true); });
    { PlatformDatabase warmUp(true); } // the templates exist from here on
    double copy = 0;
    const int copies = 5;
    for (int k = 0; k < copies; ++k) {
        copy += SecondsOf([] {
            PlatformDatabase platform(true);
            platform.Connect()->Disconnect();
        });
    }
    copy /= copies;
    const auto size = std::filesystem::file_size(folder.File("fresh.fdb"));
    std::printf("fresh platform database: %.3f s; with the sample application: %.3f s; "
                "copy of the template, connected and dropped: %.3f s; file size %ju KiB\n",
                build, buildWithSample, copy, static_cast<uintmax_t>(size / 1024));
    RecordProperty("build_seconds", std::to_string(build));
    RecordProperty("build_with_sample_seconds", std::to_string(buildWithSample));
    RecordProperty("copy_seconds", std::to_string(copy));
    EXPECT_LT(build, 10.0);
    EXPECT_LT(buildWithSample, 10.0);
    EXPECT_LT(copy, 2.0);
}

} // namespace
} // namespace vor::test
