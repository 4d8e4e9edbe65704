// The class diagram on the session: a class made in its form reaches the
// diagram once the form's work is committed, an edit form reports its close
// to the diagram's window, a class's table opens in its default form, the
// session's presenter answers the delete question (no keeps the model), and
// the modelers hear of the change later on the main loop.
#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include "core/main_loop.hpp"
#include "core/message_dispatch.hpp"
#include "core/variables.hpp"
#include "diagram_session/class_diagram_session.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/session/presenter.hpp"
#include "platform/session/vor_config.hpp"
#include "session_fixture.hpp"

namespace vor::test {
namespace {

using cdclass::TcdComplexClass;

class TQuestionPresenter : public TcHeadlessPresenter {
public:
    bool MessageDialogConfirmation(const std::string& aMessage) override {
        Questions.push_back(aMessage);
        return TcHeadlessPresenter::MessageDialogConfirmation(aMessage);
    }
    std::vector<std::string> Questions;
};

class ClassDiagramSession : public DiagramSessionTest {
protected:
    void SetUp() override {
        DiagramSessionTest::SetUp();
        Session->SetPresenter(&Presenter);
        Session->Variables()->AddOrUpdate("Modeler.ComplexClass.Name", "Class");
        Handler = std::make_unique<TcBaseDBHandler>(*Session, nullptr, nullptr, nullptr);
        d = std::make_unique<TcdSessionClassDiagram>(nullptr, "Vorlane");
        d->Init(*Handler);
        fKeep = DiagramFormPresenter();
        DiagramFormPresenter() = [this](const std::string& aIdentifier, TcBaseHandler*,
                                        TcVariables& aVariables, TcVorTransaction* aParentCT) {
            Shown.push_back(aIdentifier + (aParentCT ? " modal" : ""));
            Variables.clear();
            for (int i = 0; i < aVariables.Count(); ++i)
                Variables.push_back(aVariables.Variable(i).NameIsValue());
            if (Form) Form(aVariables, aParentCT);
        };
    }
    void TearDown() override {
        DiagramFormPresenter() = fKeep;
        d.reset();
        Handler.reset();
        Session->SetPresenter(nullptr);
        DiagramSessionTest::TearDown();
    }
    static std::string InsertClass(int aID, const std::string& aName) {
        return "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName) VALUES (" +
               std::to_string(aID) + ", " + std::to_string(aID) + ", 1, 'C', '" + aName + "', 'C" +
               std::to_string(aID) + "', '" + aName + "s')";
    }
    //! Runs the entry of the menu a right click on the element builds.
    void Choose(TcdObject* aElement, const std::string& aCaption) {
        aElement->MouseDown(TcdMouse{Qt::RightButton, Qt::RightButton, Qt::NoModifier, {2, 2}, false});
        for (QAction* a : d->ObjectPopupMenu().actions())
            if (a->text().toStdString() == aCaption) return a->trigger();
        ADD_FAILURE() << "no menu entry " << aCaption;
    }

    TQuestionPresenter Presenter;
    std::unique_ptr<TcBaseDBHandler> Handler;
    std::unique_ptr<TcdSessionClassDiagram> d;
    std::vector<std::string> Shown, Variables;
    std::function<void(TcVariables&, TcVorTransaction*)> Form;
    TcdShowForm fKeep;
};

TEST_F(ClassDiagramSession, AClassMadeInItsFormReachesTheDiagramAfterTheFormsCommit) {
    EXPECT_EQ(&d->Host().CT(), &Handler->CT());
    EXPECT_EQ(d->MetaVersion(), Session->MetaVersion());
    // the user fills in the class form, modal in the diagram's transaction
    std::vector<std::string> committedInTheForm;
    Form = [&](TcVariables& aVariables, TcVorTransaction* aParentCT) {
        ASSERT_NE(aParentCT, nullptr);
        aParentCT->ExecSQL(InsertClass(9060, "Invoice"));
        committedInTheForm = Committed("SELECT Name FROM Orv$Class WHERE ID = 9060");
        aVariables.AddOrUpdate("LastKeyValue", "9060");
    };
    TcdComplexClass* invoice = d->NewComplexClassAt({120, 80});
    EXPECT_EQ(Shown, std::vector<std::string>{"Orv$ComplexClassComplex modal"});
    EXPECT_EQ(Variables, std::vector<std::string>{"AUTOINSERT=Y"});
    EXPECT_TRUE(committedInTheForm.empty());
    EXPECT_EQ(Committed("SELECT Name FROM Orv$Class WHERE ID = 9060"), std::vector<std::string>{"Invoice"});
    ASSERT_NE(invoice, nullptr);
    EXPECT_EQ(d->Classes().Find(9060), invoice);
    EXPECT_EQ(invoice->Name(), "Invoice");
    EXPECT_TRUE(invoice->Selected());
    ASSERT_EQ(Session->Broadcasts.size(), 1u);
    EXPECT_EQ(Session->Broadcasts[0].Event, cdeRefreshModeler);
    EXPECT_EQ(Session->Broadcasts[0].Sender, &d->SessionDiagram());

    // a form cancelled leaves no key: nothing comes onto the diagram; the
    // session's sketch mode picks the short form
    Form = nullptr;
    Session->Config().SetModelerSketchmode(true);
    EXPECT_EQ(d->NewComplexClassAt({300, 80}), nullptr);
    EXPECT_EQ(Shown.back(), "Orv$ComplexClassSketch modal");
    Session->Config().SetModelerSketchmode(false);
    EXPECT_EQ(d->Classes().Count(), 1u);

    // the edit form opens on its own and reports its close to the diagram's window;
    // its work (another transaction) shows after the refresh that follows
    Form = [&](TcVariables&, TcVorTransaction* aParentCT) {
        EXPECT_EQ(aParentCT, nullptr);
        auto db = Database->Connect();
        db->ExecSQL("UPDATE Orv$Class SET Name = 'Bill' WHERE ID = 9060");
        db->Transaction().Commit();
    };
    d->EditComplexClass(9060);
    const int32_t identity = d->SessionDiagram().Identity();
    EXPECT_EQ(Shown.back(), "Orv$ComplexClassComplex");
    EXPECT_EQ(Variables,
              (std::vector<std::string>{"KEYVALUE=9060", "NOTIFYVIEWONCLOSE=" + std::to_string(identity)}));
    EXPECT_TRUE(IsDiagramIdentity(d.get(), identity));
    EXPECT_FALSE(IsDiagramIdentity(d.get(), identity + 1));
    EXPECT_EQ(d->Classes().Find(9060)->Name(), "Bill");
}

TEST_F(ClassDiagramSession, NoToTheQuestionKeepsTheModelAndYesTellsTheModelersLater) {
    CT().ExecSQL(InsertClass(9070, "Invoice"));
    CT().Commit(true);
    d->AddClass(true, 9070, 40, 40, false);
    // the class's table opens in its default form, on its own and without variables
    Handler->CT().ExecSQL("INSERT INTO Orv$Table (ID, SyncID, Identifier, Name, PluralName) VALUES (8070, "
                          "9070, 'INVOICE', 'Invoice', 'Invoices')");
    d->ComplexClass_DefaultForm(9070);
    EXPECT_EQ(Shown, std::vector<std::string>{"INVOICE"});
    EXPECT_TRUE(Variables.empty());
    Handler->CT().ExecSQL("DELETE FROM Orv$Table WHERE ID = 8070");
    TManualMainLoop loop;
    SetMainLoop(&loop);
    TcMessageDispatch dispatch;
    Session->Dispatch = &dispatch;
    struct TRestore {
        TDiagramTestSession& Session;
        ~TRestore() {
            Session.Dispatch = nullptr;
            SetMainLoop(nullptr);
        }
    } restore{*Session};
    std::vector<std::pair<const void*, int32_t>> heard;
    const int modeler = 0;
    dispatch.AddListener(&modeler, [&](const void* aSender, int32_t aEvent, int32_t, bool&, int32_t&) {
        heard.emplace_back(aSender, aEvent);
    });

    Presenter.ConfirmationAnswer = false;
    Choose(d->Classes().Find(9070), "&Delete from model");
    EXPECT_EQ(Presenter.Questions, std::vector<std::string>{"Are you sure you want to delete the Class?"});
    EXPECT_EQ(Committed("SELECT Name FROM Orv$Class WHERE ID = 9070"), std::vector<std::string>{"Invoice"});
    EXPECT_NE(d->Classes().Find(9070), nullptr);
    loop.Pump();
    EXPECT_TRUE(heard.empty());

    Presenter.ConfirmationAnswer = true;
    Choose(d->Classes().Find(9070), "&Delete from model");
    EXPECT_TRUE(Committed("SELECT Name FROM Orv$Class WHERE ID = 9070").empty());
    EXPECT_EQ(d->Classes().Find(9070), nullptr);
    // the other modelers hear of it from the main loop, not while the delete runs
    EXPECT_TRUE(heard.empty());
    loop.Pump();
    const std::vector<std::pair<const void*, int32_t>> expected{{&d->SessionDiagram(), cdeRefreshModeler}};
    EXPECT_EQ(heard, expected);
    dispatch.RemoveListener(&modeler);
}

} // namespace
} // namespace vor::test
