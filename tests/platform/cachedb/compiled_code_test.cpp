// Compiled view code in the cache build: the code of the dataset and form
// views is stored compiled with the cache and loads without compiling; code
// that does not load is compiled again from its text; a stored cache built
// for another version is built again before any of its code runs; the
// library scripts' checks stop a build; views that do not compile or parse.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cachedb_fixture.hpp"
#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/text_routines.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_compiled_code.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/scripts/cached_view_code.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/presenter.hpp"
#include "platform/session/session_classes.hpp"

namespace vor {
namespace {

//! A platform compiler that counts its compiles.
class TCountingCompiler : public TVorlaneScriptCompiler {
public:
    int Compiles = 0;

protected:
    void BeforeCompile() override {
        ++Compiles;
        TVorlaneScriptCompiler::BeforeCompile();
    }
};

class TBuildSession : public test::TestCacheSession {
public:
    bool Silent() const override { return IsSilent; }
    std::string ApplicationIdentifier() const override { return "TESTAPP"; }
    void ShowMessage(const std::string& aText) override { Shown.push_back(aText); }
    bool Confirm(const std::string& aQuestion) override {
        Shown.push_back(aQuestion);
        return false;
    }
    bool IsSilent = true;
    std::vector<std::string> Shown;
};

const char* const cFormScript = "Version = 5\n"
                                "Form\n"
                                "  Dataset\n"
                                "    Identifier = Customer\n"
                                "    Table = Customer\n"
                                "    SQL = SELECT ID, Code, Name FROM Customer\n"
                                "  End\n"
                                "End\n";

std::string MessageOf(const std::function<void()>& aAction) {
    try {
        aAction();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "(no error)";
}

class CompiledCodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Database = std::make_unique<test::PlatformDatabase>(true);
        auto db = Database->Connect();
        for (const char* sql : {
                 "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (8001, 'CUSTOMER', 'Customer')",
                 "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8011, 8001, 1, "
                 "'ID', 'Id')",
                 "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8012, 8001, 2, "
                 "'CODE', 'Code')",
                 "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8013, 8001, 3, "
                 "'NAME', 'Name')",
             })
            db->ExecSQL(sql);
        db->Transaction().Commit(false);
        // a dataset view with code only: its code compiles for the row's version
        AddView(7001, "DATA", "CUSTOMERS", "", "function Answer: Integer; begin Result := 42; end;");
        Exec("UPDATE Orv$View SET Version_ = 5 WHERE ID = 7001");
        AddView(7002, "FORM", "CUSTOMERFORM", cFormScript,
                "function Greeting: String; begin Result := 'hello'; end;");
    }
    void AddView(int aID, const char* aType, const char* aIdentifier, const std::string& aScript,
                 const std::string& aCode) {
        auto db = Database->Connect();
        auto q = db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, "
                                             "ViewScript, CodeScript) VALUES (:ID, :T, :I, :I, :S, :C)");
        q->ParamByName("ID").SetAsInteger(aID);
        q->ParamByName("T").SetAsString(aType);
        q->ParamByName("I").SetAsString(aIdentifier);
        q->ParamByName("S").SetAsString(aScript);
        q->ParamByName("C").SetAsString(aCode);
        q->Execute();
        db->Transaction().Commit(false);
    }
    void Exec(const std::string& aSQL) {
        auto db = Database->Connect();
        db->ExecSQL(aSQL);
        db->Transaction().Commit(false);
    }
    std::vector<std::string> Rows(const std::string& aSQL) {
        auto db = Database->Connect();
        std::vector<std::string> rows;
        for (auto q = db->Transaction().ExecQry(aSQL); !q->Eof(); q->Next())
            rows.push_back(q->Fields(0).IsNull() ? "<null>" : q->Fields(0).AsString());
        return rows;
    }
    //! Builds and stores the cache; the session holds the stored copy, loaded back.
    void Build() {
        auto db = Database->Connect();
        test::BuildCache(*db, Session);
        ASSERT_NE(Session.Cache, nullptr);
    }
    TcmRecord& View(int aID) {
        TcmTable* views = Session.Cache->TableByIdentifier("ORV$VIEW");
        TcmRecord* view = views->Find(views->IndexByIdentifier("PK_ORV$VIEW"), std::to_string(aID));
        EXPECT_NE(view, nullptr);
        return *view;
    }
    std::string Text(int aID, const char* aColumn) {
        TcmRecord& view = View(aID);
        const int column = view.ColumnNrByIdentifier(aColumn);
        if (column < 0) return "<no column>";
        if (view.IsNull(column)) return "<null>";
        return view.GetAsString(column);
    }
    bool HasBinaryCode(int aID) {
        TcmRecord& view = View(aID);
        return !view.IsNull(view.ColumnNrByIdentifier("BINARYCODE"));
    }

    std::unique_ptr<test::PlatformDatabase> Database;
    TBuildSession Session;
};

TEST_F(CompiledCodeTest, TheBuildStoresCompiledCodeThatRunsWithoutCompiling) {
    AddView(7003, "FORM", "NOCACHE", cFormScript, "{$CACHE-}\nfunction F: Integer; begin Result := 1; end;");
    Exec("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name) VALUES (7004, 'FORM', 'EMPTY', 'x')");
    Session.Development = true; // a developer's build writes the version back
    Build();
    EXPECT_TRUE(HasBinaryCode(7001));
    EXPECT_TRUE(HasBinaryCode(7002));
    // a view that asks not to be cached, and one without code, keep none
    EXPECT_FALSE(HasBinaryCode(7003));
    EXPECT_FALSE(HasBinaryCode(7004));
    EXPECT_EQ(Text(7002, "CODESCRIPT"), "function Greeting: String; begin Result := 'hello'; end;");
    EXPECT_EQ(Text(7002, "VERSION_"), "5");
    // the definition's version is written back to the database
    EXPECT_EQ(Rows("SELECT Version_ FROM Orv$View WHERE ID = 7002"), std::vector<std::string>{"5"});

    struct Case {
        int ViewID;
        const char* ViewType;
        const char* Function;
        std::string Result;
    };
    for (const Case& c : {Case{7001, "DATA", "Answer", "42"}, Case{7002, "FORM", "Greeting", "hello"}}) {
        SCOPED_TRACE(c.ViewType);
        TCountingCompiler compiler;
        compiler.Init(nullptr, 5, c.ViewType, nullptr);
        EXPECT_EQ(PrepareViewCode(*Session.Cache, c.ViewID, compiler, c.ViewType),
                  TViewCodeSource::vcsCompiledCode);
        EXPECT_EQ(compiler.Compiles, 0);
        pascal::Arg result;
        compiler.RunProcedure(c.Function, nullptr, &result);
        EXPECT_EQ(result.value.AsString(), c.Result);
    }
}

// What is written follows the meta version: ViewCodeScript from 2, Version_
// from 8; from 30 the cache keeps the compiled text (and clears it for a view
// that is not compiled).
TEST_F(CompiledCodeTest, WhatIsWrittenFollowsTheMetaVersion) {
    const std::string source = "{$CACHE-}\nfunction F: Integer; begin Result := 1; end;";
    AddView(7003, "FORM", "NOCACHE", cFormScript, source);
    Session.Development = true; // only a developer's build writes the view rows
    struct Case {
        int32_t Meta;
        std::string ViewCodeScript;
        std::string DatabaseVersion;
        std::string CachedText;
    };
    for (const Case& c : {Case{1, "stale", "<null>", source}, Case{7, "", "<null>", source},
                          Case{29, "", "5", source}, Case{30, "", "5", "<null>"}}) {
        SCOPED_TRACE(c.Meta);
        Exec("UPDATE Orv$View SET Version_ = NULL, ViewCodeScript = 'stale'");
        Exec("DELETE FROM Orv$MemDB");
        Session.Meta = c.Meta;
        Build();
        EXPECT_TRUE(HasBinaryCode(7002));
        EXPECT_FALSE(HasBinaryCode(7003));
        // a form without handlers generates no view code
        EXPECT_EQ(Rows("SELECT ViewCodeScript FROM Orv$View WHERE ID = 7002"),
                  std::vector<std::string>{c.ViewCodeScript});
        EXPECT_EQ(Rows("SELECT Version_ FROM Orv$View WHERE ID = 7002"),
                  std::vector<std::string>{c.DatabaseVersion});
        EXPECT_EQ(Text(7003, "CODESCRIPT"), c.CachedText);
    }
    // An application user's build (a login building a missing cache) compiles
    // the same code but leaves the view rows alone: it may not change them.
    Session.Development = false;
    Session.Meta = 33;
    Exec("UPDATE Orv$View SET Version_ = NULL, ViewCodeScript = 'stale'");
    Exec("DELETE FROM Orv$MemDB");
    Build();
    EXPECT_TRUE(HasBinaryCode(7002));
    EXPECT_EQ(Rows("SELECT ViewCodeScript FROM Orv$View WHERE ID = 7002"), std::vector<std::string>{"stale"});
    EXPECT_EQ(Rows("SELECT Version_ FROM Orv$View WHERE ID = 7002"), std::vector<std::string>{"<null>"});
}

// Compiled code that does not load is refused and the stored text compiled;
// below meta version 30 the cache keeps only the author's code, so the view
// code the caller gives is compiled after it.
TEST_F(CompiledCodeTest, CodeThatDoesNotLoadIsCompiledAgainFromItsText) {
    const std::string viewCode = "\r\nfunction Extra: Integer; begin Result := 7; end;";
    for (const int32_t meta : {29, 33}) {
        SCOPED_TRACE(meta);
        Exec("DELETE FROM Orv$MemDB");
        Session.Meta = meta;
        Build();
        TcmRecord& view = View(7002);
        const int column = view.ColumnNrByIdentifier("BINARYCODE");
        TMemoryStream stored;
        view.GetAsBlob(column, stored);
        const std::string good = stored.ToString();
        std::string otherStream = good;
        otherStream[0] = 3; // another compiled-stream version
        std::string otherEngine = good;
        const size_t magic = good.find("VORPAS");
        ASSERT_NE(magic, std::string::npos);
        otherEngine[magic + 6] = static_cast<char>(otherEngine[magic + 6] + 1);
        std::string spoilt = good;
        for (size_t i = magic + 10; i < spoilt.size(); i += 7)
            spoilt[i] = static_cast<char>(~spoilt[i]);
        for (const std::string& bytes : {otherStream, otherEngine, spoilt, good.substr(0, good.size() / 2)}) {
            TMemoryStream damaged(bytes);
            view.SetAsBlob(column, damaged);
            TCountingCompiler compiler;
            compiler.Init(nullptr, 5, "FORM", nullptr);
            std::string refusal;
            EXPECT_FALSE(LoadCompiledViewCode(*Session.Cache, 7002, compiler, &refusal));
            EXPECT_FALSE(refusal.empty());
            EXPECT_FALSE(compiler.HasProcedure("Greeting"));
            EXPECT_EQ(PrepareViewCode(*Session.Cache, 7002, compiler, "FORM", viewCode),
                      TViewCodeSource::vcsCompiledFromText);
            EXPECT_EQ(compiler.Compiles, 1);
            pascal::Arg result;
            compiler.RunProcedure("Greeting", nullptr, &result);
            EXPECT_EQ(result.value.AsString(), "hello");
            EXPECT_EQ(compiler.HasProcedure("Extra"), meta < 30);
        }
    }
}

TEST_F(CompiledCodeTest, TheStampNamesWhatDiffers) {
    Build();
    TcCacheDB& cache = *Session.Cache;
    EXPECT_EQ(CacheStampMismatch(cache, 34), "");
    EXPECT_NE(CacheStampMismatch(cache, 33).find("meta version 34, the database is at 33"),
              std::string::npos);
    TcCacheStamp stamp = CurrentCacheStamp(34);
    ++stamp.EngineFormatVersion;
    WriteCacheStamp(cache, stamp);
    EXPECT_NE(CacheStampMismatch(cache, 34).find("compiled code of version"), std::string::npos);
    cache.TableByIdentifier(cCacheStampTable)->KillAll();
    EXPECT_EQ(CacheStampMismatch(cache, 34), "The stored cache carries no version stamp.");
}

// A check of the application's library script: the fatal flag stops the
// build with its messages, a wrong head does not compile, a warning asks.
TEST_F(CompiledCodeTest, LibraryChecksStopTheBuild) {
    Session.IsSilent = false;
    struct Case {
        const char* Identifier;
        std::string Code;
        std::string Error;
        std::string Shown;
    };
    const std::string head =
        "procedure CreateCacheDB_ExecuteChecks(var aFatal: Boolean; aMessages: TStringList);\n";
    const std::vector<Case> cases = {
        {"TESTAPP", head + "begin aMessages.Add('Customer 7 has no name'); aFatal := True; end;",
         "(no error)", "Cannot continue before these errors are removed:\r\nCustomer 7 has no name\r\n"},
        {"APPLICATION", head + "begin aMessages.Add('Check the prices'); end;", "(no error)",
         "Check the prices\r\nContinue?"},
        {"TESTAPP",
         "procedure CreateCacheDB_ExecuteChecks(aFatal: Boolean; aMessages: TStringList);\nbegin end;",
         "Function header for CreateCacheDB_ExecuteChecks does not match.", ""},
        {"TESTAPP", "procedure Broken; begin Undefined; end;", "Failed when compiling TESTAPP (", ""},
    };
    int id = 7100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        Exec("DELETE FROM Orv$View WHERE Orv$ViewType = 'LIBR'");
        AddView(++id, "LIBR", c.Identifier, "", c.Code);
        Session.Shown.clear();
        Session.Cache.reset();
        auto db = Database->Connect();
        bool aborted = false;
        const std::string error = MessageOf([&] {
            try {
                test::BuildCache(*db, Session);
            } catch (const EAbort&) {
                aborted = true;
            }
        });
        if (c.Shown.empty()) {
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        } else {
            EXPECT_TRUE(aborted);
            EXPECT_EQ(Session.Shown, std::vector<std::string>{c.Shown});
        }
        EXPECT_EQ(Session.Cache, nullptr);
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$MemDB"), std::vector<std::string>{"0"});
    }
}

// Dataset and domain views are made persistent by every build: their
// customisation rows are written, the stored cache derives from them, and
// only a developer's build drops the customisation of a column the view no
// longer names. A build that finds the rows as the views say writes none.
TEST_F(CompiledCodeTest, TheBuildMakesDatasetAndDomainViewsPersistent) {
    Exec("INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (8050, 'CODETEXT', "
         "'Code', 'STR', 10)");
    Exec("UPDATE Orv$Column SET Orv$Domain = 8050 WHERE ID = 8012");
    Exec("CREATE TABLE Persist_Writes (Kind VARCHAR(20))");
    for (const char* table : {"Orv$CustomTable", "Orv$CustomColumn", "Orv$CustomDomain"})
        Exec(std::string("CREATE TRIGGER Count_") + table + " FOR " + table +
             " AFTER INSERT OR UPDATE AS BEGIN INSERT INTO Persist_Writes VALUES ('" + table + "'); END");
    AddView(7010, "DATA", "CUSTOMER",
            "Version = 5\nDataset\n  PluralName = Clients\n  NAME.Required = Y\nEnd\n", "");
    AddView(7011, "DOMA", "CODETEXT", "Version = 5\nDomain\n  DisplayLength = 12\nEnd\n", "");
    auto cached = [&](const char* aTable, int aID, const char* aColumn) {
        TcmRecord* r = Session.Cache->TableByIdentifier(aTable)->Find(aID);
        if (!r) return std::string("<none>");
        const int c = r->ColumnNrByIdentifier(aColumn);
        return r->IsNull(c) ? std::string("<null>") : r->GetAsString(c);
    };
    for (const bool development : {false, true}) {
        SCOPED_TRACE(development ? "development" : "application user");
        Exec("DELETE FROM Orv$MemDB");
        Exec("DELETE FROM Orv$CustomTable");
        Exec("DELETE FROM Orv$CustomDomain");
        Exec("DELETE FROM Orv$CustomColumn");
        // a customisation of CODE, which the dataset view does not name
        Exec("INSERT INTO Orv$CustomColumn (ID, Name) VALUES (8012, 'Old code')");
        Exec("DELETE FROM Persist_Writes");
        Session.Development = development;
        Build();
        EXPECT_EQ(Rows("SELECT PluralName FROM Orv$CustomTable WHERE ID = 8001"),
                  std::vector<std::string>{"Clients"});
        EXPECT_EQ(Rows("SELECT Required FROM Orv$CustomColumn WHERE ID = 8013"),
                  std::vector<std::string>{"Y"});
        EXPECT_EQ(Rows("SELECT DisplayLength FROM Orv$CustomDomain WHERE ID = 8050"),
                  std::vector<std::string>{"12"});
        EXPECT_EQ(Rows("SELECT Name FROM Orv$CustomColumn WHERE ID = 8012"),
                  development ? std::vector<std::string>{} : std::vector<std::string>{"Old code"});
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM Persist_Writes"), std::vector<std::string>{"3"});
        // the stored cache, loaded back, derives from what the views wrote
        EXPECT_EQ(cached("ODB$DERIVEDTABLE", 8001, "PLURALNAME"), "Clients");
        EXPECT_EQ(cached("ODB$DERIVEDCOLUMN", 8013, "REQUIRED"), "Y");
        EXPECT_EQ(cached("ODB$DERIVEDCOLUMN", 8012, "DISPLAYLENGTH"), "12");
        EXPECT_EQ(cached("ODB$DERIVEDCOLUMN", 8012, "NAME"), development ? "Code" : "Old code");

        // built again over the same rows: nothing to write
        Exec("DELETE FROM Persist_Writes");
        Build();
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM Persist_Writes"), std::vector<std::string>{"0"});
    }
}

// A silent build (a login building its cache) has nobody to ask: a fatal
// check stops it with the checks' messages as its error, in development mode
// too; messages that are not fatal let it go on.
TEST_F(CompiledCodeTest, ASilentBuildStopsOnAFatalCheck) {
    Session.IsSilent = true;
    const std::string head =
        "procedure CreateCacheDB_ExecuteChecks(var aFatal: Boolean; aMessages: TStringList);\n";
    struct Case {
        bool Fatal;
        bool Development;
    };
    for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.Fatal ? "fatal" : "not fatal") + (c.Development ? ", development" : ""));
        Exec("DELETE FROM Orv$View WHERE Orv$ViewType = 'LIBR'");
        Exec("DELETE FROM Orv$MemDB");
        AddView(7199, "LIBR", "TESTAPP", "",
                head + "begin aMessages.Add('Customer 7 has no name'); aFatal := " +
                    (c.Fatal ? "True" : "False") + "; end;");
        Session.Development = c.Development;
        Session.Shown.clear();
        Session.Cache.reset();
        auto db = Database->Connect();
        const std::string error = MessageOf([&] { test::BuildCache(*db, Session); });
        EXPECT_TRUE(Session.Shown.empty());
        if (c.Fatal) {
            EXPECT_EQ(error, "Cannot continue before these errors are removed:\r\nCustomer 7 has no name.");
            EXPECT_EQ(Session.Cache, nullptr);
            EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$MemDB"), std::vector<std::string>{"0"});
        } else {
            EXPECT_EQ(error, "(no error)");
            EXPECT_NE(Session.Cache, nullptr);
        }
    }
}

// A view that does not compile or parse stops the build outside development
// mode; in development mode it is reported and the build goes on.
TEST_F(CompiledCodeTest, AViewThatDoesNotCompileOrParse) {
    struct Case {
        std::string Script;
        std::string Code;
        bool Development;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {cFormScript, "procedure Broken; begin Undefined; end;", false,
         "Error while compiling script FORM.BROKEN ["},
        {cFormScript, "procedure Broken; begin Undefined; end;", true,
         "Error while compiling script FORM.BROKEN ["},
        {"Version = 5\nForm\n  NoSuchBlock\nEnd\n", "", false, "Error while compiling script FORM.BROKEN ["},
        {"Version = 5\nForm\n  NoSuchBlock\nEnd\n", "", true, "Error while parsing script FORM.BROKEN ["},
    };
    int id = 7200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script + c.Code + (c.Development ? " development" : ""));
        Exec("DELETE FROM Orv$View WHERE Identifier = 'BROKEN'");
        AddView(++id, "FORM", "BROKEN", c.Script, c.Code);
        Session.Development = c.Development;
        Session.Shown.clear();
        Session.Cache.reset();
        auto db = Database->Connect();
        // the build compiles without debug information and gives the switch back, also after a failure
        gScriptDebugInfo = true;
        const std::string error = MessageOf([&] { test::BuildCache(*db, Session); });
        EXPECT_TRUE(gScriptDebugInfo);
        gScriptDebugInfo = false;
        if (c.Development) {
            EXPECT_EQ(error, "(no error)");
            ASSERT_EQ(Session.Shown.size(), 1u);
            EXPECT_EQ(Session.Shown[0].rfind(c.Expected, 0), 0u) << Session.Shown[0];
            // the other views are compiled all the same
            ASSERT_NE(Session.Cache, nullptr);
            EXPECT_TRUE(HasBinaryCode(7002));
        } else {
            EXPECT_EQ(error.rfind(c.Expected, 0), 0u) << error;
            EXPECT_EQ(Session.Cache, nullptr);
        }
    }
}

// ---------------------------------------------------------------- at login

class TRecordingPresenter : public TcHeadlessPresenter {
public:
    void ShowMessage(const std::string& aMessage) override { Messages.push_back(aMessage); }
    std::vector<std::string> Messages;
};

class TTestSession : public TcBaseSession {
public:
    std::string GetCacheFolder() override {
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    std::string CacheFolder;
};

// A stored cache built for another meta version is built again at login and
// none of its compiled code is used.
TEST_F(CompiledCodeTest, AStoredCacheOfAnotherVersionIsBuiltAgainBeforeItsCodeRuns) {
    RegisterFirebirdSession();
    RegisterCacheDB();
    Session.Meta = 32; // the database is at 34
    Build();
    // the code the stale cache holds and the code of the database now differ
    Exec("UPDATE Orv$View SET CodeScript = 'function Greeting: String; begin Result := ''new''; end;' "
         "WHERE ID = 7002");
    const std::string ini = Database->Folder() + "/project.ini";
    SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + Database->Path() + "\n",
                     ini, false);
    TRecordingPresenter presenter;
    TTestSession session;
    session.CacheFolder = Database->Folder() + "/cache";
    session.SetPresenter(&presenter);
    session.SetIniFileName(ini);
    session.LoadIniSettings();
    session.Login(test::kFirstUserName, "any", "Application");
    ASSERT_NE(session.CacheDB(), nullptr);
    ASSERT_FALSE(presenter.Messages.empty());
    EXPECT_EQ(presenter.Messages.front(),
              "The stored cache was built for meta version 32, the database is at "
              "34. The cache is built again from the database.");
    TcCacheDB& cache = dynamic_cast<TcSessionCacheDB&>(*session.CacheDB()).CacheDatabase();
    EXPECT_EQ(CacheStampMismatch(cache, 34), "");
    TCountingCompiler compiler;
    compiler.Init(&session, 5, "FORM", nullptr);
    ASSERT_EQ(PrepareViewCode(cache, 7002, compiler, "FORM"), TViewCodeSource::vcsCompiledCode);
    EXPECT_EQ(compiler.Compiles, 0);
    pascal::Arg result;
    compiler.RunProcedure("Greeting", nullptr, &result);
    EXPECT_EQ(result.value.AsString(), "new");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$MemDB"), std::vector<std::string>{"2"});
    // a build drops the code the session compiled before
    session.CompiledScriptCache()[7002].ViewID = 7002;
    ASSERT_NE(BuildSessionCacheDB(session), nullptr);
    EXPECT_TRUE(session.CompiledScriptCache().empty());
}

} // namespace
} // namespace vor
