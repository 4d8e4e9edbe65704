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

#include "core/files.hpp"
#include "core/processes.hpp"
#include "core/text_routines.hpp"
#include "core/workbook.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/create_cache_db.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"
#include "platform/views/framebar_defs.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_parser.hpp"
#include "script_test_support.hpp"

namespace vor {
namespace {

using test::MessageOf;

TcCacheDB* Dynamic(ISessionCacheDB* aCache) {
    return &dynamic_cast<TcSessionCacheDB&>(*aCache).CacheDatabase();
}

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
        RegisterPlatformScriptCompiler(); // scripts here may build the cache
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

    //! Orders referencing Customer in the metadata, and a cache database
    //! built from the metadata given to the session.
    void AddCacheDatabase() {
        auto db = Database->Connect();
        db->ExecSQL("UPDATE Orv$Column SET Orv$Index = 8021 WHERE ID = 8011");
        for (const char* sql : {
                 "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (8002, 'ORDERS', 'Order')",
                 "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8022, "
                 "'PK_ORDERS', 8002, 'Y', 'Y')",
                 "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Index) VALUES (8015, "
                 "8002, "
                 "1, 'ID', 'Id', 8022)",
                 "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8017, 8002, 2, "
                 "'CUSTOMER', 'Customer')",
                 "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
                 "Orv$RefColumn) VALUES (8401, 'FK1_ORDERS', 8002, 8017, 8001, 8011)",
                 "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (8501, "
                 "'CUSTOMERNAMES', 'C', 'SELECT ID, Name FROM Customer')",
             })
            db->ExecSQL(sql);
        db->Transaction().Commit();
        TBuildSession builder;
        {
            auto transaction = Session->DB().CreateTransaction();
            TcAlgorithms algorithms;
            algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*transaction, builder));
            algorithms.Run();
        }
        ASSERT_NE(builder.Cache, nullptr);
        CreateCacheDBMapping(33, *builder.Cache);
        Session->SetCacheDB(std::make_unique<TcSessionCacheDB>(std::move(builder.Cache)));
    }

    class TBuildSession : public IcCacheDBBuildSession {
    public:
        bool CacheDBChanged() const override { return fChanged; }
        void SetCacheDBChanged(bool aValue) override { fChanged = aValue; }
        void HandleLookupDefinitionChange(const std::string&) override {}
        TcCacheDB* CacheDB() override { return Cache.get(); }
        bool DevelopmentMode() const override { return false; }
        int32_t MetaVersion() const override { return 33; }
        void SetCacheDB(std::unique_ptr<TcCacheDB> aCacheDB) override { Cache = std::move(aCacheDB); }
        bool fChanged = false;
        std::unique_ptr<TcCacheDB> Cache;
    };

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
var Kept: TcBaseSession; KeptDB: TcDatabase;
procedure Keep; begin Kept := Session; end;
function OtherConnection: String;
var DS: TDataSet;
begin
  KeptDB := Session.CreateDatabase('Main');
  DS := KeptDB.OpenDS('SELECT COUNT(*) AS N FROM Customer');
  Result := BoolToStr(KeptDB.Connected) + DS.FieldByName('N').AsString;
  DS.Free;
end;
function UseKeptDB: String; begin Result := BoolToStr(KeptDB.Connected); end;
function UseKept: String; begin Result := Kept.ApplicationName; end;
function SessionAfterRun: String; begin Result := BoolToStr(Session = nil); end;
function CatchDatabaseError: String;
var DS: TDataSet;
begin
  DS := OpenDS('SELECT ID FROM Customer');
  try
    try
      DS.FieldByName('NOPE').AsString;
      Result := 'not raised';
    except
      on E: EDatabaseError do Result := 'caught';
    end;
  finally
    DS.Free;
  end;
end;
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
    // A connection the script made lives for its run.
    EXPECT_EQ(Call(*compiler, "OtherConnection"), "True4");
    EXPECT_NE(MessageOf([&] { Call(*compiler, "UseKeptDB"); }).find("Invalid object reference"),
              std::string::npos);

    EXPECT_EQ(Call(*compiler, "CatchDatabaseError"), "caught");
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
    // A dataset script run before it was given its dataset.
    auto data = Compiler("DATA");
    data->Compile("procedure P; begin FieldByName('X').Clear; end;", "DATA");
    EXPECT_EQ(MessageOf([&] {
                  data->RunProcedure("P");
              }).rfind("EDeveloper: This dataset script has no dataset.", 0),
              0u);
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
  Other := TcMetaDataset.CreateIn(Session, nil, CT, '', 'SELECT ID, Code FROM Customer', 'Customer');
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

function FieldOfFreedDataset: String;
var Other: TcMetaDataset; Code: TField; Column: TcColumnInfo;
begin
  Other := TcMetaDataset.CreateIn(Session, nil, CT, '', 'SELECT ID, Code FROM Customer', 'Customer');
  Other.Open;
  Code := Other.FieldByName('CODE');
  Column := Other.Columns[0];
  Other.Free;
  Result := Column.Identifier + Code.AsString;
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
    EXPECT_NE(MessageOf([&] { Call(*compiler, "FieldOfFreedDataset"); }).find("Invalid object reference"),
              std::string::npos);
}

TEST_F(PlatformScriptTest, FormScriptNamesEachDatasetOfItsView) {
    RegisterFirebirdDataSetLayer();
    TcSimpleViewSession viewSession;
    std::unique_ptr<TcViewDef> def;
    TViewType type;
    ParseViewScript(&viewSession, nullptr,
                    "Version = 5\nForm\n  Dataset\n    Identifier = Cust-Main\n  End\n  Dataset\n"
                    "    Identifier = Orders\n  End\nEnd\n",
                    def, false, false, type, true, "", "V", 1);
    ASSERT_NE(dynamic_cast<TcFormDef*>(def.get()), nullptr);
    TcMetadatasetParts parts;
    parts.SQL = "SELECT ID, Code FROM Customer";
    parts.MainTableIdentifier = "Customer";
    auto customers = TcMetadataset::CreateIn(Session->CT(), parts);
    auto compiler = std::make_unique<TVorlaneScriptCompiler>();
    compiler->Init(Session.get(), 5, "FORM", def.get());
    compiler->BindDataset("Cust-Main", customers.get());
    TcVariables variables;
    variables.AddVariable("Mode").SetAsString("edit");
    compiler->BindVariables(&variables);
    compiler->Compile(R"(
function Run: String;
begin
  Cust_Main.Open;
  Cust_Main.Last;
  Result := Cust_Main.KeyValue + ';' + BoolToStr(Orders = nil) + ';' + Variables.ByName['MODE'].AsString;
end;
)",
                      "FORM");
    EXPECT_EQ(Call(*compiler, "Run"), "4;True;edit");
}

TEST_F(PlatformScriptTest, HandlerHeadersAreCheckedWithDebugInformation) {
    const std::string registrations = R"(procedure RegisterHandlers;
begin
  RegisterHandler(drAfterPost, 'AfterPost', '');
  RegisterDatasetHandlerWithPriority('Customer', crOnChange, 'NameChanged', 'NAME', rpLow);
end;
)";
    struct TCase {
        const char* Name;
        std::string Script;
        std::string Error;   //!< part of the compile error, empty: compiles
        std::string Warning; //!< part of the compiler messages
    } cases[] = {
        {"matching",
         registrations + "procedure AfterPost; begin end;\nprocedure NameChanged(aField: TField); begin end;",
         "", ""},
        {"wrong parameters, reported at the registration line",
         registrations + "procedure AfterPost(aDataset: TDataSet); begin end;\n"
                         "procedure NameChanged(aField: TField); begin end;",
         "TEST(3:0): Invalid parameters for method AfterPost (procedure AfterPost;).", ""},
        {"wrong mode",
         registrations +
             "procedure AfterPost; begin end;\nprocedure NameChanged(var aField: TField); begin end;",
         "TEST(4:0): Invalid parameters for method NameChanged (procedure NameChanged(aField: TField);).",
         ""},
        {"missing handler", registrations + "procedure AfterPost; begin end;", "",
         "[Warning] TEST(4:0): Implementation for method NAMECHANGED does not exist."},
        {"registration procedure with a parameter", "procedure RegisterHandlers(aX: Integer); begin end;",
         "Function header for RegisterHandlers does not match.", ""},
    };
    for (bool debugInfo : {true, false}) {
        gScriptDebugInfo = debugInfo;
        for (const auto& c : cases) {
            auto compiler = Compiler("FORM");
            std::string error = MessageOf([&] { compiler->Compile(c.Script, "FORM"); });
            // Without debug information only the registration procedures' own header is checked.
            bool expectError = !c.Error.empty() && (debugInfo || c.Error.rfind("Function header", 0) == 0);
            if (expectError) {
                EXPECT_NE(error.find(c.Error), std::string::npos) << c.Name << ": " << error;
                continue;
            }
            EXPECT_EQ(error, "(no exception)") << c.Name << " debug " << debugInfo;
            if (!c.Warning.empty() && debugInfo) {
                EXPECT_NE(compiler->GetCompilerMessages().find(c.Warning), std::string::npos)
                    << c.Name << ": " << compiler->GetCompilerMessages();
            }
        }
    }
    // Running the registration procedure registers each handler for the rule set.
    gScriptDebugInfo = false;
    auto compiler = Compiler("FORM");
    compiler->Compile(cases[0].Script, "FORM");
    compiler->RunProcedure("RegisterHandlers");
    ASSERT_EQ(compiler->Registrations().size(), 2u);
    const auto& second = compiler->Registrations()[1];
    EXPECT_EQ(second.Dataset, "Customer");
    EXPECT_EQ(second.RuleType, crOnChange);
    EXPECT_EQ(second.Handler, "NameChanged");
    EXPECT_EQ(second.Action, "NAME");
    EXPECT_EQ(second.Priority, rpLow);
    EXPECT_EQ(compiler->Registrations()[0].Priority, rpNormal);
}

TEST_F(PlatformScriptTest, CustomRuleMarkersAreKeptPerViewLine) {
    {
        auto db = Database->Connect();
        for (const char* sql : {
                 "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier) VALUES (9001, 'FORM', 'MARKED')",
                 "INSERT INTO Orv$Rule (ID, SyncID, Model_, Type_) VALUES (9101, 9101, 0, 'C')",
                 "INSERT INTO Orv$Rule (ID, SyncID, Model_, Type_) VALUES (9102, 9102, 0, 'I')",
             })
            db->ExecSQL(sql);
        db->Transaction().Commit();
    }
    // Markers are kept by developers: the session of the development role.
    Session->Finalize();
    Session->DisconnectFromDatabase();
    Session->Login(test::kFirstUserName, "any", "Development");
    gScriptDebugInfo = true;
    ASSERT_GE(Session->MetaVersion(), 18);
    TcViewDef view(nullptr, nullptr);
    view.SetID(9001);
    auto compile = [&](const std::string& aScript) {
        auto compiler = std::make_unique<TVorlaneScriptCompiler>();
        compiler->SetIdentifier("TEST");
        compiler->Init(Session.get(), 5, "FORM", &view);
        compiler->Compile(aScript, "FORM");
        Session->CT().CommitRetaining();
        return compiler->GetCompilerMessages();
    };
    const char* rows = "SELECT Rule_, StartLine FROM Orv$RuleImplementation ORDER BY Rule_, StartLine";
    std::string messages =
        compile("procedure P;\nbegin\n  {@RULE 9101}\n  {@RULE 9102}\n  {@RULE 9999}\nend;\n");
    EXPECT_EQ(Rows(rows), std::vector<std::string>{"9101|3"});
    EXPECT_NE(messages.find("TEST(4:0): Rule 9102 is not a custom role."), std::string::npos) << messages;
    EXPECT_NE(messages.find("TEST(5:0): Unknown rule 9999."), std::string::npos) << messages;
    // The same marker again keeps its row; a moved one replaces it.
    compile("procedure P;\nbegin\n  {@RULE 9101}\nend;\n");
    EXPECT_EQ(Rows("SELECT ID FROM Orv$RuleImplementation").size(), 1u);
    compile("procedure P;\nbegin\n\n  {@rule 9101}\nend;\n");
    EXPECT_EQ(Rows(rows), std::vector<std::string>{"9101|4"});
    compile("procedure P; begin end;\n");
    EXPECT_TRUE(Rows(rows).empty());
}

TEST_F(PlatformScriptTest, ReferentialRoutinesAndTheCacheDatabase) {
    AddCacheDatabase();
    auto compiler = Compiler("LIBR");
    compiler->Compile(R"(
function Run: String;
var Tables: TcmTable; Customer: TcmRecord; Files: TStringList; ID: Integer;
begin
  Result := BoolToStr(RecordIsReferenced(CT, 'Customer', '1')) + BoolToStr(RecordIsReferenced(CT, 'customer', '4')) + ';';
  CascadingUpdate(CT, 'Customer', '1', '4');
  Result := Result + BoolToStr(RecordIsReferenced(CT, 'Customer', '1')) + BoolToStr(RecordIsReferenced(CT, 'Customer', '4'))
    + BoolToStr(RecordIsReferencedWithExclusion(CT, 'Customer', '4', 'Orders', 'Customer')) + ';';
  Files := TStringList.Create;
  try
    ID := PostwickMessage(CT, 'me@example.org', 'you@example.org', 'Subject', 'Body', Files);
  finally
    Files.Free;
  end;
  Result := Result + BoolToStr(ID > 0) + ';';
  Tables := Session.CacheDB.TableByIdentifier('ORV$TABLE');
  Customer := Tables.Find('8001');
  Result := Result + Customer.AsString('IDENTIFIER') + '=' + IntToStr(Customer.AsNumeric('ID')) + ';'
    + BoolToStr(Customer.IsNull('PLURALNAME')) + ';' + BoolToStr(Tables.Find('123') = nil) + ';'
    + BoolToStr(Tables.Count >= 2) + ';' + Tables[0].AsString('IDENTIFIER');
end;

function CachedQuery: String;
var Query: TcmCachedQuery;
begin
  Query := TcmCachedQuery(Session.CacheDB.TableByIdentifier('ORV$CACHEDQUERY').Find('8501'));
  Result := Query.Identifier + ';' + Query.AsString('IDENTIFIER') + ';' + IntToStr(Query.AsNumeric('ID')) + ';'
    + Query.GetValue('2', 'NAME');
end;

function MissingColumn: String;
begin
  Result := Session.CacheDB.TableByIdentifier('ORV$TABLE').Find('8001').AsString('NOPE');
end;

function UnknownTable: Boolean;
begin
  Result := RecordIsReferenced(CT, 'NoSuchTable', '1');
end;
)",
                      "LIBR");
    const std::string firstTable = Dynamic(Session->CacheDB())
                                       ->TableByIdentifier("ORV$TABLE")
                                       ->Records(0)
                                       ->GetAsString(Dynamic(Session->CacheDB())
                                                         ->TableByIdentifier("ORV$TABLE")
                                                         ->ColumnByIdentifier("IDENTIFIER"));
    EXPECT_EQ(Call(*compiler, "Run"),
              "TrueFalse;FalseTrueFalse;True;CUSTOMER=8001;False;True;True;" + firstTable);
    EXPECT_EQ(Session->CT().GetDBInt("SELECT COUNT(*) FROM Orders WHERE Customer = 4"), 2);
    EXPECT_EQ(MessageOf([&] { Call(*compiler, "MissingColumn"); }), "EUser: Column NOPE not found.");
    EXPECT_EQ(Call(*compiler, "CachedQuery"),
              "CUSTOMERNAMES;CUSTOMERNAMES;8501;" + Rows("SELECT Name FROM Customer WHERE ID = 2")[0]);
    EXPECT_NE(MessageOf([&] { Call(*compiler, "UnknownTable"); }).find("Unknown table."), std::string::npos);
}

TEST_F(PlatformScriptTest, MessagesDialogsAndProgressGoThroughThePresenter) {
    struct TRecordingPresenter : TcHeadlessPresenter {
        void ShowMessage(const std::string& aMessage) override { Seen += "message " + aMessage + ";"; }
        int ShowDialog(const std::string& aTitle, const std::string& aQuestion,
                       const std::vector<std::string>& aButtons) override {
            Seen += "dialog " + aTitle + "/" + aQuestion + "/" + std::to_string(aButtons.size()) + ";";
            return 2;
        }
        void ProgressShow() override { Seen += "show;"; }
        void ProgressHide() override { Seen += "hide;"; }
        void ProgressState(const std::string& a1, const std::string& a2) override {
            Seen += "state " + a1 + "/" + a2 + ";";
        }
        std::string Seen;
    } presenter;
    presenter.ConfirmationAnswer = false;
    Session->SetPresenter(&presenter);
    auto compiler = Compiler("FORM");
    compiler->Compile(R"(
var gAnswer: String;
procedure OnAnswer(aSelectedButton: Integer);
begin
  gAnswer := gAnswer + ' resumed ' + IntToStr(aSelectedButton) + BoolToStr(CT <> nil);
end;
function Ask: String;
begin
  gAnswer := 'asked';
  Session.ShowMessage('Saved');
  Result := BoolToStr(Session.MessageDialogConfirmation('Sure?')) + BoolToStr(Session.MessageDialogWarning('Careful'));
  Result := Result + IntToStr(ShowDialog('Title', 'Proceed?', ['Yes', 'No', 'Later'], @OnAnswer));
  Result := Result + IntToStr(ShowDialog('T', 'Q', [], nil));
  Progress.Show;
  Progress.SetState('Copying', 'file 1');
  Result := Result + BoolToStr(Progress.Hide);
end;
function Answer: String; begin Result := gAnswer; end;
)",
                      "FORM");
    EXPECT_EQ(Call(*compiler, "Ask"), "FalseTrue22True");
    // (the headless dialogs show their question as a message)
    EXPECT_EQ(presenter.Seen, "message Saved;message Sure?;message Careful;dialog Title/Proceed?/3;dialog "
                              "T/Q/0;show;state Copying/file 1;hide;");
    // The resume event ran once the run had ended, with the run's context.
    EXPECT_EQ(Call(*compiler, "Answer"), "asked resumed 2True");
    Session->SetPresenter(nullptr);
}

TEST_F(PlatformScriptTest, ViewDefinitionsThroughTheirAttributes) {
    TcSimpleViewSession viewSession;
    std::unique_ptr<TcViewDef> def;
    TViewType type;
    ParseViewScript(&viewSession, nullptr,
                    "Version = 5\nForm\n  Caption = Orders\n  Dataset\n    Identifier = Customer\n"
                    "    Table = Customer\n    RequiredFields = CODE, NAME\n    SearchFields = NAME\n  End\n"
                    "  Frame\n    Identifier = Main\n    Dataset = Customer\n    Fields = CODE NAME\n"
                    "    InitialLayout = Grid\n  End\nEnd\n",
                    def, false, false, type, true, "", "V", 1);
    auto* form = dynamic_cast<TcFormDef*>(def.get());
    ASSERT_NE(form, nullptr);
    const char* script = R"(
function Read(aForm: TcFormDef): String;
var Dataset: TcDatasetDef; Frame: TcFrameDef;
begin
  Dataset := aForm.DatasetDefByIdentifier('customer');
  Frame := aForm.FrameDefs[0];
  Result := aForm.Caption + ';' + Dataset.TableIdentifier + ';' + Dataset.RequiredFields.CommaText + ';'
    + IntToStr(Dataset.SearchFilterFields.Count) + BoolToStr(Dataset.SearchFields = Dataset.SearchFilterFields) + ';'
    + Frame.Identifier + ':' + Frame.FieldList + '=' + Frame.Fields + ';' + Frame.InitialView + '=' + Frame.InitialLayout
    + ';' + BoolToStr(aForm.FrameDefByIdentifier('nothing') = nil) + ';' + IntToStr(aForm.DatasetDefs.Count);
  aForm.Caption := 'Changed';
end;
{$IFDEF BOOLEAN_YN}
function Flags(aForm: TcFormDef): String;
begin
  aForm.FrameDefs[0].ShowInsert := False;
  Result := BoolToStr(aForm.FrameDefs[0].ShowInsert) + BoolToStr(aForm.FrameDefs[0].ShowDelete)
    + BoolToStr(aForm.DatasetDefs[0].AllowEdit);
end;
{$ELSE}
function Flags(aForm: TcFormDef): String;
begin
  aForm.FrameDefs[0].ShowInsert := 'yes';
  Result := aForm.FrameDefs[0].ShowInsert + aForm.FrameDefs[0].ShowDelete + aForm.DatasetDefs[0].AllowEdit;
end;
{$ENDIF}
)";
    auto run = [&](TcScript& aScript, const char* aFunction) {
        std::vector<pascal::Arg> args{pascal::Arg::Object(static_cast<TcDef*>(form), "TcFormDef")};
        pascal::Arg result;
        aScript.RunProcedure(aFunction, &args, &result);
        return result.value.AsString();
    };
    ASSERT_EQ(Session->MetaVersion(), 34);
    auto modern = Compiler("FORM");
    modern->AddDefine("BOOLEAN_YN");
    modern->Compile(script, "FORM");
    EXPECT_EQ(run(*modern, "Read"), "Orders;CUSTOMER;CODE,NAME;1True;MAIN:CODE NAME=CODE NAME;G=G;True;1");
    EXPECT_EQ(form->GetStringAttribute(TcFormViewDef::idxCaption), "Changed");
    EXPECT_EQ(run(*modern, "Flags"), "FalseTrueTrue");

    // Below meta version 33 the Y/N attributes are texts; only "Y" stores true.
    {
        auto db = Database->Connect();
        db->ExecSQL("UPDATE Orv$RegistryKey SET Value2 = '32' WHERE Name = 'METAVERSION'");
        db->Transaction().Commit();
    }
    Session->CT().CommitRetaining();
    Session->InitializeMetaVersion();
    ASSERT_EQ(Session->MetaVersion(), 32);
    auto older = Compiler("FORM");
    older->Compile(script, "FORM");
    EXPECT_EQ(run(*older, "Flags"), "NYY");
    auto mismatched = Compiler("FORM");
    mismatched->AddDefine("BOOLEAN_YN");
    EXPECT_NE(MessageOf([&] { mismatched->Compile(script, "FORM"); }).find("Incompatible types"),
              std::string::npos);
}

// The frame bar's definitions, an action made from its one-line form, the
// field-property sections of a dataset and the deletions scripts may make.
TEST_F(PlatformScriptTest, FrameBarsActionsAndFieldPropertiesThroughTheirClasses) {
    TcSimpleViewSession viewSession;
    std::unique_ptr<TcViewDef> def;
    TViewType type;
    ParseViewScript(&viewSession, nullptr,
                    "Version = 5\nForm\n  Dataset\n    Identifier = Customer\n    Table = Customer\n"
                    "    CODE.DefaultValue = C000\n    NAME.DisplayName = Full name\n  End\n"
                    "  Frame\n    Identifier = Main\n    Dataset = Customer\n    Fields = CODE NAME\n"
                    "    Action = ACTION, none, PRINT, Print\n"
                    "    FrameBar\n      Location = Top\n      OrderBy = By name = NAME\n"
                    "      Fields = Short = CODE\n      FilterFields = CITY\n    End\n  End\n"
                    "  Frame\n    Identifier = Second\n    Dataset = Customer\n  End\nEnd\n",
                    def, false, false, type, true, "", "V", 1);
    auto* form = dynamic_cast<TcFormDef*>(def.get());
    ASSERT_NE(form, nullptr);
    const char* script = R"(
function Bar(aForm: TcFormDef): String;
var Bar: TcFrameBarDef; Action: TcActionDef; Filter: TcFilterFieldDef; Values: TStringList;
begin
  Bar := aForm.FrameDefs[0].FrameBarDef;
  Result := Bar.Location + ';' + Bar.OrderByDefs.Objects[0].Name + '=' + Bar.OrderByDefs.Objects[0].Clause
    + ';' + Bar.FieldListDefs.Objects[0].Identifier + '=' + Bar.FieldListDefs.Objects[0].FieldList
    + ';' + Bar.FilterFieldDefs.Objects[0].FieldName + ';' + IntToStr(Bar.FilterFieldDefs.Count);
  Bar.OrderByDefs.Objects[0].Clause := 'NAME DESC';
  Bar.Location := 'Bottom';
  Result := Result + ';' + Bar.OrderByDefs.Objects[0].Clause + ' ' + Bar.Location;
  Action := TcActionDef.CreateAction('ACTION, none, MAIL, Mail it');
  Action.Free;
  Filter := TcFilterFieldDef.Create(CT);
  Filter.Name := 'City';
  Result := Result + ';' + Filter.Name;
  Filter.Free;
  Values := aForm.DatasetDefs[0].DefaultValues;
  Result := Result + ';' + Values.CommaText;
  Values.Free;
  Values := aForm.DatasetDefs[0].DisplayNames;
  Result := Result + ';' + Values.Values['NAME'];
  Values.Free;
  aForm.FrameDefs[0].DeleteActionDefByIdentifier('print');
  aForm.FrameDefs.DeleteIdentifier('second');
  Result := Result + ';' + IntToStr(aForm.FrameDefs.Count);
  aForm.DeleteFrameDefByIdentifier('main');
  Result := Result + IntToStr(aForm.FrameDefs.Count);
end;
)";
    ASSERT_NE(form->FrameDefs()[0]->FrameBarDef(), nullptr);
    ASSERT_EQ(form->FrameDefs()[0]->ActionDefs().Count(), 1);
    auto compiler = Compiler("FORM");
    compiler->Compile(script, "FORM");
    std::vector<pascal::Arg> args{pascal::Arg::Object(static_cast<TcDef*>(form), "TcFormDef")};
    pascal::Arg result;
    compiler->RunProcedure("Bar", &args, &result);
    EXPECT_EQ(result.value.AsString(),
              "TOP;By name=NAME;Default=CODE NAME;CITY;1;NAME DESC BOTTOM;City;CODE=C000;Full name;10");
    EXPECT_TRUE(form->FrameDefs().empty());
}

TEST_F(PlatformScriptTest, PrecompiledCodeRunsInTheContextOfItsNewCompiler) {
    const char* script = "function Who: String; begin Result := Session.User.UserName + '@' + "
                         "IntToStr(GetDBInt('SELECT COUNT(*) FROM Customer', '')); end;";
    TMemoryStream stream;
    {
        auto compiler = Compiler("LIBR");
        compiler->Compile(script, "LIBR", true);
        compiler->GetCompiledData(stream);
    }
    stream.SetPosition(0);
    auto loaded = Compiler("LIBR");
    loaded->SetCompiledData(stream);
    EXPECT_EQ(Call(*loaded, "Who"), Session->User().Username + "@4");
}

TEST_F(PlatformScriptTest, DatasetExportedToASpreadsheet) {
    RegisterFirebirdDataSetLayer();
    test::TempFolder folder("vor-xlsx");
    const std::string file = folder.File("customers.xlsx");
    TcMetadatasetParts parts;
    parts.SQL = "SELECT ID, Code, Name, Blocked FROM Customer ORDER BY ID";
    parts.MainTableIdentifier = "Customer";
    auto mds = TcMetadataset::CreateIn(Session->CT(), parts);
    mds->Open();
    mds->LocateKey("2");
    const char* script = R"(
procedure Export(aFileName: String);
var Fields, Names, Groups: TStringList;
begin
  Fields := StringToStringList('ID,NAME,CODE', ',');
  Names := StringToStringList('Number,Customer name', ',');
  Groups := StringToStringList('BLOCKED', ',');
{$IFDEF GROUPS}
  ExportMDSToXls(Dataset, Fields, Names, aFileName, 'All customers', Groups);
{$ELSE}
  ExportMDSToXls(Dataset, Fields, Names, aFileName, 'All customers');
{$ENDIF}
  Fields.Free; Names.Free; Groups.Free;
end;
)";
    auto compiler = Compiler("DATA");
    compiler->InitMetaDataset(mds.get());
    compiler->AddDefine("GROUPS");
    compiler->Compile(script, "DATA");
    std::vector<pascal::Arg> args{Variant(file)};
    compiler->RunProcedure("Export", &args);
    EXPECT_TRUE(mds->Eof()) << "the dataset is left after its last record";

    TcWorkbook book;
    book.SetFileName(file);
    book.Read();
    const TcWorkbookSheet& sheet = book.Sheet(0);
    auto text = [&](int aRow, int aColumn) {
        const TcWorkbookCell* cell = sheet.Cell(aRow, aColumn);
        return cell ? cell->Text : std::string("<none>");
    };
    // the title, an empty row, the headers (the third one the column's name), the four customers
    EXPECT_EQ(text(0, 0), "All customers");
    EXPECT_EQ(text(2, 0), "Number");
    EXPECT_EQ(text(2, 1), "Customer name");
    EXPECT_EQ(text(3, 1), "Anders & Co");
    EXPECT_EQ(text(6, 2), "C004");
    EXPECT_EQ(sheet.Cell(7, 0), nullptr);
    ASSERT_NE(sheet.Cell(3, 0), nullptr);
    EXPECT_EQ(sheet.Cell(3, 0)->Kind, TcWorkbookCell::TKind::Number) << "numbers stay numbers";

    // With meta version 33 only the six-argument form compiles, below it only the five-argument form.
    auto five = Compiler("DATA");
    EXPECT_NE(MessageOf([&] { five->Compile(script, "DATA"); }), "(no exception)");
    {
        auto db = Database->Connect();
        db->ExecSQL("UPDATE Orv$RegistryKey SET Value2 = '32' WHERE Name = 'METAVERSION'");
        db->Transaction().Commit();
    }
    Session->CT().CommitRetaining();
    Session->InitializeMetaVersion();
    auto older = Compiler("DATA");
    older->InitMetaDataset(mds.get());
    older->Compile(script, "DATA");
    auto sixOnOlder = Compiler("DATA");
    sixOnOlder->AddDefine("GROUPS");
    EXPECT_NE(MessageOf([&] { sixOnOlder->Compile(script, "DATA"); }), "(no exception)");
    // An unknown field fails with the field's name.
    older->Compile(R"(
procedure Export(aFileName: String);
var Fields: TStringList;
begin
  Fields := StringToStringList('NOPE', ',');
  try
    ExportMDSToXls(Dataset, Fields, Fields, aFileName, '');
  finally
    Fields.Free;
  end;
end;
)",
                   "DATA");
    EXPECT_EQ(MessageOf([&] { older->RunProcedure("Export", &args); }), "EUser: Field NOPE not found.");
}

} // namespace
} // namespace vor
