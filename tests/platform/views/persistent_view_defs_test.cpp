// DATASET and DOMAIN views on a real embedded platform database with a
// built cache database: what they write into the customisation rows, what
// the cache derives from them, that nothing is written when nothing
// changed, and the messages of broken ones with their lines.
#include <sstream>

#include "catalog_fixture.hpp"
#include "core/exceptions.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/views/cache_db_view_catalog.hpp"
#include "platform/views/persistent_view_defs.hpp"
#include "platform/views/view_parser.hpp"
#include "platform/views/view_tree_printer.hpp"

namespace vor::test {
namespace {

// The catalog, the session and the tests all look at the one cache in fBuild.fCache, which
// MakePersistent updates along with the customisation rows. A test that replaces that cache must
// therefore replace fCached and fSession.fCacheDB too.
class PersistentViewTest : public CatalogTest {
protected:
    // The order matters: the metadata rows go in before BuildCache, because the cache is derived
    // from them, and the catalog and session are set last, because they refer to the finished
    // cache.
    void SetUp() override {
        CatalogTest::SetUp();
        TcTransaction& ta = fConnection->Transaction();
        for (const char* sql : {
                 "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9201, "
                 "'CQ_COUNTRIES', 'F', NULL)",
                 "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_, DisplayLength) VALUES "
                 "(9401, "
                 "'CITYNAME', 'City name', 'STR', 40, 30)",
                 "UPDATE Orv$Column SET Orv$Domain = 9401 WHERE Orv$Table = 9001 AND Identifier = 'CITY'",
                 "UPDATE Orv$Column SET Required = 'Y' WHERE Orv$Table = 9001 AND Identifier = 'NAME'",
                 "INSERT INTO Orv$Table (ID, Identifier, Name, IsVirtual) VALUES (9004, 'VIRT', 'Virt', 'Y')",
                 // every write into the customisation tables leaves a row here
                 "CREATE TABLE Persist_Writes (Kind VARCHAR(20))",
             })
            ta.ExecSQL(sql);
        // The rows and the Persist_Writes table are committed first, since the triggers created
        // next insert into that table.
        ta.Commit(true);
        // substr(4) cuts off "Orv$", so Orv$CustomTable gets the trigger Count_CustomTable, which
        // logs the kind 'CustomTable'. The triggers fire once per inserted or updated row; a
        // delete is not counted.
        for (const char* table : {"Orv$CustomTable", "Orv$CustomColumn", "Orv$CustomDomain"})
            ta.ExecSQL(Format("CREATE TRIGGER Count_%s FOR %s AFTER INSERT OR UPDATE AS BEGIN INSERT INTO "
                              "Persist_Writes (Kind) VALUES ('%s'); END",
                              {std::string(table).substr(4), table, std::string(table).substr(4)}));
        ta.Commit(false);
        BuildCache();
        fCached = std::make_unique<TcCacheDBViewCatalog>(*fBuild.fCache, &ta);
        fSession.fCacheDB = fBuild.fCache.get();
    }

    // Parses with warnings on and free-on-error off against the cache catalog. A parser exception
    // is not caught here and fails the calling test.
    std::unique_ptr<TcViewDef> Parse(const std::string& aScript, const std::string& aIdentifier,
                                     const std::string& aName = "") {
        std::unique_ptr<TcViewDef> def;
        TViewType type = vtForm;
        ParseViewScript(&fSession, fCached.get(), aScript, def, true, false, type, true, aName, aIdentifier,
                        1);
        return def;
    }
    static std::string Messages(const TcViewDef& aDef) {
        std::ostringstream out;
        PrintViewMessages(aDef, out);
        return out.str();
    }
    //! Parses without messages and makes the view persistent.
    void Persist(const std::string& aScript, const std::string& aIdentifier, bool aDesignMode = false,
                 const std::string& aName = "Customer") {
        // The ASSERT checks below leave only this helper, not the test that called it, so after
        // such a failure the test goes on with nothing made persistent.
        auto def = Parse(aScript, aIdentifier, aName);
        ASSERT_EQ(Messages(*def), "");
        auto* persistent = dynamic_cast<TcPersistentViewDef*>(def.get());
        ASSERT_NE(persistent, nullptr);
        persistent->MakePersistent(aDesignMode);
    }
    std::vector<std::string> Rows(const std::string& aSQL) { return QueryRows(*fConnection, aSQL); }
    // Counts from the start of the test, or from the last rollback that took the logged rows away,
    // so tests compare running totals.
    int Writes() { return std::stoi(Rows("SELECT COUNT(*) FROM Persist_Writes").at(0)); }
    //! A column of a cache record ("<null>" when null, "<none>" without the record).
    static std::string Cached(TcCacheDB& aCache, const char* aTable, int aID, const char* aColumn) {
        // Reads the cache and not the database, which lets a test check that both were changed
        // alike.
        TcmRecord* r = aCache.TableByIdentifier(aTable)->Find(aID);
        if (!r) return "<none>";
        const int c = r->ColumnNrByIdentifier(aColumn);
        return r->IsNull(c) ? "<null>" : r->GetAsString(c);
    }
    // Looks only in CUSTOMER, table 9001. The lookup goes through fCached, so it needs a catalog
    // over the current cache.
    int ColumnID(const char* aIdentifier) { return fCached->ColumnID(9001, aIdentifier); }

    std::unique_ptr<TcCacheDBViewCatalog> fCached;
};

// Uses both ways to set a column property: a Column block and the short form COLUMN.Property. CITY
// gets values from both, and its block writes the name as City, so the two must be joined without
// regard to case into one customisation row.
const std::string kCustomerView = "Version = 5\n"
                                  "Dataset\n"
                                  "  PluralName = Clients\n"
                                  "  HelpText = The customers\n"
                                  "  Lookup = CQ_COUNTRIES\n"
                                  "  IsLookup = N\n"
                                  "  Filter = CUSTOMER_SEARCH\n"
                                  "  Column\n"
                                  "    Identifier = City\n"
                                  "    Name = Town\n"
                                  "    DisplayLength = 25\n"
                                  "  End\n"
                                  "  NAME.ReadOnly = Y\n"
                                  "  COUNTRY.DefaultValue = NL\n"
                                  "  CITY.DefaultValueSQL = SELECT 'Del' || 'ft' FROM RDB$DATABASE\n"
                                  "End\n";

TEST_F(PersistentViewTest, DatasetViewWritesItsRowsOnceAndTheDerivedMetadataFollows) {
    Persist(kCustomerView, "CUSTOMER");
    // HelpText lands in Description, and the lookup and filter names are stored as the IDs 9201
    // and 9101. FullTableScanAllowed is not in the view and stays null. In the column rows below,
    // ShortName takes the value of Name, and DefaultValueSQL is run so that its result 'Del' ||
    // 'ft' is stored as Delft.
    EXPECT_EQ(Rows("SELECT Name, PluralName, Description, IsLookup, Orv$CachedQuery, Orv$Filter, "
                   "FullTableScanAllowed FROM Orv$CustomTable WHERE ID = 9001"),
              std::vector<std::string>{"Customer|Clients|The customers|N|9201|9101|<null>"});
    // Only what the view says is written: NAME keeps its required flag.
    EXPECT_EQ(
        Rows("SELECT C.Identifier, CC.Name, CC.ShortName, CC.DisplayLength, CC.ReadOnly, CC.DefaultValue, "
             "CC.Required, CC.Visible FROM Orv$CustomColumn CC JOIN Orv$Column C ON C.ID = CC.ID ORDER BY 1"),
        (std::vector<std::string>{"CITY|Town|Town|25|<null>|Delft|<null>|<null>",
                                  "COUNTRY|<null>|<null>|<null>|<null>|NL|<null>|<null>",
                                  "NAME|<null>|<null>|<null>|Y|<null>|<null>|<null>"}));
    // One table row plus the three column rows for CITY, COUNTRY and NAME makes 4. A row that was
    // first inserted and then updated would count twice.
    EXPECT_EQ(Writes(), 4);
    TcCacheDB& cache = *fBuild.fCache;
    EXPECT_EQ(Cached(cache, "ODB$DERIVEDTABLE", 9001, "PLURALNAME"), "Clients");
    EXPECT_EQ(Cached(cache, "ODB$DERIVEDCOLUMN", ColumnID("CITY"), "NAME"), "Town");
    EXPECT_EQ(Cached(cache, "ODB$DERIVEDCOLUMN", ColumnID("CITY"), "DISPLAYLENGTH"), "25");
    EXPECT_EQ(Cached(cache, "ODB$DERIVEDCOLUMN", ColumnID("NAME"), "READONLY"), "Y");
    // The customisation row of NAME has no value for Required, so the derived column falls back on
    // the 'Y' that SetUp put in Orv$Column.
    EXPECT_EQ(Cached(cache, "ODB$DERIVEDCOLUMN", ColumnID("NAME"), "REQUIRED"), "Y");

    // The same definition again executes no statement.
    Persist(kCustomerView, "CUSTOMER");
    EXPECT_EQ(Writes(), 4);
    // One value changed: one row written.
    Persist(StringReplace(kCustomerView, "Name = Town", "Name = Place"), "CUSTOMER");
    // Only the row of CITY differs, so the total goes from 4 to 5; the table row and the other two
    // column rows are left alone.
    EXPECT_EQ(Writes(), 5);
    EXPECT_EQ(Cached(cache, "ODB$DERIVEDCOLUMN", ColumnID("CITY"), "NAME"), "Place");

    // Read back: a cache built afresh from the committed rows derives the same.
    fConnection->Transaction().Commit(true);
    TCacheBuildSession fresh;
    RegisterPlatformScriptCompiler();
    // The second build reads in a transaction of its own, so it depends on the commit above:
    // without it the new rows would not be visible to it.
    auto build = fConnection->CreateTransaction();
    TcAlgorithms algorithms;
    algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*build, fresh));
    algorithms.Run();
    build->Commit(false);
    ASSERT_NE(fresh.fCache, nullptr);
    // Compares six properties of three columns, 18 values in all. This shows that the update
    // MakePersistent made in the live cache gives the same result as deriving everything again.
    for (const char* column : {"NAME", "SHORTNAME", "DISPLAYLENGTH", "DEFAULTVALUE", "READONLY", "REQUIRED"})
        for (const char* field : {"CITY", "COUNTRY", "NAME"})
            EXPECT_EQ(Cached(*fresh.fCache, "ODB$DERIVEDCOLUMN", ColumnID(field), column),
                      Cached(cache, "ODB$DERIVEDCOLUMN", ColumnID(field), column))
                << field << "." << column;
    EXPECT_EQ(Cached(*fresh.fCache, "ODB$DERIVEDTABLE", 9001, "PLURALNAME"), "Clients");
}

// At meta version 33 both the filter and ReadOnly are written, at 13 only ReadOnly, and at 10
// neither. The lookup, 9201, is written at all three, so a lower version leaves out single columns
// and not the whole row.
TEST_F(PersistentViewTest, MetaVersionsGateTheFilterAndReadOnlyColumns) {
    struct TCase {
        int MetaVersion;
        const char* Filter;
        const char* ReadOnly;
    };
    for (const TCase& c : {TCase{33, "9101", "Y"}, TCase{13, "<null>", "Y"}, TCase{10, "<null>", "<null>"}}) {
        fSession.fMetaVersion = c.MetaVersion;
        Persist(kCustomerView, "CUSTOMER");
        EXPECT_EQ(Rows("SELECT Orv$Filter, Orv$CachedQuery FROM Orv$CustomTable WHERE ID = 9001"),
                  std::vector<std::string>{std::string(c.Filter) + "|9201"})
            << c.MetaVersion;
        // At version 10 the query still returns one row for NAME, holding a null: the row is
        // written without the value.
        EXPECT_EQ(Rows(Format("SELECT ReadOnly FROM Orv$CustomColumn WHERE ID = %d", {ColumnID("NAME")})),
                  std::vector<std::string>{c.ReadOnly})
            << c.MetaVersion;
        // The rollback undoes the rows but not what MakePersistent did to the cache in memory. The
        // cache is therefore built again, with the catalog released before the cache it refers to;
        // otherwise the next round would compare against values the database no longer has.
        fConnection->Transaction().Rollback(true);
        fCached.reset();
        fBuild.fCache.reset();
        BuildCache();
        fCached = std::make_unique<TcCacheDBViewCatalog>(*fBuild.fCache, &fConnection->Transaction());
        fSession.fCacheDB = fBuild.fCache.get();
    }
}

// The second view names only NAME, so the rows of CITY and COUNTRY must go.
TEST_F(PersistentViewTest, DesignModeDropsTheCustomisationOfColumnsTheViewNoLongerNames) {
    Persist(kCustomerView, "CUSTOMER", true);
    Persist("Version = 5\nDataset\n  NAME.ReadOnly = Y\nEnd\n", "CUSTOMER", true);
    EXPECT_EQ(Rows("SELECT C.Identifier FROM Orv$CustomColumn CC JOIN Orv$Column C ON C.ID = CC.ID"),
              std::vector<std::string>{"NAME"});
    // With its row gone, CITY derives its own name again instead of Town, and COUNTRY loses the
    // default value NL. The cache has to follow deletions as well as writes.
    EXPECT_EQ(Cached(*fBuild.fCache, "ODB$DERIVEDCOLUMN", ColumnID("CITY"), "NAME"), "CITY");
    EXPECT_EQ(Cached(*fBuild.fCache, "ODB$DERIVEDCOLUMN", ColumnID("COUNTRY"), "DEFAULTVALUE"), "<null>");
}

// The foreign key makes ORDERS.CUSTOMER refer to the CUSTOMER table. Both rounds store lookup 9201
// on the table itself, but only design mode passes it on to the referring column.
TEST_F(PersistentViewTest, InDesignModeColumnsReferringToTheTableTakeItsNewLookup) {
    TcTransaction& ta = fConnection->Transaction();
    // INSERT with SELECT finds the IDs of the two columns by table and identifier, so the test
    // need not know them.
    ta.ExecSQL(
        "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
        "Orv$RefColumn) SELECT 9501, 'FK_ORDERS_CUSTOMER', 9002, B.ID, 9001, R.ID FROM Orv$Column B, "
        "Orv$Column R WHERE B.Orv$Table = 9002 AND B.Identifier = 'CUSTOMER' AND R.Orv$Table = 9001 AND "
        "R.Identifier = 'ID'");
    ta.ExecSQL(
        "UPDATE Orv$Column SET Orv$ForeignKey = 9501 WHERE Orv$Table = 9002 AND Identifier = 'CUSTOMER'");
    // Committed so that the rollback at the end of each round keeps the foreign key and removes
    // only what the view wrote.
    ta.Commit(true);
    for (bool designMode : {false, true}) {
        // The first round needs this rebuild too, because the cache made in SetUp does not know
        // the foreign key yet.
        fCached.reset();
        fBuild.fCache.reset();
        BuildCache();
        fCached = std::make_unique<TcCacheDBViewCatalog>(*fBuild.fCache, &ta);
        fSession.fCacheDB = fBuild.fCache.get();
        const int orderCustomer = fCached->ColumnID(9002, "CUSTOMER");
        Persist("Version = 5\nDataset\n  Lookup = CQ_COUNTRIES\nEnd\n", "CUSTOMER", designMode);
        EXPECT_EQ(Cached(*fBuild.fCache, "ODB$DERIVEDTABLE", 9001, "ORV$CACHEDQUERY"), "9201");
        EXPECT_EQ(Cached(*fBuild.fCache, "ODB$DERIVEDCOLUMN", orderCustomer, "ORV$CACHEDQUERY"),
                  designMode ? "9201" : "<null>")
            << designMode;
        // Gives the design mode round the same starting rows as the round before it, so its result
        // cannot come from rows written earlier.
        ta.Rollback(true);
    }
}

// Column CITY uses domain 9401, so changing the domain must also change the derived data of that
// column, although no column row is written.
TEST_F(PersistentViewTest, DomainViewWritesItsRowAndItsColumnsDeriveAgain) {
    // CUSTOMER gets a stored dataset view because the domain reports the views that its change
    // affects; the ID read here is the one expected in the callback.
    AddView("DATA", "CUSTOMER", "Version = 5\nDataset\nEnd\n");
    const int viewID = std::stoi(Rows("SELECT ID FROM Orv$View WHERE Orv$ViewType = 'DATA'").at(0));
    auto def =
        Parse("Version = 5\nDomain\n  DisplayLength = 45\n  Lookup = CQ_COUNTRIES\n  TabStop = N\nEnd\n",
              "CITYNAME");
    ASSERT_EQ(Messages(*def), "");
    auto& domain = dynamic_cast<TcDomainViewDef&>(*def);
    std::vector<int> told;
    domain.OnDatasetViewChanged = [&](TcDomainViewDef&, int aViewID) { told.push_back(aViewID); };
    domain.MakePersistent(true);
    EXPECT_EQ(
        Rows("SELECT Displaylength, Orv$CachedQuery, Tabstop, Visible FROM Orv$CustomDomain WHERE ID = 9401"),
        std::vector<std::string>{"45|9201|N|<null>"});
    EXPECT_EQ(Cached(*fBuild.fCache, "ODB$DERIVEDDOMAIN", 9401, "DISPLAYLENGTH"), "45");
    // SetUp gave the domain a display length of 30. The 45 from the view reaches CITY through the
    // domain, as CITY has no customisation of its own.
    EXPECT_EQ(Cached(*fBuild.fCache, "ODB$DERIVEDCOLUMN", ColumnID("CITY"), "DISPLAYLENGTH"), "45");
    EXPECT_EQ(Cached(*fBuild.fCache, "ODB$DERIVEDCOLUMN", ColumnID("CITY"), "TABSTOP"), "N");
    // The view is reported exactly once.
    EXPECT_EQ(told, std::vector<int>{viewID});
    // One write, into Orv$CustomDomain. Saving the same definition again below adds none, so the
    // total stays 1.
    EXPECT_EQ(Writes(), 1);
    domain.MakePersistent(false);
    EXPECT_EQ(Writes(), 1);

    // A write the database refuses leaves the cache as it was.
    TcTransaction& ta = fConnection->Transaction();
    // Keeps the domain row written above. The trigger below refuses updates only, so the row must
    // exist for the next save to be an update and fail; an insert would get through.
    ta.Commit(true);
    ta.ExecSQL("CREATE EXCEPTION E_Refused 'refused'");
    ta.ExecSQL("CREATE TRIGGER Refuse_CustomDomain FOR Orv$CustomDomain BEFORE UPDATE AS BEGIN EXCEPTION "
               "E_Refused; END");
    ta.Commit(true);
    auto changed = Parse("Version = 5\nDomain\n  DisplayLength = 50\nEnd\n", "CITYNAME");
    EXPECT_THROW(dynamic_cast<TcDomainViewDef&>(*changed).MakePersistent(false), Exception);
    // Both the customisation record and the derived record must still say 45 and not the refused
    // 50, or the cache would disagree with the database until it is built again.
    EXPECT_EQ(Cached(*fBuild.fCache, "ORV$CUSTOMDOMAIN", 9401, "DISPLAYLENGTH"), "45");
    EXPECT_EQ(Cached(*fBuild.fCache, "ODB$DERIVEDDOMAIN", 9401, "DISPLAYLENGTH"), "45");
}

TEST_F(PersistentViewTest, BrokenViewsReportWithTheirLines) {
    struct TCase {
        const char* Identifier;
        std::string Script;
        const char* Messages;
    };
    const TCase cases[] = {
        {"NOPE", "Version = 5\nDataset\n  PluralName = X\nEnd\n", "4: error: Dataset NOPE unknown.\n"},
        {"VIRT", "Version = 5\nDataset\nEnd\n", "3: error: Dataset VIRT unknown.\n"},
        {"CUSTOMER",
         "Version = 5\nDataset\n  Column\n    Identifier = CITY\n  End\n  Column\n    Identifier = city\n  "
         "End\nEnd\n",
         "6: warning: Duplicate column CITY.\n"},
        {"CUSTOMER", "Version = 5\nDataset\n  Lookup = NOPE\n  PluralName = X\nEnd\n",
         "3: warning: Lookup NOPE unknown.\n"},
        {"CUSTOMER", "Version = 5\nDataset\n  Column\n    Identifier = NOPE\n  End\nEnd\n",
         "6: error: Column NOPE unknown.\n"},
        {"NOPE", "Version = 5\nDomain\n  Visible = N\nEnd\n", "4: error: Domain NOPE unknown.\n"},
        {"CITYNAME", "Version = 5\nDomain\n  CachedQuery = NOPE\n  OnValidate = CheckCity\nEnd\n",
         "3: warning: Lookup NOPE unknown.\n"
         "5: warning: Dataset CUSTOMER has no script. The code of domain CITYNAME will not be executed for "
         "column CITY.\n"},
    };
    for (const TCase& c : cases) {
        auto def = Parse(c.Script, c.Identifier);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(Messages(*def), c.Messages) << c.Script;
        // A view of an unknown table or domain writes nothing.
        const std::string messages = Messages(*def);
        // The search includes the word error, so the last case, which has "warning: Dataset", is
        // skipped like the others whose table or domain is known. An unknown column does not count
        // here either.
        if (messages.find("error: Dataset") == std::string::npos &&
            messages.find("error: Domain") == std::string::npos)
            continue;
        dynamic_cast<TcPersistentViewDef&>(*def).MakePersistent(true);
        // No other case is made persistent in this test, so the total must still be zero each
        // time.
        EXPECT_EQ(Writes(), 0) << c.Script;
    }
}

// The dataset view does not mention CITY, yet the stored view of its domain must add a handler for
// that column. Handlers from the view get rpNormal and those from the domain rpMeta.
TEST_F(PersistentViewTest, EventsBecomeHandlerRegistrationsWithTheDomainsCodeOnce) {
    TcTransaction& ta = fConnection->Transaction();
    auto q = ta.CreateQry(
        "INSERT INTO Orv$View (Orv$ViewType, Identifier, ViewScript, CodeScript) VALUES ('DOMA', "
        "'CITYNAME', :S, :C)");
    // The domain view is stored in the database, since the dataset's code script has to find it
    // there through the column's domain.
    q->ParamByName("S").SetAsString(
        "Version = 5\nDomain\n  OnValidate = CheckCity\n  OnChange = (NotMine)\nEnd\n");
    q->ParamByName("C").SetAsString("procedure CheckCity(aField: TField);\nbegin\nend;");
    q->Execute();
    auto def =
        Parse("Version = 5\nDataset\n  AfterPost = CustomerPosted\n  Action = Recount\n  Action = (Skip)\n"
              "  Column\n    Identifier = NAME\n    OnChange = NameChanged\n  End\nEnd\n",
              "CUSTOMER");
    ASSERT_EQ(Messages(*def), "");
    const std::string code = def->ViewCodeScript();
    std::ostringstream trace;
    trace << code;
    // The third argument tells what the handler belongs to: empty for the dataset, the column
    // identifier for a column event, and the action's own name for an action. Event methods appear
    // in upper case, as CUSTOMERPOSTED, while the action keeps its spelling Recount.
    for (const char* part : {"RegisterHandlerWithPriority(drAfterPost, 'CUSTOMERPOSTED', '', rpNormal);",
                             "RegisterHandlerWithPriority(crOnChange, 'NAMECHANGED', 'NAME', rpNormal);",
                             "RegisterHandlerWithPriority(rAction, 'Recount', 'Recount', rpNormal);",
                             "RegisterHandlerWithPriority(crOnValidate, 'CHECKCITY', 'CITY', rpMeta);"})
        EXPECT_NE(code.find(part), std::string::npos) << part << "\n" << trace.str();
    // methods written in parentheses are not code-script methods
    for (const char* part : {"SKIP", "Skip", "NOTMINE"})
        EXPECT_EQ(code.find(part), std::string::npos) << part << "\n" << trace.str();
    // the domain's code comes once although its view is read for one column
    EXPECT_EQ(code.find("procedure CheckCity"), code.rfind("procedure CheckCity"));
    EXPECT_NE(code.find("procedure InternalRegisterHandlers;"), std::string::npos);
    // The domain view's own code registers its events under the domain.
    auto domain = Parse("Version = 5\nDomain\n  OnValidate = CheckCity\nEnd\n", "CITYNAME");
    EXPECT_NE(domain->ViewCodeScript().find(
                  "RegisterHandlerWithPriority(crOnValidate, 'CHECKCITY', 'DOMAIN_CITYNAME', rpMeta);"),
              std::string::npos)
        << domain->ViewCodeScript();
}

// The two trees go into one text that is searched for fragments, so other properties may be added
// to the output without breaking the test. A short form such as NAME.ReadOnly is printed by
// property, as [ReadOnly] NAME=Y, and a Column block as a nested node.
TEST_F(PersistentViewTest, TheTreePrintsBothRootsWithTheirColumns) {
    std::ostringstream out;
    PrintViewTree(*Parse(kCustomerView, "CUSTOMER", "Customer"), out);
    PrintViewTree(*Parse("Version = 5\nDomain\n  Visible = N\nEnd\n", "CITYNAME"), out);
    const std::string tree = out.str();
    for (const char* part : {"VERSION 5\nDATASET\n", "  PluralName = Clients\n", "  [ReadOnly] NAME=Y\n",
                             "  COLUMN\n    Identifier = CITY\n    Name = Town\n",
                             "DOMAIN\n  Rulesets = [CITYNAME]\n  Identifier = CITYNAME\n"})
        EXPECT_NE(tree.find(part), std::string::npos) << part << "\n" << tree;
}

// With a null catalog there is nothing to look names up in, so VIEW must not be reported as the
// unknown NOPE is above. The result is still a persistent definition, but it is only parsed here
// and not saved.
TEST(PersistentViewWithoutMetadata, AScriptCheckedOnItsOwnReportsNoUnknownTableOrDomain) {
    TcSimpleViewSession session;
    for (const char* script : {"Version = 5\nDataset\n  PluralName = X\n  NAME.Required = Y\nEnd\n",
                               "Version = 5\nDomain\n  Visible = N\nEnd\n"}) {
        std::unique_ptr<TcViewDef> def;
        TViewType type = vtForm;
        ParseViewScript(&session, nullptr, script, def, false, false, type, true, "", "VIEW", 0);
        ASSERT_NE(def, nullptr);
        EXPECT_TRUE(def->Messages().empty()) << script;
        EXPECT_NE(dynamic_cast<TcPersistentViewDef*>(def.get()), nullptr);
    }
}

} // namespace
} // namespace vor::test
