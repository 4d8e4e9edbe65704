// Rule sets on the sample application in a real embedded database: the code
// script of a DATA view registers its handlers on a metadataset, which then
// fire when a record is posted; compiled code is kept per view and a view
// without code is remembered as such.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/rule_sets.hpp"
#include "platform/scripts/script_libraries.hpp"
#include "platform/session/presenter.hpp"
#include "platform/session/session_classes.hpp"

namespace vor::test {
namespace {

// Version 4 handlers take no arguments, version 3 ones the data set.
constexpr const char* kCustomerScript4 = R"(procedure RegisterHandlers;
begin
  RegisterHandler(drAfterPost, 'AfterPost', '');
end;

procedure AfterPost;
begin
  if AsString('CITY') = 'Refused' then EUsr('The city is refused');
  ExecSQLF('INSERT INTO Orders (ID, Remark, Customer, OrderDate) VALUES (%d, %s, %s, CURRENT_DATE)',
           [700 + StrToInt(Dataset.KeyValue), 'Posted ' + AsString('CITY'), Dataset.KeyValue]);
end;
)";

// The remark is fixed text, unlike the 'Posted ...' of the version 4 script, so the row written
// tells which of the two scripts ran. The order ID is 700 plus the customer's ID: a post of
// customer 2 writes order 702.
constexpr const char* kCustomerScript3 = R"(procedure RegisterHandlers;
begin
  RegisterHandler(drAfterPost, 'AfterPost', '');
end;

procedure AfterPost(aDataset: TDataset);
begin
  ExecSQLF('INSERT INTO Orders (ID, Remark, Customer, OrderDate) VALUES (%d, %s, %s, CURRENT_DATE)',
           [700 + aDataset.FieldByName('ID').AsInteger, 'Version 3', aDataset.FieldByName('ID').AsString]);
end;
)";

// Fixture for rule sets read from Orv$View rows. AddDataView replaces Session, so a test adds its
// view rows first and makes metadatasets, compilers and session settings afterwards; whatever was
// bound to the earlier session must be gone by then.
class RuleSetsTest : public MetadatasetFixture {
protected:
    void SetUp() override {
        MetadatasetFixture::SetUp();
        RegisterPlatformScriptCompiler();
        RegisterFirebirdDataSetLayer();
    }
    //! A DATA view row; the session logs in again so its cache holds the row.
    void AddDataView(int aID, const std::string& aIdentifier, const std::string& aCode, int aVersion,
                     bool aWithCache = true, const std::string& aViewType = "DATA") {
        // The row is written and committed on a connection of its own, because the session that
        // logs in below has to find it already in the database.
        auto db = Database->Connect();
        auto query = db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, "
                                                 "CodeScript, Version_) VALUES (:ID, :ViewType, "
                                                 ":Identifier, :Code, :Version)");
        query->ParamByName("ID").SetAsInteger(aID);
        query->ParamByName("ViewType").SetAsString(aViewType);
        query->ParamByName("Identifier").SetAsString(aIdentifier);
        query->ParamByName("Code").SetAsString(aCode);
        query->ParamByName("Version").SetAsInteger(aVersion);
        query->Execute();
        db->Transaction().Commit();
        // The old session is destroyed before the new login. Settings made on it, such as
        // restricted tables or user properties, do not carry over, and neither do references to
        // it.
        Session.reset();
        Session = LoginAs(kFirstUserName, aWithCache);
    }
    //! Customers with the rule sets of the CUSTOMER view, registered and initialised.
    std::unique_ptr<TcMetadataset> CustomersWithRules(const std::string& aViewIdentifier = "CUSTOMER") {
        auto mds = Customers(Parts({}, "ID"));
        // The prefix "ds" and the identifier together name a compiled class, as in
        // dsCustomerClass, while the identifier with "DATA" names the view row. The false makes
        // the rule set optional: with true, a view without rules raises "Ruleset ... not found."
        RuleSetManager().AddRuleSetToRules(*Session, mds->Rules(), false, aViewIdentifier, "DATA", "ds",
                                           mds.get(), nullptr);
        // The rules are initialised and activated before the data set opens, so the handlers are
        // already hooked when the first record arrives. Activating on an open data set would run
        // its open rules at that moment instead.
        mds->InitRules();
        mds->ActivateRules();
        mds->DefaultSQL();
        mds->Open();
        return mds;
    }
    // Leaves the data set in edit mode with the city typed, so that the caller decides how the
    // post ends. The key has to be one of the rows, since the edit applies to the current record.
    void EditCity(TcMetadataset& aMDS, const std::string& aKey, const std::string& aCity) {
        aMDS.LocateKey(aKey);
        aMDS.Edit();
        aMDS.FieldByName("CITY").SetAsString(aCity);
    }
    std::vector<std::string> OrdersInSession() {
        // Reads through the session's own transaction, so rows the handlers wrote are seen before
        // any commit. The limit of 100 leaves only the orders the tests' handlers write, such as
        // 101, 702, 801 and 901, and sorting by ID makes the list comparable.
        auto query = Session->CT().CreateQry("SELECT ID, Remark FROM Orders WHERE ID > 100 ORDER BY ID");
        std::vector<std::string> rows;
        for (query->Open(); !query->Eof(); query->Next())
            rows.push_back(query->FieldByName("ID").AsString() + "|" +
                           query->FieldByName("REMARK").AsString());
        return rows;
    }
};

TEST_F(RuleSetsTest, APostFiresTheViewsScriptedHandlerWhichWritesThroughTheSession) {
    AddDataView(9001, "CUSTOMER", kCustomerScript4, 4);
    auto mds = CustomersWithRules();
    // Customer 2 with city Bonn makes the handler insert order 700 + 2 = 702 with the remark
    // "Posted Bonn".
    EditCity(*mds, "2", "Bonn");
    mds->Post();
    // The handler's row is there in the same transaction, before any commit.
    EXPECT_EQ(OrdersInSession(), std::vector<std::string>{"702|Posted Bonn"});

    // A handler that raises stops the post with its message and leaves nothing behind.
    EditCity(*mds, "3", "Refused");
    // The script raises before its insert, so order 703 is never written; the post of the customer
    // itself has to be undone by the metadataset.
    try {
        mds->Post();
        FAIL() << "posted";
    } catch (const EUser& e) {
        EXPECT_NE(e.Message().find("The city is refused"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(OrdersInSession(), std::vector<std::string>{"702|Posted Bonn"});
    Session->CT().Commit(true);
    // The city expected for customer 3 is read from the database, so this check fixes only
    // customer 2's new value; the next one proves that "Refused" was not stored.
    EXPECT_EQ(Rows("SELECT ID, City FROM Customer WHERE ID IN (2, 3) ORDER BY ID"),
              (std::vector<std::string>{"2|Bonn", "3|" + Rows("SELECT City FROM Customer WHERE ID = 3")[0]}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Customer WHERE City = 'Refused'"), std::vector<std::string>{"0"});
    EXPECT_EQ(Rows("SELECT ID FROM Orders WHERE ID > 100"), std::vector<std::string>{"702"});
}

// Version 3 through the database's row, version 4 through the cache's.
TEST_F(RuleSetsTest, VersionThreeHandlersTakeTheDataset) {
    struct TCase {
        const char* Code;
        int Version;
        const char* Remark;
        bool WithCache;
    } cases[] = {{kCustomerScript3, 3, "702|Version 3", false},
                 {kCustomerScript4, 4, "702|Posted Gent", true}};
    // Each round's view row gets a new ID, 9001 and then 9002, while the identifier stays
    // CUSTOMER.
    int id = 9001;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Version);
        AddDataView(id, "CUSTOMER", c.Code, c.Version, c.WithCache);
        auto mds = CustomersWithRules();
        EditCity(*mds, "2", "Gent");
        mds->Post();
        EXPECT_EQ(OrdersInSession(), std::vector<std::string>{c.Remark});
        // The metadataset goes before the rollback and before the next AddDataView destroys the
        // session it works on. Both rounds write order 702, so the first one's row must not stay
        // behind.
        mds.reset();
        Session->CT().Rollback();
        auto db = Database->Connect();
        // The next round adds another CUSTOMER view, and the identifier should lead to one row
        // only.
        db->ExecSQL("DELETE FROM Orv$View");
        db->Transaction().Commit();
        ++id;
    }
}

TEST_F(RuleSetsTest, CompiledCodeIsKeptPerViewAndAnEmptyEntryMeansNoScript) {
    AddDataView(9001, "CUSTOMER", kCustomerScript4, 4);
    // The metadataset returned is dropped at once; the call is made for its side effect, the
    // compiled code it leaves in the session's cache under view ID 9001.
    CustomersWithRules();
    ASSERT_EQ(Session->CompiledScriptCache().count(9001), 1u);
    EXPECT_GT(Session->CompiledScriptCache()[9001].Code->Size(), 0);

    // The kept code is what runs, not the view's text.
    TMemoryStream otherCode;
    {
        // This script inserts order 801 with a fixed remark, where the view's own text would
        // insert 700 plus the customer's ID. The row found after a post therefore tells which code
        // ran.
        TVorlaneScriptCompiler other;
        other.Init(Session.get(), 4, "DATA", nullptr);
        other.Compile(
            "procedure RegisterHandlers;\nbegin\n  RegisterHandler(drAfterPost, 'Other', '');\nend;\n"
            "procedure Other;\nbegin\n  ExecSQL('INSERT INTO Orders (ID, Remark, Customer, OrderDate) "
            "VALUES (801, ''Kept code'', 1, CURRENT_DATE)');\nend;\n",
            "DATA");
        TcPrecompiledRuleCode kept;
        kept.ViewID = 9001;
        kept.ScriptVersion = 4;
        kept.Code = std::make_unique<TMemoryStream>();
        // The compiled code is written twice: one copy is moved into the session's cache below,
        // the other stays in otherCode for the BINARYCODE column later in the test.
        other.GetCompiledData(*kept.Code);
        other.GetCompiledData(otherCode);
        // Replaces the entry the first run left for view 9001. The code is moved in, so kept must
        // not be used afterwards.
        RuleSetManager().StorePrecompiledCode(*Session, std::move(kept));
    }
    // Loads the rules anew, posts customer 4 and returns the orders written. The rollback undoes
    // both the city and the order, so that the next call can insert the same order ID again.
    auto postRuns = [&] {
        auto mds = CustomersWithRules();
        EditCity(*mds, "4", "Lyon");
        mds->Post();
        std::vector<std::string> rows = OrdersInSession();
        mds.reset();
        Session->CT().Rollback();
        return rows;
    };
    EXPECT_EQ(postRuns(), std::vector<std::string>{"801|Kept code"});

    // The cache database's BINARYCODE of the view is taken when the session
    // has no entry, unless the session is told not to.
    TcmTable* views =
        dynamic_cast<TcSessionCacheDB&>(*Session->CacheDB()).CacheDatabase().TableByIdentifier("ORV$VIEW");
    // The stream was just written, so it is put back to its start before the blob is filled from
    // it.
    otherCode.SetPosition(0);
    views->Find(9001)->SetAsBlob(views->ColumnByIdentifier("BINARYCODE"), otherCode);
    // The session's own entry is looked at before the cache database, so it has to be emptied for
    // BINARYCODE to be reached.
    Session->CompiledScriptCache().clear();
    EXPECT_EQ(postRuns(), std::vector<std::string>{"801|Kept code"});
    // Emptied again so that no kept entry answers first. With the precompiled code switched off as
    // well, only the view's text is left, and customer 4 gives order 700 + 4 = 704.
    Session->CompiledScriptCache().clear();
    Session->SetLoadPrecompiledCodeScriptsFromCache(false);
    EXPECT_EQ(postRuns(), std::vector<std::string>{"704|Posted Lyon"});

    // An empty entry means the view has no script: its text is not compiled
    // (the cached text that no longer compiles shows it).
    views->Find(9001)->SetAsMemo(views->ColumnByIdentifier("CODESCRIPT"), "this does not compile");
    // An entry whose stream has size 0 is the mark for a view without script; it differs from
    // having no entry at all, which leads to a compile.
    TcPrecompiledRuleCode empty;
    empty.ViewID = 9001;
    empty.Code = std::make_unique<TMemoryStream>();
    RuleSetManager().StorePrecompiledCode(*Session, std::move(empty));
    auto mds = Customers();
    RuleSetManager().AddRuleSetToRules(*Session, mds->Rules(), false, "CUSTOMER", "DATA", "ds", mds.get(),
                                       nullptr);
    // The optional call passes silently without adding anything, although a CUSTOMER row exists.
    // The same call with true below turns the same empty entry into an error.
    EXPECT_TRUE(mds->Rules().RuleSets().empty());
    try {
        RuleSetManager().AddRuleSetToRules(*Session, mds->Rules(), true, "CUSTOMER", "DATA", "ds", mds.get(),
                                           nullptr);
        FAIL() << "found";
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Ruleset CUSTOMER not found.");
    }
    // With debug information the cache is passed by: the database's text is compiled.
    gScriptDebugInfo = true;
    {
        // Only the cached CODESCRIPT was overwritten above; the database row still holds the valid
        // version 4 script, so this compile succeeds, and the empty entry in the session does not
        // get in its way.
        auto debugged = Customers();
        RuleSetManager().AddRuleSetToRules(*Session, debugged->Rules(), true, "CUSTOMER", "DATA", "ds",
                                           debugged.get(), nullptr);
        // The flag is global, so it is put back before the next steps, which rely on the cached
        // text being used again.
        gScriptDebugInfo = false;
        // Two rule sets: the script's own and the one it is linked to.
        EXPECT_EQ(debugged->Rules().RuleSets().size(), 2u);
    }
    // Without the entry the text is compiled; its failure names the view and nothing is kept.
    Session->CompiledScriptCache().clear();
    // The text compiled here is the cached "this does not compile". The failure must not leave an
    // entry, since an entry would keep later calls from compiling a corrected text.
    try {
        RuleSetManager().AddRuleSetToRules(*Session, mds->Rules(), false, "CUSTOMER", "DATA", "ds", mds.get(),
                                           nullptr);
        FAIL() << "compiled";
    } catch (const EInternal& e) {
        EXPECT_NE(e.Message().find("Failed when compiling CUSTOMER ("), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Session->CompiledScriptCache().count(9001), 0u);
}

// A dataset a script makes behaves as a form's does: its table's rule set
// runs on a post, and a plain Open shows only the rows the user may see.
TEST_F(RuleSetsTest, AScriptMadeDatasetHasItsTablesRulesAndTheUsersRowRestriction) {
    // This comes first because it logs in again; the restriction and the user property below
    // belong to the new session.
    AddDataView(9001, "CUSTOMER", kCustomerScript4, 4);
    // Ties the Code column of Customer to the user property "Customers". With the property set to
    // "C002, C004" only customers 2 and 4 remain visible.
    Session->AddRestrictedTable("Customer", "Code", "", "Customers");
    Session->User().SetProperty("Customers", "C002, C004");
    TVorlaneScriptCompiler script;
    script.SetIdentifier("MAKER");
    script.Init(Session.get(), 5, "DATA", nullptr);
    // The script names no rule set. It only passes the table name 'Customer' to CreateIn, and that
    // has to be enough for the CUSTOMER view's handler to run on the Post.
    script.Compile(R"(
function Run: String;
var Other: TcMetaDataset;
begin
  Other := TcMetaDataset.CreateIn(Session, nil, CT, '', 'SELECT ID, Code, Name, City FROM Customer', 'Customer');
  try
    Other.Open;
    Result := 'rows';
    Other.First;
    while not Other.EOF do begin
      Result := Result + ' ' + Other.KeyValue;
      Other.Next;
    end;
    Other.LocateKey('2');
    Other.Edit;
    Other.FieldByName('CITY').AsString := 'Bonn';
    Other.Post;
  finally
    Other.Free;
  end;
end;
)",
                   "DATA");
    std::vector<pascal::Arg> none;
    pascal::Arg result;
    script.RunProcedure("Run", &none, &result);
    // The loop adds a space and the key for each visible row, so "rows 2 4" shows that customers
    // 1, 3 and 5 were held back by a plain Open.
    EXPECT_EQ(result.value.AsString(), "rows 2 4");
    EXPECT_EQ(OrdersInSession(), std::vector<std::string>{"702|Posted Bonn"});
    Session->CT().Rollback();
}

// Compiled code that does not load is compiled again from the view's text,
// and the new code replaces the refused one.
TEST_F(RuleSetsTest, CompiledCodeThatDoesNotLoadIsCompiledAgainFromItsText) {
    AddDataView(9001, "CUSTOMER", kCustomerScript4, 4);
    TcPrecompiledRuleCode damaged;
    damaged.ViewID = 9001;
    damaged.ScriptVersion = 4;
    // A stream that is not empty but cannot be loaded. An empty one would mean that the view has
    // no script, and nothing would be compiled.
    damaged.Code = std::make_unique<TMemoryStream>(std::string("VORPAS not compiled code at all"));
    RuleSetManager().StorePrecompiledCode(*Session, std::move(damaged));
    auto mds = CustomersWithRules();
    EditCity(*mds, "2", "Gent");
    mds->Post();
    EXPECT_EQ(OrdersInSession(), std::vector<std::string>{"702|Posted Gent"});
    ASSERT_EQ(Session->CompiledScriptCache().count(9001), 1u);
    // The entry still exists but with other content: the code compiled from the text took its
    // place, so the next load need not fail again.
    EXPECT_NE(Session->CompiledScriptCache()[9001].Code->ToString(), "VORPAS not compiled code at all");
    mds.reset();
    Session->CT().Rollback();
}

// A unit the script includes must exist, wherever the script is compiled.
TEST_F(RuleSetsTest, AMissingLibraryUnitStopsTheCompile) {
    // The include line stands before an otherwise valid script, so the missing unit is the only
    // reason to fail. The session logs in without a cache here, and the message gives the unit
    // name in upper case.
    AddDataView(9001, "CUSTOMER", std::string("{$I NoSuchUnit}\n") + kCustomerScript4, 4, false);
    auto mds = Customers(Parts({}, "ID"));
    try {
        RuleSetManager().AddRuleSetToRules(*Session, mds->Rules(), false, "CUSTOMER", "DATA", "ds", mds.get(),
                                           nullptr);
        FAIL() << "compiled";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("Library unit NOSUCHUNIT not found."), std::string::npos) << e.Message();
    }
}

// A compiled class under the prefix and identifier comes first and is the
// one the script rule set links to.
class TcTestCustomerRuleSet : public TcDatasetRuleSet {
public:
    using TcDatasetRuleSet::TcDatasetRuleSet;
    // The cast holds because the class is registered only under the "ds" prefix, for the rules of
    // a metadataset. The handler captures this, so the rule set has to live as long as the rules
    // can call it. rpHighest puts it ahead of other handlers of the same event with a lower
    // priority.
    void RegisterHandlers(TcRules& aRules) override {
        static_cast<TcDatasetRules&>(aRules).Add(drAfterPost, rpHighest, TcEmptyMethod([this] {
                                                     MetaDataset()->CT().ExecSQL(
                                                         "INSERT INTO Orders (ID, Remark, Customer, "
                                                         "OrderDate) VALUES (101, 'Class', 1, CURRENT_DATE)");
                                                 }));
    }
};

TEST_F(RuleSetsTest, ARegisteredClassRunsBeforeTheScriptOfTheSameView) {
    // The tests do not take these registrations back, so the names are kept apart from the
    // CUSTOMER view of the other tests, whose rule sets would otherwise gain this class.
    RegisterRuleSet("dsCustomerClass", RuleSetClassOf<TcTestCustomerRuleSet>());
    RegisterRuleSet("dsClassOnly", RuleSetClassOf<TcTestCustomerRuleSet>());
    AddDataView(9001, "CUSTOMERCLASS", kCustomerScript4, 4);
    // The class is registered as dsCustomerClass and the view row is CUSTOMERCLASS; both are found
    // from "CustomerClass", so upper and lower case do not matter.
    auto mds = CustomersWithRules("CustomerClass");
    ASSERT_EQ(mds->Rules().RuleSets().size(), 2u);
    EXPECT_NE(dynamic_cast<TcTestCustomerRuleSet*>(mds->Rules().RuleSets()[0].get()), nullptr);
    EditCity(*mds, "2", "Bonn");
    mds->Post();
    EXPECT_EQ(OrdersInSession(), (std::vector<std::string>{"101|Class", "702|Posted Bonn"}));
    Session->CT().Rollback();
    // A class without a view row is found as well.
    auto other = Customers();
    // With true a missing rule set would raise, so the compiled class alone satisfies the request.
    // No view row means no script, hence a single rule set.
    RuleSetManager().AddRuleSetToRules(*Session, other->Rules(), true, "CLASSONLY", "DATA", "ds", other.get(),
                                       nullptr);
    EXPECT_EQ(other->Rules().RuleSets().size(), 1u);
}

// Each procedure writes a row with an ID of its own, so the orders list shows which ones ran. The
// IDs are fixed, so running a procedure twice in one transaction fails on the second insert.
constexpr const char* kLibraryScript = R"(procedure RegisterHandlers;
begin
  RegisterHandler(rAction, 'DoIt', 'DoIt');
end;

procedure DoIt;
begin
  ExecSQL('INSERT INTO Orders (ID, Remark, Customer, OrderDate) VALUES (901, ''Action'', 1, CURRENT_DATE)');
end;

procedure Hello;
begin
  ExecSQL('INSERT INTO Orders (ID, Remark, Customer, OrderDate) VALUES (902, ''Procedure'', 1, CURRENT_DATE)');
end;

procedure Done;
begin
  ExecSQL('INSERT INTO Orders (ID, Remark, Customer, OrderDate) VALUES (903, ''Done'', 1, CURRENT_DATE)');
end;
)";

// Adds nothing to its base; its separate type lets a dynamic_cast tell the registered class from a
// plain TcLibraryRuleSet.
class TcTestLibraryRuleSet : public TcLibraryRuleSet {
public:
    using TcLibraryRuleSet::TcLibraryRuleSet;
};

// At login the session gathers its library rules in a fixed order and
// initialises them, also when a later view's code fails to compile.
TEST_F(RuleSetsTest, TheSessionsLibraryRulesComeInTheirOrderAtLogin) {
    AddDataView(9011, "TESTAPP", "procedure Init;\nbegin\nend;\n", 4, false, "LIBR");
    AddDataView(9012, "INITIALIZATION", "procedure Hello;\nbegin\nend;\n", 4, false, "LIBR");
    AddDataView(9013, "APPLICATION", "procedure Hello;\nbegin\nend;\n", 4, false, "MENU");
    RegisterLibraryRulesLoader();
    // The loader is registered for the whole process. The destructor takes it back on every way
    // out of the test, also when an ASSERT returns early, so other tests log in without it.
    struct TUnregister {
        ~TUnregister() { SessionClasses().RegisterLibraryRulesLoader(nullptr); }
    } unregister;
    // The rules are gathered at login, so the session has to log in once more now that the loader
    // is registered and all three views exist.
    Session.reset();
    Session = LoginAs(kFirstUserName, false);
    auto* library = dynamic_cast<TcLibraryRules*>(Session->Rules());
    ASSERT_NE(library, nullptr);
    std::vector<std::string> order;
    for (const auto& ruleSet : library->RuleSets()) {
        auto& set = static_cast<TcSessionRuleSet&>(*ruleSet);
        auto* script = dynamic_cast<TcScriptRuleSet*>(&set);
        // A script that was gathered but not initialised would show as "script?" and fail the
        // comparison below.
        order.push_back(set.Identifier() + (script ? (script->Initialized() ? " script" : " script?") : ""));
    }
    // The order does not follow the view IDs: 9012 comes first, then 9013, then 9011. APPLICATION
    // appears twice because it is a menu view, whose script is linked to a library rule set placed
    // before it; the two LIBR views have their script alone.
    EXPECT_EQ(order, (std::vector<std::string>{"INITIALIZATION script", "APPLICATION", "APPLICATION script",
                                               "TESTAPP script"}));

    // A view that does not compile stops the gathering with its failure.
    auto db = Database->Connect();
    db->ExecSQL("UPDATE Orv$View SET CodeScript = 'broken' WHERE ID = 9013");
    db->Transaction().Commit();
    TcLibraryRulesLoader loader;
    try {
        loader.InitializeLibraryRules(*Session);
        FAIL() << "initialised";
    } catch (const EInternal& e) {
        EXPECT_NE(e.Message().find("Failed when compiling APPLICATION ("), std::string::npos) << e.Message();
    }
}

// An action the definition registers and the script registers again runs once.
TEST_F(RuleSetsTest, AHandlerRegisteredByTheDefinitionAndTheScriptRunsOnce) {
    // The script registers the same rule type, procedure and action twice, once in
    // InternalRegisterHandlers and once in the RegisterHandlers of the library script.
    AddDataView(9001, "APPLICATION",
                std::string("procedure InternalRegisterHandlers;\nbegin\n  RegisterHandler(rAction, 'DoIt', "
                            "'DoIt');\nend;\n\n") +
                    kLibraryScript,
                4, true, "LIBR");
    TcLibraryRules library(&Session->CT());
    RuleSetManager().AddRuleSetToRules(*Session, library, true, "APPLICATION", "LIBR", "rsl", nullptr,
                                       nullptr);
    library.RegisterHandlers();
    library.Init();
    library.ExecuteAction("DOIT"); // a second run would insert row 901 again and fail
    EXPECT_EQ(OrdersInSession(), (std::vector<std::string>{"901|Action"}));
}

TEST_F(RuleSetsTest, LibraryRulesRunTheirScriptsActionsAndProcedures) {
    AddDataView(9001, "APPLICATION", kLibraryScript, 4, true, "LIBR");
    TcLibraryRules library(&Session->CT());
    RuleSetManager().AddRuleSetToRules(*Session, library, true, "APPLICATION", "LIBR", "rsl", nullptr,
                                       nullptr);
    // A library view stands alone: no linked rule set.
    ASSERT_EQ(library.RuleSets().size(), 1u);
    library.RegisterHandlers();
    library.Init();
    // The action is found through its registration as 'DoIt', whatever the case of the name. Hello
    // below was never registered and is called directly by its procedure name.
    library.ExecuteAction("DOIT");
    library.RunProcedure("Hello");
    EXPECT_EQ(OrdersInSession(), (std::vector<std::string>{"901|Action", "902|Procedure"}));

    // A menu view's script is linked to a library rule set; registered
    // library classes are linked in as menu rule sets that must exist.
    TcLibraryRules menu(&Session->CT());
    // Drops orders 901 and 902 before the view becomes a menu view.
    Session->CT().Rollback();
    auto db = Database->Connect();
    db->ExecSQL("UPDATE Orv$View SET Orv$ViewType = 'MENU' WHERE ID = 9001");
    db->Transaction().Commit();
    // Compiled code is kept by view ID, and 9001 stays the same although its type changes, so the
    // entry made for the library view has to go. The cache database still holds the row as LIBR,
    // which is why the session is also told not to use it.
    Session->CompiledScriptCache().clear();
    Session->UseCacheDB = false;
    RuleSetManager().AddRuleSetToRules(*Session, menu, false, "APPLICATION", "MENU", "rsm", nullptr, nullptr);
    ASSERT_EQ(menu.RuleSets().size(), 2u);
    EXPECT_NE(dynamic_cast<TcLibraryRuleSet*>(menu.RuleSets()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<TcScriptRuleSet*>(menu.RuleSets()[1].get()), nullptr);
    RegisterRuleSet("rslTestLink", RuleSetClassOf<TcTestLibraryRuleSet>());
    // Adds the registered library class behind the two rule sets already there. Its identifier is
    // the whole registered name in upper case, prefix included: RSLTESTLINK.
    RuleSetManager().LinkLibraryRules(*Session, menu);
    ASSERT_EQ(menu.RuleSets().size(), 3u);
    EXPECT_NE(dynamic_cast<TcTestLibraryRuleSet*>(menu.RuleSets()[2].get()), nullptr);
    EXPECT_EQ(static_cast<TcTestLibraryRuleSet&>(*menu.RuleSets()[2]).Identifier(), "RSLTESTLINK");
}

TEST_F(RuleSetsTest, RegistrationsTheRulesCannotTakeAreRefused) {
    // This view exists and has valid code, so the refusal at the end of the test comes from its
    // type DOMA and not from a missing row.
    AddDataView(9002, "ZIPCODE", kCustomerScript4, 4, true, "DOMA");
    AddDataView(9001, "CUSTOMER", kCustomerScript4, 4);
    auto mds = CustomersWithRules();
    // The script's rule set comes after the one it is linked to, so it is the last in the list.
    auto& script = dynamic_cast<TcScriptRuleSet&>(*mds->Rules().RuleSets().back());
    struct TCase {
        const char* Name;
        std::function<void()> Register;
        const char* Expected;
    } cases[] = {
        {"no procedure", [&] { script.RegisterHandler(drAfterPost, "", "X"); },
         "A handler must have a HandlerIdentifier. (ActionIdentifier X)"},
        {"no procedure for a dataset", [&] { script.RegisterDatasetHandler("Orders", drAfterPost, "", "X"); },
         "A handler must have a HandlerIdentifier. (MDS Orders, ActionIdentifier X)"},
        {"unknown dataset", [&] { script.RegisterDatasetHandler("Orders", drAfterPost, "P", ""); },
         "Unknown dataset Orders in RegisterDatasetHandler."},
        {"beyond the rule types", [&] { script.RegisterHandler(static_cast<TRuleType>(48), "P", ""); },
         "Unlinked RuleType."},
        {"a form's close query on a dataset", [&] { script.RegisterHandler(frOnCloseQuery, "P", ""); },
         "Unknown RuleType for P"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Register();
            ADD_FAILURE() << "registered";
        } catch (const Exception& e) {
            // rfind from position 0 accepts a match only at the very start, so the message must
            // begin with the expected text and may go on after it.
            EXPECT_EQ(e.Message().rfind(c.Expected, 0), 0u) << e.Message();
        }
    }
    try {
        RuleSetManager().AddRuleSetToRules(*Session, mds->Rules(), false, "ZIPCODE", "DOMA", "", mds.get(),
                                           nullptr);
        FAIL() << "added";
    } catch (const EInternal& e) {
        EXPECT_NE(e.Message().find("Unknown Viewtype."), std::string::npos) << e.Message();
    }
}

// The columns the view's code is read from follow the meta version.
TEST_F(RuleSetsTest, TheViewsCodeIsReadWithTheColumnsOfTheMetaVersion) {
    {
        auto db = Database->Connect();
        db->ExecSQL(
            "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, CodeScript, ViewCodeScript, Version_) "
            "VALUES (9003, 'DATA', 'ORDERS', 'own;', 'generated;', 4)");
        db->Transaction().Commit();
    }
    // The row holds 'own;', 'generated;' and version 4. Meta version 1 gives only the first text,
    // 7 appends the second, and both report version 3 whatever the row says; only at 33 is the
    // stored 4 returned.
    struct TCase {
        int MetaVersion;
        const char* Text;
        int Version;
    } cases[] = {{1, "own;", 3}, {7, "own;generated;", 3}, {33, "own;generated;", 4}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.MetaVersion);
        TcViewCode code = ReadViewCode(Session->CT(), c.MetaVersion, "DATA", "Orders");
        EXPECT_EQ(code.ID, 9003);
        EXPECT_EQ(code.Text, c.Text);
        EXPECT_EQ(code.Version, c.Version);
    }
    // The identifier exists, but only as a DATA view; ID 0 is the answer for no view found.
    EXPECT_EQ(ReadViewCode(Session->CT(), 33, "FORM", "Orders").ID, 0);
}

//! Records the questions it is asked.
class TAskingPresenter : public TcHeadlessPresenter {
public:
    bool MessageDialogConfirmation(const std::string& aMessage) override {
        Questions.push_back(aMessage);
        return ConfirmationAnswer;
    }
    std::vector<std::string> Questions;
};

// In development mode a failing close query may be suppressed; elsewhere it propagates.
TEST_F(RuleSetsTest, AFailingCloseQueryIsQuestionedInDevelopmentMode) {
    TcScript script;
    script.SetIdentifier("ORDERFORM");
    script.Compile(
        "function CloseRaises(aFormCancelled: Boolean): Boolean;\nbegin\n  EDev('Not now');\nend;\n", "FORM");
    // The fixture's session is not in development mode, so the test logs in one of its own, on the
    // same database folder, with "Development" as the third argument.
    auto session = std::make_unique<TTestSession>();
    session->CacheFolder = Database->Folder() + "/cache";
    session->SetIniFileName(Database->Folder() + "/project.ini");
    session->LoadIniSettings();
    session->Login(kFirstUserName, "any", "Development");
    ASSERT_TRUE(session->InDevelopmentMode());
    TAskingPresenter presenter;
    session->SetPresenter(&presenter);

    TcScriptCaller caller(script, "CloseRaises", session.get());
    // The script raises before it sets a result. The presenter answers yes at first, so the
    // exception is suppressed and the form may close.
    EXPECT_TRUE(caller.Handle_CloseQuery4Event(false));
    ASSERT_EQ(presenter.Questions.size(), 1u);
    EXPECT_EQ(presenter.Questions[0].rfind("Developer warning during close; exception: Not now.", 0), 0u)
        << presenter.Questions[0];
    EXPECT_NE(presenter.Questions[0].find("\r\n\r\nSuppress raising the exception and continue execution?"),
              std::string::npos);
    // With the answer no, the question is still asked but the script's own exception goes on to
    // the caller.
    presenter.ConfirmationAnswer = false;
    EXPECT_THROW(caller.Handle_CloseQuery4Event(false), EDeveloper);

    presenter.ConfirmationAnswer = true;
    // The same script under the fixture's session raises without a question, even though the
    // presenter would say yes. The count stays at 2, one for each call in development mode.
    TcScriptCaller outside(script, "CloseRaises", Session.get());
    EXPECT_THROW(outside.Handle_CloseQuery4Event(false), EDeveloper);
    EXPECT_EQ(presenter.Questions.size(), 2u);
    // The presenter was declared after the session and is destroyed before it, so the session must
    // let go of its pointer first.
    session->SetPresenter(nullptr);
}

TEST(RuleSets, RegistrationLinesGiveTheRuleTypeAndTheProcedure) {
    struct TCase {
        const char* Line;
        bool Answer;
        TRuleType RuleType;
        const char* Procedure;
    } cases[] = {
        {"  RegisterHandler(drAfterPost, 'AfterPost', '');", true, drAfterPost, "AFTERPOST"},
        {"registerhandlerwithpriority(crOnChange, ' NameChanged ', 'NAME', rpLow);", true, crOnChange,
         "NAMECHANGED"},
        {"RegisterDatasetHandler('Orders', drBeforePost, 'CheckOrder', '');", true, drBeforePost,
         "CHECKORDER"},
        {"RegisterDatasetHandlerWithPriority('Orders', frOnClose, 'Closing', '', rpHighest);", true,
         frOnClose, "CLOSING"},
        {"// RegisterHandler(drAfterPost, 'AfterPost', '');", false, rAction, ""},
        {"ShowMessage('RegisterHandler');", false, rAction, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // Preset to the value the last two cases expect, so a line that is no registration,
        // commented out or only naming the call in a string, has to end with rAction and an empty
        // procedure.
        TRuleType ruleType = rAction;
        std::string procedure;
        // The procedure comes back trimmed and in upper case: ' NameChanged ' gives NAMECHANGED.
        // In the dataset forms the first argument is the dataset, so the rule type and the
        // procedure are taken one place further on.
        EXPECT_EQ(ParseRegisterHandlerLine(c.Line, ruleType, procedure), c.Answer);
        EXPECT_EQ(ruleType, c.RuleType);
        EXPECT_EQ(procedure, c.Procedure);
    }
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

TEST_F(RuleSetsTest, ReinitializedScriptRuleSetsBindTheirVariablesOnTheirNextRun) {
    int bindings = 0;
    // The last callback runs when a script's variables are bound to the library, so the counter
    // shows how often that happens.
    GlobalScriptLibraries().RegisterLibrary(
        "TESTBINDINGS", 90, [](pascal::Registry&) {}, [&](TcScript&) { ++bindings; });
    // The registry is the process's: the library must not outlive the counter it points at.
    struct TUnregister {
        ~TUnregister() { GlobalScriptLibraries().DeleteLibrary("TESTBINDINGS"); }
    } unregister;
    TcFormRules rules(&Session->CT());
    // The rule set is built directly from its text, without the manager, so no view row or cached
    // code is involved.
    rules.Add(std::make_unique<TcScriptRuleSet>(rules, "procedure P;\nbegin\nend;\n", 4, nullptr, nullptr,
                                                *Session, "VARS"));
    auto& script = static_cast<TcScriptRuleSet&>(*rules.RuleSets()[0]).Scripter();
    auto run = [&] {
        std::vector<pascal::Arg> none;
        script.RunProcedure("P", &none);
    };
    run();
    run();
    // The first run binds the variables and the second reuses the binding.
    EXPECT_EQ(bindings, 1);
    rules.ReinitializeScripterVariables();
    // Reinitialising only marks the binding as outdated; the count rises to 2 with the next run
    // and stays there for the one after it.
    EXPECT_EQ(bindings, 1);
    run();
    run();
    EXPECT_EQ(bindings, 2);
}

} // namespace
} // namespace vor::test
