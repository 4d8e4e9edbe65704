// Editing the information model from the class diagram on a real embedded
// database: a class made through its form comes onto the diagram and the
// forward transformation turns it into a table with its column; deleting
// classes takes their dependants or is refused; rules over the selected
// attributes; the forms and questions the menus and double clicks lead to.
#include <QAction>
#include <QMenu>

#include "class_fixture.hpp"
#include "diagram/selection.hpp"

namespace vor::test {
namespace {

class Editing : public ClassDiagramTest {
protected:
    void SetUp() override {
        ClassDiagramTest::SetUp();
        CreateSmallModel();
    }
    static TcdComplexClass& Complex(TcdClassDiagram& d, int32_t aSyncID) {
        return dynamic_cast<TcdComplexClass&>(*d.Classes().Find(aSyncID));
    }
    static void Select(TcdClassDiagram& d, const std::vector<TcdObject*>& aObjects) {
        d.Selection().Clear();
        for (TcdObject* o : aObjects)
            d.Selection().Add(o);
    }
    //! Runs the entry of the menu the element's right click builds.
    static void Choose(TcdClassDiagram& d, TcdObject* aElement, const std::string& aCaption) {
        aElement->MouseDown(TcdMouse{Qt::RightButton, Qt::RightButton, Qt::NoModifier, {2, 2}, false});
        for (QAction* a : d.ObjectPopupMenu().actions())
            if (a->text().toStdString() == aCaption) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no menu entry " << aCaption;
    }
    std::string ErrorOf(const std::function<void()>& aAction) {
        try {
            aAction();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
};

TEST_F(Editing, ANewClassFromTheDiagramBecomesATableWithItsColumn) {
    TcdClassDiagram& d = NewDiagram("Vorlane");
    AddSmallModel(d);
    int newClassEvents = 0;
    d.OnNewClass = [&](TcdClassDiagram&) { ++newClassEvents; };
    // what the user does in the class form: the class and its attribute
    Host->Form = [&](const std::string& aView) {
        EXPECT_EQ(aView, "Orv$ComplexClassComplex");
        Exec({"INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName, IsLookup, "
              "GenerateKey) VALUES (9060, 9060, 1, 'C', 'Invoice', 'INVOICE', 'Invoices', 'N', 'N')",
              "INSERT INTO Orv$Attribute (ID, SyncID, Model_, PartOf, SeqNr, Name, Identifier, RefersTo, "
              "RefersToType, ORW_Indicator, ShortName) VALUES (9601, 9601, 1, 9060, 1, 'Invoice nr', "
              "'INVOICENR', "
              "9001, 'S', 'R', 'Invoice nr')"});
        return 9060;
    };
    TcdComplexClass* invoice = d.NewComplexClassAt({500, 60});
    ASSERT_NE(invoice, nullptr);
    EXPECT_EQ(Host->Forms, std::vector<std::string>{"Orv$ComplexClassComplex modal AutoInsert=Y"});
    EXPECT_EQ(newClassEvents, 1);
    EXPECT_TRUE(invoice->Selected());
    EXPECT_EQ(invoice->IntLeft(), d.eiXPos(500));
    ASSERT_EQ(invoice->Attributes().Count(), 1u);
    EXPECT_NE(invoice->ConnectedToMaster(d.Classes().Find(9001), 9601), nullptr);
    // its identification rule, made from the diagram over the selected attribute
    Select(d, {invoice->Attributes()[0]});
    EXPECT_EQ(d.RuleMenuEntries(), (std::vector<std::string>{"New Identification rule", "New Unique rule",
                                                             "New Sort rule", "New Display rule"}));
    d.NewRule("I");
    EXPECT_EQ(
        Rows("SELECT R.Type_, R.Model_, RA.SeqNr, RA.Attribute_ FROM Orv$Rule R JOIN Orv$RuleAttribute RA ON "
             "RA.Rule_ = R.ID WHERE R.Class_ = 9060"),
        std::vector<std::string>{"I|1|1|9601"});
    EXPECT_EQ(Complex(d, 9060).IntraRules().Count(), 1u);
    // the forward transformation makes the table and its column
    const std::string script = Transform([](TcTransformations& t) { t.ForwardEngineering(false); });
    EXPECT_NE(script.find("CREATE TABLE INVOICE ("), std::string::npos) << script;
    EXPECT_NE(script.find("   INVOICENR "), std::string::npos) << script;
    EXPECT_EQ(Rows("SELECT C.Identifier FROM Orv$Column C JOIN Orv$Table T ON T.ID = C.Orv$Table WHERE "
                   "T.Identifier = 'INVOICE'"),
              std::vector<std::string>{"INVOICENR"});
    // the table is there in the physical model now: its default form opens
    d.ComplexClass_DefaultForm(9060);
    EXPECT_EQ(Host->Shown, std::vector<std::string>{"INVOICE"});
}

TEST_F(Editing, ANewClassCancelledInItsFormAddsNothing) {
    TcdClassDiagram& d = NewDiagram("UML");
    EXPECT_EQ(d.NewComplexClassAt({10, 10}), nullptr);
    EXPECT_EQ(d.Classes().Count(), 0u);
    Host->Sketch = true;
    EXPECT_EQ(d.NewSimpleClass(), -1);
    EXPECT_EQ(Host->Forms.back(), "Orv$SimpleClassSketch modal AutoInsert=Y");
}

TEST_F(Editing, DeletingAClassTakesItsDependantsOrIsRefused) {
    TcdClassDiagram& d = NewDiagram("UML-IM");
    AddSmallModel(d);
    const std::string refused = "Cannot delete Class. Still referenced by other constructs.";
    // Order is a supertype, Customer is referred to: the database refuses, nothing changes
    EXPECT_EQ(ErrorOf([&] { d.DeleteComplexClass(9020); }), refused);
    EXPECT_EQ(ErrorOf([&] { d.DeleteComplexClass(9010); }), refused);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Attribute WHERE PartOf IN (9010, 9020)"),
              std::vector<std::string>{"6"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Rule WHERE Class_ IN (9010, 9020)"),
              std::vector<std::string>{"7"});
    EXPECT_EQ(Host->Invalidated, 0);
    // the menu asks first; no is no
    Host->Answer = false;
    Choose(d, &Complex(d, 9030), "&Delete from model");
    EXPECT_EQ(Host->Questions, std::vector<std::string>{"Are you sure you want to delete the Class?"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Class WHERE ID = 9030"), std::vector<std::string>{"1"});
    // the subtype goes with its attributes and its subtype relation
    Host->Answer = true;
    Choose(d, &Complex(d, 9030), "&Delete from model");
    EXPECT_EQ(
        Rows("SELECT (SELECT COUNT(*) FROM Orv$Class WHERE ID = 9030) + (SELECT COUNT(*) FROM Orv$Attribute "
             "WHERE PartOf = 9030) + (SELECT COUNT(*) FROM Orv$SubtypeRelation) FROM RDB$Database"),
        std::vector<std::string>{"0"});
    EXPECT_EQ(Host->ChangedTables, std::vector<std::string>{"ORV$CLASS"});
    EXPECT_EQ(Host->Invalidated, 1);
    d.RefreshFromData();
    EXPECT_EQ(d.Classes().Find(9030), nullptr);
    EXPECT_TRUE(d.SubtypeLines().empty());
    // Order now: the rule between classes still holds one of its attributes
    EXPECT_EQ(ErrorOf([&] { d.DeleteComplexClass(9020); }), refused);
    Exec({"DELETE FROM Orv$RuleAttribute WHERE Rule_ = 9408", "DELETE FROM Orv$Rule WHERE ID = 9408"});
    d.DeleteComplexClass(9020);
    EXPECT_EQ(
        Rows(
            "SELECT (SELECT COUNT(*) FROM Orv$Rule WHERE Class_ = 9020) + (SELECT COUNT(*) FROM "
            "Orv$Attribute WHERE PartOf = 9020) + (SELECT COUNT(*) FROM Orv$RuleAttribute RA JOIN Orv$Rule R "
            "ON R.ID = RA.Rule_ WHERE R.Class_ = 9020) FROM RDB$Database"),
        std::vector<std::string>{"0"});
    // a simple class that attributes refer to stays; one that nothing refers to goes with its value rule
    Exec({"INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, Datatype_, Length_) VALUES "
          "(9003, "
          "9003, 1, 'S', 'Code', 'CODE', 'CHR', 1)",
          "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_) VALUES (9410, 9410, 1, 9003, 'V')",
          "INSERT INTO Orv$RuleValue (ID, Rule_, KeyValue, DisplayValue) VALUES (9411, 9410, 'A', 'Active')",
          "UPDATE Orv$Class SET ValueRule = 9410 WHERE ID = 9003"});
    EXPECT_EQ(ErrorOf([&] { d.DeleteSimpleClass(9002); }),
              "Cannot delete Attribute type. Still referenced by other constructs.");
    d.DeleteSimpleClass(9003);
    EXPECT_EQ(
        Rows("SELECT (SELECT COUNT(*) FROM Orv$Class WHERE ID = 9003) + (SELECT COUNT(*) FROM Orv$Rule WHERE "
             "ID = 9410) + (SELECT COUNT(*) FROM Orv$RuleValue WHERE Rule_ = 9410) FROM RDB$Database"),
        std::vector<std::string>{"0"});
    // removing from the diagram leaves the model alone
    Choose(d, d.Classes().Find(9010), "&Remove from diagram");
    EXPECT_EQ(d.Classes().Find(9010), nullptr);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Class WHERE ID = 9010"), std::vector<std::string>{"1"});
}

TEST_F(Editing, RulesOverTheSelectedAttributes) {
    TcdClassDiagram& d = NewDiagram("ORM");
    AddSmallModel(d);
    TcdComplexClass& order = Complex(d, 9020);
    TcdAttribute *number = order.Attributes()[0], *customer = order.Attributes()[1],
                 *note = order.Attributes()[2];
    // one attribute covered by identification, unique and totality rules
    Select(d, {number});
    EXPECT_EQ(d.RuleMenuEntries(),
              (std::vector<std::string>{"Delete Identification rule", "Delete Unique rule", "New Unique rule",
                                        "New Sort rule", "New Display rule"}));
    // attributes of two classes: no rule entries at all
    Select(d, {number, Complex(d, 9010).Attributes()[0]});
    EXPECT_TRUE(d.RuleMenuEntries().empty());
    // three attributes in the order they were selected
    Select(d, {note, number, customer});
    d.NewRule("U");
    EXPECT_EQ(
        Rows("SELECT RA.SeqNr, RA.Attribute_ FROM Orv$Rule R JOIN Orv$RuleAttribute RA ON RA.Rule_ = R.ID "
             "WHERE R.Class_ = 9020 AND R.Type_ = 'U' AND R.ID <> 9404 ORDER BY RA.SeqNr"),
        (std::vector<std::string>{"1|9203", "2|9201", "3|9202"}));
    EXPECT_EQ(Rows("SELECT NrOfAttributes FROM Orv$Rule WHERE Class_ = 9020 AND Type_ = 'U' AND ID <> 9404"),
              std::vector<std::string>{"3"});
    // the refresh made the attributes anew: the rule is the class's second unique rule, a third bar
    TcdComplexClass& again = Complex(d, 9020);
    EXPECT_EQ(again.IntraRules().UnicityCount(), 2);
    EXPECT_EQ(again.LowestRuleTop(), again.IntTop() - 3 * d.ClassStyle().UnicityRuleMargin());
    // a display rule on Note: offered once, then the class's display rule
    Select(d, {again.Attributes()[2]});
    const auto entries = d.RuleMenuEntries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "New Display rule"), entries.end());
    d.NewRule("D");
    const std::vector<std::string> rule =
        Rows("SELECT R.ID, R.Identifier, C.DisplayRule FROM Orv$Rule R JOIN "
             "Orv$Class C ON C.ID = R.Class_ WHERE R.Class_ = 9020 AND R.Type_ = "
             "'D'");
    ASSERT_EQ(rule.size(), 1u);
    const std::string id = rule[0].substr(0, rule[0].find('|'));
    EXPECT_EQ(rule[0], id + "|ORV$DR" + id + "ORDERS|" + id);
    Select(d, {Complex(d, 9020).Attributes()[2]});
    const auto after = d.RuleMenuEntries();
    EXPECT_EQ(std::find(after.begin(), after.end(), "New Display rule"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "Delete Display rule"), after.end());
    d.DeleteRules("D");
    EXPECT_EQ(
        Rows("SELECT COUNT(*), MAX(C.DisplayRule) FROM Orv$Rule R JOIN Orv$Class C ON C.ID = 9020 WHERE "
             "R.Class_ = 9020 AND R.Type_ = 'D'"),
        std::vector<std::string>{"0|<null>"});
    // deleting the unique rules of Number deletes both it covers
    Select(d, {Complex(d, 9020).Attributes()[0]});
    d.DeleteRules("U");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Rule WHERE Class_ = 9020 AND Type_ = 'U'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Complex(d, 9020).IntraRules().UnicityCount(), 0);
}

TEST_F(Editing, FormsAndQuestionsFromMenusAndDoubleClicks) {
    TcdClassDiagram& d = NewDiagram("UML-IM");
    AddSmallModel(d);
    TcdComplexClass& customer = Complex(d, 9010);
    TcdMouse click{Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, {5, 5}, true};
    customer.MouseDown(click);
    d.Classes().Find(9001)->MouseDown(click);
    EXPECT_EQ(Host->Forms, (std::vector<std::string>{"Orv$ComplexClassComplex KeyValue=9010",
                                                     "Orv$SimpleClassComplex KeyValue=9001"}));
    // with Ctrl the default form, which needs the class's table
    click.Shift = Qt::ControlModifier;
    EXPECT_EQ(ErrorOf([&] { customer.MouseDown(click); }), "The class is not yet available in the CSM.");
    Exec({"INSERT INTO Orv$Table (ID, Identifier, SyncID, IsVirtual) VALUES (9701, 'CUSTOMER', 9010, 'Y')"});
    EXPECT_EQ(ErrorOf([&] { customer.MouseDown(click); }), "Cannot show a virtual class.");
    // the menus: the class's and, over an attribute, the class's when the class is selected
    d.CreateComplexClassPopupMenu(&customer);
    std::vector<std::string> captions;
    for (QAction* a : d.ObjectPopupMenu().actions())
        captions.push_back(a->text().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"&Edit", "&Remove from diagram", "&Delete from model", "",
                                                  "Show (default) form"}));
    Select(d, {&customer});
    Host->Sketch = true;
    d.CreateAttributePopupMenu(customer.Attributes()[0]);
    captions.clear();
    for (QAction* a : d.ObjectPopupMenu().actions())
        captions.push_back(a->text().toStdString());
    EXPECT_EQ(captions,
              (std::vector<std::string>{"&Edit", "&Remove from diagram", "&Delete from model", ""}));
    d.Selection().Clear();
    d.CreateDiagramPopupMenu();
    EXPECT_EQ(d.ObjectPopupMenu().actions().back()->text().toStdString(), "New &Class");
    EXPECT_EQ(ErrorOf([&] { (void)d.GetSimpleClassFromPopupMenuItem(nullptr); }),
              "Internal error. Location: TcdClassDiagram.GetSimpleClassFromPopupMenuItem. Message: "
              "Unexpected sender.");
}

} // namespace
} // namespace vor::test
