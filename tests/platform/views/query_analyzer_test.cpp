#include "catalog_fixture.hpp"
#include "core/exceptions.hpp"
#include "platform/cachedb/query_analyzer.hpp"

namespace vor::test {
namespace {

using QueryAnalyzerTest = CatalogTest;

// Tables as IDENTIFIER/ALIAS (+ when the metadata knows the table), columns
// as D or E (data or expression), alias.identifier=field name and + when
// the column was found in the metadata.
std::string Describe(const TcQueryAnalysis& a) {
    std::string out;
    for (const auto& t : a.Tables)
        out += t.Identifier + "/" + t.Alias + (t.ID > 0 ? "+" : "") + " ";
    out += "|";
    for (const auto& c : a.Columns)
        out += std::string(" ") + (c.Kind == TcColumnKind::ckData ? "D:" : "E:") + c.TableAlias + "." +
               c.Identifier + "=" + c.FieldName + (c.ID > 0 ? "+" : "");
    if (a.HasWhereClause) out += " WHERE";
    if (a.HasUnion) out += " UNION";
    return out;
}

TEST_F(QueryAnalyzerTest, ReadsTheTablesAndColumnsOfRealQueries) {
    const struct {
        const char* SQL;
        const char* Result;
    } cases[] = {
        {"SELECT T.ID, T.NAME N FROM CUSTOMER T WHERE T.ID > 0",
         "CUSTOMER/T+ | D:T.ID=ID+ D:T.NAME=N+ WHERE"},
        {"SELECT COUNT(*) FROM CUSTOMER", "CUSTOMER/+ | E:.CALCULATED0=CALCULATED0"},
        {"select distinct c.name, c.city as town from customer c order by 1",
         "CUSTOMER/C+ | D:C.NAME=NAME+ E:.TOWN=TOWN"},
        {"SELECT O.ID, C.NAME FROM ORDERS O LEFT OUTER JOIN CUSTOMER C ON O.CUSTOMER = C.ID",
         "ORDERS/O+ CUSTOMER/C+ | D:O.ID=ID+ D:C.NAME=NAME+"},
        {"SELECT O.ID FROM ORDERS O INNER JOIN CUSTOMER C ON (O.CUSTOMER = C.ID AND C.ID > 0) WHERE O.ID = 1",
         "ORDERS/O+ CUSTOMER/C+ | D:O.ID=ID+ WHERE"},
        {"SELECT ORDERDATE, NAME FROM ORDERS JOIN CUSTOMER ON ORDERS.CUSTOMER=CUSTOMER.ID",
         "ORDERS/+ CUSTOMER/+ | D:.ORDERDATE=ORDERDATE+ D:.NAME=NAME+"},
        // A sub-select in the select list is an expression named by its alias.
        {"SELECT C.ID, (SELECT COUNT(*) FROM ORDERS O WHERE O.CUSTOMER = C.ID) NUMORDERS FROM CUSTOMER C",
         "CUSTOMER/C+ | D:C.ID=ID+ E:.NUMORDERS=NUMORDERS"},
        // A derived table: the inner columns are resolved, the outer names kept.
        {"SELECT X.ID FROM (SELECT C.ID FROM CUSTOMER C) X", "CUSTOMER/+ X/ | D:X.ID=ID+"},
        {"WITH A AS (SELECT ID FROM CUSTOMER) SELECT ID FROM A", "A/ | E:.ID=ID"},
        // Quoted identifiers keep their quotes and are not found in the metadata.
        {"SELECT \"Name\", CITY FROM CUSTOMER", "CUSTOMER/+ | E:.\"NAME\"=\"NAME\" D:.CITY=CITY+"},
        // FIRST and SKIP make the first item an expression.
        {"SELECT FIRST 10 SKIP 5 ID, NAME FROM CUSTOMER", "CUSTOMER/+ | E:.ID=ID D:.NAME=NAME+"},
        {"SELECT ID FROM CUSTOMER UNION SELECT ID FROM ORDERS", "CUSTOMER/+ | D:.ID=ID+ UNION"},
        {"SELECT P.X FROM LIST_ITEMS(1, 'a') P", "LIST_ITEMS/P | E:P.X=X"},
        // A column of a table unknown to the metadata becomes an expression.
        {"SELECT U.X, U.Y FROM UNKNOWN_TABLE U", "UNKNOWN_TABLE/U | E:U.X=X E:U.Y=Y"},
        // A star is replaced by the table's columns, appended in their order.
        {"SELECT C.*, 1 ONE FROM CUSTOMER C",
         "CUSTOMER/C+ | E:.ONE=ONE D:.ID=ID+ D:.NAME=NAME+ D:.CITY=CITY+ D:.COUNTRY=COUNTRY+"},
        {"SELECT * FROM ORDERS O, CUSTOMER C",
         "ORDERS/O+ CUSTOMER/C+ | D:.ID=ID+ D:.CUSTOMER=CUSTOMER+ D:.ORDERDATE=ORDERDATE+"},
        {"SELECT A + B FROM CUSTOMER", "CUSTOMER/+ | E:.B=B"},
        {"SELECT NAME FROM CUSTOMER WHERE NAME = 'it''s'", "CUSTOMER/+ | D:.NAME=NAME+ WHERE"},
        // Tabs are blanks, as line breaks are.
        {"SELECT\tID, NAME\tFROM\tCUSTOMER", "CUSTOMER/+ | D:.ID=ID+ D:.NAME=NAME+"},
        {"SELECT ID\r\n\t\tFROM CUSTOMER\t", "CUSTOMER/+ | D:.ID=ID+"},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(Describe(AnalyzeQuery(*fCatalog, c.SQL)), c.Result) << c.SQL;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.SQL << ": " << e.Message();
        }
    }
}

TEST_F(QueryAnalyzerTest, WithoutTheCacheAStarIsOnlyRemoved) {
    TcTransactionMetadataCatalog direct(fConnection->Transaction());
    EXPECT_EQ(Describe(AnalyzeQuery(direct, "SELECT C.*, C.NAME FROM CUSTOMER C")),
              "CUSTOMER/C+ | D:C.NAME=NAME+");
}

TEST_F(QueryAnalyzerTest, StatementsItCannotReadRaiseDeveloperErrors) {
    const struct {
        const char* SQL;
        const char* Error;
    } cases[] = {
        {"UPDATE CUSTOMER SET NAME = 1", "SELECT clause expected."},
        {"SELECT", "Syntax error in SELECT clause."},
        {"SELECT ID", "FROM clause expected."},
        {"SELECT A.X FROM A LEFT JOIN B ON A.ID=B.AID", "Syntax error in FROM clause."},
        {"SELECT O.ID FROM ORDERS O JOIN CUSTOMER C ON O.CUSTOMER = C.ID AND C.ID > 0",
         "Syntax error in FROM clause."},
        {"SELECT Z.ID FROM CUSTOMER C", "The table alias Z was not defined."},
        {"SELECT C.NOPE FROM CUSTOMER C", "Column NOPE not found."},
    };
    for (const auto& c : cases) {
        try {
            AnalyzeQuery(*fCatalog, c.SQL);
            ADD_FAILURE() << c.SQL << " was read";
        } catch (const EDeveloper& e) {
            EXPECT_EQ(e.Message(), c.Error) << c.SQL;
        }
    }
    // What was appended before the error stays.
    TcQueryAnalysis partial;
    TcQueryAnalyzer analyzer(partial, *fCatalog, "SELECT C.ID, C.NOPE FROM CUSTOMER C");
    EXPECT_THROW(analyzer.Analyze(), EDeveloper);
    EXPECT_EQ(partial.Tables.size(), 1u);
    EXPECT_EQ(partial.Columns.size(), 2u);
}

} // namespace
} // namespace vor::test
