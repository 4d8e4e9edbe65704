// Derived metadata of a built cache, the mapping's handling of missing
// parts, and the text of constraint code.
#include <gtest/gtest.h>

#include "cachedb_fixture.hpp"
#include "core/exceptions.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/derived_metadata.hpp"

namespace vor {
namespace {

using test::TestCacheSession;

// Checks how derived column and table records follow from the model, the custom records and the
// meta version, and how the mapping and constraint code react to odd input. SetUp builds the cache
// first and then binds the global tbl, fld and idx variables at meta version 33, because the
// helpers look tables up through them. A test changes a source record, calls Derive to derive it
// again, and reads the outcome with Derived or from the derived table. The constraint code test
// needs neither database nor cache.
class DerivedTest : public ::testing::Test {
protected:
    void SetUp() override {
        fDB = test::CacheFixtureDatabase().Connect();
        test::BuildCache(*fDB, fSession);
        CreateCacheDBMapping(33, Cache());
    }
    TcCacheDB& Cache() { return *fSession.Cache; }
    std::string Derived(int32_t aColumnID, int32_t aField) {
        return Cache().Tables(tblDerivedColumn)->Find(aColumnID)->Nvl(aField, "<null>");
    }
    // Works on the cache SetUp built instead of building a new one, so results replace what was
    // derived before. The meta version is set on the session before the builder receives it, and
    // stays there after the call.
    void Derive(int32_t aMetaVersion, TcmRecord& aRecord, bool aTable) {
        fSession.Meta = aMetaVersion;
        TcCreateCacheDB builder(fDB->Transaction(), fSession);
        builder.SetCacheDB(&Cache());
        if (aTable)
            builder.DeriveMetaDataTable(aRecord);
        else
            builder.DeriveMetaDataColumn(aRecord);
    }
    // Declared before the session, so the connection is destroyed after it.
    std::unique_ptr<TcDatabase> fDB;
    TestCacheSession fSession;
};

TEST_F(DerivedTest, CustomValueOverridesUntilClearedAndUnchangedDerivationChangesNothing) {
    TcmRecord& column = *Cache().Tables(tblColumn)->Find(9302);
    // Reset here so that the flag tells only what the following derivation does.
    fSession.fChanged = false;
    Derive(33, column, false);
    EXPECT_FALSE(fSession.CacheDBChanged()); // nothing changed since the build
    EXPECT_EQ(Derived(9302, fldDerivedColumn_Name), "Custom name");
    EXPECT_TRUE(ClearCustomColumnRecord(Cache(), 9302));
    EXPECT_FALSE(ClearCustomColumnRecord(Cache(), 9302)); // nothing left to clear
    EXPECT_FALSE(ClearCustomColumnRecord(Cache(), 1));    // no custom record
    Derive(33, column, false);
    EXPECT_TRUE(fSession.CacheDBChanged());
    EXPECT_EQ(Derived(9302, fldDerivedColumn_Name), "Model name");
    // the generated key ignores what its custom row says
    TcmRecord& custom = GetOrCreateCustomColumnRecord(Cache(), 9301);
    // Both custom values contradict the expected result (X against GT_ITEM, N against Y), so a
    // derivation that used the custom row would be noticed.
    custom.Edit();
    custom.SetAsString(custom.ColumnNrByIdentifier("IBGENERATOR"), "X");
    custom.SetAsString(custom.ColumnNrByIdentifier("USEGENERATOR"), "N");
    custom.Post();
    Derive(33, *Cache().Tables(tblColumn)->Find(9301), false);
    EXPECT_EQ(Derived(9301, fldDerivedColumn_IBGenerator), "GT_ITEM");
    EXPECT_EQ(Derived(9301, fldDerivedColumn_UseGenerator), "Y");
}

TEST_F(DerivedTest, ResetDropsTheCustomisationOfUnlistedColumns) {
    // The custom name of column 9302 has to go because its column is not in this list.
    const std::vector<std::string> listed{"ID", "KIND"};
    TcCreateCacheDB::ResetCustomColumns(Cache(), fDB->Transaction(), fSession, 9001, nullptr, &listed);
    EXPECT_EQ(Derived(9302, fldDerivedColumn_Name), "Model name");
    // Counted in the same transaction as the reset, which therefore sees the removal before any
    // commit.
    EXPECT_EQ(fDB->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$CustomColumn WHERE ID = 9302"), 0);
    fDB->Transaction().Rollback(false); // the fixture keeps its custom row
}

TEST_F(DerivedTest, TableFilterIsDerivedFromMetaVersion14) {
    TcmRecord& table = *Cache().Tables(tblTable)->Find(9001);
    const int filter = table.ColumnNrByIdentifier("ORV$FILTER");
    table.Edit();
    table.SetAsString(filter, "5");
    table.Post();
    TcmTable& derived = *Cache().Tables(tblDerivedTable);
    // The filter has its own position in the derived table, so the number found in the source
    // table is not reused.
    const int derivedFilter = derived.ColumnByIdentifier("ORV$FILTER");
    // The same record with filter 5 is derived twice: version 13 leaves the derived filter null,
    // version 14 copies the 5.
    Derive(13, table, true);
    EXPECT_TRUE(derived.Find(9001)->IsNull(derivedFilter));
    Derive(14, table, true);
    EXPECT_EQ(derived.Find(9001)->GetAsString(derivedFilter), "5");
}

TEST_F(DerivedTest, MappingBindsByMetaVersionAndNamesWhatIsMissing) {
    // A marker that no binding would produce by chance, so finding it again proves the variable
    // was left alone.
    fldCachedQuery_IsGenerated = 77;
    CreateCacheDBMapping(5, Cache());
    EXPECT_EQ(fldCachedQuery_IsGenerated, 77); // not bound at meta version 5
    CreateCacheDBMapping(6, Cache());
    EXPECT_EQ(fldCachedQuery_IsGenerated, Cache().Tables(tblCachedQuery)->ColumnByIdentifier("ISGENERATED"));
    // an index dropped as a duplicate of another's key is bound to that one
    EXPECT_GE(idxColumn_Orv_Table, 0);
    EXPECT_EQ(idxColumn_Orv_Table_FK1, idxColumn_Orv_Table);
    TcmTable& filters = *Cache().Tables(tblFilter);
    filters.KillIndex(filters.Indexes(filters.IndexByIdentifier("UC1_ORV$FILTER")));
    // Clears the binding made by SetUp. Without this the last check would pass even if mapping
    // stopped at the missing index.
    tblProcessFlow = -1;
    try {
        CreateCacheDBMapping(33, Cache());
        FAIL() << "no error";
    } catch (const EInternal& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("_lCacheDBMapping.IndexByIdentifier: Index UC1_ORV$FILTER not found."),
                  std::string::npos)
            << text;
        // Only an index was removed, so the collected error may not complain about columns.
        EXPECT_EQ(text.find("ColumnByIdentifier"), std::string::npos) << text;
    }
    EXPECT_EQ(Cache().Tables(tblProcessFlow)->Identifier(), "ORV$PROCESSFLOW"); // the rest was bound
}

TEST(ConstraintCode, ProcedureTexts) {
    struct Case {
        TLanguage Language;
        const char* Code;
        bool ForTest;
        const char* Message;
        bool Testable;
        const char* Text;
    };
    // A bare condition is wrapped in a check that raises the message, or a default text in the
    // given language when the message is empty. For a test the value is a parameter; otherwise it
    // is read from the field and null passes. A leading exclamation mark is dropped and makes the
    // code untestable, and a quote in the message is doubled. Code that starts with begin, in any
    // letter case, is kept as the body and only gets a header.
    const Case cases[] = {
        {lEN, "Value > 0", true, "", true,
         "procedure Check(Value: Variant);\r\nbegin \r\nif not (Value > 0) then EUsr('Invalid "
         "value.');\r\nend;\r\n"},
        {lNL, "Value > 0", false, "", true,
         "procedure Check(aField: TField);\r\nvar Value: Variant;\r\nbegin \r\nValue := "
         "aField.AsVariant;\r\nif not "
         "VarIsNull(Value) and not (Value > 0) then EUsr('Ongeldige waarde.');\r\nend;\r\n"},
        {lEN, "!Value <> ''", true, "It's wrong", false,
         "procedure Check(Value: Variant);\r\nbegin \r\nif not (Value <> '') then EUsr('It''s "
         "wrong');\r\nend;\r\n"},
        {lEN, "Begin X; eNd;", true, "", true, "procedure Check(Value: Variant);\r\nBegin X; eNd;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        std::string text;
        bool testable = false;
        BuildConstraintCode(c.Language, "Check", c.Code, text, testable, c.ForTest, c.Message);
        EXPECT_EQ(testable, c.Testable);
        EXPECT_EQ(text, c.Text);
    }
}

} // namespace
} // namespace vor
