// Following the foreign keys of the cache database: cascading a key change,
// testing whether a key is referenced, and the errors of unknown metadata.
#include <gtest/gtest.h>

#include <functional>

#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/referential/referential.hpp"
#include "referential_fixture.hpp"

namespace vor {
namespace {

using test::ErrorOf;
using Referential = test::ReferentialTest;

TEST_F(Referential, CascadingUpdateChangesEveryReferenceAndNothingElse) {
    CascadingUpdate(*CT, "R_KIND", "1", "7");
    EXPECT_EQ(Rows("SELECT ID, KIND, ALTKIND FROM R_ITEM ORDER BY ID"),
              (std::vector<std::string>{"10|7|2", "11|7|7"}));
    EXPECT_EQ(Rows("SELECT ID, KIND FROM R_NOTE"), (std::vector<std::string>{"20|3"}));
    // the referenced row itself is the caller's; nothing is committed
    EXPECT_EQ(Rows("SELECT ID FROM R_KIND ORDER BY ID"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(DB->Transaction().InTransaction());
    DB->Transaction().Rollback(false);
    EXPECT_EQ(Rows("SELECT KIND FROM R_ITEM ORDER BY ID"), (std::vector<std::string>{"1", "1"}));
}

TEST_F(Referential, CascadingUpdateOfAnUnreferencedKeyChangesNothing) {
    CascadingUpdate(*CT, "r_kind", "99", "7"); // identifiers compare without case
    EXPECT_EQ(Rows("SELECT KIND, ALTKIND FROM R_ITEM ORDER BY ID"), (std::vector<std::string>{"1|2", "1|1"}));
    // a table that nothing references has nothing to update
    CascadingUpdate(*CT, "R_LONELY", "1", "2");
}

TEST_F(Referential, RecordIsReferencedCountsEveryReferencingColumn) {
    struct Case {
        const char* Key;
        bool Referenced;
    };
    for (const Case& c : {Case{"1", true}, Case{"2", true}, Case{"3", true}, Case{"99", false}})
        EXPECT_EQ(RecordIsReferenced(*CT, "R_KIND", c.Key), c.Referenced) << c.Key;
    // no foreign key points at the table: nothing counted, not referenced
    EXPECT_FALSE(RecordIsReferenced(*CT, "R_LONELY", "1"));
}

TEST_F(Referential, ExclusionSkipsOnlyTheExcludedColumn) {
    // key 2 is held only by R_ITEM.ALTKIND
    EXPECT_FALSE(RecordIsReferencedWithExclusion(*CT, "R_KIND", "2", "R_ITEM", "ALTKIND"));
    // key 1 is also held by R_ITEM.KIND, another column of the same base table
    EXPECT_TRUE(RecordIsReferencedWithExclusion(*CT, "R_KIND", "1", "R_ITEM", "ALTKIND"));
    EXPECT_TRUE(RecordIsReferencedWithExclusion(*CT, "R_KIND", "3", "R_ITEM", "KIND"));
    EXPECT_FALSE(RecordIsReferencedWithExclusion(*CT, "R_KIND", "3", "R_NOTE", "KIND"));
    // no exclusion table given: every foreign key counts
    EXPECT_TRUE(RecordIsReferencedWithExclusion(*CT, "R_KIND", "2", "", "ALTKIND"));
}

TEST_F(Referential, UnknownMetadataIsAnInternalErrorAtTheRoutinesLocation) {
    struct Case {
        std::function<void()> Call;
        const char* Location;
        const char* Text;
    };
    const std::vector<Case> cases{
        {[&] { CascadingUpdate(*CT, "R_NONE", "1", "2"); }, "Cascading update", "Unknown table."},
        {[&] { CascadingUpdate(*CT, "R_LOOSE", "1", "2"); }, "Cascading update", "Unexpected condition."},
        {[&] { RecordIsReferenced(*CT, "R_NONE", "1"); }, "Record is referenced", "Unknown table."},
        {[&] { RecordIsReferenced(*CT, "R_LOOSE", "1"); }, "Record is referenced", "Unexpected condition."},
        {[&] { RecordIsReferencedWithExclusion(*CT, "R_KIND", "1", "R_NONE", "KIND"); },
         "Record is referenced", "Unknown exclusion table."},
        {[&] { RecordIsReferencedWithExclusion(*CT, "R_KIND", "1", "R_ITEM", "NONE"); },
         "Record is referenced", "Unknown exclusion column."},
    };
    for (const Case& c : cases) {
        const std::string error = ErrorOf(c.Call);
        EXPECT_NE(error.find(c.Location), std::string::npos) << error;
        EXPECT_NE(error.find(c.Text), std::string::npos) << error;
    }
}

TEST_F(Referential, ValuesAreBoundAndDatabaseErrorsBecomeInternalErrors) {
    // a value that would widen the WHERE clause were it pasted in is a
    // parameter the integer column cannot take
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { CascadingUpdate(*CT, "R_KIND", "1 OR 1=1", "5"); },
                                            [&] { RecordIsReferenced(*CT, "R_KIND", "0 OR 1=1"); },
                                            [&] { CascadingUpdate(*CT, "R_KIND", "1", "not a number"); }}) {
        const std::string error = ErrorOf(call);
        EXPECT_NE(error.find("Internal error"), std::string::npos) << error;
        EXPECT_NE(error.find("Cannot convert"), std::string::npos) << error;
    }
    EXPECT_EQ(Rows("SELECT KIND, ALTKIND FROM R_ITEM ORDER BY ID"), (std::vector<std::string>{"1|2", "1|1"}));
}

TEST_F(Referential, AnIdentifierThatIsNoObjectNameNeverReachesAStatement) {
    TcmTable& columns = *Cache().Tables(tblColumn);
    TcmRecord& column = *columns.Find(9312);
    column.Edit();
    column.SetAsString(fldColumn_Identifier, "KIND=KIND OR 1");
    column.Post();
    const std::string error = ErrorOf([&] { RecordIsReferenced(*CT, "R_KIND", "99"); });
    EXPECT_NE(error.find("Invalid object name"), std::string::npos) << error;
    EXPECT_NE(ErrorOf([&] { CascadingUpdate(*CT, "R_KIND", "1", "7"); }), "");
    EXPECT_EQ(Rows("SELECT KIND FROM R_ITEM ORDER BY ID"), (std::vector<std::string>{"1", "1"}));
}

} // namespace
} // namespace vor
