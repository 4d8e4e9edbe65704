// A table past the relation-format limit of Firebird is recreated (renamed
// away and back) before anything else; one at the limit is left alone.
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

class RelationFormatsTest : public TransformFixture {
protected:
    int32_t Format() {
        const std::vector<std::string> rows =
            Rows("SELECT RDB$Format FROM RDB$Relations WHERE RDB$Relation_Name = 'FMT'");
        return rows.empty() ? 0 : std::stoi(rows.front());
    }
    //! Alters the table until its format count reaches aFormats (adding and
    //! dropping a scratch column, which may stay behind).
    void AlterUntil(int32_t aFormats) {
        auto db = Database->Connect();
        for (int32_t format = Format(); format < aFormats; ++format) {
            db->ExecSQL(fScratch ? "ALTER TABLE FMT DROP SCRATCH" : "ALTER TABLE FMT ADD SCRATCH INTEGER");
            fScratch = !fScratch;
            db->Transaction().Commit();
            db->Transaction().StartTransaction();
        }
        db->Transaction().Commit();
    }
    bool fScratch = false;
};

TEST_F(RelationFormatsTest, TableWith206FormatsIsRecreated) {
    Exec(
        {"INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_) VALUES (9001, 'D_TEXT', "
         "'D_TEXT', 'STR', 20)",
         "INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (9101, 'FMT', 'FMT', "
         "'N')",
         "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, "
         "Required) "
         "VALUES (9201, 9101, 1, 'A', 'A', 'A', 9001, 'N')"});
    Execute(Csm2Db());
    Exec({"INSERT INTO FMT (A) VALUES ('kept')"});

    AlterUntil(cMaxRelationFormats);
    EXPECT_EQ(Format(), 205);
    EXPECT_EQ(Joined(Csm2Db()).find("Recreating table"), std::string::npos);

    AlterUntil(cMaxRelationFormats + 1);
    EXPECT_EQ(Format(), 206);
    const std::vector<std::string> script = Csm2Db();
    EXPECT_NE(Joined(script).find("// Recreating table FMT (reset limited Firebird relation formats)\n"
                                  "CREATE TABLE TMP$FMT (\n   A D_TEXT"),
              std::string::npos)
        << Joined(script);
    Execute(script);
    EXPECT_LT(Format(), 5);
    EXPECT_EQ(Rows("SELECT A FROM FMT"), std::vector<std::string>{"kept"});
    EXPECT_EQ(Joined(Csm2Db()), "");
}

} // namespace
} // namespace vor::test
