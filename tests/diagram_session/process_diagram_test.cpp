// The process diagram on the process rows of a platform database: three
// processes and two flows drawn from the rows, a move stored and read back,
// flows added, changed and removed in the rows, processes deleted, and the
// wrapping of the titles.
#include <gtest/gtest.h>

#include "core/format.hpp"
#include "core/streams.hpp"
#include "diagram/line.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram_session/diagram_storage.hpp"
#include "diagram_session/process_diagram.hpp"
#include "session_fixture.hpp"

namespace vor::test {
namespace {

// Runs the process diagram against process and flow rows that each test gets afresh in its
// session's transaction. Placing a process links it to the diagram, and a flow row becomes a line
// once the processes at both of its ends are there. The tests read these lines back as text, store
// and reload the diagram, change the rows beneath it, and damage its stream. Titles are checked
// apart from the rows, by measuring the wrapped text with the diagram's own canvas.
class ProcessDiagram : public DiagramSessionTest {
protected:
    void SetUp() override {
        DiagramSessionTest::SetUp();
        for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{{11, "Take the order"},
                                                                               {12, "Deliver the goods"},
                                                                               {13, "Send the invoice"},
                                                                               {14, "Archive"}})
            CT().ExecSQL(Format("INSERT INTO Orv$Process (ID, Name) VALUES (%d, '%s')", {id, name}));
        Flow(101, 11, 12, "order complete");
        Flow(102, 12, 13, "delivered");
        // Process 14 has a row but is not placed by the tests, so this flow must not show up in
        // the expected lines.
        Flow(103, 14, 11, "from a process not shown");
        d = NewDiagram();
    }
    void Flow(int aID, int aFrom, int aTo, const std::string& aCondition) {
        CT().ExecSQL(
            Format("INSERT INTO Orv$ProcessFlow (ID, Orv$FromProcess, Orv$ToProcess, Condition) VALUES "
                   "(%d, %d, %d, '%s')",
                   {aID, aFrom, aTo, aCondition}));
    }
    // Every diagram made here reads through the session's one transaction, so a second diagram
    // sees row changes that are not committed yet.
    std::unique_ptr<TcdProcessDiagram> NewDiagram() {
        auto diagram = std::make_unique<TcdProcessDiagram>(nullptr);
        diagram->Init(CT());
        return diagram;
    }
    TcdProcess* Place(TcdProcessDiagram& aDiagram, int32_t aID, const std::string& aName, int32_t aLeft,
                      int32_t aTop) {
        auto* p = new TcdProcess(&aDiagram);
        p->LoadFromData(aID, aName);
        p->SetIntBounds(aLeft, aTop, TcdProcess::kWidth, TcdProcess::kHeight);
        // Linking comes last, when the process has its ID and its bounds. No other call stands
        // between placing and reading the lines, so the flows are drawn from here.
        aDiagram.LinkProcess(p);
        return p;
    }
    //! "from>to:condition" per line, in component order.
    static std::vector<std::string> Lines(const TcdDiagram& aDiagram) {
        std::vector<std::string> lines;
        // Components hold processes as well as lines, and the cast picks out the lines. Both ends
        // of a line have to be processes, since their IDs are read without a further check.
        for (TcdObject* o : aDiagram.Components())
            if (auto* l = dynamic_cast<TcdLine*>(o))
                lines.push_back(std::to_string(dynamic_cast<TcdProcess*>(l->FromObject())->ID()) + ">" +
                                std::to_string(dynamic_cast<TcdProcess*>(l->ToObject())->ID()) + ":" +
                                l->CommentStr());
        return lines;
    }
    std::unique_ptr<TcdProcessDiagram> d;
};

TEST_F(ProcessDiagram, ThreeProcessesAndTwoFlowsAreDrawnFromTheRows) {
    Place(*d, 11, "Take the order", 100, 100);
    Place(*d, 12, "Deliver the goods", 1500, 100);
    TcdProcess* invoice = Place(*d, 13, "Send the invoice", 1500, 900);
    EXPECT_EQ(Lines(*d), (std::vector<std::string>{"11>12:order complete", "12>13:delivered"}));
    // the lines are straight arrows of the style, ending at the to process
    for (TcdObject* o : d->Components())
        if (auto* l = dynamic_cast<TcdLine*>(o)) {
            EXPECT_EQ(l->LineType(), ltStraightLine);
            EXPECT_EQ(l->ToObjectConType(), octArrow);
            EXPECT_EQ(l->FromObjectConType(), octNone);
        }
    EXPECT_EQ(invoice->ConnectionPoints().size(), 12u);
    // The point counts from the corner of the box and not from the diagram: the box itself starts
    // at (1500, 900), beyond (749, 125).
    EXPECT_EQ(invoice->ConnectionPoints()[3]->AsPoint(), QPoint(749, 125));
}

TEST_F(ProcessDiagram, AMovedProcessIsStoredAndRowsAndGeometryStay) {
    Place(*d, 11, "Take the order", 100, 100);
    TcdProcess* deliver = Place(*d, 12, "Deliver the goods", 1500, 100);
    Place(*d, 13, "Send the invoice", 1500, 900);
    d->BeginChange();
    deliver->SetIntBounds(2500, 400, TcdProcess::kWidth, TcdProcess::kHeight);
    deliver->ResetBounds();
    d->EndChange();
    d->SetScalePercentage(150); // positions are kept in internal units, whatever the zoom
    TcDiagramStorage storage(CT(), "PRO");
    storage.InsertDiagram("Orders");
    // The list holds only diagrams of the type "PRO", so its first entry is the one just inserted.
    const int32_t id = storage.ListDiagrams().at(0).ID;
    storage.StoreDiagram(id, *d);
    // Kept to show that loading a diagram does not write to the process rows.
    const std::vector<std::string> rowsBefore = Rows("SELECT ID, Name FROM Orv$Process ORDER BY ID");

    auto reopened = NewDiagram();
    ASSERT_TRUE(storage.LoadDiagram(id, *reopened, nullptr));
    EXPECT_EQ(Rows("SELECT ID, Name FROM Orv$Process ORDER BY ID"), rowsBefore);
    ASSERT_NE(reopened->GetProcess(12), nullptr);
    EXPECT_EQ(reopened->GetProcess(12)->IntLeft(), 2500);
    EXPECT_EQ(reopened->GetProcess(12)->IntTop(), 400);
    EXPECT_EQ(reopened->GetProcess(11)->Title(), "Take the order");
    EXPECT_EQ(Lines(*reopened), Lines(*d));
    TMemoryStream a, b;
    // Equal bytes go further than the checks above, as they cover whatever the stream holds and
    // not just the positions and lines.
    d->SaveToStream(a);
    reopened->SaveToStream(b);
    EXPECT_EQ(a.ToString(), b.ToString());

    // a flow added in the rows appears on reload, a changed condition
    // relabels its line, a deleted process leaves with its lines
    Flow(104, 13, 11, "paid");
    CT().ExecSQL("UPDATE Orv$ProcessFlow SET Condition = 'all delivered' WHERE ID = 102");
    // The stored stream still dates from before flow 104 and the new condition, so both can only
    // come from the rows.
    auto again = NewDiagram();
    ASSERT_TRUE(storage.LoadDiagram(id, *again, nullptr));
    EXPECT_EQ(Lines(*again),
              (std::vector<std::string>{"11>12:order complete", "12>13:all delivered", "13>11:paid"}));
    // The flows go before the process, so that no flow row points to a process that is gone. Flow
    // 104 joins 13 and 11 and is the one that stays.
    CT().ExecSQL("DELETE FROM Orv$ProcessFlow WHERE Orv$FromProcess = 12 OR Orv$ToProcess = 12");
    CT().ExecSQL("DELETE FROM Orv$Process WHERE ID = 12");
    // This time the open diagram is refreshed in place and not loaded again, and it has to drop
    // process 12 by itself.
    again->RefreshFromData();
    EXPECT_EQ(again->GetProcess(12), nullptr);
    EXPECT_EQ(Lines(*again), (std::vector<std::string>{"13>11:paid"}));
}

TEST_F(ProcessDiagram, ALineWhoseProcessTheStreamDoesNotHoldIsRefused) {
    Place(*d, 11, "Take the order", 100, 100);
    Place(*d, 12, "Deliver the goods", 1500, 100);
    TMemoryStream s;
    d->SaveToStream(s);
    std::string bytes = s.ToString();
    // the first line's from ID (11) becomes 99
    const std::string eleven("\x0B\0\0\0\x0C\0\0\0", 8);
    // The pattern is 11 followed by 12, each as four bytes with the lowest first, which is how the
    // line's two ends stand in the stream. Its length of 8 is given because the text would
    // otherwise end at the first zero byte. The search runs from the end and takes the last match.
    const size_t at = bytes.rfind(eleven);
    ASSERT_NE(at, std::string::npos);
    // Only the lowest byte changes, so the number becomes 99 while the stream keeps its length and
    // layout. No process 99 is in it.
    bytes[at] = 99;
    TBytesStream in(bytes);
    auto broken = NewDiagram();
    EXPECT_THROW(broken->LoadFromStream(in), EUser);
}

TEST_F(ProcessDiagram, TitlesWrapIntoCentredLinesOfTheBox) {
    auto* p = new TcdProcess(d.get());
    p->SetTitle("");
    EXPECT_TRUE(p->TextLines().empty());
    p->SetTitle("Averyveryveryverylongwordthatcannotfitintothebox");
    // A single word offers no place to break, so it stays on one line even when it is wider than
    // the box.
    ASSERT_EQ(p->TextLines().size(), 1u);
    // Centring still applies: a word 100 units wider than the box starts at -50 and sticks out
    // equally on both sides.
    EXPECT_LT(p->TextLines()[0].Offset, 0);
    // too wide for one line: each line fits and is centred on its own width
    p->SetTitle("Deliver the goods to the customer and send the invoice");
    ASSERT_GE(p->TextLines().size(), 2u);
    for (const auto& line : p->TextLines()) {
        TcdScaleCanvas& c = d->ScaleCanvas();
        c.SetCanvas(nullptr);
        // The widths only agree with the stored offsets if the font matches the one used for
        // wrapping. It is set after the canvas, because assigning a canvas can reset the font
        // height.
        c.SetFont_Name("ARIAL");
        c.SetFont_Height(-55);
        // The division drops a half unit, so a line with 101 units to spare starts at 50.
        EXPECT_EQ(line.Offset, (TcdProcess::kWidth - c.TextWidth(line.Text)) / 2) << line.Text;
        EXPECT_LT(c.TextWidth(line.Text), 711);
    }
}

} // namespace
} // namespace vor::test
