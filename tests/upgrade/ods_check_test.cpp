// The decision of the on-disk structure checks, as a table of versions, and
// the check on the Firebird server here.
#include <gtest/gtest.h>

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
