// The conceptual-to-physical run on a real embedded database: the conceptual
// model in, the physical model rows out, the script written and executed,
// and a second run with nothing to do.
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

class Pim2CsmTest : public TransformFixture {
protected:
    //! A simple class NUMBER and a complex class PERSON identified by PERSONNR of type NUMBER.
    void NumberAndPerson() {
        Exec({"INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, Datatype_, ORW_Indicator) "
              "VALUES "
              "(8001, 8001, 1, 'S', 'Number', 'NUMBER', 'INT', 'O')",
              "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName, IsLookup, "
              "GenerateKey) "
              "VALUES (8002, 8002, 1, 'C', 'Person', 'PERSON', 'Persons', 'N', 'N')",
              Attribute(8101, 8002, 1, "Person nr", "PERSONNR", 8001, "S", "R"),
              "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, NrOfAttributes) VALUES (8201, 8201, "
              "1, 8002, "
              "'I', 1)",
              "INSERT INTO Orv$RuleAttribute (ID, Rule_, SeqNr, Attribute_) VALUES (8211, 8201, 1, 8101)"});
    }
    static std::string Attribute(int aID, int aClass, int aSeqNr, const std::string& aName,
                                 const std::string& aIdentifier, int aType, const char* aTypeKind,
                                 const char* aORW) {
        return Format(
            "INSERT INTO Orv$Attribute (ID, SyncID, Model_, PartOf, SeqNr, Name, Identifier, RefersTo, "
            "RefersToType, ORW_Indicator, ShortName) VALUES (%d, %d, 1, %d, %d, '%s', '%s', %d, '%s', '%s', "
            "'%s')",
            {aID, aID, aClass, aSeqNr, aName, aIdentifier, aType, std::string(aTypeKind), std::string(aORW),
             aName});
    }
    //! Every physical-model row the run writes, for comparing two runs.
    std::vector<std::string> PhysicalModel() {
        std::vector<std::string> rows;
        for (const char* sql :
             {"SELECT ID, SyncID, Identifier, Datatype, Required, Orv$CachedQuery FROM Orv$Domain ORDER BY "
              "ID",
              "SELECT ID, SyncID, Identifier, IsVirtual, UseGenerator, Orv$CachedQuery, SuperType_ FROM "
              "Orv$Table "
              "ORDER BY ID",
              "SELECT ID, SyncID, Orv$Table, SeqNr, Identifier, Orv$Domain, Orv$Index, Orv$ForeignKey, "
              "LinkedColumn "
              "FROM Orv$Column ORDER BY ID",
              "SELECT ID, SyncID, Identifier, Orv$Table, Primary_, Unique_, NrColumns FROM Orv$Index ORDER "
              "BY ID",
              "SELECT ID, Orv$Index, Orv$Column, SeqNr FROM Orv$IndexColumn ORDER BY ID",
              "SELECT ID, SyncID, Identifier, Orv$BaseColumn, Orv$RefColumn FROM Orv$ForeignKey ORDER BY ID",
              "SELECT ID, Identifier, SQL FROM Orv$CachedQuery ORDER BY ID",
              "SELECT ID, Identifier, IsHidden FROM Orv$View WHERE Orv$ViewType = 'DATA' ORDER BY ID"})
            for (const std::string& row : Rows(sql))
                rows.push_back(row);
        return rows;
    }
};

TEST_F(Pim2CsmTest, NumberAndPersonEndToEnd) {
    NumberAndPerson();
    Pim2Csm();
    EXPECT_EQ(Rows("SELECT SyncID, Identifier, Datatype, Required FROM Orv$Domain"),
              std::vector<std::string>{"8001|NUMBER|INT|N"});
    EXPECT_EQ(
        Rows("SELECT T.SyncID, T.Identifier, T.IsVirtual, T.UseGenerator, CQ.IsGenerated FROM Orv$Table T "
             "JOIN Orv$CachedQuery CQ ON CQ.ID = T.Orv$CachedQuery"),
        std::vector<std::string>{"8002|PERSON|N|N|Y"});
    EXPECT_EQ(
        Rows("SELECT C.SeqNr, C.Identifier, D.Identifier, C.Required, I.Identifier FROM Orv$Column C JOIN "
             "Orv$Domain D ON D.ID = C.Orv$Domain JOIN Orv$Index I ON I.ID = C.Orv$Index"),
        std::vector<std::string>{"1|PERSONNR|NUMBER|Y|PK8201_PERSON"});
    EXPECT_EQ(
        Rows("SELECT I.Identifier, I.Primary_, I.Unique_, I.NrColumns, (SELECT COUNT(*) FROM Orv$IndexColumn "
             "IC WHERE IC.Orv$Index = I.ID) FROM Orv$Index I"),
        std::vector<std::string>{"PK8201_PERSON|Y|Y|1|1"});
    EXPECT_EQ(Rows("SELECT Identifier FROM Orv$Rule WHERE ID = 8201"),
              std::vector<std::string>{"PK8201_PERSON"});
    EXPECT_EQ(Rows("SELECT Identifier, IsHidden FROM Orv$View WHERE Orv$ViewType = 'DATA'"),
              std::vector<std::string>{"PERSON|Y"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$TrafoAction"), std::vector<std::string>{"0"});

    const std::vector<std::string> script = Csm2Db();
    const std::string text = Joined(script);
    for (const char* expected :
         {"CREATE DOMAIN NUMBER AS Integer;", "CREATE TABLE PERSON (", "   PERSONNR NUMBER NOT NULL",
          "ALTER TABLE PERSON ADD CONSTRAINT PK8201_PERSON "
          "PRIMARY KEY (PERSONNR);"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    Execute(script);
    EXPECT_EQ(Rows("SELECT TRIM(RF.RDB$Field_Name), TRIM(RF.RDB$Field_Source), RF.RDB$Null_Flag FROM "
                   "RDB$Relation_Fields RF WHERE RF.RDB$Relation_Name = 'PERSON'"),
              std::vector<std::string>{"PERSONNR|NUMBER|1"});
    EXPECT_EQ(
        Rows(
            "SELECT TRIM(RDB$Constraint_Name), TRIM(RDB$Constraint_Type) FROM RDB$Relation_Constraints WHERE "
            "RDB$Relation_Name = 'PERSON' AND RDB$Constraint_Type = 'PRIMARY KEY'"),
        std::vector<std::string>{"PK8201_PERSON|PRIMARY KEY"});

    // a second run changes no model row and writes no script
    const std::vector<std::string> before = PhysicalModel();
    Pim2Csm();
    EXPECT_EQ(PhysicalModel(), before);
    EXPECT_EQ(Joined(Csm2Db()), "");
}

} // namespace
} // namespace vor::test
