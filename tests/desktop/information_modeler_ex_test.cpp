// The second-generation information modeler on a repository fixture of
// modules, groups and classes in the session's database: the diagram drawn
// from it, stored in its Diagram table and reopened equal; renumbering keeps
// the links; the repository's forms opened from the lists and the diagram;
// the read-only operational model; completeness and locating an object type.
#include <QAction>
#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "diagram_window_helpers.hpp"

#include "classdiagramex/class_style_ex.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/variables.hpp"
#include "desktop/diagrams/information_modeler_ex.hpp"
#include "desktop/panel.hpp"
#include "diagram/selection.hpp"
#include "diagram_session/class_diagram_ex_session.hpp"
#include "diagram_session/session_fixture.hpp"
#include "drv/drv_model_rows.hpp"
#include "drv/drv_repository.hpp"
#include "platform/session/presenter.hpp"
#include "platform/session/vor_transaction.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor::test {
namespace {

using namespace vor::cdclassex;

//! Answers every question with `Answer` (yes unless told) and keeps what it was asked.
class TModelerPresenter : public TcHeadlessPresenter {
public:
    // Returns true while Answer is empty, and records the question before answering, so a refused
    // question is in Asked as well.
    bool MessageDialogConfirmation(const std::string& aMessage) override {
        Asked.push_back(aMessage);
        return Answer ? Answer(aMessage) : true;
    }
    std::function<bool(const std::string&)> Answer;
    std::vector<std::string> Asked;
};

class InformationModelerEx : public DiagramSessionTest {
protected:
    void SetUp() override {
        DiagramSessionTest::SetUp();
        {
            auto engine = ConnectScriptEngine(Database->Path(), true);
            RunDRVRepositoryScript(*engine);
            engine->Disconnect();
        }
        auto owner = Database->Connect();
        for (const std::string& sql : DRVModelRows())
            owner->ExecSQL(sql);
        // Grants go to PUBLIC, so the rights hold for whichever user the session connects as.
        // Tables whose name starts with ORV$ are left out of the query.
        for (const std::string& name : QueryRows(*owner, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                                         "WHERE RDB$SYSTEM_FLAG = 0 AND RDB$RELATION_NAME "
                                                         "NOT STARTING WITH 'ORV$'"))
            owner->ExecSQL("GRANT ALL ON " + name + " TO PUBLIC");
        owner->ExecSQL("GRANT USAGE ON GENERATOR GDiagram TO PUBLIC");
        owner->ExecSQL("UPDATE Kleur SET Waarde = '$C8E6F5' WHERE ID = 1"); // a light module colour
        owner->Transaction().Commit();
        // Follows the owner's commit, so that the session's next reads can see the committed rows.
        CT().Commit(true);
        Session->SetPresenter(&Presenter);
        // DiagramFormPresenter() gives access to a function kept outside this fixture, so the old
        // value is saved here and put back in TearDown.
        fKeep = DiagramFormPresenter();
        // Stands in for opening a form: it writes one line with the identifier, the word modal
        // when a parent transaction came along, and the variables as name and value, for instance
        // "sub_Objecttype KEYVALUE=20". NotifyViewOnClose is skipped, so expected lines need not
        // carry it.
        DiagramFormPresenter() = [this](const std::string& aIdentifier, TcBaseHandler*,
                                        TcVariables& aVariables, TcVorTransaction* aParentCT) {
            std::string shown = aIdentifier + (aParentCT ? " modal" : "");
            for (int i = 0; i < aVariables.Count(); ++i)
                if (!SameText(aVariables.Variable(i).Name(), "NotifyViewOnClose"))
                    shown += " " + aVariables.Variable(i).NameIsValue();
            Shown.push_back(shown);
            // Plays a form in which the user saved a record: the caller finds the new key in
            // LastKeyValue.
            if (NewKey > 0) aVariables.AddOrUpdate("LastKeyValue", std::to_string(NewKey));
        };
    }
    void TearDown() override {
        // The window goes first because it was built on the session, and the presenter is detached
        // before this fixture's Presenter member is destroyed.
        Window.reset();
        DiagramFormPresenter() = fKeep;
        Session->SetPresenter(nullptr);
        DiagramSessionTest::TearDown();
    }
    void Open(const std::string& aLayer, const std::string& aType) {
        // Destroys the old window before the new one is built; the assignment alone would build
        // the new one first and have both alive for a moment.
        Window.reset();
        Window = std::make_unique<TfInformationModelerEx>(nullptr, *Session, aLayer, aType);
        Window->resize(1100, 700);
    }
    static std::vector<std::string> Texts(QListWidget* aList) {
        std::vector<std::string> texts;
        for (int i = 0; i < aList->count(); ++i)
            texts.push_back(aList->item(i)->text().toStdString());
        return texts;
    }
    static void Select(QListWidget* aList, const std::string& aText) { SelectListItem(*aList, aText); }
    void Drop(const std::string& aName, int aX, int aY) {
        DropListItem(*Window, *Window->lbObjects, aName, aX, aY);
    }
    std::string Stream() {
        TMemoryStream s;
        Window->SaveToStream(s);
        return s.ToString();
    }
    TcdSessionClassDiagramEx& D() { return Window->ClassDiagram(); }
    //! The events the session was asked to broadcast, to the window.
    void DeliverBroadcasts() {
        for (const auto& b : Session->Broadcasts) {
            bool handled = false;
            int32_t reply = 0;
            Window->HandleDispatchEvent(b.Sender, b.Event, b.Message, handled, reply);
        }
        // Cleared so that a second call does not deliver the same events again.
        Session->Broadcasts.clear();
    }

    std::unique_ptr<TfInformationModelerEx> Window;
    TModelerPresenter Presenter;
    std::vector<std::string> Shown;
    int32_t NewKey = -1;
    TcdShowForm fKeep;
};

TEST_F(InformationModelerEx, TheRepositorysDiagramIsDrawnStoredAndReopenedEqual) {
    Open("Logisch Model", "LGM");
    EXPECT_EQ(Window->windowTitle(), "Logisch Model");
    EXPECT_FALSE(Window->ViewOnly());
    EXPECT_FALSE(Window->acRefresh->isVisible());
    EXPECT_EQ(Texts(Window->lbDiagrams), (std::vector<std::string>{"Nieuw diagram"}));
    EXPECT_EQ(Texts(Window->lbObjects), (std::vector<std::string>{"Adres", "Persoon"}));
    EXPECT_EQ(Texts(Window->lbSimpleClasses), (std::vector<std::string>{"Tekst"}));
    EXPECT_EQ(Window->Model(), 1);
    ASSERT_GE(Window->ActiveDiagram(), 0);
    EXPECT_EQ(D().DiagramName(), "Nieuw diagram");

    Drop("Persoon", 30, 110);
    Drop("Adres", 420, 120);
    ASSERT_EQ(D().Classes().size(), 2u);
    // The reference line needs both of its ends on the diagram; no separate step draws it.
    ASSERT_EQ(D().ReferenceLines().size(), 1u);
    // The diagram is searched by SyncID, not by the row's ID: Persoon is row 20 with SyncID 1020.
    auto* persoon = static_cast<TcdComplexClass*>(D().FindSyncID(1020));
    EXPECT_EQ(persoon->Module()->Name, "Kern");
    EXPECT_EQ(persoon->Groups().size(), 3u);
    // a second copy asks first; "no" places nothing
    Presenter.Answer = [](const std::string&) { return false; };
    Drop("Adres", 420, 300);
    EXPECT_EQ(Presenter.Asked.back(), "Objecttype 'Adres' is al op het diagram aanwezig, doorgaan?");
    EXPECT_EQ(D().Classes().size(), 2u);
    Presenter.Answer = nullptr;
    // a drop from the simple classes places nothing
    Select(Window->lbSimpleClasses, "Tekst");
    Window->HandleScrollBoxDragDrop(Window->lbSimpleClasses, 30, 400);
    EXPECT_EQ(D().Classes().size(), 2u);

    QDir().mkpath("screenshots");
    Window->show();
    QTest::qWait(50);
    const QImage shot = Window->grab().toImage();
    EXPECT_TRUE(shot.save("screenshots/information_modeler_ex.png"));

    // stored in the repository's Diagram table, with its picture; reopened equal
    const std::string stored = Stream();
    // The stream was taken before storing, so the comparison after reopening covers the whole way
    // through the database.
    Window->StoreDiagram();
    EXPECT_EQ(Committed("SELECT Naam, Soort FROM Diagram ORDER BY Soort"),
              (std::vector<std::string>{"Nieuw diagram|LGM", "Nieuw diagram|LGP"}));
    Open("Logisch Model", "LGM");
    Window->SelectDiagramByName("Nieuw diagram");
    ASSERT_GE(Window->ActiveDiagram(), 0);
    EXPECT_EQ(Stream(), stored);
    EXPECT_EQ(D().ReferenceLines().size(), 1u);
    EXPECT_EQ(Session->Variables()->GetByName("Modeler.ComplexClass.Name").AsString(), "Objecttype");
    EXPECT_EQ(Window->pnlSimpleClasses->Title(), "Attribuuttypes");

    // renumbering the attributes keeps the reference line at its row
    CT().ExecSQL("UPDATE Element SET Volgnummer = 9 WHERE ID = 21");
    // Row 21 was just given number 9, so the renumbering puts it last among the attributes of
    // object type 20, which the check on SyncID 1021 shows.
    drv::RenumberElements(CT(), 20, "A");
    CT().Commit(true);
    D().RefreshFromData();
    // Looked up again after the refresh, so the checks do not rely on an object from before it.
    persoon = static_cast<TcdComplexClass*>(D().FindSyncID(1020));
    EXPECT_EQ(persoon->Attributes().back()->SyncID, 1021);
    ASSERT_EQ(D().ReferenceLines().size(), 1u);
    // The line is tied to its attribute by SyncID 1025, which the new numbering does not touch.
    EXPECT_EQ(D().ReferenceLines()[0]->AttributeSyncID(), 1025);
    EXPECT_EQ(D().ReferenceLines()[0]->FromObject(), persoon);

    // renaming the diagram renames the title
    Window->lbDiagrams->item(0)->setSelected(true);
    // Takes the place of the input dialog: it fills in the name and returns true as if OK was
    // pressed.
    Window->Dialogs.InputQuery = [](const std::string&, const std::string&, std::string& aValue) {
        aValue = "Personen";
        return true;
    };
    Window->acDiagramRenameExecute();
    EXPECT_EQ(D().DiagramTitle()->Name, "Personen");
}

TEST_F(InformationModelerEx, TheListsAndTheDiagramOpenTheRepositorysForms) {
    Open("Logisch Model", "LGM");
    Drop("Persoon", 30, 30);
    Select(Window->lbObjects, "Persoon");
    Window->acObjectsEditExecute();
    Select(Window->lbSimpleClasses, "Tekst");
    Window->acSimpleClassesEditExecute();
    EXPECT_EQ(Shown,
              (std::vector<std::string>{"sub_Objecttype KEYVALUE=20", "sub_Attribuuttype KEYVALUE=10"}));

    // a new object type made through the diagram's menu is placed and the lists are rebuilt
    CT().ExecSQL("INSERT INTO Element (ID, SyncID, Laag, Soort, Naam) VALUES (70, 1070, 1, 'OT', 'Bedrijf')");
    CT().Commit(true);
    NewKey = 70;
    D().NewClassAt({300, 300});
    // The word modal shows that the form was given a parent transaction, unlike the edits from the
    // lists above.
    EXPECT_EQ(Shown.back(), "sub_Objecttype modal AUTOINSERT=Y");
    ASSERT_NE(D().FindSyncID(1070), nullptr);
    EXPECT_TRUE(D().FindSyncID(1070)->Selected());
    EXPECT_EQ(Texts(Window->lbObjects), (std::vector<std::string>{"Adres", "Bedrijf", "Persoon"}));

    // every object type placed; locating one selects it
    std::string missing = "none";
    Window->ShowMissing = [&](const std::string&, const std::string&, const std::string& aText) {
        missing = aText;
    };
    std::vector<std::string> messages;
    Window->Dialogs.Message = [&](const std::string& aText) { messages.push_back(aText); };
    Window->acCheckCompletenessExecute();
    // Persoon was dropped and Bedrijf placed through the menu, which leaves Adres as the one
    // object type missing.
    EXPECT_EQ(missing, "Adres\n");
    Window->PickObjectType = [](const std::string&, std::string& aKey) {
        // The key is the SyncID as text, 1020, and not the row's ID 20.
        aKey = "1020";
        return true;
    };
    Window->acLocateObjectTypeExecute();
    // Bedrijf was selected when it was placed, so a count of 1 shows that locating replaces the
    // selection.
    ASSERT_EQ(D().Selection().Count(), 1u);
    EXPECT_EQ(D().Selection().Items()[0], D().FindSyncID(1020));

    // deleting an object type from the list removes it from the repository, the list and the diagram
    Select(Window->lbObjects, "Bedrijf");
    Window->acObjectsDeleteExecute();
    // The session records broadcasts without sending them, so the window hears of the deletion
    // when they are delivered here.
    DeliverBroadcasts();
    EXPECT_EQ(Presenter.Asked.front(),
              "Weet u zeker dat u het objecttype 'Objecttype' wenst te verwijderen?");
    EXPECT_EQ(Texts(Window->lbObjects), (std::vector<std::string>{"Adres", "Persoon"}));
    EXPECT_EQ(D().FindSyncID(1070), nullptr);
    EXPECT_TRUE(Committed("SELECT ID FROM Element WHERE ID = 70").empty());
}

TEST_F(InformationModelerEx, TheOperationalModelIsReadOnly) {
    Open("Operationeel Model", "OGM");
    EXPECT_TRUE(Window->ViewOnly());
    // The editing actions must be both hidden and disabled; a hidden action left enabled would
    // fail the check too.
    for (QAction* a :
         {Window->acObjectsNew, Window->acObjectsEdit, Window->acObjectsDelete, Window->acSimpleClassesNew,
          Window->acSimpleClassesEdit, Window->acSimpleClassesDelete})
        EXPECT_FALSE(a->isVisible() || a->isEnabled()) << a->objectName().toStdString();
    // the layer is not in the repository: both lists stay empty
    EXPECT_TRUE(Texts(Window->lbObjects).empty());
    EXPECT_TRUE(Texts(Window->lbSimpleClasses).empty());
    // a name that differs only in case is the editable logical model
    Open("LOGISCH MODEL", "LGM");
    EXPECT_FALSE(Window->ViewOnly());
}

} // namespace
} // namespace vor::test
