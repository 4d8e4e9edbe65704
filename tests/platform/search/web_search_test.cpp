// The web search against the search engine: the conditions as a browser posts
// them (the value under the column's field name, the operator as "Op_" and
// the field name) find the same rows as the engine's conditions for every
// operator of the operator table; the range is not offered and a value that
// does not fit its column is refused with a message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/variables.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/search/search_fixture.hpp"
#include "web/app/web_search.hpp"

namespace vor::test {
namespace {

using ::testing::ElementsAreArray;

class WebSearchTest : public SearchFixture {
protected:
    //! A web search over definition 8501, its conditions' forms made.
    TcSearchWeb& WebSearch() {
        TcSearchArgs args;
        args.CT = &Session->CT();
        args.FilterID = 8501;
        fWeb = std::make_unique<TcSearchWeb>(args);
        fWeb->CreateSearchDialog();
        return *fWeb;
    }
    void TearDown() override {
        fWeb.reset();
        SearchFixture::TearDown();
    }
    std::unique_ptr<TcSearchWeb> fWeb;
};

TEST_F(WebSearchTest, PostedConditionsFindTheSameKeysAsTheEngineForEveryOperator) {
    TcSearchWeb& search = WebSearch();
    const auto& columns = search.FilterMDS()->Columns();
    for (const TcOperatorCase& c : OperatorCases()) {
        SCOPED_TRACE(std::to_string(c.Operator) + " " + c.From);
        TcVariables post;
        for (size_t k = 0; k < 4; ++k) {
            post.AddOrUpdate(columns[k]->Fieldname, k == static_cast<size_t>(c.Index) ? c.From : "");
            post.AddOrUpdate("Op_" + columns[k]->Fieldname,
                             std::to_string(k == static_cast<size_t>(c.Index) ? c.Operator : 13));
        }
        if (c.Operator == soBetween) {
            // a web condition has one value: the range is refused, nothing changes
            EXPECT_FALSE(search.SetPostData(post));
            continue;
        }
        ASSERT_TRUE(search.SetPostData(post));
        search.OpenSearchDataset();
        const std::vector<std::string> found =
            search.QueryResultCode() == sqrEmpty ? std::vector<std::string>{} : Keys(*search.ResultMDS());
        EXPECT_THAT(found, ElementsAreArray(c.Keys));
    }
}

TEST_F(WebSearchTest, AValueThatDoesNotFitItsColumnIsRefused) {
    TcSearchWeb& search = WebSearch();
    TcColumnInfo& idColumn = *search.FilterMDS()->Columns()[3];
    idColumn.Datatype = ldInteger; // the fixture's metadata gives the key no domain
    const std::string id = idColumn.Fieldname;
    for (const char* bad : {"12a", "007", "1.5"}) {
        TcVariables post;
        post.AddOrUpdate(id, bad);
        EXPECT_FALSE(search.SetPostData(post)) << bad;
    }
    TcVariables post;
    post.AddOrUpdate(id, "7");
    post.AddOrUpdate("Op_" + id, "7"); // containing: not for a number
    EXPECT_FALSE(search.SetPostData(post));
    post.AddOrUpdate("Op_" + id, "13");
    EXPECT_TRUE(search.SetPostData(post));
    EXPECT_EQ(search.HandleSearchResult(), 1) << "one row found is taken at once";
    EXPECT_EQ(search.KeyValues().Text(), "7\r\n");
}

TEST_F(WebSearchTest, ADateConditionIsReadInTheRequestsFormatAndShownAgainAsADate) {
    TcSearchArgs args;
    args.CT = &Session->CT();
    args.FilterID = 8510; // orders: remark, city of the customer, order date
    fWeb = std::make_unique<TcSearchWeb>(args);
    fWeb->CreateSearchDialog();
    TcSearchInfoWeb* date = fWeb->Condition("ORDERDATE");
    ASSERT_NE(date, nullptr);
    TcVariables post;
    post.AddOrUpdate("ORDERDATE", " 10-02-2026 ");
    post.AddOrUpdate("Op_ORDERDATE", "5"); // from that day on
    ASSERT_TRUE(fWeb->SetPostData(post));
    EXPECT_EQ(date->GetFromText(), "10-02-2026") << "shown again in the same format";
    fWeb->OpenSearchDataset();
    auto expected =
        Session->CT().CreateQry("SELECT ID FROM Orders WHERE OrderDate >= '2026-02-10' ORDER BY 1");
    expected->Open();
    std::vector<std::string> keys;
    for (; !expected->Eof(); expected->Next())
        keys.push_back(expected->Fields(0).AsString());
    ASSERT_EQ(keys.size(), 3U);
    EXPECT_THAT(Keys(*fWeb->ResultMDS()), ElementsAreArray(keys));
    // a day that does not exist, a date-time number, words: refused, with the format to use
    for (const char* bad : {"31-02-2026", "46000", "next week"}) {
        SCOPED_TRACE(bad);
        try {
            date->SetFromValue(bad);
            ADD_FAILURE() << "taken";
        } catch (const std::exception& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("dd-mm-yyyy"));
        }
        post.AddOrUpdate("ORDERDATE", bad);
        EXPECT_FALSE(fWeb->SetPostData(post));
    }
    EXPECT_EQ(date->GetFromText(), "10-02-2026") << "a refused value leaves the condition as it was";
}

} // namespace
} // namespace vor::test
