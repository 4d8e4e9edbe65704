// The record rule sets of the system tables and the lookup queries, on
// metadatasets of a real platform database with a developer's session: the
// rule sets attach by table, number new roles, refuse an empty process
// flow, keep the user's roles current and check a lookup's SQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "db/dataset/fields.hpp"
#include "desktop/session/system_table_rules.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor::test {
namespace {

class TRulesSession : public TcBaseSession {
public:
    std::string GetCacheFolder() override {
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    std::string CacheFolder;
};

class SystemTableRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFirebirdSession();
        RegisterPlatformScriptCompiler();
        RegisterSystemTableRuleSets();
        Database = std::make_unique<PlatformDatabase>(false);
        const std::string ini = Database->Folder() + "/project.ini";
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + Database->Path() +
                             "\n",
                         ini, false);
        Session = std::make_unique<TRulesSession>();
        Session->CacheFolder = Database->Folder() + "/cache";
        Session->SetIniFileName(ini);
        Session->LoadIniSettings();
        Session->Login(kFirstUserName, "any", "Development");
        // the metadata of the system tables the tests edit, then the cache built from it
        int32_t table = 9000;
        for (const auto& [name, columns] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"ORV$ROLE", {"ID", "IDENTIFIER", "NAME", "RANK"}},
                 {"ORV$PROCESSFLOW",
                  {"ID", "ORV$FROMPROCESS", "CONDITION", "ORV$TOPROCESS", "TODESCRIPTION"}},
                 {"ORV$USERROLE", {"ID", "ORV$USER", "ORV$ROLE"}},
                 {"ORV$CACHEDQUERY",
                  {"ID", "IDENTIFIER", "ORV$CACHEDQUERYTYPE", "SQL", "LINKTOMASTER", "DISPLAYLENGTH"}}}) {
            ++table;
            TcVorTransaction& ct = Session->CT();
            ct.ExecSQL(Format("INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (%d, '%s', '%s')",
                              {table, name, name}));
            for (size_t i = 0; i < columns.size(); ++i)
                ct.ExecSQL(Format("INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES "
                                  "(%d, %d, %d, '%s', '%s')",
                                  {table * 100 + static_cast<int>(i), table, static_cast<int>(i) + 1,
                                   columns[i], columns[i]}));
            ct.ExecSQL(Format("INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES "
                              "(%d, 'PK_%d', %d, 'Y', 'Y')",
                              {table, table, table}));
            ct.ExecSQL(Format(
                "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (%d, %d, %d, 1)",
                {table, table, table * 100}));
        }
        Session->CT().CommitRetaining();
        Session->SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(*Session)));
    }
    void TearDown() override {
        Session.reset();
        Database.reset();
    }
    //! A metadataset on a system table with its rule sets attached.
    std::unique_ptr<TcMetadataset> Table(const std::string& aTable, const std::string& aSQL) {
        TcMetadatasetParts parts;
        parts.SQL = aSQL;
        parts.OrderBy = "ID";
        parts.MainTableIdentifier = aTable;
        auto mds = TcMetadataset::CreateIn(Session->CT(), parts);
        mds->UseRuleSet(aTable);
        mds->InitRules();
        mds->ActivateRules();
        mds->Open();
        return mds;
    }
    static std::string ErrorOf(const std::function<void()>& aAction) {
        try {
            aAction();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    std::unique_ptr<PlatformDatabase> Database;
    std::unique_ptr<TRulesSession> Session;
};

TEST_F(SystemTableRulesTest, ANewRoleRanksAfterTheHighestAndFirstWhenNoneHasARank) {
    Session->CT().ExecSQL("UPDATE Orv$Role SET Rank = NULL");
    auto roles = Table("Orv$Role", "SELECT ID, Identifier, Name, Rank FROM Orv$Role");
    roles->Append();
    EXPECT_EQ(roles->FieldByName("RANK").AsString(), "1");
    roles->Cancel();
    Session->CT().ExecSQL("UPDATE Orv$Role SET Rank = ID + 4");
    const int32_t highest = Session->CT().GetDBInt("SELECT MAX(Rank) FROM Orv$Role");
    roles->Append();
    EXPECT_EQ(roles->FieldByName("RANK").AsString(), std::to_string(highest + 1));
    roles->Cancel();
}

TEST_F(SystemTableRulesTest, AProcessFlowNeedsAConditionOrATargetAndItsTargetsExcludeEachOther) {
    Session->CT().ExecSQL("INSERT INTO Orv$Process (ID, Name) VALUES (7001, 'Intake')");
    auto flows =
        Table("Orv$ProcessFlow",
              "SELECT ID, Orv$FromProcess, Condition, Orv$ToProcess, ToDescription FROM Orv$ProcessFlow");
    flows->Append();
    flows->FieldByName("ID").SetAsInteger(7101);
    flows->FieldByName("ORV$FROMPROCESS").SetAsInteger(7001);
    EXPECT_EQ(ErrorOf([&] { flows->Post(); }), "One of the fields must have a value.");
    // typing a target description disables the target process, clearing it enables it again
    flows->FieldByName("TODESCRIPTION").SetAsString("to the archive");
    EXPECT_TRUE(flows->FindColumnByFieldName("ORV$TOPROCESS")->Readonly());
    flows->FieldByName("TODESCRIPTION").Clear();
    EXPECT_FALSE(flows->FindColumnByFieldName("ORV$TOPROCESS")->Readonly());
    flows->FieldByName("CONDITION").SetAsString("Approved");
    flows->Post();
    EXPECT_EQ(Session->CT().GetDBInt("SELECT COUNT(*) FROM Orv$ProcessFlow WHERE ID = 7101"), 1);
}

TEST_F(SystemTableRulesTest, AUserRoleOfTheCurrentUserReloadsTheRolesAndAnotherUsersDoesNot) {
    Session->CT().ExecSQL("INSERT INTO Orv$Role (ID, Identifier, Name) VALUES (7201, 'AUDITOR', 'Auditor')");
    Session->CT().ExecSQL(
        "INSERT INTO Orv$User (ID, LoginName, Name, Blocked) VALUES (7301, 'OTHER', 'Other', 'N')");
    auto userRoles = Table("Orv$UserRole", "SELECT ID, Orv$User, Orv$Role FROM Orv$UserRole");
    userRoles->Append();
    userRoles->FieldByName("ID").SetAsInteger(7401);
    userRoles->FieldByName("ORV$USER").SetAsInteger(7301);
    userRoles->FieldByName("ORV$ROLE").SetAsInteger(7201);
    userRoles->Post();
    EXPECT_FALSE(Session->User().HasRoleID(7201)) << "another user's row";
    // moved to the current user: reloaded
    userRoles->Edit();
    userRoles->FieldByName("ORV$USER").SetAsInteger(Session->User().ID);
    userRoles->Post();
    EXPECT_TRUE(Session->User().HasRoleID(7201));
    // and deleted again: reloaded once more
    userRoles->Delete();
    EXPECT_FALSE(Session->User().HasRoleID(7201));
}

TEST_F(SystemTableRulesTest, ALookupsSQLIsCheckedByItsTypeBeforeItIsStored) {
    auto queries = Table("Orv$CachedQuery", "SELECT ID, Identifier, Orv$CachedQueryType, SQL, LinkToMaster, "
                                            "DisplayLength FROM Orv$CachedQuery");
    const struct {
        const char* Type;
        const char* LinkToMaster;
        const char* SQL;
        const char* Error;
    } kCases[] = {
        {"D", "N", "", "SQL is required."},
        {"D", "N", "SELECT ID, Identifier FROM Orv$Role WHERE ID = :ID",
         "Parameters are not supported in the SQL of this lookup type."},
        {"Z", "Y", "SELECT ID, Identifier FROM Orv$Role",
         "This type of lookup requires parameters in the where clause."},
        {"C", "N", "SELECT ID, Identifier || Name FROM Orv$Role",
         "The displayvalue column must have an alias."},
        {"C", "N", "SELECT ID, Nope FROM Orv$Role", "SQL error: "},
        {"L", "N", "SELECT Identifier FROM Orv$Role", "A Live Lookup must have one parameter."},
        {"Z", "N", "SELECT 1; SELECT ID, Identifier FROM Orv$Role WHERE ID = :ID", nullptr},
        {"C", "N", "SELECT ID, Identifier || Name AS Caption FROM Orv$Role", nullptr},
    };
    int id = 7500;
    for (const auto& c : kCases) {
        queries->Append();
        queries->FieldByName("ID").SetAsInteger(++id);
        queries->FieldByName("IDENTIFIER").SetAsString("Q" + std::to_string(id));
        queries->FieldByName("ORV$CACHEDQUERYTYPE").SetAsString(c.Type);
        queries->FieldByName("LINKTOMASTER").SetAsString(c.LinkToMaster);
        if (*c.SQL) queries->FieldByName("SQL").SetAsString(c.SQL);
        const std::string error = ErrorOf([&] { queries->Post(); });
        if (c.Error) {
            EXPECT_EQ(error.rfind(c.Error, 0), 0u) << c.SQL << ": " << error;
            queries->Cancel();
        } else {
            EXPECT_EQ(error, "(no error)") << c.SQL;
        }
    }
    EXPECT_TRUE(Session->CacheDBChanged) << "a stored lookup asks for the cache to be rebuilt";
}

} // namespace
} // namespace vor::test
