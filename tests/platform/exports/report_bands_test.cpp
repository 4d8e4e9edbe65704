// Report band templates over the demo customers and their orders: nested
// bands with aggregates give the golden text; unknown tags, datasets and
// custom variables are clear errors.
#include <gtest/gtest.h>

#include <string>

#include "core/exceptions.hpp"
#include "exports_fixture.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/exports/report_bands.hpp"

namespace vor::test {
namespace {

// Customers 2 to 4 as master and their orders as detail. They have two, three and no orders, so
// one report covers both filled and empty nested bands.
class ReportBandsTest : public ExportsFixture {
protected:
    void SetUp() override {
        ExportsFixture::SetUp();
        fCustomers =
            Dataset("Customer", "SELECT ID, Name, City FROM Customer WHERE ID BETWEEN 2 AND 4 ORDER BY ID");
        TcMetadatasetParts parts;
        parts.SQL = "SELECT ID, Customer, OrderDate, Amount FROM Orders";
        parts.OrderBy = "ID";
        parts.MainTableIdentifier = "Orders";
        // The orders are not made with Dataset, because that would open them before they are
        // linked to the customers.
        fOrders = TcMetadataset::CreateIn(Session->CT(), parts);
        // The customers get a plain pointer while fOrders remains the owner, so the orders must
        // stay alive while the customers are being moved through.
        fCustomers->DetailDatasets().push_back(fOrders.get());
        TcRelationInfo relation;
        relation.BaseColumnID = 90112;
        relation.BaseColumnIdentifier = "CUSTOMER";
        relation.RefColumnIdentifier = "ID";
        // Orders.CUSTOMER refers to the customers' ID. With this link the orders are those of the
        // current customer, which is what the nested band and its aggregates work on.
        fOrders->SetMasterDataset(*fCustomers, relation);
        fOrders->DefaultSQL();
        fOrders->Open();
    }
    void TearDown() override {
        // Both datasets go before the base class ends the session they were created in.
        fOrders.reset();
        fCustomers.reset();
        // The separator is not tied to one report, so a test that changed it would otherwise
        // affect the templates of the tests after it.
        SetGenerateReportSeparator("%");
        ExportsFixture::TearDown();
    }
    // Joins the report's lines with a line break after each, so a report with any lines ends in
    // one even if its template does not. Without aResolve a custom variable is an error.
    std::string Report(const std::string& aTemplate,
                       const TGenerateReport_ResolveCustomVariable& aResolve = {}) {
        TStringList lines;
        lines.SetText(aTemplate);
        auto out = GenerateReportFromLines(lines, {fCustomers.get(), fOrders.get()}, aResolve);
        std::string text;
        for (int i = 0; i < out->Count(); ++i)
            text += (*out)[i] + "\n";
        return text;
    }
    // Only EDeveloper is turned into text; any other exception leaves the function and fails the
    // test.
    std::string ErrorOf(const std::string& aTemplate) {
        try {
            Report(aTemplate);
        } catch (const EDeveloper& e) {
            return e.what();
        }
        return "(no error)";
    }

    std::unique_ptr<TcMetadataset> fCustomers;
    std::unique_ptr<TcMetadataset> fOrders;
};

TEST_F(ReportBandsTest, NestedBandsWithAggregatesGiveTheGoldenReport) {
    // The title stands outside the main band and is copied with its tag unresolved. Inside, the
    // band is repeated per customer, and the handler answers %#Who% with the name in brackets,
    // without the # sign.
    const std::string report = Report(R"(<h1>%Title% stays: 100%</h1>
%StartBand:main%
<h2>%Name% (%City%)</h2>
%StartDeleteIfEmpty:orders:Orders.ID%
<table>
%StartBand:Orders%
<tr><td>%ID%</td><td>%Customer%</td><td>%OrderDate%</td><td>%Field:Amount:5d%</td></tr>
%EndBand:Orders%
</table>
<p>%Count:Orders.ID% orders, %Sum:Orders.Amount:.2f% in all, at most %Max:Orders.Amount:.0f%</p>
%EndDeleteIfEmpty:orders%
<p>for %#Who%</p>
%EndBand:main%
<p>end</p>)",
                                      [](const std::string& aName) { return "[" + aName + "]"; });
    // Customer 2 has 15 + 16 = 31.00 with a maximum of 16, customer 3 has 22 + 23 + 24 = 69.00.
    // The format 5d pads 15 to five places. Customer 4 has no orders, so the whole table and its
    // totals are gone and just an empty line is left.
    EXPECT_EQ(report, R"(<h1>%Title% stays: 100%</h1>
<h2>Customer 002 (Leiden)</h2>

<table>
<tr><td>21</td><td>Customer 002</td><td>04-01-2026</td><td>   15</td></tr>
<tr><td>22</td><td>Customer 002</td><td>05-01-2026</td><td>   16</td></tr>

</table>
<p>2 orders, 31.00 in all, at most 16</p>

<p>for [Who]</p>
<h2>Customer 003 (Delft)</h2>

<table>
<tr><td>31</td><td>Customer 003</td><td>05-01-2026</td><td>   22</td></tr>
<tr><td>32</td><td>Customer 003</td><td>06-01-2026</td><td>   23</td></tr>
<tr><td>33</td><td>Customer 003</td><td>07-01-2026</td><td>   24</td></tr>

</table>
<p>3 orders, 69.00 in all, at most 24</p>

<p>for [Who]</p>
<h2>Customer 004 (Gouda)</h2>

<p>for [Who]</p>
<p>end</p>
)");
}

TEST_F(ReportBandsTest, ATemplateWithoutMainBandIsProcessedOnceWithAnotherSeparator) {
    // With this separator a percent sign is plain text, and a $$ without a partner on its line
    // stays as it is. The name comes from the first customer, 2, while the count covers all three.
    SetGenerateReportSeparator("$$");
    EXPECT_EQ(Report("First: $$Customer.Name$$ of $$Count:Customer.ID$$ costs 5%\nline with one $$ only\n"),
              "First: Customer 002 of 3 costs 5%\nline with one $$ only\n");
}

TEST_F(ReportBandsTest, UnknownTagsDatasetsAndVariablesAreClearErrors) {
    // Two percent signs in a row are a variable with an empty name, not an escaped sign.
    // Sum:Amount without a dataset fails inside the main band, although Sum:Orders.Amount works
    // there.
    const struct {
        const char* Template;
        const char* Error;
    } kCases[] = {
        {"%StartBand:main%\n%Nope%\n%EndBand:main%", "Could not resolve variable \"Nope\"."},
        {"%Customer.Nope%", "Could not resolve variable \"Customer.Nope\"."},
        {"%Invoice.Number%", "Cannot resolve dataset Invoice."},
        {"%%", "Could not resolve variable \"\"."},
        {"%#Who%", "Cannot resolve #Who. Please specify a handler to resolve custom variables."},
        {"%StartBand:main%\n%Sum:Amount%\n%EndBand:main%",
         "Cannot resolve Sum:Amount within the CUSTOMER band."},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ErrorOf(c.Template), c.Error) << c.Template;
    // customer 4 has no orders: their average divides by zero
    fCustomers->Last();
    // The check below only means something on customer 4, so the test stops if the dataset is
    // elsewhere. The failed division is reported with the same message as an unknown variable.
    ASSERT_EQ(fCustomers->KeyValue(), "4");
    EXPECT_EQ(ErrorOf("%Avg:Orders.Amount%"), "Could not resolve variable \"Avg:Orders.Amount\".");
}

} // namespace
} // namespace vor::test
