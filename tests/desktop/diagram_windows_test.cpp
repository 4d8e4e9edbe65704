// The diagram windows on a real platform database, under the offscreen
// platform: the process diagram window with processes dropped from its
// objects list, its zoom boxes, storing on leaving a diagram and reading it
// back, a damaged stream, printing into a PDF file and the exports; the
// log bar's stage diagram coloured by its deadlines. Screenshots of the
// windows go to the build folder (screenshots/).
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "diagram_window_helpers.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "desktop/diagrams/process_diagram_window.hpp"
#include "desktop/diagrams/repository_diagram_window.hpp"
#include "desktop/frames/log_bar_frame.hpp"
#include "diagram/line.hpp"
#include "diagram/page_size.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/text_plane.hpp"
#include "diagram_session/process_diagram.hpp"
#include "diagram_session/session_fixture.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/session/style_guide.hpp"

namespace vor::test {
namespace {

// Gives a path in the screenshots folder below the current directory and makes the folder on the
// way; mkpath also succeeds when it already exists, so a test can ask for a path at any time.
std::string Shot(const std::string& aName) {
    const std::string folder = std::string(QDir::currentPath().toStdString()) + "/screenshots";
    QDir().mkpath(QString::fromStdString(folder));
    return folder + "/" + aName;
}

// Runs a process diagram window on a database with three processes, 21 to 23, and two flows, 21 to
// 22 and 22 to 23. The window's message and input dialogs are replaced by functions that collect
// texts in Messages and take replies from Answers, so neither blocks a test.
class DiagramWindows : public DiagramSessionTest {
protected:
    // The order matters: the base class provides the session, and the rows are committed before
    // the window is made that lists them. The flows come after the processes whose IDs they carry.
    void SetUp() override {
        DiagramSessionTest::SetUp();
        for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{
                 {21, "Take the order"}, {22, "Deliver the goods"}, {23, "Send the invoice"}})
            CT().ExecSQL(Format("INSERT INTO Orv$Process (ID, Name) VALUES (%d, '%s')", {id, name}));
        CT().ExecSQL("INSERT INTO Orv$ProcessFlow (ID, Orv$FromProcess, Orv$ToProcess, Condition) VALUES "
                     "(201, 21, 22, 'order complete')");
        CT().ExecSQL("INSERT INTO Orv$ProcessFlow (ID, Orv$FromProcess, Orv$ToProcess, Condition) VALUES "
                     "(202, 22, 23, 'delivered')");
        CT().Commit(true);
        Window = std::make_unique<TfProcessDiagram>(nullptr, *Session);
        Window->Dialogs.Message = [this](const std::string& aText) { Messages.push_back(aText); };
        // Each question takes the front answer. With none left it returns false, like a cancelled
        // dialog, so an unexpected question cannot hang the test.
        Window->Dialogs.InputQuery = [this](const std::string&, const std::string&, std::string& aValue) {
            if (Answers.empty()) return false;
            aValue = Answers.front();
            Answers.erase(Answers.begin());
            return true;
        };
        Window->resize(1000, 640);
    }
    // The window works on the session, so it goes before the base class ends. A printer registered
    // by a test is a local of its body and no longer exists here, hence the pointer is cleared
    // before the next test can use it.
    void TearDown() override {
        Window.reset();
        SetDiagramPrinter(nullptr);
        DiagramSessionTest::TearDown();
    }
    //! Drops the object of that name at a point of the scroll box.
    void Drop(const std::string& aName, int aX, int aY) {
        DropListItem(*Window, *Window->lbObjects, aName, aX, aY);
    }
    void NewDiagram(const std::string& aName) {
        Answers = {aName};
        Window->acDiagramNewExecute();
    }
    std::vector<std::string> Objects() const {
        std::vector<std::string> names;
        for (int i = 0; i < Window->lbObjects->count(); ++i)
            names.push_back(Window->lbObjects->item(i)->text().toStdString());
        return names;
    }
    // A successful cast adds one. The lines are not dropped by the tests; they come with the
    // processes they join, so the count tells how many flows are drawn.
    size_t LineCount() const {
        size_t n = 0;
        for (TcdObject* o : Window->Diagram()->Components())
            n += dynamic_cast<TcdLine*>(o) != nullptr;
        return n;
    }
    std::unique_ptr<TfProcessDiagram> Window;
    std::vector<std::string> Messages, Answers;
};

TEST_F(DiagramWindows, ProcessesDroppedFromTheListDrawTheirFlowsAndComeBackWhereTheyWere) {
    EXPECT_EQ(Objects(),
              (std::vector<std::string>{"Deliver the goods", "Send the invoice", "Take the order"}));
    EXPECT_EQ(Window->windowTitle(), "Process Diagrams");
    NewDiagram("Orders");
    ASSERT_GE(Window->ActiveDiagram(), 0);
    EXPECT_EQ(Window->SelectedDiagramName(), "Orders");
    Drop("Take the order", 30, 40);
    Drop("Deliver the goods", 260, 40);
    Drop("Send the invoice", 260, 200);
    EXPECT_EQ(LineCount(), 2u);
    // the same process twice is refused
    try {
        Drop("Send the invoice", 40, 300);
        FAIL() << "dropped twice";
    } catch (const EUser& e) {
        EXPECT_STREQ(e.what(), "Process 'Send the invoice' already added to diagram.");
    }
    Window->show();
    // The window has to be on screen before it is grabbed; the short wait lets pending paint
    // events run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QTest::qWait(50);
    EXPECT_TRUE(Window->grab().save(QString::fromStdString(Shot("process_diagram_window.png"))));

    auto& diagram = Window->ProcessDiagram();
    const int32_t left = diagram.GetProcess(22)->IntLeft(), top = diagram.GetProcess(22)->IntTop();
    // zoom texts: 150 with or without "%" sets it, 10 and less change nothing
    Window->cbZoom->setEditText("150");
    EXPECT_EQ(diagram.ScalePercentage(), 150);
    EXPECT_EQ(Window->cbZoom->currentText(), "150%");
    for (const char* text : {"5%", "10", "abc"}) {
        Window->cbZoom->setEditText(text);
        EXPECT_EQ(diagram.ScalePercentage(), 150) << text;
    }
    Window->cbPageZoom->setEditText("300%");
    EXPECT_EQ(diagram.ScalePercentagePrint(), 300);
    EXPECT_EQ(diagram.PageSize().Text(), "A3 L"); // the page grows with the drawing on paper
    // at half size the whole page shows beneath the drawing, with its name
    Window->cbPageZoom->setEditText("100%");
    Window->cbZoom->setEditText("50%");
    QTest::qWait(20);
    EXPECT_TRUE(Window->grab().save(QString::fromStdString(Shot("diagram_window.png"))));
    Window->cbZoom->setEditText("100%");

    // a second click on the active diagram stores it and empties the canvas
    Window->lbDiagramsClick();
    EXPECT_EQ(Window->ActiveDiagram(), -1);
    EXPECT_EQ(Committed("SELECT Name FROM Orv$Diagram WHERE Orv$DiagramType = 'PRO' AND Data IS NOT NULL"),
              (std::vector<std::string>{"Orders"}));
    Window->SelectDiagramByName("Orders");
    // Emptying the canvas removed the processes, so process 22 is looked up again in the same
    // diagram object; pointers from before must not be used.
    ASSERT_NE(diagram.GetProcess(22), nullptr);
    EXPECT_EQ(diagram.GetProcess(22)->IntLeft(), left);
    EXPECT_EQ(diagram.GetProcess(22)->IntTop(), top);
    EXPECT_EQ(LineCount(), 2u);
}

TEST_F(DiagramWindows, ADamagedDiagramOpensAsAnErrorAndIsNotOverwritten) {
    NewDiagram("Good");
    Drop("Take the order", 30, 40);
    NewDiagram("Damaged");
    // Leaving Damaged stores it now. Were it still active, leaving it later would write the
    // window's drawing over the bytes set below.
    Window->SelectDiagramByName("Good");
    // The length is given because the text contains zero bytes, at the first of which a plain C
    // string would end. 25 is made up of 4 leading bytes, 20 characters and the closing zero.
    const std::string garbage("\x10\0\0\0not a packed diagram", 25);
    {
        auto update = CT().CreateQry("UPDATE Orv$Diagram SET Data = :Data WHERE Name = 'Damaged'");
        TMemoryStream in(garbage);
        update->ParamByName("Data").LoadFromStream(in);
        update->Execute();
        CT().Commit(true);
    }
    // SetActiveDiagram takes the diagram's ID, which the list keeps in the entry's UserRole, not
    // the row number. Minus one stays if no entry has the name.
    int32_t damaged = -1;
    for (int i = 0; i < Window->lbDiagrams->count(); ++i)
        if (Window->lbDiagrams->item(i)->text() == "Damaged")
            damaged = Window->lbDiagrams->item(i)->data(Qt::UserRole).toInt();
    EXPECT_THROW(Window->SetActiveDiagram(damaged), Exception);
    // With no active diagram after the failure, choosing another one has nothing to store, and the
    // damaged bytes stay for the comparison at the end.
    EXPECT_EQ(Window->ActiveDiagram(), -1);
    EXPECT_EQ(Window->Diagram()->ComponentCount(), 1u); // the page only
    // leaving it writes nothing; the window goes on with the other diagram
    Window->SelectDiagramByName("Good");
    EXPECT_NE(Window->ProcessDiagram().GetProcess(21), nullptr);
    auto check = CT().ExecQry("SELECT Data FROM Orv$Diagram WHERE Name = 'Damaged'");
    TMemoryStream data;
    check->FieldByName("Data").SaveToStream(data);
    EXPECT_EQ(data.ToString(), garbage);
}

TEST_F(DiagramWindows, ADiagramIsPrintedAndExportedFromTheTasks) {
    NewDiagram("Printed");
    Drop("Take the order", 30, 40);
    Drop("Deliver the goods", 260, 40);
    const std::string pdf = Shot("process_diagram.pdf"), wmf = Shot("process_diagram.wmf"),
                      png = Shot("process_diagram.png");
    // Removed first, so that the file found after printing comes from this run.
    QFile::remove(QString::fromStdString(pdf));
    TcdPdfPrinter printer(pdf);
    SetDiagramPrinter(&printer);
    Window->Dialogs.PrintDialog = [] { return true; };
    Window->acPrintExecute();
    EXPECT_EQ(printer.JobTitle(), "Printed");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(pdf)));
    for (const auto& [file, wmfExport] :
         std::vector<std::pair<std::string, bool>>{{wmf, true}, {png, false}}) {
        // The function stays in Dialogs after this pass of the loop, so it takes its own copy of
        // the file name. The init capture also avoids capturing a structured binding directly,
        // which C++ allows only since C++20.
        Window->Dialogs.SaveFile = [file = file](const std::string&, const std::string&, const std::string&,
                                                 std::string& aFileName) {
            // The window suggests the diagram's name with the extension of the format; the test
            // checks that and then puts its own path in the same variable.
            EXPECT_EQ(aFileName, std::string("Printed") + (file.ends_with(".wmf") ? ".wmf" : ".png"));
            aFileName = file;
            return true;
        };
        Answers = {"100"};
        if (wmfExport)
            Window->acExportWMFExecute();
        else
            Window->acExportPNGExecute();
        EXPECT_GT(QFile(QString::fromStdString(file)).size(), 100) << file;
    }
    EXPECT_EQ(Messages, (std::vector<std::string>{"Export done.", "Export done."}));
    // a factor outside 1..200 is refused
    Answers = {"250"};
    Window->acExportPNGExecute();
    EXPECT_EQ(Messages.back(), "Factor should be between 1 and 200.");
    // deleting the active diagram leaves an empty canvas and a shorter list
    Window->Dialogs.ConfirmWarning = [](const std::string& aText) {
        EXPECT_EQ(aText, "Are you sure you want to remove the diagram 'Printed'?");
        return true;
    };
    Window->acDiagramDeleteExecute();
    EXPECT_EQ(Window->ActiveDiagram(), -1);
    EXPECT_EQ(Window->lbDiagrams->count(), 0);
}

TEST_F(DiagramWindows, AWindowWithOneStoredDiagramOpensIt) {
    NewDiagram("Only");
    Drop("Take the order", 30, 40);
    // Destroying the window stores the active diagram: nothing else here does so after the drop,
    // and the new window finds process 21 in it.
    Window.reset();
    Window = std::make_unique<TfProcessDiagram>(nullptr, *Session);
    // The constructor opens nothing; the diagram comes only after show(), through the event loop,
    // hence the wait.
    EXPECT_EQ(Window->ActiveDiagram(), -1);
    Window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->ActiveDiagram() >= 0; }));
    EXPECT_NE(Window->ProcessDiagram().GetProcess(21), nullptr);
}

TEST_F(DiagramWindows, AWindowInsideTheMainWindowFillsItsArea) {
    QMdiArea lArea;
    lArea.resize(900, 600);
    lArea.show();
    // release() is needed because two owners would delete the window twice. lArea is a local, so
    // it and the window are gone before TearDown ends the session.
    QMdiSubWindow* lSub = ShowAsMDIChild(lArea, *Window.release()); // the area owns it now
    ASSERT_TRUE(QTest::qWaitFor([&] { return lSub->geometry().size() == lArea.viewport()->size(); }))
        << lSub->geometry().width() << "x" << lSub->geometry().height();
    EXPECT_EQ(lSub->geometry().topLeft(), QPoint(0, 0));
}

TEST_F(DiagramWindows, PrintAllPrintsTheSelectedDiagramsAndFilesCarryTheStreamUnpacked) {
    for (const char* name : {"A", "B", "C"})
        NewDiagram(name);
    TcdPdfPrinter printer(Shot("print_all.pdf"));
    SetDiagramPrinter(&printer);
    Window->Dialogs.PrintDialog = [] { return true; };
    std::vector<std::string> printed;
    // Called as printing goes on. A title is noted when the last step is reported, and a repeat of
    // the same title is skipped, so printed holds one entry per diagram in printing order.
    auto progress = [&](TcdDiagram&, int32_t aCount, int32_t aDone) {
        if (aDone == aCount && (printed.empty() || printed.back() != printer.JobTitle()))
            printed.push_back(printer.JobTitle());
    };
    // with two or more selected only those; the last printed stays active
    Window->lbDiagrams->clearSelection();
    Window->lbDiagrams->item(0)->setSelected(true);
    Window->lbDiagrams->item(2)->setSelected(true);
    // progress refers to locals of this test, so it is taken off the diagram, which outlives them,
    // directly after printing.
    Window->Diagram()->OnPrintProgress = progress;
    Window->acPrintAllExecute();
    Window->Diagram()->OnPrintProgress = nullptr;
    EXPECT_EQ(printed, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(Window->ActiveDiagram(), Window->lbDiagrams->item(2)->data(Qt::UserRole).toInt());
    EXPECT_EQ(Messages.back(), "Printen gereed.");

    // "Save to File" writes the diagram stream unpacked, "Load from File" reads it back
    Drop("Take the order", 30, 40);
    TMemoryStream expected;
    Window->Diagram()->SaveToStream(expected);
    const std::string file = Shot("saved_diagram.dat");
    Window->Dialogs.SaveFile = [&](const std::string& aTitle, const std::string& aExt, const std::string&,
                                   std::string& aFileName) {
        EXPECT_EQ(aTitle, "Save as");
        EXPECT_EQ(aExt, "dat");
        aFileName = file;
        return true;
    };
    Window->acSaveToFileExecute();
    TFileStream saved(file, TFileStream::TMode::fmOpenRead);
    EXPECT_EQ(saved.Size(), static_cast<int64_t>(expected.Size()));
    // Diagram A is empty, so the process found there after loading can only come from the file.
    Window->SelectDiagramByName("A");
    EXPECT_EQ(Window->ProcessDiagram().GetProcess(21), nullptr);
    Window->Dialogs.OpenFile = [&](const std::string&, const std::string&, const std::string&,
                                   std::string& aFileName) {
        aFileName = file;
        return true;
    };
    Window->Dialogs.Confirm = [](const std::string& aText) {
        return aText == "Overwrite the contents of the diagram with the selected file?";
    };
    Window->acLoadFromFileExecute();
    EXPECT_NE(Window->ProcessDiagram().GetProcess(21), nullptr);
    EXPECT_TRUE(Window->Diagram()->Modified());
}

//! The repository window over a plain diagram: a dropped object becomes a free text.
class TfTestRepositoryWindow : public TfDiagramEx {
public:
    // The order matters: the diagram is made on the window's scroll box, initialised and handed
    // over, and the window's own Init comes last, when it has a diagram.
    TfTestRepositoryWindow(TcBaseSession& aSession) : TfDiagramEx(nullptr, aSession, "LGM", "Default") {
        auto diagram = std::make_unique<TcdDiagram>(ScrollBox(), "Default");
        diagram->Init();
        SetDiagram(std::move(diagram));
        Init();
    }
    void AddObjectToDiagram(QListWidget*, const TcObjectInfo& aInfo, int32_t aX, int32_t aY) override {
        auto* text = new TcdText(Diagram());
        text->SetText(aInfo.Name);
        Diagram()->Add(text, aX, aY, false);
    }
};

TEST_F(DiagramWindows, TheRepositoryWindowKeepsAPictureOfEachChangedOrPrintedDiagram) {
    {
        auto owner = Database->Connect();
        owner->ExecSQL("CREATE TABLE Diagram (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                       "Naam VARCHAR(80), Soort VARCHAR(3), Data BLOB SUB_TYPE 0)");
        owner->ExecSQL(
            "CREATE TABLE ObjectType (SyncID INTEGER, Naam VARCHAR(80), Laag INTEGER, Concept CHAR(1))");
        // Firebird lets rows be written to a new table only after the transaction that created it
        // is committed, so the inserts come in a second one.
        owner->Transaction().Commit();
        // By default a table's creator holds the rights on it, so they are granted to PUBLIC for
        // the session's own connection.
        owner->ExecSQL("GRANT ALL ON Diagram TO PUBLIC");
        owner->ExecSQL("GRANT ALL ON ObjectType TO PUBLIC");
        // Customer has no Concept value and Order has N; the completeness check counts both.
        // Concept only, with Y, is left out. The 7 in Laag is the value the window gets in
        // fLaagID.
        owner->ExecSQL("INSERT INTO ObjectType VALUES (1, 'Customer', 7, NULL)");
        owner->ExecSQL("INSERT INTO ObjectType VALUES (2, 'Order', 7, 'N')");
        owner->ExecSQL("INSERT INTO ObjectType VALUES (3, 'Concept only', 7, 'Y')");
        owner->Transaction().Commit();
    }
    CT().Commit(true);
    TfTestRepositoryWindow window(*Session);
    window.Dialogs = Window->Dialogs;
    window.fLaagID = 7;
    EXPECT_EQ(window.DiagramTypePNG(), "LGP");
    Answers = {"Logical"};
    window.acDiagramNewExecute();
    ASSERT_GE(window.ActiveDiagram(), 0);
    EXPECT_EQ(window.DiagramName(), "Logical");
    auto pictures = [&] { return Committed("SELECT Naam FROM Diagram WHERE Soort = 'LGP'"); };
    // stored unchanged: the diagram row, no picture
    window.StoreDiagram();
    EXPECT_TRUE(pictures().empty());
    window.SelectDiagramByName("Logical");
    // Added to the diagram directly, which counts as a change; this is what makes the next store
    // write a picture.
    auto* text = new TcdText(window.Diagram());
    text->SetText("Customer");
    window.Diagram()->Add(text, 20, 20, false);
    window.StoreDiagram();
    EXPECT_EQ(pictures(), (std::vector<std::string>{"Logical"}));
    // renaming renames the picture, deleting deletes it
    window.SelectDiagramByName("Logical");
    Answers = {"Renamed"};
    window.acDiagramRenameExecute();
    EXPECT_EQ(pictures(), (std::vector<std::string>{"Renamed"}));
    // no class is placed: both concept-free object types are missing
    std::string description, missing;
    window.ShowMissing = [&](const std::string& aCaption, const std::string& aDescription,
                             const std::string& aText) {
        EXPECT_EQ(aCaption, "Ontbrekende Objecttypen");
        description = aDescription;
        missing = aText;
    };
    // The free text reading Customer does not count as a placed object type, so Customer is
    // reported as well.
    window.acCheckCompletenessExecute();
    EXPECT_EQ(description, "2 ontbrekende Objecttypen");
    EXPECT_EQ(missing, "Customer\nOrder\n");
    window.Dialogs.ConfirmWarning = [](const std::string&) { return true; };
    window.lbDiagrams->item(0)->setSelected(true);
    window.acDiagramDeleteExecute();
    EXPECT_TRUE(pictures().empty());
    EXPECT_TRUE(Committed("SELECT Naam FROM Diagram").empty());
}

TEST(StageDiagram, StagesAreColouredByTheirDeadlines) {
    EXPECT_EQ(StageLimit(10, std::nullopt), slUnknown);
    EXPECT_EQ(StageLimit(10, 10.0), slInTime);
    EXPECT_EQ(StageLimit(11, 10.0), slTooLate);
    // "Fase": only the second deadline set never gives "late"
    EXPECT_EQ(StageLimit(10, std::nullopt, 12.0), slInTime);
    EXPECT_EQ(StageLimit(13, std::nullopt, 12.0), slTooLate);
    // A second deadline passed as empty differs from one left out: with two arguments 11 against
    // 10 is too late, while 10 against 9 with an empty third is unknown. With both set, 11 lies
    // between 10 and 12 and is late.
    EXPECT_EQ(StageLimit(10, 9.0, std::nullopt), slUnknown);
    EXPECT_EQ(StageLimit(11, 10.0, 12.0), slLate);

    TcdScrollBox box;
    box.resize(400, 260);
    TcdStageDiagram diagram(&box, "Default");
    diagram.SetReadOnly(true);
    diagram.Init();
    const TDateTime day = 46000;
    // The first date is held against the second: day + 5 against day + 2 is too late, day against
    // day + 1 in time. Neighbouring records of the same code share a stage, and a code coming back
    // after another one starts a new stage, so INTAKE, INTAKE, OFFER, INTAKE make three.
    std::vector<TcStageRecord> records{
        {"INTAKE", "Intake", day, day + 1, std::nullopt, std::nullopt}, // in time
        {"INTAKE", "Intake", std::nullopt, day, std::nullopt, std::nullopt},
        {"OFFER", "Offer", day + 5, day + 2, std::nullopt, std::nullopt}, // too late
        {"INTAKE", "Intake again", std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    diagram.Build(records, true, day);
    ASSERT_EQ(diagram.Stages().size(), 3u); // A, B, A: three stages
    EXPECT_EQ(diagram.Stages()[0]->Limit(), slInTime);
    EXPECT_EQ(diagram.Stages()[0]->Dates().Count(), 2);
    // A record without its first date still gets an entry, shown as a question mark.
    EXPECT_EQ(diagram.Stages()[0]->Dates()[1], "?");
    EXPECT_EQ(diagram.Stages()[1]->Limit(), slTooLate);
    EXPECT_EQ(diagram.Stages()[2]->Limit(), slUnknown);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTest::qWait(20);
    const QImage image = box.viewport()->grab().toImage();
    image.save(QString::fromStdString(Shot("log_bar_stages.png")));
    // the status squares: internal 75..125 x 550..600 of each stage
    auto square = [&](size_t aStage) {
        // The point 90, 560 lies inside the square; ieX and ieY turn it into the pixel of the
        // picture.
        const TcdStage* s = diagram.Stages()[aStage];
        return image.pixelColor(diagram.ieX(s->IntLeft() + 90), diagram.ieY(s->IntTop() + 560));
    };
    EXPECT_EQ(square(0), ToQColor(diagram.LimitColor(slInTime)));
    EXPECT_EQ(square(1), ToQColor(diagram.LimitColor(slTooLate)));
    // Guards against the two limits having the same colour, in which case the checks above would
    // not tell the stages apart.
    EXPECT_NE(square(0), square(1));
    // an empty log: an empty diagram
    diagram.Build({}, true, day);
    EXPECT_TRUE(diagram.Stages().empty());
    EXPECT_EQ(diagram.ComponentCount(), 0u);
}

} // namespace
} // namespace vor::test
