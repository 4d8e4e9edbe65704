// The information modeler on the demo project under the offscreen platform:
// the window opens on the model with its lists, notation and session
// variables; classes dropped from the lists and a bent line come back from
// the layout XML at the same places; a start-up macro imports a layout and
// a file of another shape changes nothing. The screenshot goes to the
// build folder (screenshots/).
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/text_routines.hpp"
#include "core/variables.hpp"
#include "core/workbook.hpp"
#include "demo_project_fixture.hpp"
#include "desktop/diagrams/information_modeler_window.hpp"
#include "desktop/panel.hpp"
#include "diagram/line.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram_session/class_diagram_session.hpp"
#include "transform/base_transformation.hpp"

namespace vor::test {
namespace {

using cdclass::TcdBaseClass;
using cdclass::TcdClassStyle;

std::string BuildFile(const std::string& aName) {
    const std::string folder = QDir::currentPath().toStdString() + "/screenshots";
    QDir().mkpath(QString::fromStdString(folder));
    return folder + "/" + aName;
}

// Gives each test a window of its own on the demo project. The helpers put classes on the diagram
// the way a drop from a list does and turn the result into plain strings, so that whole diagrams
// can be compared with one EXPECT_EQ.
class InformationModeler : public DemoProjectTest {
protected:
    void SetUp() override {
        DemoProjectTest::SetUp();
        Window = Open(false);
    }
    void TearDown() override {
        // The window refers to the session, so it must be gone before the base class takes the
        // project down.
        Window.reset();
        DemoProjectTest::TearDown();
    }
    std::unique_ptr<TfInformationModeler> Open(bool aEducational) {
        auto window = std::make_unique<TfInformationModeler>(nullptr, *Session, aEducational);
        // Dialogs are replaced so that a test does not wait for a user: messages are kept and
        // confirmations answered with yes. InputQuery is left to the tests that need it.
        window->Dialogs.Message = [this](const std::string& aText) { Messages.push_back(aText); };
        window->Dialogs.Confirm = [](const std::string&) { return true; };
        window->resize(1100, 700);
        return window;
    }
    static std::vector<std::string> Names(QListWidget* aList) {
        std::vector<std::string> names;
        for (int i = 0; i < aList->count(); ++i)
            names.push_back(aList->item(i)->text().toStdString());
        return names;
    }
    //! Drops the entry of that name from the list at a point of the scroll box.
    void Drop(QListWidget* aList, const std::string& aName, int aX, int aY) {
        // Clears an earlier selection first, since the handler gets the list and not the name. A
        // name that is not in the list leaves nothing selected.
        aList->clearSelection();
        for (int i = 0; i < aList->count(); ++i)
            if (aList->item(i)->text().toStdString() == aName) {
                aList->setCurrentRow(i);
                aList->item(i)->setSelected(true);
            }
        Window->HandleScrollBoxDragDrop(aList, aX, aY);
    }
    std::string Variable(const std::string& aName) const {
        const TcVariable* v = Session->Variables()->FindVariable(aName);
        return v ? v->AsString() : "<none>";
    }
    TcdBaseClass* ClassNamed(const std::string& aName) {
        for (TcdBaseClass* c : Window->ClassDiagram().Classes().Items())
            if (c->Name() == aName) return c;
        return nullptr;
    }
    //! The places of the classes (name, left, top) and the user's bend points of the active diagram.
    std::vector<std::string> Layout() {
        std::vector<std::string> places;
        for (TcdBaseClass* c : Window->ClassDiagram().Classes().Items()) {
            places.push_back(c->Name() + " " + std::to_string(c->Left()) + "," + std::to_string(c->Top()));
            // A line can be listed by the classes at both ends; counting it at its from end keeps
            // a bend from appearing twice. Connectors the diagram placed itself are left out
            // through AutoPosition.
            for (TcdLine* line : c->Lines())
                for (TcdLineCon* con : line->Connectors())
                    if (line->FromObject() == c && !con->AutoPosition())
                        places.push_back("bend " + std::to_string(con->Left()) + "," +
                                         std::to_string(con->Top()));
        }
        return places;
    }

    std::unique_ptr<TfInformationModeler> Window;
    std::vector<std::string> Messages;
};

TEST_F(InformationModeler, OpensOnTheDemoModelWithItsListsNotationAndVariables) {
    EXPECT_EQ(Window->windowTitle(), "Information Modeler");
    EXPECT_EQ(Window->cbStyles->currentText(), "Vorlane");
    EXPECT_EQ(Window->StyleNames(), (std::vector<std::string>{"ERD", "ORM", "ORM2", "ORM2 Compact", "Record",
                                                              "UML", "UML-IM", "Vorlane"}));
    // a model without information-model diagrams gets "New diagram"
    EXPECT_EQ(Names(Window->lbDiagrams), (std::vector<std::string>{"New diagram"}));
    EXPECT_EQ(Committed("SELECT Name FROM Orv$Diagram WHERE Orv$DiagramType = 'INF'"),
              (std::vector<std::string>{"New diagram"}));
    // the application's classes of the model in the two lists; the system classes are left out
    const std::vector<std::string> complex = Column(
        "SELECT Name FROM Orv$Class WHERE Model_ = 1 AND IsSystem = 'N' AND Type_ = 'C' ORDER BY Name");
    // The expected lists come from the database, sorted by name, so the test does not depend on
    // the exact contents of the demo model.
    const std::vector<std::string> simple = Column(
        "SELECT Name FROM Orv$Class WHERE Model_ = 1 AND IsSystem = 'N' AND Type_ <> 'C' ORDER BY Name");
    // Without these two minimums, empty lists on both sides would compare equal and the test would
    // show nothing.
    ASSERT_GE(complex.size(), 8u);
    ASSERT_GE(simple.size(), 3u);
    // Adds a complex class of model 1 that differs from the expected ones in IsSystem = 'Y'.
    // InitObjects reads the lists again, and the name must not turn up.
    CT().ExecSQL("INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName, IsSystem) "
                 "VALUES (99001, 99001, 1, 'C', 'A system class', 'ORV$SOMETHING', 'System classes', 'Y')");
    Window->InitObjects();
    EXPECT_EQ(Names(Window->lbObjects), complex);
    EXPECT_EQ(Names(Window->lbSimpleClasses), simple);
    EXPECT_FALSE(Window->acDiagramImport->isVisible());
    EXPECT_FALSE(Window->acDiagramExport->isVisible());
    EXPECT_FALSE(Window->acRefresh->isVisible());

    // the notation's words are the session's, and follow a change of notation
    auto& vorlane = dynamic_cast<TcdClassStyle&>(*DiagramStyles().GetStyle("Vorlane"));
    EXPECT_EQ(Variable("Modeler.Model"), "1");
    EXPECT_EQ(Variable("Modeler.ComplexClass.Name"), vorlane.ComplexClass_Name);
    EXPECT_EQ(Variable("Modeler.Attribute.PluralName"), vorlane.Attribute_PluralName);
    Window->cbStyles->setCurrentText("ERD");
    auto& erd = dynamic_cast<TcdClassStyle&>(*DiagramStyles().GetStyle("ERD"));
    EXPECT_EQ(Window->Diagram()->Style().Name(), "ERD");
    EXPECT_EQ(Variable("Modeler.ComplexClass.Name"), erd.ComplexClass_Name);
    EXPECT_EQ(Variable("Modeler.SimpleClass.PluralName"), erd.SimpleClass_PluralName);
    EXPECT_EQ(Window->pnlSimpleClasses->Title().toStdString(), erd.SimpleClass_PluralName);

    // in educational mode the window opens in "UML-IM"; the diagram it found is kept
    Window.reset();
    Window = Open(true);
    EXPECT_EQ(Window->cbStyles->currentText(), "UML-IM");
    EXPECT_EQ(Window->ClassDiagram().Style().Name(), "UML-IM");
    EXPECT_EQ(Names(Window->lbDiagrams), (std::vector<std::string>{"New diagram"}));
}

TEST_F(InformationModeler, TheLayoutXmlOfTheDiagramsGivesTheSamePositionsBack) {
    // a class with a reference to another one, and an attribute type
    const std::vector<std::string> reference =
        Rows("SELECT C.Name, RC.Name FROM Orv$Attribute A JOIN Orv$Class C ON C.ID = A.PartOf JOIN Orv$Class "
             "RC ON RC.ID = A.RefersTo WHERE A.RefersToType = 'C' AND C.IsSystem = 'N' AND C.ID <> RC.ID "
             "ORDER BY A.ID");
    // The query skips references from a class to itself, because the test needs two different
    // classes and one class cannot be dropped twice.
    ASSERT_FALSE(reference.empty());
    // A row comes as text with a bar between the columns: "A|B" splits into detail "A" and master
    // "B".
    const std::string detail = reference[0].substr(0, reference[0].find('|'));
    const std::string master = reference[0].substr(reference[0].find('|') + 1);
    const std::string simple = Names(Window->lbSimpleClasses).front();
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->SelectDiagramByName("New diagram");
    ASSERT_GE(Window->ActiveDiagram(), 0);
    Drop(Window->lbObjects, detail, 60, 220);
    Drop(Window->lbObjects, master, 520, 60);
    Drop(Window->lbSimpleClasses, simple, 40, 40);
    // A class may stand on a diagram once. FAIL() leaves the test function if the second drop is
    // accepted; otherwise the exception's text must name the class.
    try {
        Drop(Window->lbObjects, master, 300, 300);
        FAIL() << "dropped twice";
    } catch (const EUser& e) {
        EXPECT_EQ(std::string(e.what()), "Class '" + master + "' already added to diagram.");
    }
    TcdBaseClass* from = ClassNamed(detail);
    TcdBaseClass* to = ClassNamed(master);
    ASSERT_TRUE(from && to && ClassNamed(simple));
    EXPECT_FALSE(from->IsComplex() == false || ClassNamed(simple)->IsComplex());
    TcdLine* line = nullptr;
    for (TcdLine* l : from->Lines())
        if (l->ToObject() == to) line = l;
    ASSERT_NE(line, nullptr);
    ASSERT_FALSE(line->Parts().empty());
    // the user bends the line at a point of their own
    const std::vector<TcdLinePart*>& parts = line->Parts();
    // The part to split depends on the line type. For lt3PLine it is the one before the last, so
    // with three parts index 1, the middle one; for other types it is the last part. The split
    // leaves a connector that does not count as placed automatically, which is what Layout reports
    // as a bend.
    line->SplitLinePart(line->LineType() == lt3PLine ? parts[parts.size() - 2] : parts.back(), 420, 330);
    QTest::qWait(20);
    EXPECT_TRUE(Window->grab().save(QString::fromStdString(BuildFile("information_modeler.png"))));
    const std::vector<std::string> first = Layout();
    // Exactly one bend must be in the list, otherwise the later comparisons would not test that
    // bends survive the export and import.
    ASSERT_EQ(std::count_if(first.begin(), first.end(),
                            [](const std::string& s) { return s.rfind("bend", 0) == 0; }),
              1);

    // a second diagram in another notation
    Window->Dialogs.InputQuery = [](const std::string&, const std::string&, std::string& aValue) {
        aValue = "Second";
        return true;
    };
    // Makes "Second" the active diagram, so the change of notation and the next drop apply to it
    // and leave "New diagram" as it was.
    Window->acDiagramNewExecute();
    Window->cbStyles->setCurrentText("ERD");
    Drop(Window->lbObjects, master, 150, 90);
    const std::vector<std::string> second = Layout();

    const std::string file = BuildFile("information_modeler_layout.xml");
    Window->ExportDiagrams(file);
    const std::string xml = ReadTextFile(file);
    EXPECT_NE(xml.find("<Diagram Name=\"New diagram\" Style=\"Vorlane\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Diagram Name=\"Second\" Style=\"ERD\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Connector "), std::string::npos) << xml;

    // the diagrams change and a third one comes; the import brings the file's back
    Window->SelectDiagramByName("New diagram");
    // Moves the class by 200, 40, away from the exported place, so that equal layouts afterwards
    // can come from the import alone.
    ClassNamed(detail)->Translate(QPoint(200, 40));
    Window->Dialogs.InputQuery = [](const std::string&, const std::string&, std::string& aValue) {
        aValue = "Gone";
        return true;
    };
    Window->acDiagramNewExecute();
    // Stores "Gone" so that the import has to remove a diagram that exists in the database and not
    // merely in the window.
    Window->StoreDiagram();
    Window->ImportDiagrams(file);
    // The import replaces the set of diagrams: "Gone" is not in the file and disappears, and "New
    // diagram" is the active one again.
    EXPECT_EQ(Names(Window->lbDiagrams), (std::vector<std::string>{"New diagram", "Second"}));
    EXPECT_EQ(Window->SelectedDiagramName(), "New diagram");
    EXPECT_EQ(Layout(), first);
    Window->SelectDiagramByName("Second");
    EXPECT_EQ(Window->Diagram()->Style().Name(), "ERD");
    EXPECT_EQ(Layout(), second);
    // what was imported is stored: read back from the rows it is the same
    Window->SelectDiagramByName("New diagram");
    EXPECT_EQ(Layout(), first);
}

TEST_F(InformationModeler, AStartupMacroImportsALayoutAndAFileOfAnotherShapeChangesNothing) {
    const std::string name = Names(Window->lbObjects).front();
    const std::string identifier =
        Column("SELECT Identifier FROM Orv$Class WHERE Name = '" + name + "' AND Type_ = 'C'").front();
    const std::string layout = BuildFile("macro layout.xml");
    SaveStringAsUTF8(
        "<Diagrams>\n  <Diagram Name=\"From the macro\">\n    <Class Identifier=\"" + identifier +
            "\" X=\"80\" Y=\"120\"/>\n    <Class Identifier=\"NO_SUCH_CLASS\" X=\"5\" Y=\"5\"/>\n"
            "  </Diagram>\n</Diagrams>\n",
        layout, false);
    const std::string other = BuildFile("other_layout.xml");
    // Well-formed XML, but the root element is Layouts and not Diagrams; that must be enough to
    // leave the existing diagram alone.
    SaveStringAsUTF8("<Layouts>\n  <Diagram Name=\"Not this\"/>\n</Layouts>\n", other, false);

    Window->ImportDiagrams(other);
    EXPECT_EQ(Names(Window->lbDiagrams), (std::vector<std::string>{"New diagram"}));
    // The quotes around the path are needed because the file name contains a space.
    Window->ExecuteMacro("IMPORTDIAGRAMS \"" + layout + "\"");
    EXPECT_EQ(Names(Window->lbDiagrams), (std::vector<std::string>{"From the macro"}));
    // The class with the unknown identifier is passed over without stopping the import; the known
    // one lands at 80, 120.
    EXPECT_EQ(Layout(), (std::vector<std::string>{name + " 80,120"}));
    // other commands do nothing
    Window->ExecuteMacro("EXPORTDIAGRAMS \"" + other + "\"");
    EXPECT_EQ(Names(Window->lbDiagrams), (std::vector<std::string>{"From the macro"}));
}

TEST_F(InformationModeler, TheTransformationCommandsAskFirstAndAreRefusedOnALiveDatabase) {
    std::vector<std::string> runs;
    bool experimental = true, warning = true;
    Window->Commands.ExperimentalFeature = [&](const std::string& aIdentifier, const std::string&,
                                               const std::string&) {
        runs.push_back("notice " + aIdentifier);
        return experimental;
    };
    Window->Dialogs.ConfirmWarning = [&](const std::string& aText) {
        runs.push_back(aText.substr(0, aText.find('.')));
        return warning;
    };
    Window->Commands.CloseOtherWindows = [&](TfInformationModeler&) { runs.push_back("close others"); };
    Window->Commands.ForwardEngineering = [&](bool aSketch) {
        runs.push_back(aSketch ? "forward sketch" : "forward");
    };
    Window->Commands.ReverseEngineering = [&] { runs.push_back("reverse"); };
    Window->Commands.ClearCSM_CSM2DB = [&] { runs.push_back("clear"); };
    Window->sbSketchMode->setChecked(true);
    Window->acSynchronizeExecute();
    Window->acReverseEngineeringExecute();
    Window->acClearDatabaseExecute();
    // The order is the point: the questions come first, then the other windows are closed, then
    // the command runs. Synchronize asks through the notice, clearing through the warning, and
    // reverse engineering through both.
    EXPECT_EQ(runs,
              (std::vector<std::string>{
                  "notice InformationModeler.Synchronize", "close others", "forward sketch",
                  "notice InformationModeler.ReverseEngineering",
                  "Warning: executing this option will override the existing PIM", "close others", "reverse",
                  "Warning: executing this option will clear the PSM and generate a clear script for the "
                  "database",
                  "close others", "clear"}));
    // cancelled, nothing runs
    runs.clear();
    experimental = false;
    warning = false;
    Window->acSynchronizeExecute();
    Window->acReverseEngineeringExecute();
    Window->acClearDatabaseExecute();
    // Three entries: one notice for synchronize, one for reverse engineering, whose warning is no
    // longer reached, and one warning for clearing.
    EXPECT_EQ(runs.size(), 3u);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "close others"), 0);
    // a live database refuses both before asking anything
    runs.clear();
    Session->SetRegistryValue("Common", "DatabaseType", "Live");
    for (auto action :
         {&TfInformationModeler::acReverseEngineeringExecute, &TfInformationModeler::acClearDatabaseExecute})
        try {
            (Window.get()->*action)();
            // ADD_FAILURE records the failure and goes on, so the second action is tried as well;
            // FAIL would leave the test here.
            ADD_FAILURE() << "ran on a live database";
        } catch (const EUser& e) {
            EXPECT_EQ(std::string(e.what()).rfind("This feature is not available on live databases.", 0), 0u)
                << e.what();
        }
    // An empty list proves that the check on the database type comes before the notice, the
    // warning and the closing of windows.
    EXPECT_TRUE(runs.empty());
    Session->SetRegistryValue("Common", "DatabaseType", "Development");
}

//! The spreadsheet actions with their transformations and the runs of the
//! transformation window recorded; the import counts its phases.
class ModelerSpreadsheetActions : public InformationModeler {
protected:
    // Stands in for the import and export transformations. The counter belongs to the fixture and
    // is held by reference, so the count is still there after the transformation is destroyed.
    class TPhases : public TcBaseTransformation {
    public:
        TPhases(TcTransaction& aTA, TcBaseSession& aSession, int& aRuns)
            : TcBaseTransformation(aTA, aSession), fRuns(aRuns) {}
        void Execute() override { ++fRuns; }

    private:
        int& fRuns;
    };
    void SetUp() override {
        InformationModeler::SetUp();
        // Writes down the caption and the choices, with a star behind the preselected one, then
        // takes the next answer from Picks. An empty Picks counts as cancel.
        Window->Dialogs.Choose = [this](const std::string& aCaption, const std::string&,
                                        const std::vector<std::string>& aItems, int& aIndex) {
            std::string asked = aCaption + ":";
            for (const std::string& item : aItems)
                asked += " " + item + (&item - aItems.data() == aIndex ? " *" : "");
            Asked.push_back(asked);
            if (Picks.empty()) return false;
            aIndex = Picks.front();
            Picks.erase(Picks.begin());
            return true;
        };
        // Logs the file name the window proposes before overwriting it with File. An empty File
        // acts as a cancelled dialog, and the save dialog uses a copy of the same function.
        Window->Dialogs.OpenFile = [this](const std::string& aTitle, const std::string&, const std::string&,
                                          std::string& aFile) {
            Asked.push_back("open " + aTitle + " from '" + aFile + "'");
            aFile = File;
            return !File.empty();
        };
        Window->Dialogs.SaveFile = Window->Dialogs.OpenFile;
        Window->Dialogs.Folder = [this](const std::string&, std::string& aFolder) {
            aFolder = Folder;
            return !Folder.empty();
        };
        Window->Commands.CloseOtherWindows = [this](TfInformationModeler&) {
            Runs.push_back("close others");
        };
        // Turns a run into a short text: type number, with or without a transformation object,
        // then the two flags. "6 with close nocache" is type 6 with an object and both flags set.
        // The object is executed here, since no transformation window is there to do it.
        Window->Commands.ShowTransformations = [this](TTransformationType aAction,
                                                      TcBaseTransformation* aTrafo, bool aCloseOnFinish,
                                                      bool aSuppress) {
            Runs.push_back(std::to_string(aAction) + (aTrafo ? " with" : " without") +
                           (aCloseOnFinish ? " close" : "") + (aSuppress ? " nocache" : ""));
            if (aTrafo) aTrafo->Execute();
        };
        // Made keeps the last call, as the first assignment overwrites it. It holds file names
        // without their folder, so the expected text does not depend on the build location.
        Window->Spreadsheets.CreateImport = [this](TcTransaction& aTA, bool aDataOnly, bool aPrepared,
                                                   const std::vector<std::string>& aFiles) {
            Made = std::string(aDataOnly ? "data" : "structure and data") +
                   (aPrepared ? ", prepared" : ", standard");
            for (const std::string& f : aFiles)
                Made += " " + std::filesystem::path(f).filename().string();
            return std::make_unique<TPhases>(aTA, *Session, Phases);
        };
        Window->Spreadsheets.CreateExport = [this](TcTransaction& aTA, const std::string& aFile) {
            Made = "export " + aFile;
            return std::make_unique<TPhases>(aTA, *Session, Phases);
        };
    }
    std::vector<int> Picks;
    std::string File, Folder, Made;
    std::vector<std::string> Asked, Runs;
    int Phases = 0;
};

TEST_F(ModelerSpreadsheetActions, ADataOnlyImportLoadsTheRowsAndBringsTheDatabaseInLine) {
    File = BuildFile("orders.xls");
    Picks = {1, 1, 0}; // prepared sheets, data only, a single file
    Window->acImportExcelExecute();
    // The star marks what the window preselected, not what the test picked; here the two happen to
    // agree.
    EXPECT_EQ(Asked,
              (std::vector<std::string>{
                  "Import type: Standard Excel sheet(s) Vorlane prepared Excel sheet(s) *",
                  "Import type: Clear the PIM and the database before importing Import data only *",
                  "Import files: Single Excel file * Folder containing Excel files", "open Import from ''"}));
    EXPECT_EQ(Made, "data, prepared orders.xls");
    // the tables and the data phases, then the forward transformation with the cache rebuilt
    EXPECT_EQ(Runs, (std::vector<std::string>{"close others", "6 with close nocache", "6 with close nocache",
                                              "0 without close"}));
    EXPECT_EQ(Phases, 2);
    EXPECT_EQ(Session->GetUserSetting("Modeler.ImportExcel.FileName", ""), File);
    // the next import starts from the file
    Asked.clear();
    // One answer for the first question; the second finds Picks empty and is cancelled.
    Picks = {0};
    Window->acImportExcelExecute();
    EXPECT_EQ(Asked.size(), 2u); // the second question cancelled: nothing runs
    Asked.clear();
    Runs.clear();
    Picks = {0, 1, 0};
    File.clear();
    Window->acImportExcelExecute();
    EXPECT_EQ(Asked.back(), "open Import from '" + BuildFile("orders.xls") + "'");
    // With the three questions answered, the other windows are closed even though the file dialog
    // is cancelled, and nothing runs after that.
    EXPECT_EQ(Runs, std::vector<std::string>{"close others"});
}

TEST_F(ModelerSpreadsheetActions, AStructureImportClearsFirstAndNamesTheModelAfterTheReverseEngineering) {
    const std::string folder = BuildFile("workbooks");
    std::filesystem::create_directories(folder + "/deeper");
    // Only the two workbooks directly in the folder may be imported: the text file has the wrong
    // extension and c.xls lies a level deeper. They are written b first, while the import must
    // list a first.
    for (const char* name : {"b.xls", "a.xlsx", "notes.txt", "deeper/c.xls"})
        SaveStringAsUTF8("x", folder + "/" + name, false);
    Folder = folder;
    Picks = {0, 0, 1}; // standard sheets, clear first, a folder
    Window->acImportExcelExecute();
    EXPECT_EQ(Made, "structure and data, standard a.xlsx b.xls");
    // The third run with an object comes after type 1, which is where the test's name places the
    // naming of the model. The three runs with an object give the three phases checked below; runs
    // without one do not count.
    EXPECT_EQ(Runs,
              (std::vector<std::string>{"close others", "5 without close nocache", "6 with close nocache",
                                        "6 with close nocache", "1 without close nocache",
                                        "6 with close nocache", "0 without close"}));
    EXPECT_EQ(Phases, 3);

    // without application classes nothing is cleared and the second question is not asked
    Window->CT().ExecSQL("UPDATE Orv$Class SET IsSystem = 'Y' WHERE IsSystem = 'N'");
    Asked.clear();
    Runs.clear();
    // Two answers are enough: prepared sheets and a folder. The import still counts as structure
    // and data, and as the folder is empty, no file names follow in Made.
    Picks = {1, 1};
    Folder = BuildFile("empty-folder");
    std::filesystem::create_directories(Folder);
    Window->acImportExcelExecute();
    EXPECT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Made, "structure and data, prepared");
    ASSERT_GE(Runs.size(), 2u);
    EXPECT_EQ(Runs[0], "close others");
    EXPECT_EQ(Runs[1], "6 with close nocache");
    // Undoes the update that turned the application classes into system classes.
    Window->CT().Rollback(true);
}

TEST_F(ModelerSpreadsheetActions, TheExportRunsInTheWindowAndKeepsItsFileName) {
    File = BuildFile("model.xls");
    Window->acExportExcelExecute();
    EXPECT_EQ(Made, "export " + File);
    // There is no "close others" here: unlike the import, the export leaves the other windows
    // open.
    EXPECT_EQ(Runs, std::vector<std::string>{"6 with close nocache"});
    EXPECT_EQ(Phases, 1);
    EXPECT_EQ(Session->GetUserSetting("Modeler.ExportExcel.FileName", ""), File);
    // a cancelled dialog exports nothing
    File.clear();
    // Emptied first, because the text of the export above would otherwise still be there and the
    // check would fail.
    Made.clear();
    Window->acExportExcelExecute();
    EXPECT_EQ(Made, "");
}

//! The window's own spreadsheet export is the workbook export: run on the
//! owner's connection (the demo grants its tables to the application's role
//! only), the demo's application tables end up as sheets.
TEST_F(InformationModeler, TheWindowsExportIsTheWorkbookExportOfTheApplicationTables) {
    const std::string file = BuildFile("modeler_export.xlsx");
    // Removes the result of an earlier run, so the sheets found below come from this export.
    std::filesystem::remove(file);
    // The window sets these two itself; calling an empty std::function would throw, so they are
    // checked first.
    ASSERT_TRUE(Window->Spreadsheets.CreateExport);
    ASSERT_TRUE(Window->Spreadsheets.CreateImport);
    auto owner = Database->Connect();
    // The transformation is a temporary and is destroyed at the end of this statement, before the
    // workbook is opened for reading.
    Window->Spreadsheets.CreateExport(owner->Transaction(), file)->Execute();
    TcWorkbook book;
    book.SetFileName(file);
    book.Read();
    EXPECT_GE(book.IndexOfSheet("Customer"), 0);
    EXPECT_GE(book.IndexOfSheet("Orders"), 0);
}

} // namespace
} // namespace vor::test
