// The element model and the diagram: bounds, sides, connection points, the
// change count and the modified state, z-order, lines with their routes,
// bends, markers, texts and cardinalities.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "diagram/line_texts.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"
#include "diagram/style.hpp"
#include "diagram_fixture.hpp"

namespace vor::test {
namespace {

class Model : public DiagramTest {
protected:
    void SetUp() override {
        DiagramTest::SetUp();
        d = std::make_unique<TcdSampleDiagram>(nullptr, "Default");
        d->Init();
    }
    std::unique_ptr<TcdSampleDiagram> d;
};

TEST_F(Model, SidesAndNearestConnectionPoints) {
    TcdBox* box = d->AddBox(200, 200); // internal 1000,1000, 500 x 250; margin 10
    struct {
        QPoint p;
        TcdObjectSide side;
    } cases[] = {{{1005, 1008}, osLeft},   {{1495, 1245}, osRight}, {{1200, 992}, osTop},
                 {{1200, 1250}, osBottom}, {{1200, 1100}, osNone},  {{1511, 1100}, osNone}};
    for (auto c : cases)
        EXPECT_EQ(box->GetObjectSide(nullptr, c.p), c.side) << c.p.x() << "," << c.p.y();
    // of two points at the same distance the earlier wins; an empty list answers (0, 0)
    EXPECT_EQ(box->GetConnectionPoint(nullptr, {1250, 1125}), QPoint(1250, 1000));
    TcdPointList none;
    EXPECT_EQ(TcdConObject::GetNearestConnectionPoint(*box, none, {5, 5}, nullptr), QPoint(0, 0));
    EXPECT_EQ(box->CenterPosition(), QPoint(1250, 1125));
}

TEST_F(Model, ChangesCountOnceInsideTheBracketAndLoadingIsNotAChange) {
    EXPECT_TRUE(d->Modified()); // the constructor's own change bracket marks a new diagram
    TcdBox* box = d->AddBox(100, 100);
    EXPECT_TRUE(d->Modified());
    d->NewDiagram();
    EXPECT_FALSE(d->Modified());
    EXPECT_EQ(d->ComponentCount(), 0u);
    box = d->AddBox(100, 100);
    d->SaveToStream(*std::make_unique<TMemoryStream>());
    EXPECT_FALSE(d->Modified());
    d->BeginChange();
    d->BeginChange();
    box->Translate({10, 0});
    box->Translate({10, 0});
    d->EndChange();
    EXPECT_FALSE(d->Modified()); // still inside the outer bracket
    d->EndChange();
    EXPECT_TRUE(d->Modified());
    d->SaveToStream(*std::make_unique<TMemoryStream>());
    box->Translate({0, 0}); // even a move by nothing marks the diagram
    EXPECT_TRUE(d->Modified());
    EXPECT_EQ(box->Left(), 120);
}

TEST_F(Model, PositionsFollowTheOriginRule) {
    auto* text = new TcdText(d.get());
    text->SetText("x");
    d->Add(text, 33, 47, false);     // upper left, snapped to the grid of 10 internal units
    EXPECT_EQ(text->IntLeft(), 160); // 165: a remainder of half the grid rounds down
    EXPECT_EQ(text->IntTop(), 230);
    TcdBox* a = d->AddBox(100, 100);
    TcdBox* b = d->AddBox(300, 100);
    TcdLine* line = d->Connect(a, b, ltStraightLine);
    line->SplitLinePart(line->Parts()[0], 200, 150); // a centred connector
    TcdLineCon* con = line->Connectors()[0];
    EXPECT_EQ(con->CenterPosition(), QPoint(1000, 750));
    const TRect before = line->IntBoundsRect();
    line->SetPosition(500, 500); // automatic bounds: nothing moves
    EXPECT_EQ(line->IntBoundsRect(), before);
}

TEST_F(Model, SelectionGroupsAndTheZOrderOfASoleSelection) {
    TcdBox* a = d->AddBox(100, 100);
    TcdBox* b = d->AddBox(120, 120);
    TcdBox* c = d->AddBox(140, 140);
    auto top = [&] { return d->ZOrder().back(); };
    ASSERT_EQ(top(), c);
    d->Selection().Add(a);
    EXPECT_EQ(top(), a); // alone: brought to the front
    d->Selection().Add(b);
    EXPECT_EQ(top(), a);   // a second one is not
    d->Selection().Add(b); // the value it has: nothing changes
    EXPECT_EQ(d->Selection().Count(), 2u);
    c->SetSelectionGroup(7);
    d->Selection().Add(c);
    EXPECT_EQ(d->Selection().Count(), 1u);
    EXPECT_FALSE(a->Selected());
    EXPECT_EQ(d->Selection().SelectionGroup(), 7);
    delete c;
    EXPECT_TRUE(d->Selection().Empty());
    EXPECT_EQ(d->Selection().SelectionGroup(), 0);
}

TEST_F(Model, PlanesLieBeneathEverythingAndTheUsedRectSkipsTheUnclickable) {
    TcdBox* a = d->AddBox(100, 100);
    auto* plane = new TcdPlane(d.get());
    d->Add(plane, 50, 50, false);
    EXPECT_EQ(d->ZOrder().back(), plane);
    d->Selection().Add(plane);
    EXPECT_EQ(d->ZOrder().back(), plane);
    d->Selection().Clear();
    EXPECT_EQ(d->ZOrder().front(), plane);
    EXPECT_EQ(d->Components()[1], plane); // planes move to index 1, above the page's place
    EXPECT_EQ(d->GetUsedRect(false), (TRect{250, 250, 1000, 750}));
    plane->SetClickable(false);
    a->SetClickable(false);
    EXPECT_EQ(d->GetUsedRect(false), (TRect{INT_MAX, INT_MAX, 0, 0}));
}

TEST_F(Model, ConnectingFreeingAndFindingLines) {
    TcdBox* a = d->AddBox(100, 100);
    TcdBox* b = d->AddBox(300, 100);
    TcdBox* c = d->AddBox(100, 300);
    TcdLine* ab = a->ConnectTo(b, "first");
    TcdLine* ac = a->ConnectTo(c);
    EXPECT_EQ(a->ConnectedTo(b), ab);
    EXPECT_EQ(b->ConnectedTo(a), nullptr); // only from this element to the other
    EXPECT_EQ(a->ConnectedTo(b, "first"), ab);
    EXPECT_EQ(a->ConnectedTo(b, "First"), nullptr);
    EXPECT_TRUE(b->IsReferenced());
    EXPECT_FALSE(a->IsReferenced());
    EXPECT_EQ(ab->CommentStr(), "first");
    const size_t before = d->ComponentCount();
    delete a; // frees both lines with their parts, markers and text
    EXPECT_TRUE(b->Lines().empty());
    EXPECT_TRUE(c->Lines().empty());
    EXPECT_EQ(d->ComponentCount(), before - 1 - (1 + 1 + 2 + 1) - (1 + 1 + 2));
    (void)ac;
}

TEST_F(Model, AStraightLineRunsBetweenTheNearestPointsAndFollowsItsEnds) {
    TcdBox* a = d->AddBox(100, 100);
    TcdBox* b = d->AddBox(300, 300);
    TcdLine* line = d->Connect(a, b, ltStraightLine);
    ASSERT_EQ(line->Parts().size(), 1u);
    EXPECT_EQ(line->FromLinePart(), line->ToLinePart());
    // box a: 500..1000 x 500..750, box b: 1500..2000 x 1500..1750
    EXPECT_EQ(line->FromPoint(), QPoint(1000, 625));
    EXPECT_EQ(line->ToPoint(), QPoint(1500, 1625));
    b->Translate({0, -200});
    EXPECT_EQ(line->FromPoint(), QPoint(1000, 625));
    EXPECT_EQ(line->ToPoint(), QPoint(1500, 625));
    const TcdLinePart* part = line->Parts()[0];
    EXPECT_EQ(part->IntLeft(), 1000 - 20);
    EXPECT_EQ(part->IntWidth(), 500 + 40);
}

TEST_F(Model, BendsSplitAndRemoveAndThreePartLinesKeepTheirStubs) {
    TcdBox* a = d->AddBox(100, 100);
    TcdBox* b = d->AddBox(500, 300);
    TcdLine* s = d->Connect(a, b, ltStraightLine);
    s->SplitLinePart(s->Parts()[0], 400, 130);
    ASSERT_EQ(s->Parts().size(), 2u);
    ASSERT_EQ(s->Connectors().size(), 1u);
    TcdLineCon* bend = s->Connectors()[0];
    EXPECT_EQ(s->FromLinePart()->ToConnector(), bend);
    EXPECT_EQ(s->ToLinePart()->FromConnector(), bend);
    EXPECT_EQ(s->Parts()[1]->FromPoint(), bend->CenterPosition());
    s->RemoveConnector(bend);
    ASSERT_EQ(s->Parts().size(), 1u);
    EXPECT_EQ(s->FromLinePart(), s->ToLinePart());

    TcdLine* t = d->Connect(a, b, lt3PLine);
    ASSERT_EQ(t->Parts().size(), 3u);
    t->SplitLinePart(t->Parts()[0], 300, 300); // the first part of a three-part line: refused
    EXPECT_EQ(t->Parts().size(), 3u);
    t->SplitLinePart(t->Parts()[1], 300, 200);
    t->SplitLinePart(t->Parts()[2], 350, 250);
    ASSERT_EQ(t->Connectors().size(), 4u);
    t->RemoveConnectors();
    ASSERT_EQ(t->Connectors().size(), 2u);
    EXPECT_TRUE(t->Connectors()[0]->AutoPosition());
    EXPECT_TRUE(t->Connectors()[1]->AutoPosition());
    EXPECT_EQ(t->Parts().size(), 3u);

    // a line that replaces another keeps its bends
    s->SplitLinePart(s->Parts()[0], 400, 130);
    TcdLine* copy = d->Connect(a, b, ltStraightLine);
    copy->CopyConnectors(s);
    ASSERT_EQ(copy->Connectors().size(), 1u);
    EXPECT_EQ(copy->Connectors()[0]->CenterPosition(), s->Connectors()[0]->CenterPosition());
}

TEST_F(Model, ALinePartIsHitOnlyNearItsSegment) {
    TcdBox* a = d->AddBox(100, 100);
    TcdBox* b = d->AddBox(300, 100);
    TcdLine* line = d->Connect(a, b, ltStraightLine);
    TcdLinePart* part = line->Parts()[0];
    // horizontal segment from (1000, 625) to (1500, 625); margin 20, click margin 50
    const int32_t y = 625 - part->IntTop();
    EXPECT_TRUE(part->ContainsPoint(250, y + 40));
    EXPECT_FALSE(part->ContainsPoint(250, y + 51));
    EXPECT_FALSE(part->ContainsPoint(5, y)); // inside the bounds, before the segment's start
    // a segment of no length is hit within the click margin of its point
    TcdBox* c = d->AddBox(100, 100, 500, 250);
    TcdLine* dot = d->Connect(a, c, ltStraightLine);
    TcdLinePart* zero = dot->Parts()[0];
    EXPECT_TRUE(zero->ContainsPoint(20 + 30, 20 + 30));
    EXPECT_FALSE(zero->ContainsPoint(20 + 40, 20 + 40));
}

TEST_F(Model, AnAutoPositionedConnectorInTheMiddleIsAnInternalError) {
    TcdBox* a = d->AddBox(100, 100);
    TcdBox* b = d->AddBox(500, 300);
    TcdLine* s = d->Connect(a, b, ltStraightLine);
    s->SplitLinePart(s->Parts()[0], 300, 130);
    s->SplitLinePart(s->Parts()[1], 400, 200);
    s->Connectors()[0]->SetAutoPosition(true);
    s->Connectors()[0]->ResetBounds(); // the first one is fine
    s->Connectors()[1]->SetAutoPosition(true);
    s->Connectors()[0]->SetAutoPosition(false);
    // now the second of three is automatic but neither first nor last of the chain
    s->SplitLinePart(s->Parts()[2], 450, 250);
    try {
        s->Connectors()[1]->ResetBounds();
        ADD_FAILURE();
    } catch (const EInternal& e) {
        EXPECT_NE(std::string(e.what()).find("Invalid autoposition line connector."), std::string::npos);
    }
}

TEST_F(Model, CardinalityTextsAndLineTexts) {
    TcdBox* a = d->AddBox(100, 100);
    TcdBox* b = d->AddBox(300, 100);
    TcdLine* line = d->Connect(a, b, ltStraightLine);
    struct {
        int32_t min, max;
        const char* text;
    } cases[] = {{1, 1, "1"},  {0, -2, "*"}, {-3, -2, "*"}, {1, -2, "1..*"},
                 {-1, 5, "5"}, {-1, -1, ""}, {2, 7, "2..7"}};
    for (auto c : cases)
        EXPECT_EQ(line->CardinalityText(c.min, c.max), c.text) << c.min << ".." << c.max;
    const size_t before = d->ComponentCount();
    line->SetCardinality(a, -1, -1);
    EXPECT_EQ(line->DetailCardText(), nullptr);
    EXPECT_EQ(d->ComponentCount(), before);
    line->SetCardinality(b, 0, -2);
    ASSERT_NE(line->MasterCardText(), nullptr);
    EXPECT_EQ(line->MaxMasters(), -2);
    // the master text sits left above the to end (box b's left side, 1500, 625)
    const TcdLineText* t = line->MasterCardText();
    EXPECT_EQ(t->IntLeft() + t->IntWidth(), 1500 - 20);
    EXPECT_EQ(t->IntTop() + t->IntHeight(), 625 - 20);
    line->SetMasterCardTextStr("");
    EXPECT_EQ(line->MasterCardText(), nullptr);
    EXPECT_EQ(d->ComponentCount(), before);
    line->SetCommentStr("middle");
    const TcdLinePart* part = line->Parts()[0];
    EXPECT_EQ(line->Comment()->CenterPosition().x() / 10, (part->IntLeft() + part->IntWidth() / 2) / 10);
}

TEST_F(Model, MarkersTakeTheirShapeFromTypeAndCardinalities) {
    TcdBox* a = d->AddBox(100, 100);
    TcdBox* b = d->AddBox(100, 300); // straight below: a vertical line
    TcdLine* line = d->Connect(a, b, ltStraightLine, octArrow, octClaw);
    const TcdObjectCon* arrow = line->FromObjectCon();
    // from end (750, 750) towards (750, 1500): pointing down, wings 50 long at 25 degrees
    EXPECT_EQ(arrow->Type(), octArrow);
    EXPECT_EQ(arrow->IntLeft() + arrow->ToPoint().x(), 750);
    EXPECT_EQ(arrow->IntTop() + arrow->ToPoint().y(), 750);
    EXPECT_EQ(arrow->IntLeft() + arrow->P(1).x(), 750 - 21);
    EXPECT_EQ(arrow->IntTop() + arrow->P(1).y(), 750 + 45);
    EXPECT_EQ(arrow->IntLeft() + arrow->P(2).x(), 750 + 21);
    const TcdObjectCon* claw = line->ToObjectCon();
    // to end (750, 1500) on box b's top: the claw's inner point 50 above it
    EXPECT_EQ(claw->IntTop() + claw->ToPoint().y(), 1450);
    EXPECT_EQ(claw->IntLeft() + claw->P(1).x(), 750 - 40);
    EXPECT_EQ(claw->IntTop() + claw->P(3).y(), 1475);

    // the cardinality dot only for a minimum of 1 or -3 of the other end
    TcdLine* dot = d->Connect(a, b, ltStraightLine, octNone, octCardDot);
    EXPECT_EQ(dot->ToObjectCon()->IntWidth(), 0);
    dot->SetCardinality(a, 1, 1);
    EXPECT_EQ(dot->ToObjectCon()->IntWidth(), 40);
    dot->SetCardinality(a, 0, 1);
    EXPECT_EQ(dot->ToObjectCon()->IntWidth(), 0);
    dot->SetCardinality(a, -3, 1);
    EXPECT_EQ(dot->ToObjectCon()->IntWidth(), 40);
}

} // namespace
} // namespace vor::test
