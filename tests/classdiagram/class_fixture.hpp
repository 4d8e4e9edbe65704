// What the class-diagram tests share: a platform database with a small
// conceptual model, the host the diagram works through (the database's own
// transaction, the session's variables, answers to its questions and a stand-in
// for the class forms), and stream helpers.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "db/database.hpp"
#include "db/transaction.hpp"
#include "diagram/classdiagram/class_diagram.hpp"
#include "fixtures/platform_database.hpp"
#include "transform/transformations.hpp"

namespace vor::test {

using namespace vor::cdclass;

//! The host over one database connection.
class TestHost : public IcdClassDiagramHost {
public:
    // Keeps only a reference, so the database must outlive the host; the fixture's TearDown
    // destroys the host before the connection for that reason.
    explicit TestHost(TcDatabase& aDB) : fDB(aDB) {}
    // Hands out the very transaction that the fixture's Exec commits, so diagram edits and test
    // statements on this connection share one unit of work.
    IcTransaction& CT() override { return fDB.Transaction(); }
    void Commit(bool aStartNew) override { fDB.Transaction().Commit(aStartNew); }
    void Rollback(bool aStartNew) override { fDB.Transaction().Rollback(aStartNew); }
    int32_t MetaVersion() const override { return Meta; }
    // A variable missing from the map reads as an empty string, so a caller can't tell it from one
    // that is set to empty.
    std::string SessionVariable(const std::string& aName) const override {
        const auto it = Variables.find(aName);
        return it == Variables.end() ? std::string() : it->second;
    }
    // The question is recorded before the answer is given, so a test can check its text even when
    // Answer is false.
    bool MessageDialogConfirmation(const std::string& aText) override {
        Questions.push_back(aText);
        return Answer;
    }
    bool ModelerSketchmode() const override { return Sketch; }
    void TableChanged(const std::string& aTable) override { ChangedTables.push_back(aTable); }
    void InvalidateModeler() override { ++Invalidated; }
    // Logs the call as one string, for example "Orv$ComplexClassComplex modal AutoInsert=Y", or
    // with a single space instead of " modal " for a non-modal form. Without a Form callback it
    // answers -1, which the tests use as a cancelled form: NewSimpleClass then gives -1 and
    // NewComplexClassAt gives nullptr.
    int32_t LaunchSubForm(const std::string& aView, bool aModal, const std::string& aVariables) override {
        Forms.push_back(aView + (aModal ? " modal " : " ") + aVariables);
        return Form ? Form(aView) : -1;
    }
    void ShowForm(const std::string& aIdentifier) override { Shown.push_back(aIdentifier); }

    // The same number Transform passes to TcTransformations; keep the two equal so that diagram
    // and transformation work at one version.
    int32_t Meta = 33;
    bool Answer = true;
    bool Sketch = false;
    // The tests expect these names inside messages, such as "Cannot delete Class." and "Cannot
    // delete Attribute type.", so changing a value here changes the expected texts.
    std::map<std::string, std::string> Variables{{"Modeler.SimpleClass.Name", "Attribute type"},
                                                 {"Modeler.ComplexClass.Name", "Class"}};
    // These logs only grow during a test. Several tests compare a whole vector, so one extra call
    // from the diagram makes them fail.
    std::vector<std::string> Questions, ChangedTables, Forms, Shown;
    int32_t Invalidated = 0;
    //! What the user does in a class form: answers the key it leaves.
    std::function<int32_t(const std::string& aView)> Form;

private:
    TcDatabase& fDB;
};

// Gives each test its own database, connection and host. A derived fixture with its own SetUp must
// call this one first, as Editing does, before it runs any statement.
class ClassDiagramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The picture tests save straight into this folder, and saving an image doesn't create a
        // missing directory.
        QDir().mkpath(CLASSDIAGRAM_SCREENSHOT_DIR);
        Database = std::make_unique<PlatformDatabase>(false);
        DB = Database->Connect();
        Host = std::make_unique<TestHost>(*DB);
    }
    // Tears down against the order of use: diagrams hold on to the host, the host refers to the
    // connection, and the connection belongs to the database. The check on DB matters because
    // GoogleTest calls TearDown even when SetUp failed halfway.
    void TearDown() override {
        Diagrams.clear();
        Host.reset();
        if (DB) DB->Transaction().Commit();
        DB.reset();
        Database.reset();
    }
    //! A diagram of the notation on the host (no scroll box: drawn into pictures).
    TcdClassDiagram& NewDiagram(const std::string& aStyle = "UML-IM") {
        // Each diagram sits behind its own pointer, so references returned earlier stay valid when
        // the vector grows; a test can hold two notations at once.
        Diagrams.push_back(std::make_unique<TcdClassDiagram>(nullptr, aStyle));
        Diagrams.back()->Init(*Host);
        return *Diagrams.back();
    }
    // Runs the statements in order and commits once at the end, starting a new transaction. If one
    // throws, the commit is skipped and the earlier ones stay pending.
    void Exec(const std::vector<std::string>& aStatements) {
        for (const std::string& sql : aStatements)
            DB->ExecSQL(sql);
        DB->Transaction().Commit(true);
    }
    // Each row comes back as one string with its columns joined by "|" and a null shown as
    // "<null>", for example "0|<null>".
    std::vector<std::string> Rows(const std::string& aSQL) { return QueryRows(*DB, aSQL); }
    static std::string Save(TcdDiagram& aDiagram) {
        TMemoryStream s;
        aDiagram.SaveToStream(s);
        return s.ToString();
    }
    static void Load(TcdDiagram& aDiagram, const std::string& aBytes) {
        TBytesStream s(aBytes);
        aDiagram.LoadFromStream(s);
    }

    //! Runs an operation of the transformation on a connection of its own,
    //! committed, and answers its script.
    std::string Transform(const std::function<void(TcTransformations&)>& aOperation) {
        // A second connection sees only committed data, so changes pending on DB must be committed
        // before Transform is called.
        auto db = Database->Connect();
        std::string script;
        {
            TcTransformations trafo(db->Transaction(), 33);
            trafo.SuppressScriptHeader = true;
            trafo.ShowOutOfSyncWarning = false;
            trafo.AcceptArtificialKeys = true;
            trafo.ApplicationOnly = true;
            aOperation(trafo);
            // The text is copied out while trafo still exists; the inner block then destroys trafo
            // before its transaction is committed.
            script = trafo.Script().Text();
        }
        db->Transaction().Commit();
        // Ends the fixture's own transaction so that later reads start in one begun after the
        // transformation's commit and see its result.
        DB->Transaction().Commit(true);
        return script;
    }
    //! A small model: simple classes Number (9001) and Text (9002); Customer
    //! (9010, module 1) with Number and Name; Order (9020) with Number, a
    //! reference to Customer, Note and an attribute that refers to nothing;
    //! Priority order (9030), a subtype of Order; rules of every kind the
    //! diagram reads, one of them between classes.
    void CreateSmallModel() {
        // aRefersTo and aType go into the SQL unquoted, so callers pass NULL or a literal with its
        // own quotes, such as "'S'". The other texts are quoted here, and the identifier is the
        // name in upper case.
        auto attribute = [](int aID, int aClass, int aSeq, const char* aName, const char* aRefersTo,
                            const char* aType, const char* aORW, const char* aDerivable = "N") {
            return Format(
                "INSERT INTO Orv$Attribute (ID, SyncID, Model_, PartOf, SeqNr, Name, Identifier, "
                "RefersTo, RefersToType, ORW_Indicator, IsDerivable) VALUES (%d, %d, 1, %d, %d, '%s', "
                "'%s', %s, %s, '%s', '%s')",
                {aID, aID, aClass, aSeq, aName, UpperCase(aName), aRefersTo, aType, aORW, aDerivable});
        };
        // The class is also unquoted: rule 9408 passes NULL because its attributes, 9101 and 9201,
        // belong to two classes.
        auto rule = [](int aID, const char* aClass, const char* aType) {
            return Format(
                "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, Name) VALUES (%d, %d, 1, %s, "
                "'%s', 'Rule %d')",
                {aID, aID, aClass, aType, aID});
        };
        auto member = [](int aRule, int aSeq, int aAttribute) {
            return Format("INSERT INTO Orv$RuleAttribute (Rule_, SeqNr, Attribute_) VALUES (%d, %d, %d)",
                          {aRule, aSeq, aAttribute});
        };
        // Rows come after the rows they refer to: classes, then attributes, then rules and their
        // members. The updates filter on IDs above 9000 to reach only this model. Tests count
        // these rows, for example six attributes and seven rules over Customer and Order, so an
        // addition here changes their results.
        Exec(
            {"INSERT INTO Orv$Module (ID, Name) VALUES (1, 'Sales')",
             "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, Datatype_) VALUES (9001, "
             "9001, "
             "1, 'S', 'Number', 'NUMBER', 'INT')",
             "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, Datatype_, Length_) VALUES "
             "(9002, 9002, 1, 'S', 'Text', 'TEXT', 'STR', 40)",
             "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName, Module) VALUES "
             "(9010, 9010, 1, 'C', 'Customer', 'CUSTOMER', 'Customers', 1)",
             "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName) VALUES (9020, "
             "9020, "
             "1, 'C', 'Order', 'ORDERS', 'Orders')",
             "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName, IsDerivable) "
             "VALUES "
             "(9030, 9030, 1, 'C', 'Priority order', 'PRIORITYORDER', 'Priority orders', 'Y')",
             // what the transformation needs of the classes
             "UPDATE Orv$Class SET ORW_Indicator = 'O' WHERE Type_ = 'S' AND ID > 9000",
             "UPDATE Orv$Class SET IsLookup = 'N', GenerateKey = 'N' WHERE Type_ = 'C' AND ID > 9000",
             attribute(9101, 9010, 1, "Number", "9001", "'S'", "R"),
             attribute(9102, 9010, 2, "Name", "9002", "'S'", "R", "Y"),
             attribute(9201, 9020, 1, "Number", "9001", "'S'", "R"),
             attribute(9202, 9020, 2, "Customer", "9010", "'C'", "R"),
             attribute(9203, 9020, 3, "Note", "9002", "'S'", "O"),
             attribute(9204, 9020, 4, "Loose", "NULL", "NULL", "O"),
             attribute(9301, 9030, 1, "Priority", "9001", "'S'", "W"), rule(9401, "9010", "I"),
             member(9401, 1, 9101), rule(9402, "9010", "U"), member(9402, 1, 9102), rule(9403, "9020", "I"),
             member(9403, 1, 9201), rule(9404, "9020", "U"), member(9404, 1, 9202), member(9404, 2, 9201),
             rule(9405, "9020", "T"), member(9405, 1, 9202), rule(9406, "9020", "S"), member(9406, 1, 9203),
             rule(9407, "9010", "D"), member(9407, 1, 9102), rule(9408, "NULL", "U"), member(9408, 1, 9101),
             member(9408, 2, 9201), "UPDATE Orv$Attribute SET ShortName = Name WHERE ID > 9000",
             "INSERT INTO Orv$SubtypeRelation (ID, Subtype_, Supertype_) VALUES (9501, 9030, 9020)"});
    }
    //! The small model's classes on a diagram, each added as the modeler adds a dropped class.
    void AddSmallModel(TcdClassDiagram& aDiagram) {
        // Needs CreateSmallModel to have run. The first argument is true for classes of type 'C'
        // and false for type 'S'; the numbers work as either ID or SyncID because the model gives
        // both the same value.
        aDiagram.AddClass(false, 9001, 40, 40, false);
        aDiagram.AddClass(false, 9002, 40, 200, false);
        aDiagram.AddClass(true, 9010, 240, 40, false);
        aDiagram.AddClass(true, 9020, 240, 240, false);
        aDiagram.AddClass(true, 9030, 520, 240, false);
    }

    std::unique_ptr<PlatformDatabase> Database;
    std::unique_ptr<TcDatabase> DB;
    std::unique_ptr<TestHost> Host;
    std::vector<std::unique_ptr<TcdClassDiagram>> Diagrams;
};

} // namespace vor::test
