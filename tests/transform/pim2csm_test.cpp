// The conceptual-to-physical run on a real embedded database: the conceptual
// model in, the physical model rows out, the script written and executed,
// and a second run with nothing to do.
#include <functional>

#include "core/exceptions.hpp"
#include "transform/pim2csm.hpp"
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

// The records are linked in memory only, so no database is needed. DeriveSupertype looks
// supertypes up by SyncID in the list it is given and follows them to the root.
TEST(Pim2CsmClassTest, SupertypesEndAtOneRoot) {
    // 1 is the root; 2 and 3 are its subtypes; 4 has both as supertypes (a diamond); 5 has its own root 6
    TcPIM2CSM_ClassList classes;
    // Only the SyncID, the supertypes and the identifier made from the SyncID differ between the
    // records; the rest is filler.
    auto add = [&](int32_t aSyncID, std::vector<int32_t> aSupertypes) {
        classes[aSyncID] = std::make_unique<TcPIM2CSM_Class>(aSyncID, std::move(aSupertypes), "", "", 0, 0, 0,
                                                             "", "C" + std::to_string(aSyncID), "C");
    };
    add(1, {});
    add(2, {1});
    add(3, {1});
    add(4, {3, 2});
    add(6, {});
    add(5, {6});
    // The loop starts when all six records are in the list, because a supertype that cannot be
    // found is an error, as class 10 shows below.
    for (auto& [syncID, record] : classes)
        record->DeriveSupertype(classes);
    // fSupertype is the root, not the direct parent. Class 4 reaches class 1 through both 2 and 3,
    // and meeting the same root twice is allowed.
    EXPECT_EQ(classes[4]->fSupertype, classes[1].get());
    // This list keeps the direct supertypes without the root. They were given as 3, 2 and come
    // back in ascending order.
    EXPECT_EQ(classes[4]->fSupertypeSyncIDList, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(classes[1]->fSupertype, nullptr);
    // Without an identification of its own, the root gets the artificial key. A subtype does not,
    // since it shares the table of its root.
    EXPECT_TRUE(classes[1]->fArtificialKey);
    EXPECT_FALSE(classes[4]->fArtificialKey);
    // two roots, and a cycle
    add(7, {1, 6});
    // Class 7 would end at both 1 and 6, and a class can live in the table of one root only.
    EXPECT_THROW(classes[7]->DeriveSupertype(classes), Exception);
    add(8, {9});
    add(9, {8});
    // 8 and 9 name each other, so following the supertypes never reaches a root. The error must
    // come instead of an endless walk.
    EXPECT_THROW(classes[8]->DeriveSupertype(classes), Exception);
    add(10, {99});
    // Supertype 99 is not in the list.
    EXPECT_THROW(classes[10]->DeriveSupertype(classes), Exception);
}

// The tests follow one path: conceptual rows go in, Pim2Csm turns them into physical rows, Csm2Db
// writes the script for these, and Execute runs that script on the same database. Exec is used for
// the statements that prepare or change the model.
class Pim2CsmTest : public TransformFixture {
protected:
    //! Runs aStep, then returns the database script of the physical model as it is.
    std::vector<std::string> Csm2DbAfter(const std::function<void()>& aStep) {
        aStep();
        return Csm2Db();
    }
    void NumberAndPerson() { Exec(NumberAndPersonModel()); }
    //! Every physical-model row the run writes, for comparing two runs.
    std::vector<std::string> PhysicalModel() {
        std::vector<std::string> rows;
        // Two results are compared row by row, so each query needs a fixed order. The IDs are
        // selected as well, so a row that was deleted and made again with the same content but a
        // new ID would count as a change.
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
    // The class with SyncID 8001 becomes a domain and keeps its SyncID, which is how later runs
    // can find the row again. The same holds for 8002 and its table.
    EXPECT_EQ(Rows("SELECT SyncID, Identifier, Datatype, Required FROM Orv$Domain"),
              std::vector<std::string>{"8001|NUMBER|INT|N"});
    // PERSON has an identification rule, so no key values need to be generated and UseGenerator is
    // "N". The join also proves that the table points to a cached query.
    EXPECT_EQ(
        Rows("SELECT T.SyncID, T.Identifier, T.IsVirtual, T.UseGenerator, CQ.IsGenerated FROM Orv$Table T "
             "JOIN Orv$CachedQuery CQ ON CQ.ID = T.Orv$CachedQuery"),
        std::vector<std::string>{"8002|PERSON|N|N|Y"});
    // The inner joins make this check stricter: a column without a domain or an index would drop
    // out and leave the result empty.
    EXPECT_EQ(
        Rows("SELECT C.SeqNr, C.Identifier, D.Identifier, C.Required, I.Identifier FROM Orv$Column C JOIN "
             "Orv$Domain D ON D.ID = C.Orv$Domain JOIN Orv$Index I ON I.ID = C.Orv$Index"),
        std::vector<std::string>{"1|PERSONNR|NUMBER|Y|PK8201_PERSON"});
    // The stored NrColumns is held against the counted index columns, and both must be 1.
    EXPECT_EQ(
        Rows("SELECT I.Identifier, I.Primary_, I.Unique_, I.NrColumns, (SELECT COUNT(*) FROM Orv$IndexColumn "
             "IC WHERE IC.Orv$Index = I.ID) FROM Orv$Index I"),
        std::vector<std::string>{"PK8201_PERSON|Y|Y|1|1"});
    // The rule in the conceptual model carries the same name as the index made from it.
    EXPECT_EQ(Rows("SELECT Identifier FROM Orv$Rule WHERE ID = 8201"),
              std::vector<std::string>{"PK8201_PERSON"});
    EXPECT_EQ(Rows("SELECT Identifier, IsHidden FROM Orv$View WHERE Orv$ViewType = 'DATA'"),
              std::vector<std::string>{"PERSON|Y"});
    // This model needs no artificial key and has no subtypes, so no action is recorded. The next
    // test has both and expects two.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$TrafoAction"), std::vector<std::string>{"0"});

    const std::vector<std::string> script = Csm2Db();
    const std::string text = Joined(script);
    for (const char* expected :
         {"CREATE DOMAIN NUMBER AS Integer;", "CREATE TABLE PERSON (", "   PERSONNR NUMBER NOT NULL",
          "ALTER TABLE PERSON ADD CONSTRAINT PK8201_PERSON "
          "PRIMARY KEY (PERSONNR);"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    Execute(script);
    // The database's own catalogue is read here, not the model. Names in the system tables are
    // padded with blanks, hence TRIM.
    EXPECT_EQ(Rows("SELECT TRIM(RF.RDB$Field_Name), TRIM(RF.RDB$Field_Source), RF.RDB$Null_Flag FROM "
                   "RDB$Relation_Fields RF WHERE RF.RDB$Relation_Name = 'PERSON'"),
              std::vector<std::string>{"PERSONNR|NUMBER|1"});
    // The filter on the type is needed because Firebird lists NOT NULL constraints in the same
    // table.
    EXPECT_EQ(
        Rows(
            "SELECT TRIM(RDB$Constraint_Name), TRIM(RDB$Constraint_Type) FROM RDB$Relation_Constraints WHERE "
            "RDB$Relation_Name = 'PERSON' AND RDB$Constraint_Type = 'PRIMARY KEY'"),
        std::vector<std::string>{"PK8201_PERSON|PRIMARY KEY"});

    // a second run changes no model row and writes no script
    const std::vector<std::string> before = PhysicalModel();
    Pim2Csm();
    EXPECT_EQ(PhysicalModel(), before);
    // The first script has been executed by now, so the model and the database agree and nothing
    // is left to write.
    EXPECT_EQ(Joined(Csm2Db()), "");
}

TEST_F(Pim2CsmTest, ArtificialKeysSubtypesAndForeignKeys) {
    NumberAndPerson();
    // Rows of type "S" become domains and rows of type "C" become tables. Attribute takes the
    // attribute's ID, its class, its sequence number, its name and identifier, and then the class
    // that is its type. So 8102 is the first attribute of CUSTOMER, with type CODE.
    Exec({"INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, Datatype_, Length_, "
          "ORW_Indicator) "
          "VALUES (8003, 8003, 1, 'S', 'Code', 'CODE', 'STR', 10, 'O')",
          // CUSTOMER has no identification: it gets an artificial key
          "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName) VALUES (8004, "
          "8004, 1, 'C', "
          "'Customer', 'CUSTOMER', 'Customers')",
          Attribute(8102, 8004, 1, "Name", "NAME", 8003, "S", "O"),
          // VIPCUSTOMER lives in CUSTOMER's table
          "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName) VALUES (8005, "
          "8005, 1, 'C', "
          "'Vip customer', 'VIPCUSTOMER', 'Vip customers')",
          "INSERT INTO Orv$SubtypeRelation (ID, Subtype_, Supertype_) VALUES (8301, 8005, 8004)",
          Attribute(8103, 8005, 1, "Discount", "DISCOUNT", 8001, "S", "O"),
          // PERSON refers to CUSTOMER
          Attribute(8104, 8002, 2, "Customer", "CUSTOMER", 8004, "C", "O")});
    Pim2Csm();
    // The artificial key ID takes position 1 in CUSTOMER, so NAME moves from 1 to 2. DISCOUNT
    // belongs to VIPCUSTOMER but is stored in CUSTOMER as column 3, and the subtype's own table
    // shows it as a virtual column. PERSON.CUSTOMER gets the domain of the key it refers to,
    // CUSTOMERID.
    EXPECT_EQ(
        Rows("SELECT T.Identifier, C.SeqNr, C.Identifier, D.Identifier, C.IsVirtual, C.Required FROM "
             "Orv$Column C JOIN Orv$Table T ON T.ID = C.Orv$Table JOIN Orv$Domain D ON D.ID = C.Orv$Domain "
             "ORDER BY T.Identifier, C.SeqNr"),
        (std::vector<std::string>{"CUSTOMER|1|ID|CUSTOMERID|N|Y", "CUSTOMER|2|NAME|CODE|N|N",
                                  "CUSTOMER|3|DISCOUNT|NUMBER|N|N", "PERSON|1|PERSONNR|NUMBER|N|Y",
                                  "PERSON|2|CUSTOMER|CUSTOMERID|N|N", "VIPCUSTOMER|1|DISCOUNT|NUMBER|Y|N"}));
    EXPECT_EQ(
        Rows("SELECT S.Identifier, R.Identifier FROM Orv$Table S JOIN Orv$Table R ON R.ID = S.SuperType_"),
        std::vector<std::string>{"VIPCUSTOMER|CUSTOMER"});
    // The number in the key's name is that of the attribute behind it, 8104, followed by the table
    // that holds the referring column.
    EXPECT_EQ(
        Rows("SELECT FK.Identifier, B.Identifier, R.Identifier FROM Orv$ForeignKey FK JOIN Orv$Column B ON "
             "B.ID = FK.Orv$BaseColumn JOIN Orv$Column R ON R.ID = FK.Orv$RefColumn"),
        std::vector<std::string>{"FK8104_PERSON|CUSTOMER|ID"});
    EXPECT_EQ(Rows("SELECT A.ActionType, COUNT(*) FROM Orv$TrafoAction A GROUP BY A.ActionType ORDER BY 1"),
              (std::vector<std::string>{"GEN.ARTKEY|1", "GEN.SUPCOL|1"}));
    const std::vector<std::string> script = Csm2Db();
    Execute(script);
    // The artificial key needs a source for its values, so the script creates a generator named
    // "G" plus the table.
    EXPECT_NE(Joined(script).find("CREATE GENERATOR GCUSTOMER;"), std::string::npos) << Joined(script);
    const std::vector<std::string> before = PhysicalModel();
    Pim2Csm();
    // Generated rows such as the key domain and the copied column have no counterpart of their own
    // in the conceptual model. A second run must still recognise them and not make them again.
    EXPECT_EQ(PhysicalModel(), before);
    EXPECT_EQ(Joined(Csm2Db()), "");

    // an identification rule on NAME takes the artificial key away again
    Exec({"INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, NrOfAttributes) VALUES (8202, 8202, 1, "
          "8004, "
          "'I', 1)",
          "INSERT INTO Orv$RuleAttribute (ID, Rule_, SeqNr, Attribute_) VALUES (8212, 8202, 1, 8102)"});
    Pim2Csm();
    // NAME now identifies CUSTOMER, so the generated key domain has no use left and must be
    // removed.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Domain WHERE Identifier = 'CUSTOMERID'"),
              std::vector<std::string>{"0"});
    // The reference from PERSON follows the key of CUSTOMER. Its domain changes from CUSTOMERID to
    // CODE, the domain of NAME.
    EXPECT_EQ(Rows("SELECT D.Identifier FROM Orv$Column C JOIN Orv$Domain D ON D.ID = C.Orv$Domain WHERE "
                   "C.Identifier = 'CUSTOMER'"),
              std::vector<std::string>{"CODE"});
}

TEST_F(Pim2CsmTest, ClearingAndPatchingTheModels) {
    NumberAndPerson();
    // Runs one operation with an engine of its own and returns the script it wrote. The engine
    // ends with the inner block, before the commit, so the script text is copied out first.
    auto run = [&](const std::function<void(TcTransformations&)>& aOperation) {
        auto db = Database->Connect();
        std::string script;
        {
            TcTransformations trafo(db->Transaction(), 33);
            // Without the header, an operation that has nothing to do gives an empty text, which
            // the last check of this test relies on.
            trafo.SuppressScriptHeader = true;
            aOperation(trafo);
            script = trafo.Script().Text();
        }
        db->Transaction().Commit();
        return script;
    };
    // The script returned by run is not used here. ForwardEngineering fills the physical model,
    // and the script to execute then comes from Csm2Db.
    Execute(Csm2DbAfter([&] { run([](TcTransformations& aTrafo) { aTrafo.ForwardEngineering(false); }); }));
    // PERSON's first two columns: a unique CODE and a unique NAME make it a lookup
    Exec({Attribute(8102, 8002, 2, "Name", "NAME", 8001, "S", "O"),
          "UPDATE Orv$Attribute SET Identifier = 'CODE' WHERE ID = 8101",
          "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, NrOfAttributes) VALUES (8202, 8202, 1, "
          "8002, "
          "'U', 1)",
          "INSERT INTO Orv$RuleAttribute (ID, Rule_, SeqNr, Attribute_) VALUES (8212, 8202, 1, 8102)"});
    // The renamed and the added column must be in the database as well before the patch below
    // runs.
    Execute(Csm2DbAfter([&] { run([](TcTransformations& aTrafo) { aTrafo.ForwardEngineering(false); }); }));
    run([](TcTransformations& aTrafo) { aTrafo.PatchOldDatabase(); });
    EXPECT_EQ(Rows("SELECT IsLookup FROM Orv$Class WHERE ID = 8002"), std::vector<std::string>{"Y"});
    // clearing the conceptual model drops the application part of the schema
    const std::string script = run([](TcTransformations& aTrafo) { aTrafo.ClearPIMCSMDB(); });
    EXPECT_NE(script.find("DROP TABLE PERSON;"), std::string::npos) << script;
    EXPECT_NE(script.find("DROP DOMAIN NUMBER;"), std::string::npos) << script;
    // The model rows are already gone at this point, while the script that drops the real tables
    // is executed only further down. System rows are left out of the count because they stay.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Table WHERE IsSystem = 'N'"), std::vector<std::string>{"0"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$View WHERE Orv$ViewType = 'DATA'"),
              std::vector<std::string>{"0"});
    // The returned text is handed over as a single script, so it must also run as a whole on the
    // real schema.
    Execute({script});
    // a physical model of system rows only: clearing it has nothing to do
    EXPECT_EQ(run([](TcTransformations& aTrafo) { aTrafo.ClearCSM_CSM2DB(); }), "");
}

TEST_F(Pim2CsmTest, RenamesPassThroughTemporaryIdentifiers) {
    NumberAndPerson();
    // a class of 30 characters without identification: its key domain has 31, ending in "I"
    const std::string longName(30, 'L');
    Exec({Attribute(8102, 8002, 2, "Left", "LEFTNR", 8001, "S", "O"),
          Attribute(8103, 8002, 3, "Right", "RIGHTNR", 8001, "S", "O"),
          "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName) VALUES (8006, "
          "8006, 1, 'C', "
          "'Long', '" +
              longName + "', 'Longs')"});
    Pim2Csm();
    // The full "ID" would make 32 characters, one more than the 31 allowed, so only the "I" fits.
    // The name has room and keeps "LongID", which makes it the safe way to find the row.
    EXPECT_EQ(Rows("SELECT Identifier FROM Orv$Domain WHERE Name = 'LongID'"),
              std::vector<std::string>{longName + "I"});
    Execute(Csm2Db());
    // Two different values in one row make it visible later whether the columns were renamed with
    // their data or only dropped and created again.
    Exec({"INSERT INTO PERSON (PERSONNR, LEFTNR, RIGHTNR) VALUES (1, 10, 20)"});
    // two attributes swap their identifiers; the class is renamed, and its key domain with it
    Exec({"UPDATE Orv$Attribute SET Identifier = 'SWAP' WHERE ID = 8102",
          "UPDATE Orv$Attribute SET Identifier = 'LEFTNR' WHERE ID = 8103",
          "UPDATE Orv$Attribute SET Identifier = 'RIGHTNR' WHERE ID = 8102",
          "UPDATE Orv$Class SET Name = 'Lengthy' WHERE ID = 8006"});
    // SWAP was only a stop on the way in the conceptual model. The run sees the end state, where
    // 8102 goes from LEFTNR to RIGHTNR and 8103 the other way. Neither can take its new name while
    // the other still holds it, so a temporary identifier is needed in between.
    Pim2Csm();
    EXPECT_EQ(
        Rows("SELECT Identifier FROM Orv$Column WHERE ID IN (SELECT C.ID FROM Orv$Column C WHERE C.SyncID IN "
             "(8102, 8103)) ORDER BY SyncID"),
        (std::vector<std::string>{"RIGHTNR", "LEFTNR"}));
    // Only the class's name changed, not its identifier. The key domain therefore keeps its cut
    // identifier and gets the new name "LengthyID".
    EXPECT_EQ(Rows("SELECT Name FROM Orv$Domain WHERE Identifier = '" + longName + "I'"),
              std::vector<std::string>{"LengthyID"});
    // The column of attribute 8102 held 10 under LEFTNR and is now called RIGHTNR, so the row must
    // read 20 and 10 after this script.
    Execute(Csm2Db());
    // the data moved with the columns
    EXPECT_EQ(Rows("SELECT LEFTNR, RIGHTNR FROM PERSON"), std::vector<std::string>{"20|10"});
    EXPECT_EQ(Joined(Csm2Db()), "");
}

TEST_F(Pim2CsmTest, RowsMadeByHandAreDeletedAfterOneQuestion) {
    // The valid model is loaded next to the rows made by hand, so the run has something to keep as
    // well as something to delete.
    NumberAndPerson();
    Exec({"INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype) VALUES (9001, 'HAND', 'HAND', "
          "'INT')",
          "INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (9101, 'HANDT', "
          "'HANDT', 'N')"});
    auto db = Database->Connect();
    std::vector<std::string> questions;
    {
        // The engine is built here instead of calling Pim2Csm, because OnConfirm has to be set
        // before the run starts.
        TcTransformations trafo(db->Transaction(), 33);
        // "No" to both: do not cancel, the rows go
        trafo.OnConfirm = [&](const std::string& aQuestion) {
            // The questions are kept in the order they are asked, so the check below covers their
            // number and order as well as their text.
            questions.push_back(aQuestion);
            return false;
        };
        trafo.Execute_PIM2CSM(false);
        trafo.TAM().Commit();
    }
    db->Transaction().Commit();
    // Both questions are about domains. The table HANDT is deleted too, but no question of its own
    // is expected for it.
    EXPECT_EQ(questions,
              (std::vector<std::string>{
                  "The CSM contains domains that where not created from the PIM. Do you want to cancel?",
                  "All invalid domains will be deleted! Do you want to cancel?"}));
    // HAND and HANDT are gone, while NUMBER and PERSON were made from the conceptual model in the
    // same run.
    EXPECT_EQ(Rows("SELECT Identifier FROM Orv$Domain ORDER BY 1"), std::vector<std::string>{"NUMBER"});
    EXPECT_EQ(Rows("SELECT Identifier FROM Orv$Table ORDER BY 1"), std::vector<std::string>{"PERSON"});
}

TEST_F(Pim2CsmTest, ModelErrorsEndTheRunAndLeaveNothing) {
    NumberAndPerson();
    // Change holds the statements that spoil the valid model, and Message is a part of the error
    // text that must follow.
    struct TCase {
        std::vector<std::string> Change;
        const char* Message;
    };
    // Each case breaks one rule of an otherwise valid model. The last one needs all its
    // statements: with artificial keys still accepted, a class without a rule would simply get
    // one, as CUSTOMER does above. The rule attributes are deleted before the rules they point to.
    const TCase cases[] = {
        {{"UPDATE Orv$Class SET Identifier = 'SELECT' WHERE ID = 8001"},
         "Identifier (SELECT) of domain Number is reserved."},
        {{"UPDATE Orv$Attribute SET Identifier = 'NEW_NR' WHERE ID = 8101"},
         "NEW_ or OLD_ prefix of identifier (NEW_NR) of column Person.Person nr is reserved."},
        {{"UPDATE Orv$Class SET PluralName = NULL WHERE ID = 8002"},
         "Plural name of class Person is unknown."},
        {{"UPDATE Orv$Class SET AcceptArtificialKey = 'N' WHERE ID = 8002", "DELETE FROM Orv$RuleAttribute",
          "DELETE FROM Orv$Rule"},
         "The class Person has no valid identification constraint."},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Message);
        // The framework sets the fixture up once per test, not per case. Doing it again by hand
        // gives each case a new start, so the change of one case cannot cause the error of the
        // next.
        TearDown();
        SetUp();
        NumberAndPerson();
        Exec(each.Change);
        try {
            Pim2Csm();
            // Reached only if the run ends without an error. The failure is recorded and not
            // thrown, so the handler below does not swallow it.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // Only a part of the message is compared, so the engine may add text around it.
            EXPECT_NE(e.Message().find(each.Message), std::string::npos) << e.Message();
        }
        // The run may have written rows before it met the error, so this shows that none of its
        // tables stay behind.
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Table WHERE IsSystem = 'N'"), std::vector<std::string>{"0"});
    }
}

} // namespace
} // namespace vor::test
