// The decision of the on-disk structure checks, as a table of versions, and
// the check on the Firebird server here.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ods_check.hpp"
#include "upgrade_support.hpp"

namespace vor::test {
namespace {

using vorlane::ODSRefusal;
using vorlane::TcODS;

constexpr const char* kNeeds21 =
    "This meta version update needs at least Firebird 2.1 and ODS version 11. If you use Firebird 2.1 (or "
    "later), please upgrade the ODS by performing a backup and restore.";
constexpr const char* kNeeds25 =
    "This meta version update needs at least Firebird 2.5 and ODS version 11.2. If you use Firebird 2.5 (or "
    "later), please upgrade the ODS by performing a backup and restore.";

TEST(ODSCheck, DecidesAsATableOfVersions) {
    struct Case {
        int32_t Step;
        std::optional<TcODS> ODS;
        const char* Refusal;
    };
    const Case cases[] = {
        {22, TcODS{10, 1}, kNeeds21}, {22, TcODS{11, 0}, ""},       {22, TcODS{11, 1}, ""},
        {22, TcODS{12, 0}, ""},       {22, std::nullopt, kNeeds21}, {25, TcODS{10, 1}, kNeeds25},
        {25, TcODS{11, 1}, kNeeds25}, {25, TcODS{11, 2}, ""},       {25, TcODS{12, 0}, ""},
        {25, TcODS{13, 0}, ""},       {25, std::nullopt, kNeeds25}, {24, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const std::string ods =
            c.ODS ? std::to_string(c.ODS->Major) + "." + std::to_string(c.ODS->Minor) : "none";
        EXPECT_EQ(ODSRefusal(c.Step, c.ODS), c.Refusal) << "step " << c.Step << ", ODS " << ods;
    }
}

//! A step's context whose transaction reports an on-disk structure version
//! from the monitoring table, or fails as a server without that table does.
class ODSContext final : public IUpdateContext, private IUpdateTransaction {
public:
    explicit ODSContext(std::optional<TcODS> aODS) : fODS(aODS) {}
    IUpdateTransaction& GetTransaction() override { return *this; }
    void ExecuteScript(const std::string&) override { throw std::runtime_error("no scripts in a check"); }
    void ExecuteXMLScript(const std::string&) override { throw std::runtime_error("no XML in a check"); }
    void ExecuteXMLFile(const std::string&) override { throw std::runtime_error("no XML in a check"); }
    std::vector<std::string> Queries;

private:
    void Commit(bool) override {}
    void StartTransaction() override {}
    bool InTransaction() override { return true; }
    std::vector<TcUpdateRow> Query(const std::string& aSQL) override {
        Queries.push_back(aSQL);
        if (!fODS) throw std::runtime_error("Table unknown MON$DATABASE");
        return {TcUpdateRow{std::to_string(fODS->Major), std::to_string(fODS->Minor)}};
    }
    std::optional<TcODS> fODS;
};

// The delivered steps' own checks, on transactions that report ODS 10, 11.1
// and 11.2, and on one that cannot say.
TEST(ODSCheck, TheDeliveredStepsCheckTheODSTheirTransactionReports) {
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    TcUpdates& updates = *plugins.Updates().at(0)->Updates;
    auto step = [&](int32_t aVersion) -> TcBaseUpdate& {
        for (int32_t i = 0; i < updates.Count(); ++i)
            if (updates.Items(i).Version() == aVersion) return updates.Items(i);
        throw std::runtime_error("no step " + std::to_string(aVersion));
    };
    struct Case {
        std::optional<TcODS> ODS;
        const char* Step22;
        const char* Step25;
    };
    const Case cases[] = {
        {TcODS{10, 1}, kNeeds21, kNeeds25},
        {TcODS{11, 1}, "", kNeeds25},
        {TcODS{11, 2}, "", ""},
        {std::nullopt, kNeeds21, kNeeds25},
    };
    for (const Case& c : cases) {
        for (const auto& [version, refusal] :
             {std::pair<int32_t, const char*>{22, c.Step22}, {25, c.Step25}}) {
            ODSContext context(c.ODS);
            std::string error;
            try {
                step(version).Check(context);
            } catch (const std::exception& e) {
                error = e.what();
            }
            const std::string ods =
                c.ODS ? std::to_string(c.ODS->Major) + "." + std::to_string(c.ODS->Minor) : "none";
            EXPECT_EQ(error, refusal) << "step " << version << ", ODS " << ods;
            ASSERT_EQ(context.Queries.size(), 1u);
            EXPECT_NE(context.Queries[0].find("MON$DATABASE"), std::string::npos);
        }
    }
}

TEST(ODSCheck, StepsPassTheirChecksOnThisServer) {
    PlatformDatabase db;
    auto connection = ConnectDatabase(db.Path());
    const int32_t major = connection->Transaction().GetDBInt("SELECT MON$ODS_MAJOR FROM MON$DATABASE");
    connection->Transaction().Commit(false);
    EXPECT_GE(major, 12);
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    TcUpdates& updates = *plugins.Updates().at(0)->Updates;
    TcUpdateContext context(*connection, kFixtureLogin, kFixturePassword);
    for (int32_t i = 0; i < updates.Count(); ++i) {
        if (updates.Items(i).Version() == 22 || updates.Items(i).Version() == 25) {
            EXPECT_NO_THROW(context.Check(&updates, updates.Items(i))) << updates.Items(i).Version();
        }
    }
    connection->Disconnect();
}

} // namespace
} // namespace vor::test
