// The status-view cache over the fixture application, with and without the
// session's cache database: sort keys ignoring case, later loads first
// among equal keys, broken views left out, flushing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"
#include "platform/search/status_views.hpp"
#include "platform/views/statusview_defs.hpp"

namespace vor::test {
namespace {

// Drives TcStatusViews through CheckCache, GetItem and FlushCache against the rows of ExtraRows,
// once with the session's cache database and once reading the plain database. Both runs must give
// the same order, so the test repeats one body and differs only in how the broken view S4 gets in:
// as a committed SQL row, or as a record added to the cache's own table after login. The views are
// compared by sort key, whose letter case tells the three apart.
class StatusViewsTest : public MetadatasetFixture {
protected:
    //! Loaded in identifier order: S1 (key b), S2 (A), S3 (a); S4, broken,
    //! comes after the cache build, which would refuse it.
    std::vector<std::string> ExtraRows() const override {
        std::vector<std::string> rows;
        const char* views[][2] = {{"S1", "b"}, {"S2", "A"}, {"S3", "a"}};
        int id = 8601;
        for (const auto& view : views)
            rows.push_back("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript) VALUES (" +
                           std::to_string(id++) + ", 'STAT', '" + view[0] + "', '" + view[0] +
                           "', 'Version = 5\nStatusview\n  SortKey = " + view[1] + "\nEnd\n')");
        return rows;
    }
    static std::vector<std::string> Identifiers(const TcStatusViews& aViews) {
        std::vector<std::string> identifiers;
        for (int i = 0; i < aViews.Count(); ++i)
            identifiers.push_back(aViews.GetItem(i).SortKey());
        return identifiers;
    }
};

TEST_F(StatusViewsTest, LoadsOnceOrderedBySortKey) {
    // The cached run has to come first: the other run commits S4 to the database, and a later
    // cache build would then refuse it.
    for (const bool withCache : {true, false}) {
        SCOPED_TRACE(withCache ? "cache database" : "database");
        const std::string broken = "Version = 5\nStatusview\n  Frobnicate\nEnd\n";
        if (!withCache) {
            auto db = Database->Connect();
            db->ExecSQL("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript) VALUES (8609, "
                        "'STAT', 'S4', 'S4', '" +
                        broken + "')");
            db->Transaction().Commit();
        }
        auto session = LoginAs(kFirstUserName, withCache);
        if (withCache) {
            // Works on the table inside the session's cache database, so the change stays out of
            // the fixture database.
            TcmTable& views = *dynamic_cast<TcSessionCacheDB&>(*session->CacheDB())
                                   .CacheDatabase()
                                   .TableByIdentifier("ORV$VIEW");
            TcmRecordPtr row(views.NewRecord());
            // Starting from a copy of S1 fills the columns that are not set below.
            row->Assign(*views.Find(idxView_Orv_ViewType_Identifier, std::vector<std::string>{"STAT", "S1"}));
            row->SetAsString(views.ColumnByIdentifier("ID"), "8609");
            row->SetAsString(views.ColumnByIdentifier("IDENTIFIER"), "S4");
            row->SetAsString(views.ColumnByIdentifier("VIEWSCRIPT"), broken);
            views.Add(row.get());
            // Given up only after Add has returned, so a throwing Add still leaves the record
            // owned by row.
            row.release();
        }
        TcStatusViews views(session->CT());
        EXPECT_EQ(views.Count(), 0);
        views.CheckCache();
        // S3 (a) and S2 (A) are equal without case, so S3, loaded later, comes first; S1 (b)
        // follows and S4 is missing.
        EXPECT_EQ(Identifiers(views), (std::vector<std::string>{"a", "A", "b"}));
        // The address is compared below: a second CheckCache that loaded again would make new
        // definitions.
        TcStatusviewDef* first = &views.GetItem(0);
        views.CheckCache();
        EXPECT_EQ(&views.GetItem(0), first) << "loaded once";
        views.FlushCache();
        EXPECT_EQ(views.Count(), 0);
        views.CheckCache();
        EXPECT_EQ(views.Count(), 3);
    }
}

} // namespace
} // namespace vor::test
