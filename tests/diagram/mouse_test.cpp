// The mouse on a scroll box of the offscreen platform: pressing, dragging,
// the rubber band, resizing planes, the popup menus and their actions.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "diagram/line_texts.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"
#include "diagram_fixture.hpp"

namespace vor::test {
namespace {

// Counts the change notices that arrive while no change bracket is open, so a test can tell one
// notice for a whole gesture from one notice per element. The counter also runs while a test
// builds its elements, so it has to be zeroed just before the gesture that is measured.
class CountingDiagram : public TcdSampleDiagram {
public:
    using TcdSampleDiagram::TcdSampleDiagram;
    // The state is read before the inherited method runs. Calls made while IsChanging() is true
    // still reach the base class but are not counted.
    void Changed() override {
        if (!IsChanging()) ++fChanges;
        TcdSampleDiagram::Changed();
    }
    int fChanges = 0;
};

// Each test gets a shown scroll box with an empty diagram in it. The diagram is created with the
// box as its first constructor argument and is not deleted here; TearDown only resets the box, so
// d must not be used after that.
class Mouse : public DiagramTest {
protected:
    void SetUp() override {
        DiagramTest::SetUp();
        box = std::make_unique<TcdScrollBox>();
        box->resize(800, 600);
        d = new CountingDiagram(box.get(), "Default");
        d->Init();
        box->show();
        // A fatal failure in SetUp makes googletest skip the test body, so no mouse event is sent
        // to a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    }
    void TearDown() override {
        // The dialog hooks are global, and a test may install lambdas that capture its own locals
        // by reference. Putting the copy back keeps a later test from calling into a stack frame
        // that is gone.
        DiagramDialogs() = saved;
        box.reset();
    }
    // Positions are in viewport pixels. sendEvent delivers synchronously, so the effects can be
    // checked on the next line without running the event loop.
    void Send(QEvent::Type aType, QPoint aPos, Qt::MouseButton aButton, Qt::MouseButtons aButtons,
              Qt::KeyboardModifiers aShift = Qt::NoModifier) {
        QWidget* v = box->viewport();
        QMouseEvent e(aType, QPointF(aPos), QPointF(v->mapToGlobal(aPos)), aButton, aButtons, aShift);
        QApplication::sendEvent(v, &e);
    }
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers s = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, p, b, b, s);
    }
    // As in Qt's own move events, no button is named as the cause; the held one appears only in
    // the button state. Release is the reverse: it names the button, but the state no longer
    // contains it.
    void MoveHeld(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        Send(QEvent::MouseMove, p, Qt::NoButton, b);
    }
    void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        Send(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
    // The move goes through the midpoint, so the box sees two moves before the release. The
    // modifiers apply to the press only.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers s = Qt::NoModifier) {
        Press(from, Qt::LeftButton, s);
        MoveHeld((from + to) / 2);
        MoveHeld(to);
        Release(to);
    }
    //! The action of the popup menu with the caption, triggered; the menu closed.
    void Trigger(const char* aCaption) {
        QMenu& menu = d->ObjectPopupMenu();
        QAction* found = nullptr;
        for (QAction* a : menu.actions())
            if (a->text() == aCaption) found = a;
        // A failed ASSERT leaves only this helper: the calling test runs on, and the menu is not
        // hidden.
        ASSERT_NE(found, nullptr) << aCaption;
        found->trigger();
        menu.hide();
    }
    // Reading the captions also closes the menu. Its actions stay in place, so Trigger can still
    // run them without another press until a new press refills the menu.
    std::vector<std::string> MenuCaptions() {
        std::vector<std::string> list;
        for (QAction* a : d->ObjectPopupMenu().actions())
            list.push_back(a->text().toStdString());
        d->ObjectPopupMenu().hide();
        return list;
    }

    // Copied when the fixture is constructed, which is before any test body can replace a hook.
    TcdDiagramDialogs saved = DiagramDialogs();
    std::unique_ptr<TcdScrollBox> box;
    CountingDiagram* d = nullptr;
};

TEST_F(Mouse, DraggingAnElementMovesItOnReleaseAndReroutesItsLines) {
    TcdBox* a = d->AddBox(100, 100); // device 100..200 x 100..150
    TcdBox* b = d->AddBox(400, 100);
    TcdLine* line = d->Connect(a, b, lt3PLine);
    // One device pixel is 5 internal units at 100 %: the box spans 500..1000 x 500..750, and the
    // line leaves from the middle of its right side.
    EXPECT_EQ(line->FromPoint(), QPoint(1000, 625));
    d->fChanges = 0;
    Press({150, 125});
    EXPECT_TRUE(a->Selected());
    EXPECT_EQ(box->DragMode(), dmSelecting);
    MoveHeld({150, 200});
    EXPECT_EQ(box->DragMode(), dmDragging);
    EXPECT_EQ(a->Top(), 100); // nothing moves before the release
    MoveHeld({150, 325});
    // The delta is measured from the press, not from the previous move: 325 - 125 = 200.
    EXPECT_EQ(box->FocusRect().Delta(), QPoint(0, 200));
    Release({150, 325});
    EXPECT_EQ(box->DragMode(), dmNone);
    EXPECT_EQ(a->Top(), 300);
    // box a now lies below-left of b: the line still leaves a's right side, lower down
    EXPECT_EQ(line->FromPoint(), QPoint(1000, 1625));
    // The line's first bend sits 75 units off the box's side and takes the new height: (300 + 25)
    // * 5 = 1625.
    EXPECT_EQ(line->Connectors()[0]->CenterPosition(), QPoint(1000 + 75, 1625));
    EXPECT_EQ(d->fChanges, 1); // one change for the whole move
}

TEST_F(Mouse, TheRubberBandSelectsExactlyTheElementsItTouches) {
    TcdBox* in1 = d->AddBox(100, 100, 250, 250);
    TcdBox* in2 = d->AddBox(200, 160, 250, 250);
    TcdBox* out1 = d->AddBox(400, 100, 250, 250);
    TcdBox* out2 = d->AddBox(100, 400, 250, 250);
    // Selected beforehand, so the check for an empty selection after the press has something to
    // clear.
    d->Selection().Add(out1);
    Press({90, 90});
    EXPECT_TRUE(d->Selection().Empty()); // a press without Ctrl clears at once
    // Each box is 50 pixels square. The band 90..180 reaches the first one at 100..150, but not
    // the second, which starts at x = 200.
    MoveHeld({180, 180});
    EXPECT_TRUE(in1->Selected()); // live while the band grows
    EXPECT_FALSE(in2->Selected());
    MoveHeld({260, 230});
    Release({260, 230});
    EXPECT_TRUE(in1->Selected());
    EXPECT_TRUE(in2->Selected());
    EXPECT_FALSE(out1->Selected());
    EXPECT_FALSE(out2->Selected());
    EXPECT_EQ(d->Selection().Count(), 2u);
    // with Ctrl the selection stays until the band decides
    Press({500, 500}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(d->Selection().Count(), 2u);
    Release({500, 500});
}

TEST_F(Mouse, CtrlClickTogglesAndADoubleClickStartsNoGesture) {
    TcdBox* a = d->AddBox(100, 100);
    TcdBox* b = d->AddBox(400, 100);
    Press({150, 120});
    Release({150, 120});
    Press({450, 120}, Qt::LeftButton, Qt::ControlModifier);
    Release({450, 120});
    EXPECT_EQ(d->Selection().Count(), 2u);
    Press({450, 120}, Qt::LeftButton, Qt::ControlModifier);
    // The toggle happens on the press already, before the button is released.
    EXPECT_FALSE(b->Selected());
    Release({450, 120});
    d->Selection().Clear();
    // Sent without a preceding press, and after clearing the selection, so what is selected next
    // comes from the double click alone.
    Send(QEvent::MouseButtonDblClick, {150, 120}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(a->Selected());
    EXPECT_EQ(box->DragMode(), dmNone);
    Release({150, 120});
}

TEST_F(Mouse, AlignLeftAndSpaceEquallyFromTheSelectionMenu) {
    // A top of 15 pixels is 75 internal units, which is off the grid of 10; without snapping the
    // positions stay exact.
    d->SetSnapToGrid(false);
    TcdBox* a = d->AddBox(100, 0, 500, 50); // device heights 10
    TcdBox* b = d->AddBox(160, 15, 500, 50);
    TcdBox* c = d->AddBox(130, 100, 500, 50);
    for (TcdBox* x : {a, b, c})
        d->Selection().Add(x);
    Press({700, 500}, Qt::RightButton); // the background: the selection's menu
    EXPECT_EQ(MenuCaptions(), (std::vector<std::string>{"&Align Left", "&Align Right", "&Align Top",
                                                        "&Space Equally Vertical"}));
    // The outer two stay and the middle one moves. With tops 0 and 100 and heights of 10, b goes
    // to 50, leaving gaps of 40 on both sides.
    Trigger("&Space Equally Vertical");
    EXPECT_EQ(a->Top(), 0);
    EXPECT_EQ(b->Top(), 50);
    EXPECT_EQ(c->Top(), 100);
    // Element a is both the leftmost and the first one selected, so this result does not show
    // which of the two rules picks the reference.
    Trigger("&Align Left");
    EXPECT_EQ(a->Left(), 100);
    EXPECT_EQ(b->Left(), 100);
    EXPECT_EQ(c->Left(), 100);
    b->Translate({25, 0});
    Trigger("&Align Right");
    EXPECT_EQ(b->Left() + b->Width(), a->Left() + a->Width());
    Trigger("&Align Top");
    EXPECT_EQ(c->Top(), 0);
}

TEST_F(Mouse, TheBackgroundMenuMakesTextsAndPlanesWhereItWasOpened) {
    std::string answer = "hello";
    bool confirm = false;
    // The lambda captures by reference, so changing confirm later alters the answer without
    // installing the hook again. It fills in the value even when it returns false: a cancelled
    // dialog must be recognised by the result, not by the text.
    DiagramDialogs().InputQuery = [&](const std::string& aCaption, const std::string& aPrompt,
                                      std::string& aValue) {
        EXPECT_EQ(aCaption, "Text");
        EXPECT_EQ(aPrompt, "New text");
        aValue = answer;
        return confirm;
    };
    Press({300, 200}, Qt::RightButton);
    Trigger("New &Text"); // cancelled: nothing
    EXPECT_EQ(d->ComponentCount(), 0u);
    confirm = true;
    Press({300, 200}, Qt::RightButton);
    Trigger("New &Text");
    Press({100, 100}, Qt::RightButton);
    Trigger("New &Plane");
    ASSERT_EQ(d->ComponentCount(), 2u);
    auto* text = dynamic_cast<TcdText*>(d->Components()[0]);
    auto* plane = dynamic_cast<TcdPlane*>(d->Components()[1]);
    ASSERT_TRUE(text && plane);
    EXPECT_EQ(text->Text(), "hello");
    EXPECT_EQ(text->Font().Name, "ARIAL");
    EXPECT_EQ(text->Font().Height, -16);
    // The press position decides where the new element goes: 300 * 5 = 1500 for the text, and 100
    // * 5 = 500 for the plane's upper left corner.
    EXPECT_EQ(text->IntLeft(), 1500);
    EXPECT_EQ(plane->IntBoundsRect(), (TRect{500, 500, 900, 900}));
    EXPECT_EQ(plane->FillColor(), 16579839);
    // a selection of one empties the background menu: nothing is shown
    d->Selection().Add(text);
    Press({700, 500}, Qt::RightButton);
    EXPECT_TRUE(MenuCaptions().empty());
}

TEST_F(Mouse, TheMenusOfTextsPlanesAndConnectors) {
    auto* text = new TcdText(d);
    text->SetText("old");
    d->Add(text, 400, 400, false);
    auto* plane = new TcdPlane(d);
    d->Add(plane, 50, 50, false);
    DiagramDialogs().InputQuery = [](const std::string&, const std::string&, std::string& aValue) {
        EXPECT_EQ(aValue, "old");
        aValue = "new";
        return true;
    };
    DiagramDialogs().ChooseFont = [](QFont& aFont) {
        aFont.setFamily("Courier");
        aFont.setPixelSize(20);
        aFont.setBold(true);
        return true;
    };
    DiagramDialogs().ChooseColor = [](TColor& aColor, const std::string& aCustom) {
        // Hexadecimal FCFCFF is 16579839, the last plane colour that DiagramTest::SetUp puts in
        // place.
        EXPECT_EQ(aCustom, "ColorA=FCFCFF");
        aColor = 0x00FF00;
        return true;
    };
    Press(QPoint(text->Left() + 3, text->Top() + 3), Qt::RightButton);
    EXPECT_EQ(MenuCaptions(), (std::vector<std::string>{"&Edit Text", "&Edit Font", "&Remove"}));
    Press(QPoint(text->Left() + 3, text->Top() + 3), Qt::RightButton);
    Trigger("&Edit Text");
    EXPECT_EQ(text->Text(), "new");
    Press(QPoint(text->Left() + 3, text->Top() + 3), Qt::RightButton);
    Trigger("&Edit Font");
    EXPECT_EQ(text->Font().Name, "Courier");
    // A pixel size is stored as a negative height, so 20 becomes -20.
    EXPECT_EQ(text->Font().Height, -20);
    EXPECT_EQ(text->Font().Style, fsBold);
    auto* next = new TcdText(d); // a new text takes the font last edited
    EXPECT_EQ(next->Font().Name, "Courier");
    // Deleted at once, so that it is not among the components when their count is expected to be 0
    // below.
    delete next;

    Press({100, 100}, Qt::RightButton);
    EXPECT_EQ(MenuCaptions(), (std::vector<std::string>{"&Print", "&Select color", "&Remove"}));
    Press({100, 100}, Qt::RightButton);
    Trigger("&Print");
    EXPECT_FALSE(plane->Printable());
    Press({100, 100}, Qt::RightButton);
    Trigger("&Select color");
    EXPECT_EQ(plane->FillColor(), 0x00FF00);
    EXPECT_EQ(LastPlaneColor(), 0x00FF00);
    Press({100, 100}, Qt::RightButton);
    Trigger("&Remove");
    EXPECT_EQ(d->Planes().size(), 0u);
    Press(QPoint(text->Left() + 3, text->Top() + 3), Qt::RightButton);
    Trigger("&Remove");
    EXPECT_EQ(d->ComponentCount(), 0u);

    // clicking a line part bends it there; the connector's menu straightens it again
    TcdBox* a = d->AddBox(100, 100);
    TcdBox* b = d->AddBox(500, 100);
    TcdLine* line = d->Connect(a, b, ltStraightLine);
    Press({350, 125});
    Release({350, 125});
    ASSERT_EQ(line->Connectors().size(), 1u);
    TcdLineCon* con = line->Connectors()[0];
    EXPECT_EQ(con->CenterPosition(), QPoint(1750, 620)); // 625 snapped to the grid
    Drag({350, 126}, {352, 180});
    // The bend moves by the pointer's distance and does not jump to the pointer: (2, 54) pixels
    // are (10, 270) units, added to (1750, 620).
    EXPECT_EQ(con->CenterPosition(), QPoint(1760, 890));
    EXPECT_EQ(line->Parts()[0]->ToPoint(), con->CenterPosition());
    Press({352, 180}, Qt::RightButton);
    EXPECT_EQ(MenuCaptions(), (std::vector<std::string>{"&Delete connector", "&Straight line"}));
    Press({352, 180}, Qt::RightButton);
    Trigger("&Straight line");
    EXPECT_TRUE(line->Connectors().empty());
}

TEST_F(Mouse, PlanesResizeAtTheirEdgesAndCarryWhatLiesOnThem) {
    auto* plane = new TcdPlane(d); // 400 x 400 internal: 80 x 80 device
    d->Add(plane, 100, 100, false);
    auto* other = new TcdPlane(d);
    d->Add(other, 300, 100, false);
    TcdBox* on = d->AddBox(110, 110, 100, 100);
    TcdBox* off = d->AddBox(500, 400, 100, 100);
    TcdLine* line = d->Connect(on, off, ltStraightLine);
    const QPoint before = line->FromPoint();
    // 2 px inside the left edge: a horizontal resize; at a corner both ways
    EXPECT_EQ(plane->GetSizeOption(2, 40), frsoHorizontally);
    EXPECT_EQ(plane->GetSizeOption(2, 2), frsoBoth);
    EXPECT_EQ(plane->GetSizeOption(40, 78), frsoVertically);
    EXPECT_EQ(plane->GetSizeOption(40, 40), frsoNone);
    Send(QEvent::MouseMove, {102, 140}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(box->LastScreenCursor(), Qt::SizeHorCursor);
    Press({102, 140});
    EXPECT_EQ(box->DragMode(), dmResizing);
    MoveHeld({70, 140});
    Release({70, 140});
    // The left edge lands at the pointer, 70 * 5 = 350; adding the 32 pixels dragged to the old
    // edge would give 340. The other three edges stay.
    EXPECT_EQ(plane->IntBoundsRect(), (TRect{350, 500, 900, 900}));
    // moving the plane moves the box on it, and the line follows
    d->Selection().Clear();
    Drag({130, 170}, {130, 200});
    // 30 pixels down are 150 units, for the plane (500 to 650) and for the box on it (550 to 700).
    EXPECT_EQ(plane->IntTop(), 650);
    EXPECT_EQ(on->IntTop(), 700);
    EXPECT_EQ(line->FromPoint(), before + QPoint(0, 150));
    EXPECT_EQ(off->IntTop(), 2000);
    // onto the other plane: refused, with the "no" cursor while dragging
    d->Selection().Clear();
    Press({130, 190});
    // This stop is still free: the plane would span x 140..250, short of the other one at 300. The
    // next stop makes it 250..360, which overlaps.
    MoveHeld({200, 190});
    MoveHeld({310, 190});
    EXPECT_EQ(box->ScreenCursor(), Qt::ForbiddenCursor);
    Release({310, 190});
    EXPECT_EQ(plane->IntLeft(), 350);
    EXPECT_EQ(other->IntLeft(), 1500);
}

TEST_F(Mouse, AReadOnlyDiagramAnswersNoClicks) {
    TcdBox* a = d->AddBox(100, 100);
    d->SetReadOnly(true);
    Press({150, 120});
    Release({150, 120});
    EXPECT_FALSE(a->Selected());
    EXPECT_EQ(d->ObjectAt({150, 120}), nullptr);
    d->SetReadOnly(false);
    // The same point finds the element again, so the earlier null came from the read-only state
    // and not from the position.
    EXPECT_EQ(d->ObjectAt({150, 120}), a);
}

TEST_F(Mouse, HoldingThePointerOutsideScrollsFourPixelsATick) {
    d->AddBox(100, 100);
    box->SetScrollPosition({100, 100});
    Press({50, 50});
    MoveHeld({-5, 50});
    EXPECT_TRUE(box->ScrollTimer().Active());
    EXPECT_EQ(box->ScrollTimer().HInc(), -4);
    EXPECT_EQ(box->ScrollTimer().VInc(), 0);
    // Called by hand, so the test needs no waiting: one tick takes the horizontal position from
    // 100 to 96.
    box->ScrollTimer().Tick();
    EXPECT_EQ(box->ScrollPosition(), QPoint(96, 100));
    // Coming back inside stops the scrolling while the button is still held.
    MoveHeld({60, 60});
    EXPECT_FALSE(box->ScrollTimer().Active());
    Release({60, 60});
}

} // namespace
} // namespace vor::test
