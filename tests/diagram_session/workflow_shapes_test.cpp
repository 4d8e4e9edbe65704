// The workflow node shapes: sizes and connection points by kind, the
// wrapped names of actions, the colours of the colour modes, and the nodes
// drawn offscreen and checked at known pixels (screenshots/ in the build
// folder).
#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "diagram/diagram_types.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"
#include "platform/workflow/workflow_engine.hpp"
#include "workflow_fixture.hpp"

namespace vor::test {
namespace {

class WorkflowShapes : public WorkflowDiagramTest {
protected:
    //! The width of aText in the workflow style's text font, internal units.
    int32_t TextWidth(const std::string& aText) {
        TcdScaleCanvas& c = d->ScaleCanvas();
        c.SetCanvas(nullptr);
        c.SetFont_Name(d->Style().TextFontName());
        c.SetFont_Height(d->Style().TextFontHeight());
        c.SetFont_Style(d->Style().TextFontStyle());
        return c.TextWidth(aText);
    }
    //! A word of capitals whose width is the first above aMinimum.
    std::string WordWiderThan(int32_t aMinimum) {
        std::string word = "W";
        while (TextWidth(word) <= aMinimum)
            word += "W";
        return word;
    }
    //! A workflow diagram on a scroll box of that size.
    std::unique_ptr<TcdWorkflowDiagram> Screen(TcdScrollBox& aBox, int aWidth, int aHeight) {
        aBox.resize(aWidth, aHeight);
        return NewDiagram(&aBox);
    }
    //! The scroll box shown and grabbed, saved as screenshots/<aName>.png.
    static QImage Grab(TcdScrollBox& aBox, const char* aName) {
        aBox.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&aBox));
        QDir().mkpath(DIAGRAM_SCREENSHOT_DIR);
        QImage image = aBox.viewport()->grab().toImage();
        image.save(QString(DIAGRAM_SCREENSHOT_DIR) + "/" + aName + ".png");
        return image;
    }
    static std::vector<QPoint> Points(const TcdPointList& aList) {
        std::vector<QPoint> points;
        for (const auto& p : aList)
            points.push_back(p->AsPoint());
        return points;
    }
};

TEST_F(WorkflowShapes, SizesAndConnectionPointsByKind) {
    struct Case {
        TcActivityNodeType type;
        int32_t width, height;
        size_t to, from;
    };
    for (const Case& c : std::vector<Case>{{antInit, 80, 80, 0, 4},
                                           {antDecision, 250, 120, 1, 3},
                                           {antMerge, 250, 120, 3, 1},
                                           {antFork, 250, 30, 1, 11},
                                           {antJoin, 250, 30, 11, 1},
                                           {antFinal, 120, 120, 4, 0},
                                           {antReject, 120, 120, 4, 0}}) {
        SCOPED_TRACE(NodeTypeToStr(c.type));
        TcdActivityNode* node = d->CreateNodeOfType(c.type);
        EXPECT_EQ(node->IntWidth(), c.width);
        EXPECT_EQ(node->IntHeight(), c.height);
        EXPECT_EQ(node->ConnectionPoints_To().size(), c.to);
        EXPECT_EQ(node->ConnectionPoints_From().size(), c.from);
    }
    // the fork's outgoing points: the middle, then pairs one grid step (20) apart
    TcdActivityNode* fork = d->CreateNodeOfType(antFork);
    const std::vector<QPoint> from = Points(fork->ConnectionPoints_From());
    EXPECT_EQ(from[0], QPoint(125, 30));
    EXPECT_EQ(from[1], QPoint(105, 30));
    EXPECT_EQ(from[2], QPoint(145, 30));
    EXPECT_EQ(from.back(), QPoint(225, 30));

    // a decision's name stands right-aligned left of it, 25 apart, centred on it
    auto* decision =
        dynamic_cast<TcdActivityDecision*>(Place(3, antDecision, "Approved by the manager?", 2000, 1000));
    ASSERT_NE(decision, nullptr);
    const TcdActDecisionNodeName* label = decision->NameLabel();
    EXPECT_EQ(label->IntLeft() + label->IntWidth(), 2000 - 25);
    EXPECT_EQ(label->IntWidth(), decision->WrapWidth() + 20);
    EXPECT_EQ(label->IntTop() + label->IntHeight() / 2, 1000 + 60);
    EXPECT_FALSE(label->Clickable());
    decision->SetIntBounds(3000, 2000, 250, 120);
    decision->ResetBounds();
    EXPECT_EQ(label->IntLeft() + label->IntWidth(), 3000 - 25);
    delete decision;                              // the label goes with it
    EXPECT_EQ(d->Components().size(), size_t(9)); // the nodes made above and their line

    // a line goes in at a "to" point and out at a "from" point
    auto* init = Place(1, antInit, "Init", 0, 0);
    auto* action = Place(2, antAction, "Take the order", 0, 400);
    Con(10, 1, 2);
    d->RefreshFromData();
    TcdLine* line = action->ActivityLines()[0];
    EXPECT_EQ(line->ToPoint(), QPoint(action->IntLeft() + d->SnapToGridX(action->IntWidth() / 2), 400));
    EXPECT_EQ(line->FromPoint().y(), init->IntTop() + 80); // the bottom middle, nearest the action
}

TEST_F(WorkflowShapes, ActionsAndQueuesTakeTheirSizeFromTheWrappedName) {
    auto* action = d->CreateNodeOfType(antAction);
    action->SetName("Approve");
    EXPECT_EQ(action->WrapWidth(), 600);
    EXPECT_EQ(action->IntWidth(), 700);
    ASSERT_EQ(action->NameLines().size(), 1u);
    const int32_t lineHeight = (action->IntHeight() - 100);

    // a single word wider than 600 widens the wrap width and the node
    const std::string wide = WordWiderThan(700);
    action->SetName(wide);
    EXPECT_EQ(action->WrapWidth(), TextWidth(wide));
    EXPECT_EQ(action->IntWidth(), TextWidth(wide) + 100);

    // words wrap at 600; three lines are 5 apart
    const std::string word = WordWiderThan(250);
    action->SetName(word + " " + word + " " + word + " " + word + " " + word);
    EXPECT_EQ(action->NameLines().size(), 3u);
    EXPECT_EQ(action->IntHeight(), 3 * lineHeight + 2 * 5 + 100);
    auto* queue = d->CreateNodeOfType(antQueue);
    queue->SetName("Inbox");
    EXPECT_EQ(queue->IntWidth(), 720);
    EXPECT_EQ(queue->IntHeight(), lineHeight + 120);
    EXPECT_EQ(queue->NameLines()[0].Offset, (700 - TextWidth("Inbox")) / 2);

    // with a subsidiary workflow, a line that leaves no room for the rake widens the node by 110
    Place(3, antAction, WordWiderThan(500), 0, 0);
    CT().ExecSQL("INSERT INTO Orv$AC_Node (ID, Parent, Type_, Name) VALUES (30, 3, 1, 'Init')");
    d->RefreshFromData();
    EXPECT_EQ(d->Nodes().Find(3)->IntWidth(), 600 + 210);
}

TEST_F(WorkflowShapes, TheColourModesPaintByStatus) {
    const TcdWorkflowStyle& s = d->WorkflowStyle();
    auto* queue = Place(1, antQueue, "Inbox", 0, 0, ", Subtype_", ", 5"); // manual queue
    auto* byQueue = Place(2, antDecision, "Fed by a queue", 0, 300, ", Code", ", 'Result := True'");
    auto* blank = Place(3, antAction, "Blank code", 600, 0, ", Subtype_, Code", ", 3, '   '");
    auto* coded = Place(4, antAction, "Coded", 600, 300, ", Subtype_, Code", ", 3, 'Go'");
    auto* byAction = Place(5, antDecision, "Fed by an action", 600, 600, ", Code", ", 'x'");
    auto* manual = Place(6, antAction, "By hand", 1200, 0, ", Subtype_", ", 1");
    auto* final = Place(7, antFinal, "Final", 1200, 300);
    Con(20, 1, 2);
    Con(21, 4, 5);
    d->RefreshFromData();
    EXPECT_EQ(queue->GetFillColor(), s.FillColor()); // normal mode
    d->SetColorMode(colImplemented);
    struct Case {
        TcdActivityNode* node;
        TColor colour;
    };
    for (const Case& c : std::vector<Case>{{queue, s.FillColor_CannotImplement},
                                           {byQueue, s.FillColor_CannotImplement},
                                           {blank, s.FillColor_NotYetImplemented},
                                           {coded, s.FillColor_Implemented},
                                           {byAction, s.FillColor_Implemented},
                                           {manual, s.FillColor_CannotImplement},
                                           {final, s.FillColor_CannotImplement}}) {
        SCOPED_TRACE(c.node->Name());
        EXPECT_EQ(c.node->GetFillColor(), c.colour);
    }

    // role mode: the nodes of the role are allowed, the others denied; selected ones darker
    CT().ExecSQL("INSERT INTO Orv$Role (ID, Identifier) VALUES (7, 'CLERK')");
    CT().ExecSQL("INSERT INTO Orv$AC_NodeRole (ID, Node, Role_) VALUES (1, 4, 7)");
    CT().ExecSQL("INSERT INTO Orv$AC_NodeRole (ID, Node, Role_) VALUES (2, 100, 7)"); // not placed
    d->SetColorMode(colRole);
    d->LoadRole(7);
    EXPECT_EQ(coded->PermissionStatus, psAllowed);
    EXPECT_EQ(blank->PermissionStatus, psDenied);
    EXPECT_EQ(coded->GetFillColor(), s.FillColor_Allowed);
    d->Selection().Add(coded);
    d->Selection().Add(blank);
    EXPECT_EQ(coded->GetFillColor(), s.FillColor_Allowed_Selected);
    EXPECT_EQ(blank->GetFillColor(), s.FillColor_Denied_Selected);
    d->LoadRole(0);
    EXPECT_EQ(coded->PermissionStatus, psNoRoleLoaded);
    EXPECT_EQ(coded->GetFillColor(), s.FillColor_Selected());

    // case mode by the statuses
    d->SetColorMode(colCase);
    d->Selection().Clear();
    coded->ActionStatus = actExec;
    blank->ActionStatus = actCancel;
    manual->ActionStatus = actNew;
    EXPECT_EQ(coded->GetFillColor(), s.FillColor_ExecAction);
    EXPECT_EQ(blank->GetFillColor(), s.FillColor_CancelledAction);
    EXPECT_EQ(manual->GetFillColor(), s.FillColor_NewAction);
    EXPECT_EQ(queue->GetFillColor(), s.FillColor_NoAction);
}

TEST_F(WorkflowShapes, TheNodesAreDrawnByKind) {
    TcdScrollBox box;
    auto diagram = Screen(box, 900, 700);
    TcdWorkflowDiagram& w = *diagram;
    // internal units; at 100 % a pixel is 5 of them
    Place(1, antInit, "Init", 200, 100, "", "", &w);
    Place(2, antAction, "Check the order", 100, 400, ", Subtype_, Code", ", 3, 'Go'", &w);
    Place(3, antDecision, "Approved by the manager?", 900, 900, "", "", &w);
    Place(4, antFork, "Fork", 320, 1300, "", "", &w);
    Place(5, antQueue, "Waiting for the customer", 1500, 400, ", Subtype_", ", 5", &w);
    Place(6, antFinal, "Final", 380, 1700, "", "", &w);
    Place(7, antReject, "Refused", 1000, 1700, "", "", &w);
    Place(8, antJoin, "Join", 1500, 1300, "", "", &w);
    Con(20, 1, 2);
    Con(21, 2, 3);
    Con(22, 3, 4, "approved");
    Con(23, 3, 7, "refused");
    CT().ExecSQL("UPDATE Orv$AC_Node SET DefaultOption = 22 WHERE ID = 3");
    w.RefreshFromData();
    w.SetColorMode(colImplemented);
    const QImage image = Grab(box, "workflow_nodes");
    const TcdWorkflowStyle& s = w.WorkflowStyle();
    const auto px = [&](int32_t aX, int32_t aY) { return image.pixelColor(aX / 5, aY / 5); };
    EXPECT_EQ(px(240, 140), QColor(Qt::black));                        // the init node's middle
    EXPECT_EQ(px(150, 430), ToQColor(s.FillColor_Implemented));        // the coded action
    EXPECT_EQ(px(1025, 960), ToQColor(s.FillColor_NotYetImplemented)); // the decision (no code yet)
    EXPECT_EQ(px(910, 910), ToQColor(s.FillColor()));                  // outside its diamond
    EXPECT_EQ(px(445, 1315), QColor(Qt::black));                       // the fork's bar
    EXPECT_EQ(px(1520, 420), ToQColor(s.FillColor_CannotImplement));   // the manual queue's front card
    EXPECT_EQ(px(1500 + 715, 405), ToQColor(s.FillColor())); // right of the front card, above the back ones
    EXPECT_EQ(px(440, 1760), QColor(Qt::black));             // the final node's inner circle
    EXPECT_EQ(px(385, 1760), ToQColor(s.FillColor()));       // its outer ring
    EXPECT_EQ(px(1060, 1760), QColor(Qt::black));            // the reject node's cross
    // the decision's name left of it, on the fill colour, in the text colour
    const TcdActDecisionNodeName* label = dynamic_cast<TcdActivityDecision*>(w.Nodes().Find(3))->NameLabel();
    // (the rows of its first line: the lines of the decision leave below them)
    bool text = false;
    for (int32_t y = label->IntTop() + 10; y < label->IntTop() + 10 + w.Nodes().Find(3)->LineHeight(); y += 5)
        for (int32_t x = label->IntLeft(); x < label->IntLeft() + label->IntWidth(); x += 5)
            text = text || px(x, y) == ToQColor(s.TextFontColor());
    EXPECT_TRUE(text);
    diagram.reset();
}

TEST_F(WorkflowShapes, SimulationMarkersShowTokensAndTransitionStates) {
    TcdScrollBox box;
    auto diagram = Screen(box, 600, 400);
    TcdWorkflowDiagram& w = *diagram;
    auto* queue = Place(1, antQueue, "Inbox", 700, 100, "", "", &w);
    auto* action = Place(2, antAction, "Sign", 700, 700, "", "", &w);
    auto* join = Place(3, antJoin, "Join", 1500, 1300, "", "", &w);
    Con(10, 1, 2);
    w.RefreshFromData();

    // a place left of its node, 60 wide per token, nothing drawn without tokens
    queue->SimPlace = new TcdActSimPlace(&w, queue);
    w.Add(queue->SimPlace);
    queue->SimPlace->SetNrOftokens(3);
    EXPECT_EQ(queue->SimPlace->IntWidth(), 180);
    EXPECT_EQ(queue->SimPlace->IntLeft() + 180, 700 - 30);
    EXPECT_EQ(queue->SimPlace->IntTop(), 100);
    EXPECT_FALSE(queue->SimPlace->Clickable());
    // a transition 100 left of its node, in the colour of its engine node's state
    TcWorkflowEngine engine;
    TcWorkflowNodeFork forkNode(engine, 100, "Sign");
    forkNode.SetState(tsCanFire);
    action->SimTransition = new TcdActSimTransition(&w, action);
    action->SimTransition->SimNode = &forkNode;
    w.Add(action->SimTransition);
    action->SimTransition->ResetBounds();
    EXPECT_EQ(action->SimTransition->IntLeft(), 600);
    // one on a connection: at the line's middle part
    TcdActivityLine* line = action->ActivityLines()[0];
    line->SimPlace = new TcdActSimPlace(&w, line);
    w.Add(line->SimPlace);
    line->SimPlace->SetNrOftokens(1);
    const TcdObject* part = line->Parts()[(line->Parts().size() - 1) / 2];
    EXPECT_EQ(line->SimPlace->IntLeft(), part->IntLeft() + part->IntWidth() / 2 - 30 - 60 - 30);
    // markers follow their node
    action->SetIntBounds(900, 700, action->IntWidth(), action->IntHeight());
    action->ResetBounds();
    EXPECT_EQ(action->SimTransition->IntLeft(), 800);
    auto* idle = new TcdActSimTransition(&w, join); // no engine node: nothing drawn
    join->SimTransition = idle;
    w.Add(idle);
    idle->ResetBounds();

    const QImage image = Grab(box, "workflow_simulation");
    const auto px = [&](int32_t aX, int32_t aY) { return image.pixelColor(aX / 5, aY / 5); };
    for (int32_t token = 0; token < 3; ++token)
        EXPECT_EQ(px(490 + 60 * token + 20, 120), QColor(Qt::red)) << token;
    EXPECT_EQ(px(490 + 50, 120), QColor(Qt::white)); // between two tokens
    EXPECT_EQ(px(825, 725), QColor(Qt::green));      // the transition that can fire
    EXPECT_EQ(px(1425, 1325), QColor(Qt::white));    // the idle marker left of the join

    // a click on a transition marker goes to the simulation
    int clicks = 0;
    w.OnSimTransitionClick = [&](TcWorkflowNodeTransition& aTransition) {
        EXPECT_EQ(&aTransition, &forkNode);
        ++clicks;
    };
    action->SimTransition->MouseDown(TcdMouse{Qt::LeftButton, Qt::LeftButton, {}, {5, 5}, false});
    idle->MouseDown(TcdMouse{Qt::LeftButton, Qt::LeftButton, {}, {5, 5}, false});
    EXPECT_EQ(clicks, 1);
    // freeing a node frees its markers
    const std::vector<TcdObject*> markers = {action->SimTransition, line->SimPlace};
    delete action; // its line and the line's marker too
    for (TcdObject* o : w.Components())
        EXPECT_EQ(std::find(markers.begin(), markers.end(), o), markers.end());
    EXPECT_NE(std::find(w.Components().begin(), w.Components().end(), queue->SimPlace), w.Components().end());
    diagram.reset();
}

} // namespace
} // namespace vor::test
