// The view catalog over the cache database answers as the database catalog
// does, and once the cache is built it reads no system table.
#include <sstream>

#include "catalog_fixture.hpp"
#include "platform/cachedb/create_cache_db.hpp"
#include "platform/views/cache_db_view_catalog.hpp"
#include "platform/views/view_loading.hpp"
#include "platform/views/view_parser.hpp"
#include "platform/views/view_tree_printer.hpp"

namespace vor::test {
namespace {

// Mixes names the database knows with names it does not, such as NOPE, FK_NONE and the dataset
// Ghost. A parse therefore yields both resolved parts, like the columns behind O.*, and messages
// about the unknown ones.
const std::string kScript = "Version = 5\n"
                            "Form\n"
                            "  Caption = Orders\n"
                            "  Permission = SEE_ORDERS NOPE\n"
                            "  Dataset\n"
                            "    Identifier = Orders\n"
                            "    SQL = SELECT O.* FROM ORDERS O\n"
                            "    RequiredFields = ORDERDATE, NOPE\n"
                            "    Lookup = CUSTOMER = CQ_CUSTOMERS\n"
                            "    Relation = FK_NONE\n"
                            "  End\n"
                            "  Dataset\n"
                            "    Identifier = Ghost\n"
                            "  End\n"
                            "End\n";

// Holds two catalogs over the same data: the inherited fCatalog reads the database, and fCached
// reads a cache built from it.
class CacheDBViewCatalogTest : public CatalogTest {
protected:
    // The order matters. The base class sets up the connection first, then the rows are inserted
    // and committed, and only then is the cache built. A row added after BuildCache would be found
    // by the database catalog alone, and the comparisons would fail.
    void SetUp() override {
        CatalogTest::SetUp();
        TcTransaction& ta = fConnection->Transaction();
        AddView("FORM", "ORDERS", kScript, "All orders");
        ta.ExecSQL("INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (9201, "
                   "'CQ_CUSTOMERS', 'F', NULL)");
        ta.ExecSQL("INSERT INTO Orv$FilterOperator (ID, Identifier) VALUES (9301, 'Like')");
        ta.ExecSQL("UPDATE Orv$Table SET FullTableScanAllowed = 'Y' WHERE ID = 9002");
        ta.ExecSQL("INSERT INTO ODB$DerivedTable (ID, FullTableScanAllowed) VALUES (9002, 'Y')");
        ta.Commit(false);
        BuildCache();
        fCached = std::make_unique<TcCacheDBViewCatalog>(*fBuild.fCache, &ta);
    }

    //! The tree and the messages of the script parsed with its checks.
    std::string Parse(IViewCatalog& aCatalog) {
        std::unique_ptr<TcViewDef> def;
        TViewType type;
        ParseViewScript(&fSession, &aCatalog, kScript, def, true, false, type, true, "", "ORDERS", 1);
        std::ostringstream out;
        PrintViewTree(*def, out);
        PrintViewMessages(*def, out);
        return out.str();
    }

    std::unique_ptr<TcCacheDBViewCatalog> fCached;
};

TEST_F(CacheDBViewCatalogTest, AnswersAsTheDatabaseCatalog) {
    IViewCatalog& db = *fCatalog;
    IViewCatalog& cache = *fCached;
    // Checked on its own, because the comparison on the next line would also hold if both catalogs
    // returned 0 for an unknown table.
    EXPECT_GT(cache.TableID("orders"), 0);
    EXPECT_EQ(cache.TableID("orders"), db.TableID("ORDERS"));
    EXPECT_EQ(cache.TableID("NOPE"), 0);
    EXPECT_EQ(cache.ColumnID(9002, "orderdate"), db.ColumnID(9002, "ORDERDATE"));
    // Table 9001 has a column NAME, as the list below shows, but table 9002 does not: the search
    // stays within the given table.
    EXPECT_EQ(cache.ColumnID(9002, "NAME"), 0);
    EXPECT_EQ(*cache.TableColumns(9001), *db.TableColumns(9001));
    EXPECT_EQ(*cache.TableColumns(9001), (std::vector<std::string>{"ID", "NAME", "CITY", "COUNTRY"}));
    // An unknown table gives an empty list, not a null pointer, so the result can be dereferenced.
    EXPECT_TRUE(cache.TableColumns(4242)->empty());
    auto table = cache.FindTable("country");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->ID, 9003);
    EXPECT_EQ(table->Name, db.FindTable("COUNTRY")->Name);
    EXPECT_EQ(table->IsLookup, "Y");
    EXPECT_FALSE(cache.FindTable("NOPE"));
    EXPECT_EQ(cache.DerivedTableFullTableScan(9002), db.DerivedTableFullTableScan(9002));
    // No value at all means that there is no derived row, which differs from a row that says N.
    EXPECT_EQ(cache.DerivedTableFullTableScan(4242), std::nullopt);
    auto view = cache.FindView("FORM", "orders");
    ASSERT_TRUE(view);
    auto expected = db.FindView("FORM", "ORDERS");
    EXPECT_EQ(view->ID, expected->ID);
    EXPECT_EQ(view->Name, "All orders");
    // the cache keeps texts without trailing blanks
    EXPECT_EQ(view->ViewScript, TrimRight(kScript));
    EXPECT_EQ(view->Permission, expected->Permission);
    // The identifier exists, but only as a FORM; the type is part of the key.
    EXPECT_FALSE(cache.FindView("WIZA", "ORDERS"));
    // An identifier far longer than any stored here is simply not found and raises no error.
    EXPECT_FALSE(cache.FindView("FORM", std::string(200, 'X')));
    for (const char* identifier : {"SEE_ORDERS", "see_orders", "NOPE"})
        EXPECT_EQ(cache.PermissionExists(identifier), db.PermissionExists(identifier)) << identifier;
    EXPECT_TRUE(cache.CachedQueryExists("cq_customers"));
    EXPECT_FALSE(cache.CachedQueryExists("CQ_NONE"));
    EXPECT_EQ(cache.ForeignKeyExists("FK_NONE"), db.ForeignKeyExists("FK_NONE"));
    EXPECT_EQ(cache.FilterID("customer_search"), 9101);
    EXPECT_EQ(cache.FilterID("NOPE"), 0);
    EXPECT_EQ(cache.FilterOperatorID("LIKE"), db.FilterOperatorID("LIKE"));
    // The operator is stored as Like, so neither spelling used here matches it letter for letter.
    EXPECT_EQ(cache.FilterOperatorID("like"), 9301);
    EXPECT_EQ(cache.FilterOperatorID("NOPE"), 0);
    EXPECT_EQ(cache.WorkflowNodeExists(1), db.WorkflowNodeExists(1));
}

TEST_F(CacheDBViewCatalogTest, AViewParsesToTheSameTreeAndMessages) {
    const std::string viaDatabase = Parse(*fCatalog);
    // This check and the next make sure that the text compared at the end contains a message and
    // an expanded column list. Without them, two equally empty results would pass as well.
    EXPECT_NE(viaDatabase.find("RequiredFields: Field NOPE unknown."), std::string::npos) << viaDatabase;
    EXPECT_NE(viaDatabase.find("ORDERDATE"), std::string::npos) << viaDatabase; // "*" was expanded
    EXPECT_EQ(Parse(*fCached), viaDatabase);
}

// Shows where the data comes from by changing the database behind the cache. The view gets another
// script and name, and a column used by the old script is deleted, so a read of either from the
// database would alter the name or the tree.
TEST_F(CacheDBViewCatalogTest, LoadingThroughASessionWithACacheReadsNoSystemTable) {
    fSession.fSuperUser = true;
    auto before = LoadViewDef(fSession, *fCatalog, "FORM", "ORDERS", nullptr);
    ASSERT_TRUE(before);
    std::ostringstream expected;
    PrintViewTree(*before, expected);
    // the database changes after the cache was built
    TcTransaction& ta = fConnection->Transaction();
    ta.ExecSQL("UPDATE Orv$View SET ViewScript = 'Version = 5' || ASCII_CHAR(10) || 'Wizard' || "
               "ASCII_CHAR(10) || 'End', Name = 'Changed' WHERE Identifier = 'ORDERS'");
    ta.ExecSQL("DELETE FROM Orv$Column WHERE Orv$Table = 9002 AND Identifier = 'ORDERDATE'");
    // From here on the session's cache decides: LoadViewDef still gets the database catalog as its
    // argument, yet has to answer with the old state.
    fSession.fCacheDB = fBuild.fCache.get();
    auto cached = LoadViewDef(fSession, *fCatalog, "FORM", "orders", nullptr);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->Name(), "All orders");
    std::ostringstream tree;
    PrintViewTree(*cached, tree);
    EXPECT_EQ(tree.str(), expected.str());
    // without the cache the change shows
    fSession.fCacheDB = nullptr;
    auto fresh = LoadViewDef(fSession, *fCatalog, "FORM", "ORDERS", nullptr);
    ASSERT_TRUE(fresh);
    // Also proves that the update took effect, so the unchanged result above can only have come
    // from the cache.
    EXPECT_EQ(fresh->Name(), "Changed");
}

} // namespace
} // namespace vor::test
