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

} // namespace
} // namespace vor::test
