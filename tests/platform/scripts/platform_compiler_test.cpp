// The platform's script compiler on a real embedded platform database with
// a logged-in session: the context variables, the session and user classes,
// the database routines on the session's transaction wrapper, the
// metadataset of a dataset script, the header check of registration
// procedures and the custom-rule markers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/text_routines.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"
#include "script_test_support.hpp"

namespace vor {
namespace {

using test::MessageOf;

class TTestSession : public TcBaseSession {
public:
    std::string GetCacheFolder() override {
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    std::string CacheFolder;
};

//! A platform database with the sample application, Customer described in
//! the metadata (CODE and NAME required), and a session logged in to it.
class PlatformScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFirebirdSession();
        Database = std::make_unique<test::PlatformDatabase>(true);
        {
            auto db = Database->Connect();
            for (
                const char* sql : {
                    "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8001, 'CUSTOMER', "
                    "'Customer', 'Customers')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8011, 8001, 1, "
                    "'ID', 'Id')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required) VALUES (8012, "
                    "8001, 2, 'CODE', 'Code', 'Y')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required) VALUES (8013, "
                    "8001, 3, 'NAME', 'Name', 'Y')",
                    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8014, 8001, 4, "
                    "'CITY', 'City')",
                    "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, "
                    "'PK_CUSTOMER', 8001, 'Y', 'Y')",
                    "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, "
                    "8011, 1)",
                })
                db->ExecSQL(sql);
            db->Transaction().Commit();
        }
        const std::string ini = Database->Folder() + "/project.ini";
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + Database->Path() +
                             "\n",
                         ini, false);
        Session = std::make_unique<TTestSession>();
        Session->CacheFolder = Database->Folder() + "/cache";
        Session->SetIniFileName(ini);
        Session->LoadIniSettings();
        Session->Login(test::kFirstUserName, "any", "Application");
    }
    void TearDown() override {
        gScriptDebugInfo = false;
        Session.reset();
        Database.reset();
    }

    std::unique_ptr<TVorlaneScriptCompiler> Compiler(const char* aViewType) {
        auto compiler = std::make_unique<TVorlaneScriptCompiler>();
        compiler->SetIdentifier("TEST");
        compiler->Init(Session.get(), 5, aViewType, nullptr);
        return compiler;
    }
    std::string Call(TcScript& aScript, const std::string& aFunction) {
        std::vector<pascal::Arg> none;
        pascal::Arg result;
        aScript.RunProcedure(aFunction, &none, &result);
        return result.value.AsString();
    }
    std::vector<std::string> Rows(const std::string& aSQL) {
        auto db = Database->Connect();
        std::vector<std::string> rows = test::QueryRows(*db, aSQL);
        db->Transaction().Commit();
        return rows;
    }

    std::unique_ptr<test::PlatformDatabase> Database;
    std::unique_ptr<TTestSession> Session;
};

TEST_F(PlatformScriptTest, LibraryScriptReachesSessionUserAndDatabase) {
    TcBaseUser& user = Session->User();
    struct TCase {
        const char* Expression;
        std::string Expected;
    } cases[] = {
        {"Session.User.UserName", user.Username},
        {"IntToStr(Session.User.ID)", std::to_string(user.ID)},
        {"Session.User.GetProperty('UserName')", user.Username},
        {"BoolToStr(Session.User.HasRole('Application'))", user.HasRole("Application") ? "True" : "False"},
        {"BoolToStr(Session.User.HasPermission('NO_SUCH_PERMISSION'))", "False"},
        {"Session.ApplicationIdentifier", "TESTAPP"},
        {"Session.Role", Session->Role()},
        {"Session.Device.Identifier", Session->Device().Identifier},
        {"IntToStr(Ord(Session.Language))", std::to_string(static_cast<int>(Session->Language()))},
        {"BoolToStr(Session.Config.ShowSystem)", "False"},
        {"BoolToStr(CT.TA = DB.Transaction)", "True"},
        {"BoolToStr(Session.CacheDB = nil)", "True"},
        {"Session.GetUserSetting('NOT_SET', 'fallback')", "fallback"},
        // The database routines work through CT; format arguments are bound.
        {"GetDBStrF('SELECT Name FROM Customer WHERE Code = ''%s''', ['C001'], '')",
         test::QueryRows(*Database->Connect(), "SELECT Name FROM Customer WHERE Code = 'C001'")[0]},
        {"IntToStr(GetDBIntF('SELECT COUNT(*) FROM Customer WHERE Name = ''%s''', ['x'' OR ''1''=''1'], ''))",
         "0"},
        {"IntToStr(GetDBInt('SELECT COUNT(*) FROM Customer', ''))", "4"},
        {"ConvertToDBIdentifier('Order line: price per unit (incl. tax)')",
         "Order_line__price_per_unit__inc"},
        {"IntToStr(SW_SHOWMAXIMIZED) + cVariableNotifyViewOnClose", "3NotifyViewOnClose"},
    };
    std::string text;
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "function F" + std::to_string(i) + ": String; begin Result := " + cases[i].Expression +
                "; end;\n";
    text += R"(
var Kept: TcBaseSession;
procedure Keep; begin Kept := Session; end;
function UseKept: String; begin Result := Kept.ApplicationName; end;
function SessionAfterRun: String; begin Result := BoolToStr(Session = nil); end;
procedure NoRow; begin GetDBStr('SELECT Name FROM Customer WHERE 1 = 0', 'Nothing found'); end;
procedure SameDatabase; begin ActivateDatabase('main'); end;
procedure OtherDatabase; begin ActivateDatabase('Archive'); end;
)";
    auto compiler = Compiler("LIBR");
    compiler->Compile(text, "LIBR");
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Call(*compiler, "F" + std::to_string(i)), cases[i].Expected) << cases[i].Expression;

    // A context object kept in a script's own variable is let go of when the run ends.
    compiler->RunProcedure("Keep");
    EXPECT_NE(MessageOf([&] { Call(*compiler, "UseKept"); }).find("Invalid object reference"),
              std::string::npos);
    EXPECT_EQ(Call(*compiler, "SessionAfterRun"), "False");

    EXPECT_EQ(MessageOf([&] { compiler->RunProcedure("NoRow"); }), "EUser: Nothing found.");
    EXPECT_EQ(MessageOf([&] { compiler->RunProcedure("SameDatabase"); }), "(no exception)");
    EXPECT_EQ(MessageOf([&] { compiler->RunProcedure("OtherDatabase"); }),
              "EUser: Database Archive not supported from this environment.");
}

TEST_F(PlatformScriptTest, ContextVariablesFollowTheViewType) {
    struct TCase {
        const char* ViewType;
        const char* Script;
        bool Compiles;
    } cases[] = {
        {"LIBR", "procedure P; begin ActivateDatabase('x'); end;", true},
        {"FORM", "procedure P; begin ActivateDatabase('x'); end;", false},
        {"LIBR", "procedure P; begin Dataset.First; end;", false},
        {"DATA", "procedure P; begin Dataset.First; FieldByName('X').Clear; end;", true},
        {"FORM", "procedure P; begin FieldByName('X').Clear; end;", false},
        {"WEBS", "procedure P; begin Transaction.CommitRetaining; end;", true},
        {"FORM", "procedure P; begin CT.CommitRetaining; Session.ShowMessage('x'); Progress.Show; end;",
         true},
    };
    for (const auto& c : cases) {
        auto compiler = Compiler(c.ViewType);
        std::string error = MessageOf([&] { compiler->Compile(c.Script, c.ViewType); });
        EXPECT_EQ(error == "(no exception)", c.Compiles) << c.ViewType << ": " << c.Script << " -> " << error;
    }
    // Without a session the session and its database are not declared.
    TVorlaneScriptCompiler alone;
    alone.Init(nullptr, 5, "LIBR", nullptr);
    EXPECT_NE(MessageOf([&] { alone.Compile("procedure P; begin Session.ShowMessage('x'); end;", "LIBR"); }),
              "(no exception)");
    alone.Compile("function P: String; begin Result := BoolToStr(CT = nil); GetDBInt('SELECT 1', ''); end;",
                  "LIBR");
    EXPECT_EQ(
        MessageOf([&] { alone.RunProcedure("P"); }).rfind("EDeveloper: This script has no transaction", 0),
        0u);
}

TEST_F(PlatformScriptTest, DatasetScriptReadsAndWritesItsMetadataset) {
    RegisterFirebirdDataSetLayer();
    TcMetadatasetParts parts;
    parts.SQL = "SELECT ID, Code, Name, City FROM Customer";
    parts.MainTableIdentifier = "Customer";
    auto mds = TcMetadataset::CreateIn(Session->CT(), parts);
    auto compiler = Compiler("DATA");
    compiler->InitMetaDataset(mds.get());
    compiler->Compile(R"(
function Run: String;
var Column: TcColumnInfo; Other: TcMetaDataset;
begin
  Dataset.OpenKey('2');
  Result := Dataset.KeyValue + ';' + AsString('NAME') + ';' + IntToStr(Dataset.RecordCount) + ';';
  Dataset.Edit;
  Result := Result + BoolToStr(InEditMode) + ';';
  FieldByName('CITY').AsString := 'Utrecht';
  // The values the row had when the edit began, until it is posted.
  Result := Result + OldFieldValues['CITY'].AsString + '>' + Dataset['CITY'].AsString + ';';
  Dataset.Post;
  CT.CommitRetaining;
  Column := Dataset.Columns.FindByFieldname('NAME');
  Result := Result + Column.Identifier + '=' + BoolToStr(Column.Required) + ';' + Dataset.MainTable.PluralName + ';';
  Result := Result + IntToStr(Dataset.Columns.Count) + ';' + IntToStr(Dataset.FieldCount) + ';';
  Dataset.CreateSQL(False, 'City IS NOT NULL');
  Dataset.Open;
  Result := Result + BoolToStr(Dataset.Locate('CODE', 'C003')) + ':' + Dataset.KeyValue + ';';
  Other := TcMetaDataset.CreateIn(Session, CT, '', 'SELECT ID, Code FROM Customer', 'Customer');
  try
    Other.Open;
    Other.Last;
    Result := Result + Other.AsString('CODE') + ';' + BoolToStr(Other.HasNext);
  finally
    Other.Free;
  end;
end;

function Missing: String;
begin
  Result := AsString('NOPE');
end;
)",
                      "DATA");
    const std::string name = Rows("SELECT Name FROM Customer WHERE ID = 2")[0];
    const std::string city = Rows("SELECT City FROM Customer WHERE ID = 2")[0];
    EXPECT_EQ(Call(*compiler, "Run"),
              "2;" + name + ";1;True;" + city + ">Utrecht;NAME=True;Customers;4;4;True:3;C004;False");
    EXPECT_EQ(Rows("SELECT City FROM Customer WHERE ID = 2"), std::vector<std::string>{"Utrecht"});
    EXPECT_NE(MessageOf([&] { Call(*compiler, "Missing"); }).find("Customer: Field \"NOPE\" not found"),
              std::string::npos);
}

} // namespace
} // namespace vor
