// The structure diagram window on the demo application's cache database: the
// tables listed by identifier or derived name, placed with their keys and
// their foreign keys as lines, stored and reopened; the missing entities.
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "diagram_window_helpers.hpp"

#include "core/streams.hpp"
#include "demo_cache_fixture.hpp"
#include "desktop/diagrams/missing_entities_window.hpp"
#include "desktop/diagrams/structure_diagram_window.hpp"
#include "desktop/panel.hpp"
#include "diagram/line.hpp"
#include "diagram/selection.hpp"
#include "diagram_session/session_fixture.hpp"
#include "entity/entity_data.hpp"
#include "entity/entity_diagram.hpp"

namespace vor::test {
namespace {

using namespace vor::cdentity;

// Runs the structure diagram window on a session whose cache is built from the demo application's
// tables. Tests create a diagram, drop tables from the object list on it, and check the resulting
// entities, key and line, or the bytes the diagram is saved as. Two hooks replace the dialogs: one
// answers the name question with Answer, the other copies what the missing-entities dialog lists
// into Missing and Caption. A test therefore sets Answer before it creates a diagram, and stores a
// diagram before it expects its tables to count as shown.
class StructureDiagram : public DiagramSessionTest {
protected:
    void SetUp() override {
        DiagramSessionTest::SetUp();
        RunDemoApplicationScript(Database->Path());
        // The script was given the database's path and not the session. The session's transaction
        // is committed after it and before the cache is built from the session.
        CT().Commit(true);
        BuildDemoCacheDB(*Session);
        Window = std::make_unique<TfStructureDiagram>(nullptr, *Session);
        // Answer is read when the window asks, not when the hook is set, so a test can change it
        // between two diagrams. Returning true stands for OK.
        Window->Dialogs.InputQuery = [this](const std::string&, const std::string&, std::string& aValue) {
            aValue = Answer;
            return true;
        };
        Window->ShowModal = [this](QDialog& aDialog) {
            Missing.clear();
            // The cast is not checked: it relies on the missing-entities dialog being the one that
            // is shown through this hook. The texts are copied because the test reads them after
            // the dialog has closed.
            auto& dialog = static_cast<TfMissingEntities&>(aDialog);
            for (int i = 0; i < dialog.lbEntities->count(); ++i)
                Missing.push_back(dialog.lbEntities->item(i)->text().toStdString());
            Caption = dialog.windowTitle().toStdString();
        };
        Window->resize(1000, 600);
    }
    void TearDown() override {
        // The window was built on *Session, so it has to go before the base class takes the
        // session down.
        Window.reset();
        DiagramSessionTest::TearDown();
    }
    std::vector<std::string> Objects() const {
        std::vector<std::string> names;
        for (int i = 0; i < Window->lbObjects->count(); ++i)
            names.push_back(Window->lbObjects->item(i)->text().toStdString());
        return names;
    }
    void Drop(const std::string& aName, int aX, int aY) {
        DropListItem(*Window, *Window->lbObjects, aName, aX, aY);
    }
    bool IsMissing(const std::string& aIdentifier) const {
        return std::find(Missing.begin(), Missing.end(), aIdentifier) != Missing.end();
    }
    std::string Stream() {
        TMemoryStream s;
        Window->SaveToStream(s);
        return s.ToString();
    }
    TcdEntityDiagram& D() { return Window->EntityDiagram(); }

    std::unique_ptr<TfStructureDiagram> Window;
    std::string Answer, Caption;
    std::vector<std::string> Missing;
};

TEST_F(StructureDiagram, TheDemoTablesWithTheirKeysAndForeignKeys) {
    EXPECT_EQ(Window->windowTitle(), "Structure Diagram");
    EXPECT_TRUE(Window->cbIdentifiers->isChecked());
    EXPECT_EQ(Objects(), (std::vector<std::string>{"CUSTOMER", "ORDERS"}));
    // "Metadata" adds the platform's tables: the demo's cache holds none
    Window->cbMetaData->setChecked(true);
    Window->cbMetaDataClick();
    EXPECT_EQ(Objects(), (std::vector<std::string>{"CUSTOMER", "ORDERS"}));
    Window->cbMetaData->setChecked(false);
    Window->cbMetaDataClick();

    Answer = "Orders";
    Window->acDiagramNewExecute();
    ASSERT_GE(Window->ActiveDiagram(), 0);
    Drop("CUSTOMER", 30, 30);
    Drop("ORDERS", 400, 60);
    TcdEntity* customer = D().GetEntity(90001);
    TcdEntity* orders = D().GetEntity(90002);
    ASSERT_TRUE(customer && orders);
    EXPECT_TRUE(orders->Selected());
    // A count of 1 shows that dropping ORDERS took the selection away from CUSTOMER, which was
    // dropped first.
    EXPECT_EQ(D().Selection().Count(), 1u);
    // each table's key, and the foreign key as a line from the referencing table
    ASSERT_FALSE(customer->Indexes().empty());
    EXPECT_EQ(customer->Indexes()[0].Type, itPrimary);
    // The line is held by the referencing table, so it is looked for on ORDERS. It joins that
    // table to CUSTOMER, which was already on the diagram.
    ASSERT_EQ(orders->Lines().size(), 1u);
    EXPECT_EQ(orders->Lines()[0]->FromObject(), orders);
    EXPECT_EQ(orders->Lines()[0]->ToObject(), customer);
    // a table placed twice is refused
    try {
        Drop("CUSTOMER", 30, 300);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Entity 'CUSTOMER' allready added to diagram.");
    }
    // The refused drop left nothing behind: still the two tables placed above.
    EXPECT_EQ(D().Entities().size(), 2u);

    QDir().mkpath("screenshots");
    Window->show();
    // Runs the event loop for a moment, so that the window is laid out and painted before it is
    // grabbed.
    QTest::qWait(50);
    EXPECT_TRUE(Window->grab().toImage().save("screenshots/structure_diagram.png"));

    // derived names instead of identifiers, in the list and on the diagram
    Window->cbIdentifiers->setChecked(false);
    Window->cbIdentifiersClick();
    EXPECT_TRUE(D().ShowTitles());
    EXPECT_EQ(Objects(), (std::vector<std::string>{"Customer", "Order"}));

    // stored and reopened equal
    const std::string stored = Stream();
    Window->StoreDiagram();
    Window->SelectDiagramByName("Orders");
    EXPECT_EQ(Stream(), stored);
    // The choice of derived names comes back with the diagram: the check box follows what was
    // stored.
    EXPECT_FALSE(Window->cbIdentifiers->isChecked());
}

TEST_F(StructureDiagram, MissingEntitiesAreTheTablesOnNoStoredDiagram) {
    Answer = "Customers";
    Window->acDiagramNewExecute();
    // The new diagram is still empty, so both demo tables are reported.
    Window->btnMissingEntitiesClick();
    EXPECT_EQ(Caption, "Missing Entities");
    EXPECT_EQ(Missing, (std::vector<std::string>{"CUSTOMER", "ORDERS"}));
    // placed and stored: no longer missing
    Drop("CUSTOMER", 30, 30);
    // Stored before asking again, because the dialog goes by the stored diagrams.
    Window->StoreDiagram();
    Window->btnMissingEntitiesClick();
    EXPECT_FALSE(IsMissing("CUSTOMER"));
    EXPECT_TRUE(IsMissing("ORDERS"));
    // the missing one added on another diagram
    Answer = "Orders";
    Window->acDiagramNewExecute();
    Drop("ORDERS", 30, 30);
    Window->StoreDiagram();
    Window->btnMissingEntitiesClick();
    // CUSTOMER is on one stored diagram and ORDERS on the other, so the answer is taken over all
    // diagrams and not just the active one.
    EXPECT_FALSE(IsMissing("CUSTOMER") || IsMissing("ORDERS"));
    // Built directly this time, without the window and its hook, to read the panel title from the
    // dialog itself.
    TfMissingEntities dialog(nullptr, *Session, CT());
    EXPECT_EQ(dialog.lbEntities->count(), 0);
    EXPECT_EQ(dialog.pnlMain->Title(), "Entities not shown in any diagram");
}

} // namespace
} // namespace vor::test
