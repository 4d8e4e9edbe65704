// Search definitions run on the fixture application: the statement and the
// parameters of each operator, the rows they find, values that look like SQL
// or LIKE patterns, join types, the outcome of a search and its errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "platform/search/search.hpp"
#include "platform/search/search_fixture.hpp"

namespace vor::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Tests share no state: each gets a fresh fixture object. Within a test, Search() keeps its result
// in the single member fSearch, so a second call destroys the earlier search and leaves references
// to it dangling.
class SearchTest : public SearchFixture {};

// The statement of search 8501 before any WHERE. ID is selected although its result column has
// Visible 'N', and the definition's Orders table is absent because no condition or result column
// uses it. There is no trailing line break, so each expectation appends "\r\nWHERE" or the like
// itself.
constexpr const char* kCustomerSelect =
    "SELECT \r\n   A.ID,\r\n   A.CODE,\r\n   A.NAME\r\nFROM \r\n   CUSTOMER A";

TEST_F(SearchTest, EachOperatorWritesItsConditionBindsItsValuesAndFindsItsRows) {
    // Conditions: 0 CODE, 1 NAME, 2 CITY, 3 ID.
    const std::vector<TcOperatorCase>& cases = OperatorCases();
    TcSearch& search = Search(8501);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Operator) + " " + c.From);
        // One search serves all cases, so the previous case must be wiped out. Emptying the values
        // would not do: operators 10 and 11 need none, and a leftover CITY IS NULL would join the
        // next statement. Operator 13 with an empty value takes no part.
        for (int i = 0; i < 4; ++i)
            Set(search, i, 13, "");
        Set(search, c.Index, c.Operator, c.From, c.To);
        std::string main;
        EXPECT_EQ(search.CreateSearchQuery(main),
                  std::string(kCustomerSelect) + "\r\nWHERE\r\n   " + c.Condition + "\r\nORDER BY 1");
        // Parameters are numbered by the condition's index, not by their position in the
        // statement: a range on ID (index 3) from 2 to 4 gives "PF3=2 PT3=4".
        EXPECT_EQ(Parameters(search), c.Parameters);
        // The comparison is sensitive to order, so the keys in the table must stand in ID order,
        // as ORDER BY 1 returns them.
        EXPECT_THAT(Found(search), ElementsAreArray(c.Keys));
    }
}

TEST_F(SearchTest, ConditionsTakePartOnlyWithTheirValues) {
    TcSearch& search = Search(8501);
    // The definition's operator (7 on NAME), else the datatype's default.
    EXPECT_EQ(search.SearchInfo(1)->Operator(), 7);
    // Nothing is filled in yet, and 8501 has FullTableScanAllowed 'N'.
    EXPECT_FALSE(search.AllowExecSearch());
    Set(search, 3, 6, "2");
    EXPECT_FALSE(search.SearchInfo(3)->HasData()) << "a range needs both values";
    // Operator 10 asks for null and needs no value, so this condition alone is enough to allow the
    // search.
    Set(search, 2, 10, "");
    EXPECT_TRUE(search.AllowExecSearch());
    Set(search, 0, 8, "C");
    Set(search, 1, 1, "dormant ltd");
    std::string main;
    // Conditions come out in index order (0, 1, 2), whatever order they were set in. The
    // half-filled range on ID is still set but is left out.
    EXPECT_EQ(search.CreateSearchQuery(main),
              std::string(kCustomerSelect) + "\r\nWHERE\r\n   " + LikeCondition("A.CODE", "PF0") +
                  " AND \r\n   UPPER(A.NAME)=UPPER(:PF1) AND \r\n   A.CITY IS NULL\r\nORDER BY 1");
    search.fOrderBy = "2 DESC";
    EXPECT_THAT(search.CreateSearchQuery(main), ::testing::EndsWith("\r\nORDER BY 2 DESC"));
    // The search keeps fOrderBy and its conditions between calls. Customer 4 is the only one with
    // no city, so exactly one row is left.
    EXPECT_EQ(search.ExecuteSearch(), sdrFound);
    EXPECT_EQ(search.KeyValues().Text(), "4\r\n");

    // Without conditions: refused unless the definition allows it or the caller forces it.
    TcSearch& all = Search(8501);
    // The Search() call above replaced the object that `search` refers to, so only `all` may be
    // used from here on.
    EXPECT_FALSE(all.AllowExecSearch());
    all.fForceAllowExecSearch = true;
    EXPECT_TRUE(all.AllowExecSearch());
    dynamic_cast<TcSearchInfoText&>(*all.SearchInfo(0)).SetValues("C1");
    // fForceAllowExecSearch is still on here: it stands in for missing conditions but does not
    // override an invalid one.
    all.SearchInfo(0)->fContentIsValid = false;
    EXPECT_FALSE(all.AllowExecSearch()) << "a condition that does not parse stops the search";
    EXPECT_TRUE(Search(8510).AllowExecSearch());
}

TEST_F(SearchTest, StartsWithIsFittedToTheColumnLength) {
    TcSearch& search = Search(8501);
    const TcColumnInfo& code = search.SearchInfo(0)->ColumnInfo();
    // The length comes from domain 8047, which ExtraRows links to the column. Each cut below is
    // worked out from these 10 characters.
    ASSERT_EQ(code.Length, 10);
    // Eleven characters are too many, so nine are kept to leave room for the wildcard: 9 + 1 = 10.
    EXPECT_EQ(FitSearchValue(code, "", "ABCDEFGHIJK", "%"), "ABCDEFGHI%");
    // A value that exactly fills the column keeps all its characters and loses the wildcard
    // instead, since nothing could follow it.
    EXPECT_EQ(FitSearchValue(code, "", "ABCDEFGHIJ", "%"), "ABCDEFGHIJ");
    // Length is counted in characters, not bytes: "Ä" takes two bytes in UTF-8 but counts once, so
    // nine letters remain after the "%".
    EXPECT_EQ(FitSearchValue(code, "%", "ÄBCDEFGHIJK", ""), "%ÄBCDEFGHI");
    EXPECT_EQ(FitSearchValue(code, "", "ABC", "%"), "ABC%");
    Set(search, 0, 8, "c00123456789");
    EXPECT_EQ(Parameters(search), "PF0=c00123456%");
    // In a LIKE value the typed wildcards and the escape character are
    // escaped after the cut: the cut counts what the user typed.
    EXPECT_EQ(LikeSearchValue(code, "", "a%b_c\\", "%"), "a\\%b\\_c\\\\%");
    // The cut leaves the nine typed characters "50%_off-x"; the two backslashes are added
    // afterwards and do not count.
    EXPECT_EQ(LikeSearchValue(code, "", "50%_off-xyz", "%"), "50\\%\\_off-x%");
    // Ten typed characters fill the column, so the leading wildcard is dropped here as well.
    EXPECT_EQ(LikeSearchValue(code, "%", "50%_off-xy", ""), "50\\%\\_off-xy");
    Set(search, 0, 8, "C0%_4567890");
    EXPECT_EQ(Parameters(search), "PF0=C0\\%\\_45678%");
    // The pattern C0\%\_45678% has 12 characters for a column of 10. It can be bound because the
    // condition casts the parameter to VARCHAR(8191).
    EXPECT_TRUE(Found(search).empty()) << "an escaped value longer than the column is no error";
}

TEST_F(SearchTest, JoinedTablesAreOuterUntilAConditionNeedsThem) {
    TcSearch& search = Search(8510);
    // The "?" shows that the call really writes to its argument, even when the result is empty.
    std::string main = "?";
    search.CreateSearchQuery(main);
    EXPECT_EQ(main, "") << "the first run names no main table";
    const std::string select = "SELECT \r\n   A.ID,\r\n   A.REMARK,\r\n   C.NAME\r\nFROM \r\n   ORDERS A";
    EXPECT_EQ(search.CreateSearchQuery(main),
              select + "\r\n   LEFT OUTER JOIN CUSTOMER C ON (C.ID=A.CUSTOMER)\r\nORDER BY 1");
    EXPECT_THAT(Found(search), ElementsAreArray({"1", "2", "3", "4"}));
    Set(search, 1, 13, "Köln");
    // A condition on C.CITY can't hold for an order without a customer, so the join turns from
    // outer to inner.
    EXPECT_EQ(search.CreateSearchQuery(main),
              select + "\r\n   JOIN CUSTOMER C ON (C.ID=A.CUSTOMER)\r\nWHERE\r\n   "
                       "C.CITY=:PF1\r\nORDER BY 1");
    EXPECT_THAT(Found(search), ElementsAreArray({"3"}));
    search.CreateSearchQuery(main);
    EXPECT_EQ(main, "ORDERS");

    // Dates travel as date-time numbers; a date text is turned into one.
    Set(search, 1, 13, "");
    // Texts are read day first: 01-02-2026 is 1 February, the start of the range that ends on the
    // 28th.
    Set(search, 2, 6, "01-02-2026", "28-02-2026");
    EXPECT_THAT(Found(search), ElementsAreArray({"2", "3"}));
    // A contains operator is refused for a date, and the refusal leaves the previous operator in
    // place.
    EXPECT_THROW(search.SearchInfo(2)->SetOperator(7), EUser);
    EXPECT_EQ(search.SearchInfo(2)->Operator(), 6);
}

TEST_F(SearchTest, AConditionThroughAResultOnlyTableMakesThatTableInner) {
    TcSearch& search = Search(8540);
    std::string main;
    EXPECT_EQ(search.CreateSearchQuery(main),
              "SELECT \r\n   A.ID,\r\n   B.NAME\r\nFROM \r\n   ORDERS A\r\n   "
              "LEFT OUTER JOIN CUSTOMER B ON (B.ID=A.CUSTOMER)\r\nORDER BY 1");
    // C is joined through B, so a condition on C needs both joins to be inner, although B itself
    // has no condition.
    Set(search, 0, 7, "noon");
    EXPECT_EQ(search.CreateSearchQuery(main),
              "SELECT \r\n   A.ID,\r\n   B.NAME\r\nFROM \r\n   ORDERS A\r\n   JOIN CUSTOMER B ON "
              "(B.ID=A.CUSTOMER)\r\n   JOIN ORDERS C ON (C.CUSTOMER=B.ID)\r\nWHERE\r\n   C.REMARK CONTAINING "
              ":PF0\r\nORDER BY 1");
    // The condition tests the remarks of all orders of the customer. Orders 1 and 2 belong to
    // customer 1, so a match in one of them finds both.
    EXPECT_THAT(Found(search), ElementsAreArray({"1", "2"}));
}

TEST_F(SearchTest, OutcomeCaptionAndResultColumns) {
    TcSearch& search = Search(8501);
    EXPECT_EQ(search.Caption(), "Customers");
    Set(search, 3, 5, "6");
    EXPECT_EQ(search.ExecuteSearch(), sdrFoundMultiple);
    EXPECT_EQ(search.KeyValues().Text(), "6\r\n7\r\n");
    const auto& columns = search.ResultMDS()->Columns();
    // The hidden ID column stays in the result set; only its Visible flag differs.
    EXPECT_FALSE(columns[0]->Visible);
    EXPECT_EQ(columns[1]->Name, "Number");
    Set(search, 3, 5, "99");
    EXPECT_EQ(search.ExecuteSearch(), sdrNotFound);
    // After a search that found nothing there is no result to fetch, and asking for one is an
    // error.
    EXPECT_THROW(search.GetResult(), EInternal);

    EXPECT_EQ(search.GetSearchButtons(false),
              (std::vector<std::string>{"Ad&vanced search", "&Search again"}));
    Session->SetLanguage(lNL);
    // The argument adds the third button. The texts follow the session's language at the time of
    // the call, so switching it needs no new search.
    EXPECT_EQ(search.GetSearchButtons(true),
              (std::vector<std::string>{"&Uitgebreid zoeken", "&Opnieuw zoeken", "&Toevoegen"}));
    Session->SetLanguage(lEN);
    EXPECT_EQ(Search(8501, "Find a customer").Caption(), "Find a customer");
    // With no name in the definition, the caption is made from the identifier: NO_DEFS becomes
    // "No_defs". The dialog is skipped because creating it needs a filter def.
    EXPECT_EQ(Search(8520, {}, false).Caption(), "No_defs");
    try {
        Search(8520, {}, false).CreateSearchDialog();
        FAIL();
    } catch (const EInternal& e) {
        EXPECT_THAT(e.Message(), HasSubstr("FilterDef expected."));
    }
    try {
        Search(4711);
        FAIL();
    } catch (const EInternal& e) {
        EXPECT_THAT(e.Message(), HasSubstr("Invalid filter 4711."));
    }
}

TEST_F(SearchTest, OverTheBaseDatasetsOwnStatement) {
    auto customers = Customers(Parts("SELECT ID, Code, Name, City FROM Customer", "ID"));
    TcSearchArgs args;
    args.CT = &Session->CT();
    args.FilterID = 8501;
    args.BaseDataset = args.ActiveDataset = customers.get();
    args.ResultFieldList = {customers->FindColumnByFieldName("NAME")};
    fSearch = SearchClasses().Search.Create(args);
    fSearch->CreateSearchDialog();
    Set(*fSearch, 1, 8, "d");
    std::string main;
    // With a base dataset the search extends that dataset's own SELECT instead of building one
    // from the definition. The condition therefore uses the bare NAME, without the alias A.
    EXPECT_EQ(fSearch->SearchStatement(main), "SELECT ID, Code, Name, City FROM Customer\r\nWHERE\r\n   " +
                                                  LikeCondition("NAME", "PF1") + "\r\nORDER BY ID");
    EXPECT_EQ(main, "CUSTOMER");
    EXPECT_THAT(Found(*fSearch), ElementsAreArray({"4"}));
    fSearch->fOrderBy = "3 DESC";
    // Emptying the value removes the condition and the WHERE with it.
    Set(*fSearch, 1, 8, "");
    EXPECT_EQ(fSearch->SearchStatement(main), "SELECT ID, Code, Name, City FROM Customer\r\nORDER BY 3 DESC");
}

TEST_F(SearchTest, AJoinWithAParameterIsAlwaysMadeAndTakesTheActiveDatasetsField) {
    auto customers = Customers();
    TcSearchArgs args;
    args.CT = &Session->CT();
    args.FilterID = 8530;
    args.ActiveDataset = customers.get();
    fSearch = SearchClasses().Search.Create(args);
    fSearch->CreateSearchDialog();
    std::string main;
    // The join is inner although no condition uses C: it restricts the rows by itself through
    // :FIELD_ID, which is filled from the ID field of the active dataset.
    EXPECT_EQ(fSearch->CreateSearchQuery(main),
              "SELECT \r\n   A.ID\r\nFROM \r\n   ORDERS A\r\n   JOIN CUSTOMER C ON "
              "(C.ID=A.CUSTOMER AND C.ID=:FIELD_ID)\r\nORDER BY 1");
    try {
        fSearch->OpenSearchDataset();
        FAIL() << "the active dataset is closed";
    } catch (const EInternal& e) {
        EXPECT_THAT(e.Message(), HasSubstr("Field ID not found in masterdataset."));
    }
    customers->OpenKey("1");
    EXPECT_THAT(Found(*fSearch), ElementsAreArray({"1", "2"}));
    // The parameter is read anew at each opening, so moving the active dataset to another customer
    // changes the rows of the same search.
    customers->OpenKey("2");
    EXPECT_THAT(Found(*fSearch), ElementsAreArray({"3"}));
}

// The user's row restriction: its values are parameters; a value written
// as SQL widens nothing.
TEST_F(SearchTest, RowRestrictionsBindTheUsersValues) {
    // The user property "Customers" lists the values of Code that this user may see.
    Session->AddRestrictedTable("Customer", "Code", "", "Customers");
    const struct {
        const char* Property;
        const char* List;
        const char* Parameters;
        std::vector<std::string> Keys;
    } cases[] = {
        {"C001, C004",
         "CAST(:PR0 AS VARCHAR(8191)), CAST(:PR1 AS VARCHAR(8191))",
         "PR0=C001 PR1=C004",
         {"1", "4"}},
        {"C001') OR ('1'='1", "CAST(:PR0 AS VARCHAR(8191))", "PR0=C001') OR ('1'='1", {}},
        {"", "CAST(:PR0 AS VARCHAR(8191))", "PR0=(null)", {}},
    };
    // The property is split at commas into one parameter per value: "C001, C004" gives PR0 and
    // PR1. The second text has no comma, so it is compared as one whole code and matches none. An
    // empty property binds null, which IN never matches.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Property);
        Session->User().SetProperty("Customers", c.Property);
        TcSearch& search = Search(8501);
        Set(search, 0, 8, "C");
        std::string main;
        EXPECT_EQ(search.CreateSearchQuery(main), std::string(kCustomerSelect) + "\r\nWHERE\r\n   " +
                                                      LikeCondition("A.CODE", "PF0") +
                                                      " AND \r\n   (1=-1 OR "
                                                      "A.Code IS NULL OR A.Code IN (" +
                                                      c.List + "))\r\nORDER BY 1");
        EXPECT_EQ(Parameters(search), std::string("PF0=C% ") + c.Parameters);
        EXPECT_THAT(Found(search), ElementsAreArray(c.Keys));
    }
}

TEST_F(SearchTest, OperatorValidityAndInitialOperators) {
    TcColumnInfo text, date, number, memo, lookup;
    date.Datatype = ldDate;
    number.Datatype = ldInteger;
    memo.Datatype = ldMemo;
    // A cached query makes the column a lookup, which is then treated like a number or date: it is
    // compared by value, not searched as text.
    lookup.CachedQueryID = 3;
    for (int32_t op = 1; op <= 13; ++op) {
        // These four match text without regard to case. A text column takes all 13 operators, a
        // memo just these four, and the other kinds just the remaining nine.
        const bool textOperator = op == 1 || op == 7 || op == 8 || op == 9;
        EXPECT_TRUE(OperatorIsValid(text, op)) << op;
        EXPECT_EQ(OperatorIsValid(date, op), !textOperator) << op;
        EXPECT_EQ(OperatorIsValid(number, op), !textOperator) << op;
        EXPECT_EQ(OperatorIsValid(lookup, op), !textOperator) << op;
        EXPECT_EQ(OperatorIsValid(memo, op), textOperator) << op;
    }
    EXPECT_FALSE(OperatorIsValid(text, 14));
    // The operator is chosen in steps: the one passed in, unless it is 0, then the column's
    // FilterOperator, then a default by datatype.
    EXPECT_EQ(InitialSearchOperator(text, 0), 8);
    EXPECT_EQ(InitialSearchOperator(memo, 0), 7);
    EXPECT_EQ(InitialSearchOperator(date, 0), 13);
    EXPECT_EQ(InitialSearchOperator(lookup, 0), 13);
    EXPECT_EQ(InitialSearchOperator(text, 12), 12);
    text.FilterOperator = 1;
    EXPECT_EQ(InitialSearchOperator(text, 0), 1);
}

} // namespace
} // namespace vor::test

#ifdef VORSEARCH_PROGRAM

#include "fixtures/run_program.hpp"

namespace vor::test {
namespace {

TRun RunVorsearch(const std::string& aArguments) {
    return RunProgram(VORSEARCH_PROGRAM, aArguments);
}

TEST_F(SearchTest, VorsearchPrintsStatementParametersAndKeys) {
    // The program logs in to the same project by itself, so the fixture's session is closed first.
    // Nothing below may use Session.
    Session.reset();
    const std::string ini = "'" + Database->Folder() + "/project.ini' ";
    // A condition is written COLUMN=operator:value, and operator 11 needs no value. The search is
    // given by identifier in any case, or by number as below. The doubled quote in the expected
    // output belongs to the printed literal.
    TRun run = RunVorsearch(ini + "customers \"NAME=13:O'Neill Trading\" CITY=11 -u vortest -r Development");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output, "search: 8501 CUSTOMERS \"Customers\"\n"
                          "statement:\n" +
                              std::string(kCustomerSelect) +
                              "\r\nWHERE\r\n   A.NAME=:PF1 AND \r\n   A.CITY IS NOT NULL\r\nORDER BY 1\n"
                              "parameter PF1 = 'O''Neill Trading'\n"
                              "result: found\n"
                              "key: 3\n");
    // "2..4" is split into the two bounds PF3 and PT3, and the keys are printed in the order asked
    // for, here descending.
    TRun range = RunVorsearch(ini + "8501 ID=6:2..4 --order-by '1 DESC' -u vortest -r Development");
    EXPECT_EQ(range.ExitCode, 0) << range.Output;
    EXPECT_THAT(range.Output, HasSubstr("parameter PF3 = '2'\nparameter PT3 = '4'\nresult: found multiple\n"
                                        "key: 4\nkey: 3\nkey: 2\n"));
    // A typed wildcard is that character; the case is ignored beyond ASCII.
    TRun wildcard = RunVorsearch(ini + "customers NAME=8:50%_ -u vortest -r Development");
    EXPECT_EQ(wildcard.ExitCode, 0) << wildcard.Output;
    EXPECT_THAT(wildcard.Output, HasSubstr("parameter PF1 = '50\\%\\_%'\nresult: found\nkey: 6\n"));
    TRun umlaut = RunVorsearch(ini + "customers \"NAME=1:bäckerei müller\" -u vortest -r Development");
    EXPECT_EQ(umlaut.ExitCode, 0) << umlaut.Output;
    EXPECT_THAT(umlaut.Output, HasSubstr("result: found\nkey: 2\n"));
    TRun siblings = RunVorsearch(ini + "siblings REMARK=7:noon -u vortest -r Development");
    EXPECT_EQ(siblings.ExitCode, 0) << siblings.Output;
    EXPECT_THAT(siblings.Output, HasSubstr("result: found multiple\nkey: 1\nkey: 2\n"));
    TRun bad = RunVorsearch(ini + "customers NAME=14:x -u vortest");
    // Exit code 2 marks arguments that can't be parsed; a search that is refused for want of
    // conditions, as below, ends with 1.
    EXPECT_EQ(bad.ExitCode, 2);
    EXPECT_THAT(bad.Output, HasSubstr("bad condition"));
    TRun none = RunVorsearch(ini + "customers -u vortest -r Development");
    EXPECT_EQ(none.ExitCode, 1);
    EXPECT_THAT(none.Output, HasSubstr("needs at least one condition"));
    TRun usage = RunVorsearch("--help");
    EXPECT_EQ(usage.ExitCode, 0);
    EXPECT_TRUE(usage.Output.starts_with("vorsearch: runs a search definition")) << usage.Output;
}

} // namespace
} // namespace vor::test

#endif
