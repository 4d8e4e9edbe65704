/*
 * Measures, places and paints the nodes of a workflow diagram, the name label beside a decision
 * and the markers of a simulation. WrapName breaks a name into lines; DeriveGeometry turns them
 * into a size, text offsets and connection points, and PaintOnCanvas draws from these stored
 * values, so a new name must be wrapped again before it is painted. Measuring and painting share
 * the scale canvas of the diagram, so its target and font are set anew before use. Labels and
 * markers point to their owner and the owner points back, so whichever is destroyed first must
 * detach itself from the other.
 */
#include "diagram_session/workflow_shapes.hpp"

#include <array>
#include <cmath>

#include "core/text_routines.hpp"
#include "diagram/line.hpp"
#include "diagram/scale_canvas.hpp"
#include "platform/workflow/workflow_nodes.hpp"

namespace vor {

namespace {

// Space between two name lines, used for heights and for painting alike; n lines have n - 1 gaps.
constexpr int32_t kNameGap = 5;

// Used before measuring as well as before painting. If the two used different fonts, the stored
// widths and offsets would no longer fit the painted text.
void SetTextFont(TcdScaleCanvas& aCanvas, const TcdStyle& aStyle) {
    aCanvas.SetFont_Name(aStyle.TextFontName());
    aCanvas.SetFont_Height(aStyle.TextFontHeight());
    aCanvas.SetFont_Style(aStyle.TextFontStyle());
    aCanvas.SetFont_Color(aStyle.TextFontColor());
}

// Resets every pen and brush property, because the canvas is shared and still carries what the
// previous element set.
void SetPenAndBrush(TcdScaleCanvas& aCanvas, const TcdStyle& aStyle, TColor aBrush) {
    aCanvas.SetPen_Style(psSolid);
    aCanvas.SetPen_Width(1);
    aCanvas.SetPen_Color(aStyle.PenColor());
    aCanvas.SetBrush_Style(bsSolid);
    aCanvas.SetBrush_Color(aBrush);
}

char SubTypeLetter(TcActivityNodeSubType aSubType) {
    const std::string name = NodeSubTypeToStr(aSubType);
    // The cast to unsigned char is required: tolower is undefined for negative values, which a
    // plain char can hold. An empty name gives a blank.
    return name.empty() ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
}

} // namespace

// ---- shared parts of the node classes

void TcdActivityNode::WrapName() {
    // Rebuilds the name lines from scratch; the offsets stay 0 here and are filled in by the
    // DeriveGeometry of the classes that need them.
    fNameLines.clear();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    // Without a painter as target the canvas is used for measuring only.
    c.SetCanvas(nullptr);
    SetTextFont(c, fDiagram->Style());
    std::vector<std::string> words;
    // Repeated spaces would produce empty words, which are dropped so that they add no width.
    for (const auto& item : StringToStringListTrimmed(fName, " "))
        if (!item.Str.empty()) words.push_back(item.Str);
    // The width starts at 600 and grows to the longest single word, so a word is never split and
    // every line fits.
    fWrapWidth = 600;
    for (const std::string& w : words)
        fWrapWidth = std::max(fWrapWidth, c.TextWidth(w));
    const int32_t blank = c.TextWidth(" ");
    std::string line;
    int32_t width = 0;
    // Greedy filling: a word joins the line while it fits together with a blank. With a limit of
    // 600 and a blank of 20, words of 300 and 250 share a line (570); a third of 100 would make
    // 690 and starts the next one.
    for (const std::string& w : words) {
        if (line.empty()) {
            line = w;
            width = c.TextWidth(w);
        } else if (width + blank + c.TextWidth(w) <= fWrapWidth) {
            line += " " + w;
            width += blank + c.TextWidth(w);
        } else {
            fNameLines.push_back({line, 0});
            line = w;
            width = c.TextWidth(w);
        }
    }
    // The last line is still open after the loop. A name without words leaves the list empty.
    if (!line.empty()) fNameLines.push_back({line, 0});
    // The sample has tall letters and descenders, so the line height does not depend on the
    // letters of the actual name.
    fLineHeight = c.TextHeight("lMpqg!1");
    ResetBounds();
}

// Drops the old connection points and sets the size at the current position. It has to run before
// the AddPoint calls of a DeriveGeometry, or the new points would be deleted with the old.
void TcdActivityNode::SetGeometry(int32_t aWidth, int32_t aHeight) {
    DeleteConnectionPoints();
    SetIntBounds(fIntLeft, fIntTop, aWidth, aHeight);
}

// Records a point for one direction, incoming or outgoing, in coordinates relative to the node.
void TcdActivityNode::AddPoint(TcdPointList& aList, int32_t aX, int32_t aY) {
    AddConnectionPoint(aList, aX, aY);
    AddConnectionPoint(aX, aY); // the union, for whoever asks the element as a whole
}

// The two directed lists and the union of the base class are cleared together; otherwise they
// would no longer describe the same shape.
void TcdActivityNode::DeleteConnectionPoints() {
    TcdDragObject::DeleteConnectionPoints();
    fPointsTo.clear();
    fPointsFrom.clear();
}

QPoint TcdActivityNode::GetConnectionPoint(TcdLine* aLine, QPoint aPoint) {
    // A line that ends here docks at an incoming point, any other line, or none, at an outgoing
    // one. If the directed list is empty, as the incoming list of an Init is, the union serves
    // instead.
    const TcdPointList& list = aLine && aLine->ToObject() == this ? fPointsTo : fPointsFrom;
    return GetNearestConnectionPoint(*this, list.empty() ? fConnectionPoints : list, aPoint, aLine);
}

// Expects the canvas target to be set already. With a top of 50 and a line height of 40 the rows
// start at 50, 95 and 140. The font remains set afterwards.
void TcdActivityNode::PaintNameLines(TcdScaleCanvas& aCanvas, int32_t aTop) const {
    SetTextFont(aCanvas, fDiagram->Style());
    aCanvas.SetBrush_Style(bsClear);
    for (size_t i = 0; i < fNameLines.size(); ++i)
        aCanvas.TextOut(fNameLines[i].Offset, aTop + static_cast<int32_t>(i) * (fLineHeight + kNameGap),
                        fNameLines[i].Text);
}

// Painted after PaintNameLines, whose font and clear brush it reuses. The letter is right-aligned,
// aRightGap away from the right edge.
void TcdActivityNode::PaintSubTypeLetter(TcdScaleCanvas& aCanvas, int32_t aRightGap, int32_t aTop) const {
    if (fSubType == anstNone) return;
    const std::string letter(1, SubTypeLetter(fSubType));
    aCanvas.TextOut(fIntWidth - aCanvas.TextWidth(letter) - aRightGap, aTop, letter);
}

// Picks the fill for the current colour mode, with a separate colour for selected nodes. Modes
// without a rule, and role mode without a known permission, use the general fill at the end.
TColor TcdActivityNode::GetFillColor() const {
    const TcdWorkflowStyle& s = fWorkflowDiagram->WorkflowStyle();
    const bool sel = fSelected;
    switch (fWorkflowDiagram->ColorMode()) {
    case colImplemented: {
        // What counts as implemented depends on the type: a view script for wizards and status
        // views, code for code actions and decisions. Types not handled below stay not
        // implementable.
        bool implementable = false, implemented = false;
        const bool hasCode = !TrimSpaces(fCode).empty();
        if (fType == antAction) {
            if (fSubType == anstNone || fSubType == anstAView) {
                implementable = true;
                implemented = fViewScript != 0;
            } else if (fSubType == anstACode) {
                implementable = true;
                implemented = hasCode;
            }
        } else if (fType == antQueue) {
            implementable = fSubType == anstNone || fSubType == anstQAutomated;
            implemented = fViewScript != 0;
        } else if (fType == antDecision) {
            // A decision needs code of its own only if at least one incoming line comes from a
            // node that is not a queue.
            for (TcdLine* l : fLines) {
                const auto* from = dynamic_cast<const TcdActivityNode*>(l->FromObject());
                if (l->ToObject() == this && from && from->Type_() != antQueue) implementable = true;
            }
            implemented = hasCode;
        }
        // Tested first, so the value of implemented does not matter for nodes that cannot be
        // implemented, such as a manual queue.
        if (!implementable) return sel ? s.FillColor_CannotImplement_Selected : s.FillColor_CannotImplement;
        if (implemented) return sel ? s.FillColor_Implemented_Selected : s.FillColor_Implemented;
        return sel ? s.FillColor_NotYetImplemented_Selected : s.FillColor_NotYetImplemented;
    }
    case colRole:
        if (PermissionStatus == psAllowed) return sel ? s.FillColor_Allowed_Selected : s.FillColor_Allowed;
        if (PermissionStatus == psDenied) return sel ? s.FillColor_Denied_Selected : s.FillColor_Denied;
        break;
    case colCase:
        switch (ActionStatus) {
        case actNew:
            return sel ? s.FillColor_NewAction_Selected : s.FillColor_NewAction;
        case actCancel:
            return sel ? s.FillColor_CancelledAction_Selected : s.FillColor_CancelledAction;
        case actExec:
            return sel ? s.FillColor_ExecAction_Selected : s.FillColor_ExecAction;
        default:
            // Also covers actNone, so every status in case mode returns a colour from this switch.
            return sel ? s.FillColor_NoAction_Selected : s.FillColor_NoAction;
        }
    default:
        break;
    }
    return sel ? s.FillColor_Selected() : s.FillColor();
}

// ---- the classes

void TcdActivityInit::DeriveGeometry() {
    SetGeometry(80, 80);
    // The centre is snapped to the grid, so lines leave from a grid position even if 40 is not a
    // multiple of the grid step.
    const int32_t mx = fDiagram->SnapToGridX(40), my = fDiagram->SnapToGridY(40);
    // An Init has outgoing points only, one on each side.
    AddPoint(fPointsFrom, mx, 0);
    AddPoint(fPointsFrom, mx, 80);
    AddPoint(fPointsFrom, 0, my);
    AddPoint(fPointsFrom, 80, my);
}

void TcdActivityInit::PaintOnCanvas(QPainter* aCanvas) {
    const TcdStyle& s = fDiagram->Style();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    // The dot is filled with the pen colour and so looks solid; selecting it changes the fill.
    SetPenAndBrush(c, s, fSelected ? s.FillColor_Selected() : s.PenColor());
    c.Ellipse(fIntClientRect);
}

void TcdActivityAction::DeriveGeometry() {
    int32_t max = 0;
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(nullptr);
    SetTextFont(c, fDiagram->Style());
    std::vector<int32_t> widths;
    // The widths are kept for the offsets below, while the same pass finds the widest line.
    for (const TNameLine& l : fNameLines)
        max = std::max(max, widths.emplace_back(c.TextWidth(l.Text)));
    // With a subsidiary workflow, 110 units on the left are reserved for its symbol.
    const int32_t a = fHasSubWorkflow ? 110 : 0, w = fWrapWidth;
    const int32_t lines = static_cast<int32_t>(fNameLines.size());
    // The box grows only if the text no longer fits beside the symbol. With w 600 and a 110, a
    // widest line of 560 (670 in all) gives 600 + 110 + 100 = 810; one of 400 (510 in all) stays
    // at 700.
    const int32_t width = max + a > w ? w + a + 100 : w + 100;
    // Lines are centred in the space right of the symbol. In the example the 560 line starts at
    // 160, and the 400 line at 160 + (600 - 400 - 110) / 2 = 205.
    for (size_t i = 0; i < fNameLines.size(); ++i)
        fNameLines[i].Offset =
            max + a > w ? a + 50 + (max - widths[i]) / 2 : a + 50 + (w - widths[i] - a) / 2;
    // The 100 is a margin of 50 above and below: two lines of 40 give 80 + 5 + 100 = 185.
    SetGeometry(width, lines * fLineHeight + std::max(lines - 1, 0) * kNameGap + 100);
    AddPoint(fPointsTo, fDiagram->SnapToGridX(width / 2), 0);
    AddPoint(fPointsFrom, fDiagram->SnapToGridX(width / 2), fIntHeight);
}

void TcdActivityAction::PaintOnCanvas(QPainter* aCanvas) {
    const TcdStyle& s = fDiagram->Style();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    SetPenAndBrush(c, s, GetFillColor());
    if (fDiagram->PaintOnExternal()) {
        // A chain of cubic curves needs one start point and three more per curve, so 25 points
        // make 8 curves.
        std::array<QPoint, 25> points;
        const int32_t m = s.ScaleMargin();
        TcdScaleCanvas::DeriveRoundRectPoints(points, m, m, fIntWidth - m, fIntHeight - m, 25, 10, 2, 50);
        c.PolyBezier(points);
    } else {
        c.RoundRect(0, 0, fIntWidth, fIntHeight, 50, 50);
    }
    if (fHasSubWorkflow) {
        // The symbol is a stem with two side branches, 80 high and centred vertically. Its x range
        // of 50 to 110 stays inside the space that DeriveGeometry keeps free of text.
        const int32_t y = (fIntHeight - 80) / 2;
        c.MoveTo(80, y);
        c.LineTo(80, y + 80);
        c.MoveTo(50, y + 80);
        c.LineTo(50, y + 40);
        c.LineTo(110, y + 40);
        c.LineTo(110, y + 80);
    }
    PaintNameLines(c, 50);
    PaintSubTypeLetter(c, 25, 25);
}

void TcdActivityQueue::DeriveGeometry() {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(nullptr);
    SetTextFont(c, fDiagram->Style());
    const int32_t w = fWrapWidth, lines = static_cast<int32_t>(fNameLines.size());
    // Centred over w + 100, the width of the front card, and not over the whole node, which is 20
    // wider.
    for (TNameLine& l : fNameLines)
        l.Offset = (w + 100 - c.TextWidth(l.Text)) / 2;
    // The extra 20 in both directions makes room for the two cards that show behind the front one.
    SetGeometry(w + 120, lines * fLineHeight + std::max(lines - 1, 0) * kNameGap + 120);
    AddPoint(fPointsTo, fDiagram->SnapToGridX(fIntWidth / 2), 0);
    AddPoint(fPointsFrom, fDiagram->SnapToGridX(fIntWidth / 2), fIntHeight);
}

void TcdActivityQueue::PaintOnCanvas(QPainter* aCanvas) {
    const TcdStyle& s = fDiagram->Style();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    const TRect front = TRect::FromBounds(0, 0, fIntWidth - 20, fIntHeight - 20);
    // Painted from back to front, so each card covers part of the one before. The cards are
    // shifted by 20, 10 and 0, and only the front one takes the state colour.
    for (int k = 2; k >= 0; --k) {
        const TRect card = TRect::FromBounds(10 * k, 10 * k, front.Width(), front.Height());
        SetPenAndBrush(c, s, k == 0 ? GetFillColor() : s.FillColor());
        c.FillRect(card);
        // The frame is drawn with the brush, so the brush takes the pen colour after the card has
        // been filled.
        c.SetBrush_Color(s.PenColor());
        c.FrameRect(card);
    }
    PaintNameLines(c, 50);
    // The gap is 20 larger than for an action because the front card ends 20 before the right edge
    // of the node.
    PaintSubTypeLetter(c, 45, 5);
}

namespace {

// Corners for the fixed 250 x 120 box of decisions and merges, which must change together with it.
// A margin of 2 gives (125, 2), (248, 60), (125, 118) and (2, 60).
std::array<QPoint, 4> Diamond(int32_t aMargin) {
    return {QPoint(125, aMargin), QPoint(250 - aMargin, 60), QPoint(125, 120 - aMargin), QPoint(aMargin, 60)};
}

} // namespace

TcdActivityDecision::TcdActivityDecision(TcdWorkflowDiagram* aDiagram)
    : TcdActivityNode(aDiagram, antDecision) {
    // The label can be created only once the node exists; the bounds are then reset so that it
    // gets its place beside the diamond.
    fdName = new TcdActDecisionNodeName(this);
    ResetBounds();
}

TcdActivityDecision::~TcdActivityDecision() {
    if (fdName) {
        // The label is told first, because its destructor calls back into the decision it belongs
        // to.
        fdName->NodeFreed();
        delete fdName;
    }
}

void TcdActivityDecision::ResetBounds_Children() {
    TcdActivityNode::ResetBounds_Children();
    // The label is placed relative to the node and has to follow each move. The test covers calls
    // made while there is no label.
    if (fdName) fdName->ResetBounds();
}

TcdActDecisionNodeName::TcdActDecisionNodeName(TcdActivityNode* aNode)
    : TcdStaticText(aNode->Diagram()), fNode(aNode) {
    // Clicks are not taken by the label, which only displays the name of its node.
    SetClickable(false);
}

TcdActDecisionNodeName::~TcdActDecisionNodeName() {
    // If the label goes first, the decision is told, so that it does not delete the label a second
    // time. A null node fails the cast and nothing happens.
    if (auto* decision = dynamic_cast<TcdActivityDecision*>(fNode)) decision->NameLabelFreed();
}

void TcdActDecisionNodeName::DeriveGeometry() {
    if (!fNode) return;
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(nullptr);
    SetTextFont(c, fDiagram->Style());
    const int32_t w = fNode->WrapWidth(), lines = static_cast<int32_t>(fNode->NameLines().size());
    fNameLines.clear();
    // Right-aligned: each line ends at the right edge of the label, which is w + 20 wide.
    for (const TcdActivityNode::TNameLine& l : fNode->NameLines())
        fNameLines.push_back({l.Text, w + 20 - c.TextWidth(l.Text)});
    const int32_t height = lines * fNode->LineHeight() + std::max(lines - 1, 0) * kNameGap + 20;
    // The right edge lies 25 left of the diamond, and both share the same vertical centre. For a
    // node at 1000 with height 120 and a label of height 200, the top is 1000 - 80 / 2 = 960.
    SetIntBounds(fNode->IntLeft() - w - 45, fNode->IntTop() - (height - fNode->IntHeight()) / 2, w + 20,
                 height);
}

void TcdActDecisionNodeName::PaintOnCanvas(QPainter* aCanvas) {
    if (!fNode) return;
    const TcdStyle& s = fDiagram->Style();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    SetTextFont(c, s);
    c.SetBrush_Style(bsSolid);
    c.SetBrush_Color(s.FillColor());
    // The first row starts at 10, half of the 20 added to the height.
    for (size_t i = 0; i < fNameLines.size(); ++i)
        c.TextOut(fNameLines[i].Offset, 10 + static_cast<int32_t>(i) * (fNode->LineHeight() + kNameGap),
                  fNameLines[i].Text);
}

void TcdActivityDecision::DeriveGeometry() {
    SetGeometry(250, 120);
    // One way in at the top, and ways out at the other three corners.
    AddPoint(fPointsTo, fDiagram->SnapToGridX(125), 0);
    AddPoint(fPointsFrom, fDiagram->SnapToGridX(125), 120);
    AddPoint(fPointsFrom, 0, fDiagram->SnapToGridY(60));
    AddPoint(fPointsFrom, 250, fDiagram->SnapToGridY(60));
}

void TcdActivityDecision::PaintOnCanvas(QPainter* aCanvas) {
    PaintDiamond(aCanvas);
}

void TcdActivityMerge::DeriveGeometry() {
    SetGeometry(250, 120);
    // The mirror image of a decision: three ways in and one way out at the bottom.
    AddPoint(fPointsTo, fDiagram->SnapToGridX(125), 0);
    AddPoint(fPointsTo, 0, fDiagram->SnapToGridY(60));
    AddPoint(fPointsTo, 250, fDiagram->SnapToGridY(60));
    AddPoint(fPointsFrom, fDiagram->SnapToGridX(125), 120);
}

void TcdActivityMerge::PaintOnCanvas(QPainter* aCanvas) {
    PaintDiamond(aCanvas);
}

void TcdActivityNode::PaintDiamond(QPainter* aCanvas) {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    SetPenAndBrush(c, fDiagram->Style(), GetFillColor());
    c.Polygon(Diamond(fDiagram->Style().ScaleMargin()));
}

// Geometry for forks and joins. The caller decides which direction has the single point and which
// has the row, and at which height each of them lies.
void TcdActivityNode::DeriveBarGeometry(TcdPointList& aSingle, int32_t aSingleY, TcdPointList& aRow,
                                        int32_t aRowY) {
    SetGeometry(250, 30);
    AddPoint(aSingle, fDiagram->SnapToGridX(125), aSingleY);
    // the middle, then pairwise middle -/+ k grid steps while the right one fits
    const int32_t middle = 125, step = std::max(fDiagram->Style().GridX(), 1);
    AddPoint(aRow, middle, aRowY);
    // The limit keeps points 20 away from the ends. With a grid of 50 the row is 125, 75, 175, 25
    // and 225; the next would be 275 and stops the loop. The step is at least 1, so a grid of 0
    // cannot make it endless.
    for (int32_t k = 1; middle + k * step <= 250 - 20; ++k) {
        AddPoint(aRow, middle - k * step, aRowY);
        AddPoint(aRow, middle + k * step, aRowY);
    }
}

void TcdActivityNode::PaintBar(QPainter* aCanvas) {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    SetPenAndBrush(c, fDiagram->Style(), fDiagram->Style().PenColor());
    c.Rectangle(fIntClientRect);
}

// Shared by the two nodes that end a path: all four points are incoming.
void TcdActivityNode::DeriveEndGeometry() {
    SetGeometry(120, 120);
    const int32_t mx = fDiagram->SnapToGridX(60), my = fDiagram->SnapToGridY(60);
    AddPoint(fPointsTo, mx, 0);
    AddPoint(fPointsTo, mx, 120);
    AddPoint(fPointsTo, 0, my);
    AddPoint(fPointsTo, 120, my);
}

void TcdActivityFork::DeriveGeometry() {
    // One line arrives at the top edge and the row of outgoing points lies on the bottom edge.
    DeriveBarGeometry(fPointsTo, 0, fPointsFrom, 30);
}

void TcdActivityFork::PaintOnCanvas(QPainter* aCanvas) {
    PaintBar(aCanvas);
}

void TcdActivityJoin::DeriveGeometry() {
    // The fork reversed: the row on the top edge receives, the single point at the bottom leaves.
    DeriveBarGeometry(fPointsFrom, 30, fPointsTo, 0);
}

void TcdActivityJoin::PaintOnCanvas(QPainter* aCanvas) {
    PaintBar(aCanvas);
}

void TcdActivityFinal::DeriveGeometry() {
    DeriveEndGeometry();
}

void TcdActivityFinal::PaintOnCanvas(QPainter* aCanvas) {
    const TcdStyle& s = fDiagram->Style();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    SetPenAndBrush(c, s, s.FillColor());
    c.Ellipse(fIntClientRect);
    // The inner dot leaves a ring of 20 around it and is the part that shows the selection.
    c.SetBrush_Color(fSelected ? s.FillColor_Selected() : s.PenColor());
    c.Ellipse(20, 20, 100, 100);
}

void TcdActivityReject::DeriveGeometry() {
    DeriveEndGeometry();
}

void TcdActivityReject::PaintOnCanvas(QPainter* aCanvas) {
    const TcdStyle& s = fDiagram->Style();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    SetPenAndBrush(c, s, fSelected ? s.FillColor_Selected() : s.FillColor());
    c.Ellipse(fIntClientRect);
    // The cross ends on the circle at 45 degrees. For 120 x 120 the offset is 0.7071 * 60 = 42.43,
    // so the rounded coordinates are 18 and 102.
    const double w = fIntWidth, h = fIntHeight, sn = std::sin(M_PI / 4), cs = std::cos(M_PI / 4);
    const auto r = [](double v) { return static_cast<int>(std::lround(v)); };
    c.MoveTo(r(w / 2 - sn * w / 2), r(h / 2 - cs * h / 2));
    c.LineTo(r(w / 2 + sn * w / 2), r(h / 2 + cs * h / 2));
    c.MoveTo(r(w / 2 + sn * w / 2), r(h / 2 - cs * h / 2));
    c.LineTo(r(w / 2 - sn * w / 2), r(h / 2 + cs * h / 2));
}

// ---- simulation markers

TcdActSimNode::TcdActSimNode(TcdDiagram* aDiagram, TcdActivityNode* aNode)
    : TcdObject(aDiagram, ooUpperLeft), fNode(aNode) {}

TcdActSimNode::TcdActSimNode(TcdDiagram* aDiagram, TcdActivityLine* aLine)
    : TcdObject(aDiagram, ooUpperLeft), fLine(aLine) {}

TcdActSimNode::~TcdActSimNode() {
    // Lets the holder of the callback drop its reference; it runs while the marker is being
    // destroyed, after the destructor of the derived class.
    if (OnFree) OnFree(this);
}

// Bounds of the middle part of the line, for markers that belong to a line, since fLine must be
// set. Of five parts it takes index 2, of four index 1. A line without parts gives an empty
// rectangle.
TRect TcdActSimNode::MiddlePart() const {
    const auto& parts = fLine->Parts();
    if (parts.empty()) return {};
    const TcdObject* part = parts[(parts.size() - 1) / 2];
    return part->IntBoundsRect();
}

TcdActSimPlace::TcdActSimPlace(TcdDiagram* aDiagram, TcdActivityNode* aNode)
    : TcdActSimNode(aDiagram, aNode) {
    SetTransparent(true);
    SetClickable(false);
}

TcdActSimPlace::TcdActSimPlace(TcdDiagram* aDiagram, TcdActivityLine* aLine)
    : TcdActSimNode(aDiagram, aLine) {
    SetTransparent(true);
    SetClickable(false);
}

TcdActSimPlace::~TcdActSimPlace() {
    // The owner's pointer is cleared only if it still refers to this marker, so a newer one in the
    // same slot is left alone.
    if (fNode && fNode->SimPlace == this) fNode->SimPlace = nullptr;
    if (fLine && fLine->SimPlace == this) fLine->SimPlace = nullptr;
}

// A negative count becomes 0. The width depends on the number of tokens, so the bounds are reset
// before the repaint.
void TcdActSimPlace::SetNrOftokens(int32_t aCount) {
    fNrOfTokens = std::max(aCount, 0);
    ResetBounds();
    Invalidate();
}

void TcdActSimPlace::DeriveGeometry() {
    const int32_t width = 60 * fNrOfTokens, height = 40;
    if (fNode) {
        // The tokens grow to the left and end 30 before the node: three of them are 180 wide and,
        // for a node at 500, start at 290.
        SetIntBounds(fNode->IntLeft() - width - 30, fNode->IntTop(), width, height);
    } else if (fLine) {
        const TRect p = MiddlePart();
        SetIntBounds(p.Left + p.Width() / 2 - width / 2 - width - 30, p.Top + p.Height() / 2 - 20, width,
                     height);
    }
}

void TcdActSimPlace::PaintOnCanvas(QPainter* aCanvas) {
    if (fNrOfTokens <= 0) return;
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    SetPenAndBrush(c, fDiagram->Style(), 0x0000FF); // red
    c.SetPen_Color(0x0000FF);
    // Each token is a circle of 40 in a slot of 60, which leaves gaps of 20; the third one spans
    // 120 to 160.
    for (int32_t i = 0; i < fNrOfTokens; ++i)
        c.Ellipse(60 * i, 0, 60 * i + 40, 40);
}

TcdActSimTransition::TcdActSimTransition(TcdDiagram* aDiagram, TcdActivityNode* aNode)
    : TcdActSimNode(aDiagram, aNode) {}

TcdActSimTransition::TcdActSimTransition(TcdDiagram* aDiagram, TcdActivityLine* aLine)
    : TcdActSimNode(aDiagram, aLine) {}

TcdActSimTransition::~TcdActSimTransition() {
    // As with a place, the owner's pointer is cleared only if it still refers to this marker.
    if (fNode && fNode->SimTransition == this) fNode->SimTransition = nullptr;
    if (fLine && fLine->SimTransition == this) fLine->SimTransition = nullptr;
}

void TcdActSimTransition::DeriveGeometry() {
    if (fNode) {
        // A square of 50 that ends 50 before the node, level with its top.
        SetIntBounds(fNode->IntLeft() - 100, fNode->IntTop(), 50, 50);
    } else if (fLine) {
        const TRect p = MiddlePart();
        // Beside a line it spans 105 to 55 left of the centre of the middle part, and 25 above to
        // 25 below it.
        SetIntBounds(p.Left + p.Width() / 2 - 105, p.Top + p.Height() / 2 - 25, 50, 50);
    }
}

void TcdActSimTransition::PaintOnCanvas(QPainter* aCanvas) {
    // A marker without a transition of the engine paints nothing.
    const auto* transition = dynamic_cast<const TcWorkflowNodeTransition*>(SimNode);
    if (!transition) return;
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    // The state is read from the engine at each paint and not stored, so a change becomes visible
    // with the next repaint: green if it can fire, grey if it has just fired, otherwise white.
    const TcSimTransitionState state = transition->State();
    SetPenAndBrush(c, fDiagram->Style(),
                   state == tsCanFire     ? TColor(0x00FF00)
                   : state == tsJustFired ? TColor(0xD0D0D0)
                                          : clWhite);
    c.RoundRect(0, 0, fIntWidth, fIntHeight, 10, 10);
}

void TcdActSimTransition::MouseDown(const TcdMouse& aMouse) {
    auto* transition = dynamic_cast<TcWorkflowNodeTransition*>(SimNode);
    auto* diagram = dynamic_cast<TcdWorkflowDiagram*>(fDiagram);
    // Without a transition, a workflow diagram or a handler the click gets the normal treatment of
    // a diagram object.
    if (!transition || !diagram || !diagram->OnSimTransitionClick) {
        TcdObject::MouseDown(aMouse);
        return;
    }
    diagram->OnSimTransitionClick(*transition);
}

// ---- the owners of the markers

void TcdActivityNode::ResetBounds_Children() {
    // Markers are placed relative to the node, so they are moved along whenever its bounds are
    // reset.
    if (SimPlace) SimPlace->ResetBounds();
    if (SimTransition) SimTransition->ResetBounds();
}

namespace {

// Takes the owner's pointers by reference and leaves both null, so a second call does nothing.
void FreeMarkers(TcdActSimPlace*& aPlace, TcdActSimTransition*& aTransition) {
    for (TcdActSimNode* marker :
         {static_cast<TcdActSimNode*>(aPlace), static_cast<TcdActSimNode*>(aTransition)})
        if (marker) {
            // The marker is told that its owner lets go before it is deleted, since its destructor
            // looks at the owner.
            marker->OwnerFreed();
            delete marker;
        }
    aPlace = nullptr;
    aTransition = nullptr;
}

} // namespace

void TcdActivityNode::FreeSimMarkers() {
    FreeMarkers(SimPlace, SimTransition);
}

TcdActivityLine::~TcdActivityLine() {
    // The markers belong to the line and are deleted with it; afterwards nothing could place them.
    FreeMarkers(SimPlace, SimTransition);
}

void TcdActivityLine::FreeSimMarkers() {
    FreeMarkers(SimPlace, SimTransition);
}

void TcdActivityLine::InitChildren() {
    TcdLine::InitChildren();
    // The markers are added after the children of the base class, and only those that exist.
    if (SimPlace) fDiagram->Add(SimPlace);
    if (SimTransition) fDiagram->Add(SimTransition);
}

void TcdActivityLine::ResetBounds_Children() {
    // The base class goes first, because MiddlePart reads the bounds of the line parts to place
    // the markers.
    TcdLine::ResetBounds_Children();
    if (SimPlace) SimPlace->ResetBounds();
    if (SimTransition) SimTransition->ResetBounds();
}

} // namespace vor
