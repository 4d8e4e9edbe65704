// The second-generation class diagram's look: the texts shown in the boxes,
// the layout of a class with its title, groups and attribute rows, the
// connection points and line ends, and the painting of every element and of
// the title block. Everything is in internal units on the scale canvas.
#include <algorithm>
#include <cmath>

#include "classdiagramex/class_diagram_ex.hpp"
#include "classdiagramex/class_style_ex.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "diagram/scale_canvas.hpp"

namespace vor::cdclassex {

namespace {

// Mixes tall letters with ones that hang below the line, so heights measured with it do not depend
// on the text a box happens to hold.
constexpr const char* kSampleText = "lMpqg!1";

// The cast is not checked at run time, so the elements painted and measured here must belong to a
// TcdClassDiagramEx.
const TcdClassStyleEx& StyleOf(const TcdObject& aObject) {
    return static_cast<TcdClassDiagramEx*>(aObject.Diagram())->ClassStyle();
}

// Only "Y" and "I" add an indicator; any other value, the empty one included, gives the bare name.
// The indicator goes in front for hpLeft and behind for any other position.
std::string WithDerivableIndicator(const TcdClassStyleEx& aStyle, const std::string& aDerivable,
                                   const std::string& aName) {
    const std::string* indicator = aDerivable == "Y"   ? &aStyle.DerivableIndicator
                                   : aDerivable == "I" ? &aStyle.InitialDerivableIndicator
                                                       : nullptr;
    if (!indicator) return aName;
    return aStyle.DerivableIndicatorPosition == hpLeft ? *indicator + aName : aName + *indicator;
}

//! The font of a name: the concept font for concepts, else the class font.
void SetNameFont(TcdScaleCanvas& c, const TcdClassStyleEx& s, bool aConcept) {
    c.SetFont_Name(aConcept ? s.ClassFontName_Concept : s.ClassFontName);
    c.SetFont_Height(aConcept ? s.ClassFontHeight_Concept() : s.ClassFontHeight());
    c.SetFont_Style(s.ClassFontStyle);
}

// For a title, a concept changes the font name and style but not the height, whereas SetNameFont
// changes the name and height but not the style. Both are called for measuring and again for
// painting.
void SetTitleFont(TcdScaleCanvas& c, const TcdClassStyleEx& s, bool aConcept) {
    c.SetFont_Name(aConcept ? s.ClassFontName_Concept : s.ClassFontName);
    c.SetFont_Height(s.ComplexClassTitleFontHeight());
    c.SetFont_Style(aConcept ? s.ComplexClassTitleFontStyle_Concept : s.ComplexClassTitleFontStyle);
}

void SetSymbolFont(TcdScaleCanvas& c, const TcdClassStyleEx& s) {
    c.SetFont_Name(s.SymbolFontName);
    c.SetFont_Height(s.SymbolFontHeight());
    c.SetFont_Style(s.SymbolFontStyle);
}

// DeriveGeometry measures this text and TcdAttribute::PaintOnCanvas draws it, so a change here
// reaches both. The start and end symbols appear even when TypeName is empty.
std::string TypeColumnText(const TcdClassStyleEx& s, const TcdAttribute& a) {
    return s.AttributeTypeName_StartSymbol + a.TypeName + s.AttributeTypeName_EndSymbol;
}

//! A row is placed unless it refers to an object type and the style hides those.
bool IsShown(const TcdClassStyleEx& s, const TcdAttribute& a) {
    return s.DisplayReferencingAttributes || a.Type != "C";
}

//! Rows measured for the columns: those placed, and without referencing ones only attribute types.
bool IsMeasured(const TcdClassStyleEx& s, const TcdAttribute& a) {
    return s.DisplayReferencingAttributes || a.Type == "S";
}

// Being a concept is inherited: a concept class or a concept group makes its attributes concepts
// whatever their own field says. The painting of a row picks its name font by this.
bool IsConceptAttribute(const TcdAttribute& a) {
    const TcdComplexClass& c = *a.ComplexClass();
    return c.IsConceptClass() || (a.Group && a.Group->Concept == "J") || a.Concept == "J";
}

//! A badge: its text in the symbol font in a silver-framed box.
void PaintBadge(TcdScaleCanvas& c, const TcdClassStyleEx& s, const TRect& aBox, int32_t aTextX,
                int32_t aTextY, TColor aFill, const std::string& aText) {
    // The caller must have set the symbol font already, since it measured the box with it. The
    // solid brush fills the box, and the brush is then cleared so that the text is drawn over that
    // fill without a background of its own.
    c.SetBrush_Style(bsSolid);
    c.SetBrush_Color(aFill);
    c.SetPen_Color(clSilverEx);
    c.Rectangle(aBox);
    c.SetBrush_Style(bsClear);
    c.SetFont_Color(s.ClassFontColor);
    c.TextOut(aTextX, aTextY, aText);
}

} // namespace

// ---- texts

std::string TcdComplexClass::GetDisplayName() const {
    return WithDerivableIndicator(StyleOf(*this), Derivable, fName);
}

// An unknown or empty content type still gives a badge, "-".
std::string TcdComplexClass::GetContentTypeStr() const {
    if (ContentType == "D") return "Dyn";
    if (ContentType == "S") return "SG";
    if (ContentType == "X") return "Rel";
    return "-";
}

// Colour 0 counts as no colour, so such a module gets the same default fill as a class without a
// module.
TColor TcdComplexClass::ModuleFillColor() const {
    if (!fModule || fModule->Color == 0) return StyleOf(*this).ClassFillColor_Default;
    return fModule->Color;
}

std::string TcdAttribute::GetDisplayName() const {
    std::string name = WithDerivableIndicator(StyleOf(*this), Derivable, Name);
    // The mark is added after the derivable indicator, so it ends the text even when the indicator
    // stands on the right. It is part of the measured name, so the column leaves room for it.
    if (Type == "C") name += " >";
    return name;
}

// An empty pattern and "G" both show as a dash. "B" shows as " B " when the repository has the
// HistoriePatroon field and as "M + F" when it has not; other values are shown as they are,
// between spaces.
std::string TcdGroup::GetHistoryPatternStr() const {
    if (HistoryPattern.empty() || HistoryPattern == "G") return " - ";
    const auto* d = static_cast<TcdClassDiagramEx*>(fDiagram);
    if (d->HasHistoriePatroonField() || HistoryPattern != "B") return " " + HistoryPattern + " ";
    return "M + F";
}

std::string TcdGroup::GetVerantwoordingCategorieStr() const {
    return VerantwoordingCategorie.empty() ? " - " : " " + VerantwoordingCategorie + " ";
}

// Builds the last column of a row: first the O/R/W text if the style wants it, then one token for
// each rule that names the attribute and that the style shows, joined by single spaces.
std::string TcdAttribute::DeriveRuleStr() const {
    const TcdClassStyleEx& s = StyleOf(*this);
    std::vector<std::string> tokens;
    if (s.DisplayORWIndicator) tokens.push_back(s.GetDisplayStrForORWIndicator(ORWIndicator));
    std::vector<const TcdRule*> rules(IntraRules.begin(), IntraRules.end());
    // Sorts a copy by SyncID, so IntraRules keeps its own order while the text does not depend on
    // the order in which rules were added.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const TcdRule* a, const TcdRule* b) { return a->SyncID < b->SyncID; });
    for (const TcdRule* r : rules) {
        const std::string nr = std::to_string(r->RelativeID);
        switch (r->Type) {
        case ctIdentification:
            // Takes no number, unlike the index kinds below, which add RelativeID to tell rules of
            // one kind apart.
            if (s.DisplayIndexes) tokens.push_back(s.Index_IdentificationStr);
            break;
        case ctUnicity:
            if (s.DisplayIndexes) tokens.push_back(s.Index_UniqueStr + nr);
            break;
        case ctIndex:
            if (s.DisplayIndexes) tokens.push_back(s.Index_SortStr + nr);
            break;
        case ctAnsiUnicity:
            if (s.DisplayIndexes) tokens.push_back(s.Index_AnsiUniqueStr + nr);
            break;
        case ctIndexUpper:
            if (s.DisplayIndexes) tokens.push_back(s.Index_UpperSortStr + nr);
            break;
        case ctLogicalID:
            // Not subject to DisplayIndexes: the logical ID mark stays when the style hides the
            // indexes.
            tokens.push_back(s.LogicalIDStr);
            break;
        default:
            // A rule type added later must get a case here, or measuring a class that uses it
            // raises this error.
            RaiseInternalError("TcdAttribute.DeriveRuleStr", "Unknown rule type");
        }
    }
    std::string text;
    for (const std::string& t : tokens) {
        // A style may leave a symbol empty; skipping it avoids double spaces. Tokens "R", "" and
        // "U1" give "R U1".
        if (t.empty()) continue;
        if (!text.empty()) text += ' ';
        text += t;
    }
    return text;
}

// ---- layout

void TcdComplexClass::DeriveGeometry() {
    // Widths come first, because the rows and the title share one width: a runs along the columns
    // as their right edge so far. Then y runs down the box from the title to the last group and
    // becomes its height. The connection points come last, as they need both.
    const TcdClassStyleEx& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    // Measuring happens outside any painting, so the scale canvas is used without a painter.
    c.SetCanvas(nullptr);
    const int32_t mh = s.FrameHorizontalMargin(), mv = s.FrameVerticalMargin();
    const int32_t gh = s.GroupHorizontalMargin(), gv = s.GroupVerticalMargin();
    // 1. row height
    SetNameFont(c, s, true);
    // Takes the larger of the concept and the plain font, so that all rows are equally high
    // whatever they hold. Text heights 30 and 34 with a margin of 5 give 40 and 44, so each row is
    // 44.
    int32_t row = c.TextHeight(kSampleText) + 2 * mv;
    SetNameFont(c, s, false);
    row = std::max(row, c.TextHeight(kSampleText) + 2 * mv);
    fRowFrameHeight = row;
    // 2. names
    int32_t a = 0;
    for (TcdAttribute* at : fAttributes) {
        if (!IsMeasured(s, *at)) continue;
        SetNameFont(c, s, at->Concept == "J");
        a = std::max(a, c.TextWidth(at->GetDisplayName()));
    }
    // 3. usage column of the logical model
    c.SetFont_Name(s.ClassFontName);
    c.SetFont_Style(s.ClassFontStyle);
    c.SetFont_Height(s.AttributeTypeFontHeight());
    // The width of two letters serves as the gap before the usage and type columns, so the gap
    // grows with the font.
    const int32_t xx = c.TextWidth("XX");
    if (Diagram().DiagramType() == "LGM") {
        // The column starts one gap after the names and is as wide as the text "SDCX", whatever
        // the attributes hold. With a = 200, a gap of 20 and a text width of 40 it starts at 220
        // and a becomes 260.
        fXPos_SDCX = a + xx;
        a += xx + c.TextWidth("SDCX");
    } else {
        // Marks the column as absent; the row painting draws it only for a position above 0.
        fXPos_SDCX = -1;
    }
    // 4. type names
    if (s.DisplayAttributeTypeNames) {
        int32_t b = 0;
        for (TcdAttribute* at : fAttributes)
            if (IsMeasured(s, *at)) b = std::max(b, c.TextWidth(TypeColumnText(s, *at)));
        // Set only when the style shows type names; otherwise the old value stays, which does no
        // harm because the painting tests the same style flag.
        fXPos_TypeName = a + xx;
        a += xx + b;
    }
    // 5. rule strings
    c.SetFont_Name(s.RuleFontName);
    c.SetFont_Height(s.RuleFontHeight());
    c.SetFont_Style(s.RuleFontStyle);
    const int32_t ruleXX = c.TextWidth("XX");
    int32_t b = 0;
    for (TcdAttribute* at : fAttributes) {
        if (!IsMeasured(s, *at)) continue;
        // The text is kept in the attribute and painting reads only this copy, so after a change
        // to the rules or the style the geometry must be derived again before the row shows it.
        at->RuleStr = at->DeriveRuleStr();
        b = std::max(b, c.TextWidth(at->RuleStr));
    }
    fXPos_RuleStr = a + ruleXX;
    a += ruleXX + b;
    // 6. group names
    for (TcdGroup* g : fGroups) {
        SetNameFont(c, s, g->Concept == "J");
        // A group name runs across all columns, so it widens the box only when it is longer than
        // the columns together.
        a = std::max(a, c.TextWidth(g->GetDisplayName()));
    }
    // 7. title
    SetTitleFont(c, s, IsConceptClass());
    const std::string title = GetDisplayName();
    fTitleFrameHeight = c.TextHeight(title) + 2 * mv;
    // The title must fit beside its badge, for which the width of "*Dyn*" is reserved. With a =
    // 300, a title of 180, a badge of 50 and mh = 10, the title side needs 240, so 300 wins.
    int32_t width = std::max(a, c.TextWidth(title) + c.TextWidth("*Dyn*") + mh);
    // Groups are inset by gh on both sides, and the box grows by that much. A content width of 300
    // with mh = 10 and gh = 8 gives 310 without groups and 326 with them.
    width += fGroups.empty() ? mh : mh + 2 * gh;
    fdTitle->SetIntBounds(fIntLeft, fIntTop, width, fTitleFrameHeight);
    // 8. ungrouped rows
    int32_t y = fTitleFrameHeight;
    bool placedUngrouped = false;
    for (TcdAttribute* at : fAttributes) {
        // Rows of a group are placed in the group loop below, so ungrouped rows come directly
        // under the title whatever their place in the list.
        if (at->Group) continue;
        at->AttributeVisible = IsShown(s, *at);
        if (at->AttributeVisible) {
            at->SetIntBounds(fIntLeft, fIntTop + y, width, row);
            y += row;
            placedUngrouped = true;
        } else {
            // A hidden row gets an empty box as well as its flag; painting and the choice of line
            // ends test both.
            at->SetIntBounds(fIntLeft, fIntTop, 0, 0);
        }
    }
    // 9., 10. groups with their rows
    if (placedUngrouped && fGroups.empty()) y += mv;
    // Leaves a gap between the title or the ungrouped rows and the first group frame.
    if (!fGroups.empty()) y += gv;
    for (TcdGroup* g : fGroups) {
        // The first row height inside the frame is kept for the group's name. With y = 46, row =
        // 40, mv = 5 and gv = 6, two attributes bring d from 86 to 166; the frame is then 125 high
        // and the next group starts at 177.
        int32_t d = y + row;
        for (TcdAttribute* at : fAttributes) {
            if (at->Group != g) continue;
            at->AttributeVisible = IsShown(s, *at);
            if (at->AttributeVisible) {
                // The rows span the whole class, not the inset frame of the group, which is why
                // the row painting indents its texts itself.
                at->SetIntBounds(fIntLeft, fIntTop + d, width, row);
                d += row;
            } else {
                at->SetIntBounds(fIntLeft, fIntTop, 0, 0);
            }
        }
        g->SetIntBounds(fIntLeft + gh, fIntTop + y, width - 2 * gh, d + mv - y);
        y = d + mv + gv;
    }
    // 11. nothing placed: one empty row
    if (y == fTitleFrameHeight) y += row;
    // 12.
    SetIntBounds(fIntLeft, fIntTop, width, y);
    DeriveRules();
    // 13. connection points
    DeleteConnectionPoints();
    // The loops below step by these values, so a grid of 0 would never let them end.
    const int32_t gridX = std::max(1, fDiagram->Style().GridX());
    const int32_t gridY = std::max(1, fDiagram->Style().GridY());
    const int32_t claw = fDiagram->Style().ClawWidth();
    // The middle is snapped first and the other columns are laid out from it in grid steps, which
    // keeps them on the grid and symmetric around it.
    const int32_t dx = fDiagram->SnapToGridX(width / 2);
    const auto addColumn = [&](int32_t aX) {
        // Each point goes into the general list and into the list of its edge; subtype lines need
        // the edges apart.
        AddConnectionPoint(aX, 0);
        AddConnectionPoint(aX, fIntHeight);
        AddConnectionPoint(fConnectionPoints_Top, aX, 0);
        AddConnectionPoint(fConnectionPoints_Bottom, aX, fIntHeight);
    };
    for (int32_t x = dx; x <= width - claw; x += gridX) {
        addColumn(x);
        // Mirrors the column to the left of the middle and skips the middle itself, which would be
        // added twice. With dx = 160, a grid of 20, width 326 and claw 10, x runs from 160 to 300
        // and the mirrored columns from 140 down to 20.
        if (x != dx) addColumn(2 * dx - x);
    }
    // The left and right sides are filled in the same way, from the snapped middle outwards in
    // both directions.
    const int32_t ey = fDiagram->SnapToGridY(y / 2);
    for (int32_t py = ey; py <= y - claw; py += gridY) {
        AddConnectionPoint(0, py);
        AddConnectionPoint(fIntWidth, py);
        if (py != ey) {
            AddConnectionPoint(0, 2 * ey - py);
            AddConnectionPoint(fIntWidth, 2 * ey - py);
        }
    }
    // These points take the incoming reference lines when lines start at attribute rows: both
    // sides of the title band, and the points of the top edge copied in below, so that list must
    // be filled before.
    const int32_t yt = fDiagram->SnapToGridY(fTitleFrameHeight / 2);
    AddConnectionPoint(fConnectionPoints_TitleFrameSide, 0, yt);
    AddConnectionPoint(fConnectionPoints_TitleFrameSide, fIntWidth, yt);
    for (const auto& p : fConnectionPoints_Top)
        AddConnectionPoint(fConnectionPoints_TitleFrameSide, p->X(), p->Y());
}

void TcdAttribute::DeriveGeometry() {
    // Old points go first, as a row is measured again and again and would otherwise collect them.
    // What remains is one point on each side at mid-height.
    DeleteConnectionPoints();
    const int32_t y = fDiagram->SnapToGridY(fIntHeight / 2);
    AddConnectionPoint(0, y);
    AddConnectionPoint(fIntWidth, y);
}

// Chooses the set of points by line type and by which end is here, then leaves the choice within
// the set to GetNearestConnectionPoint. A subtype line leaves the top of the subtype and arrives
// at the bottom of the supertype.
QPoint TcdComplexClass::GetConnectionPoint(TcdLine* aLine, QPoint aPoint) {
    const TcdClassStyleEx& s = StyleOf(*this);
    if (dynamic_cast<TcdSubtypeLine*>(aLine))
        return GetNearestConnectionPoint(
            *this, aLine->FromObject() == this ? fConnectionPoints_Top : fConnectionPoints_Bottom, aPoint,
            aLine);
    auto* reference = dynamic_cast<TcdReferenceLine*>(aLine);
    if (!reference || s.ReferenceStyle == rsClassToClass)
        return GetNearestConnectionPoint(*this, fConnectionPoints, aPoint, aLine);
    if (aLine->FromObject() == this) {
        // The line starts at the row of its attribute. When the class does not hold the attribute,
        // or its row is hidden, the line falls back to the points of the whole box, so it still
        // has an end.
        TcdAttribute* a = AttributeBySyncID(reference->AttributeSyncID());
        if (a && a->AttributeVisible && a->IntWidth() > 0)
            return GetNearestConnectionPoint(*a, a->ConnectionPoints(), aPoint, aLine);
        return GetNearestConnectionPoint(*this, fConnectionPoints, aPoint, aLine);
    }
    return GetNearestConnectionPoint(*this, fConnectionPoints_TitleFrameSide, aPoint, aLine);
}

// ---- line names

void TcdReferenceLine::SetAttributeName() {
    // Decides whether the line carries a name and where. When the line starts at the attribute's
    // own row, the name is already readable there, so the texts are cleared.
    const TcdClassStyleEx& s = static_cast<TcdClassDiagramEx*>(fDiagram)->ClassStyle();
    if (s.DisplayReferencingAttributes && s.ReferenceStyle == rsAttributeToClass) {
        SetCommentStr("");
        SetToCommentStr("");
        return;
    }
    std::string label;
    if (auto* from = dynamic_cast<TcdComplexClass*>(FromObject()))
        if (TcdAttribute* a = from->AttributeBySyncID(AttributeSyncID()); a && a->AttributeVisible)
            label = a->Name;
    // A label equal to the name of the referenced class, ignoring case, says nothing new and is
    // dropped.
    if (auto* to = dynamic_cast<TcdBaseClass*>(ToObject()); to && UpperCase(label) == UpperCase(to->Name()))
        label.clear();
    if (s.ReferenceNamePosition == rnpCenter) {
        // Only an empty centre text is filled in, so a text already on the line stays.
        if (CommentStr().empty()) {
            SetCommentStr(label);
            SetToCommentStr("");
        }
    } else if (FromCommentStr().empty()) {
        SetToCommentStr(label);
        SetCommentStr("");
    }
}

void TcdReferenceLine::LoadFromStream(TStream& aStream) {
    TcdLine::LoadFromStream(aStream);
    // Runs after the base class has read the line, so the name is settled on the loaded state and
    // by the present style.
    SetAttributeName();
}

// ---- painting

void TcdComplexClass::PaintOnCanvas(QPainter* aCanvas) {
    // Paints only the box, the title band and the mark of a collapsed class; the title text,
    // groups and rows are objects that paint themselves on top. Coordinates count from the
    // object's own corner.
    const TcdClassStyleEx& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    const TColor fill = fSelected ? s.ClassFillColor_Selected : ModuleFillColor();
    const TRect body{0, 0, fIntWidth, fIntHeight};
    if (fGroups.empty()) {
        // Without groups the box carries the gradient itself; with groups it stays flat, because
        // each unselected group paints its own gradient.
        c.FillRect_Gradient(body, fill, clWhite, gdVertical);
    } else {
        c.SetBrush_Style(bsSolid);
        c.SetBrush_Color(fill);
        c.FillRect(body);
    }
    // The outline is drawn with a clear brush, as a solid one would paint over the fill just made.
    c.SetBrush_Style(bsClear);
    c.SetPen_Color(s.ClassPenColor);
    c.SetPen_Style(psSolid);
    c.SetPen_Width(1);
    c.Rectangle(body);
    c.SetBrush_Style(bsSolid);
    c.SetBrush_Color(fSelected ? s.ComplexClassTitleFrameFillColor_Selected : ModuleFillColor());
    c.Rectangle(0, 0, fIntWidth, fTitleFrameHeight);
    if (fCollapsed) {
        c.SetBrush_Style(bsClear);
        c.SetFont_Name(s.ClassFontName_Concept);
        c.SetFont_Style(s.ComplexClassTitleFontStyle_Concept);
        c.SetFont_Height(s.ComplexClassTitleFontHeight());
        c.SetFont_Color(s.ClassFontColor);
        // Stands just below the title band, where DeriveGeometry leaves one empty row when nothing
        // else is placed.
        c.TextOut(s.FrameHorizontalMargin(), s.FrameVerticalMargin() + fTitleFrameHeight, "......");
    }
}

void TcdComplexClassTitle::PaintOnCanvas(QPainter* aCanvas) {
    const TcdClassStyleEx& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    // The colours follow the selection of the class, not of the title object.
    const TcdComplexClass& k = *fComplexClass;
    const int32_t mh = s.FrameHorizontalMargin(), mv = s.FrameVerticalMargin();
    c.SetBrush_Style(bsClear);
    SetTitleFont(c, s, k.IsConceptClass());
    c.SetFont_Color(k.Selected() ? s.ClassFontColor_Selected : s.ClassFontColor);
    c.TextOut(mh, mv, k.GetDisplayName());
    SetSymbolFont(c, s);
    const std::string badge = k.GetContentTypeStr();
    const int32_t w = c.TextWidth(badge);
    const int32_t h = k.TitleFrameHeight();
    // The badge is placed from the right edge, with mv outside the box and mv on each side of the
    // text. Width 300, mv = 5 and a text of 40 give a box from 245 to 295 with the text at 250.
    PaintBadge(c, s, TRect{fIntWidth - 3 * mv - w, mv, fIntWidth - mv, h - mv}, fIntWidth - 2 * mv - w,
               (h - c.TextHeight(kSampleText)) / 2,
               k.Selected() ? s.GroupFillColor_Selected : LightenColor(k.ModuleFillColor(), 1.2), badge);
}

void TcdGroup::PaintOnCanvas(QPainter* aCanvas) {
    const TcdClassStyleEx& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    const TcdComplexClass& k = *fComplexClass;
    const int32_t mh = s.FrameHorizontalMargin(), mv = s.FrameVerticalMargin();
    const TColor f = k.ModuleFillColor();
    const TRect body{0, 0, fIntWidth, fIntHeight};
    // The fill and the badges follow the selection of the class, while the colour of the group's
    // name below follows the group's own selection.
    if (k.Selected()) {
        c.SetBrush_Style(bsSolid);
        c.SetBrush_Color(s.GroupFillColor_Selected);
        c.FillRect(body);
    } else {
        c.FillRect_Gradient(body, LightenColor(f, 1.1), clWhite, gdVertical);
    }
    c.SetBrush_Style(bsClear);
    c.SetPen_Color(s.GroupPenColor);
    c.SetPen_Width(1);
    c.Rectangle(body);
    const int32_t th = k.TitleFrameHeight();
    c.MoveTo(0, th);
    c.LineTo(fIntWidth, th);
    SetNameFont(c, s, k.IsConceptClass() || Concept == "J");
    c.SetFont_Color(fSelected ? s.ClassFontColor_Selected : s.ClassFontColor);
    c.TextOut(mh, mv, GetDisplayName());
    SetSymbolFont(c, s);
    // x is the right edge of the next badge, and the badges go from right to left: history pattern
    // outermost, then the category. With width 280, mv = 5 and a text of 30, the first box runs
    // from 235 to 275 and the next ends at 230.
    int32_t x = fIntWidth - mv;
    for (const std::string& badge : {GetHistoryPatternStr(), GetVerantwoordingCategorieStr()}) {
        const int32_t w = c.TextWidth(badge);
        const TRect box{x - 2 * mv - w, mv, x, th - mv};
        PaintBadge(c, s, box, x - mv - w, (th - c.TextHeight(kSampleText)) / 2,
                   k.Selected() ? s.GroupFillColor_Selected : f, badge);
        x = box.Left - mv;
    }
    c.SetFont_Style(s.ClassFontStyle);
}

void TcdAttribute::PaintOnCanvas(QPainter* aCanvas) {
    if (!AttributeVisible || fIntWidth <= 0) return;
    const TcdClassStyleEx& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    const TcdComplexClass& k = *fComplexClass;
    const int32_t mh = s.FrameHorizontalMargin(), mv = s.FrameVerticalMargin();
    if (fSelected) {
        c.SetBrush_Style(bsSolid);
        c.SetBrush_Color(s.AttributeFillColor_Selected);
        // The row is as wide as the class, so the fill stops short on both sides to keep the class
        // outline visible.
        c.FillRect(TRect{s.ScaleMargin(), 0, fIntWidth - s.ScaleMargin(), fIntHeight});
    }
    c.SetBrush_Style(bsClear);
    // Applies to ungrouped rows too once the class has a group, so that the columns line up
    // through the whole box.
    const int32_t indent = k.Groups().empty() ? 0 : s.GroupHorizontalMargin();
    SetNameFont(c, s, IsConceptAttribute(*this));
    c.SetFont_Style(Type == "C" ? s.ReferencingAttributeFontStyle : s.ClassFontStyle);
    c.SetFont_Color(fSelected ? s.ClassFontColor_Selected : s.ClassFontColor);
    // A pattern overrides both the referencing style and the selection colour set just before, so
    // these lines must come after them.
    if (!PatternCode.empty()) {
        c.SetFont_Style(s.AttributePatternFontStyle);
        c.SetFont_Color(s.AttributePatternFontColor);
    }
    c.TextOut(indent + mh, mv, GetDisplayName());
    // Returns to the font with which DeriveGeometry measured the usage and type columns; with
    // another font the texts could run into the next column.
    c.SetFont_Name(s.ClassFontName);
    c.SetFont_Style(s.ClassFontStyle);
    c.SetFont_Height(s.AttributeTypeFontHeight());
    c.SetFont_Color(fSelected ? s.ClassFontColor_Selected : s.ClassFontColor);
    if (k.XPos_SDCX() > 0) c.TextOut(indent + k.XPos_SDCX(), mv, SDCX);
    if (s.DisplayAttributeTypeNames) c.TextOut(indent + k.XPos_TypeName(), mv, TypeColumnText(s, *this));
    if (!RuleStr.empty()) {
        SetSymbolFont(c, s);
        c.TextOut(indent + k.XPos_RuleStr(), mv, RuleStr);
    }
}

void TcdAttribute::SetSelected(bool aSelected) {
    // Compared before the base call, which may change fSelected. The whole class is then redrawn,
    // but only on a real change.
    const bool changed = aSelected != fSelected;
    TcdConObject::SetSelected(aSelected);
    if (changed) fComplexClass->Invalidate();
}

// ---- the title block

std::string TcdDiagramTitle::GetVersionStr() {
    // Asks the host only when there is both a transaction and a host; until then the flag stays
    // unset, so a later call tries again. Once asked, even an empty answer is final and Version
    // keeps its value. An empty Version shows the project.
    auto* d = static_cast<TcdClassDiagramEx*>(fDiagram);
    if (!VersionFetched && d->CT() && d->Host) {
        VersionFetched = true;
        const std::string v = d->Host->SessionVariable("DRV-Versie");
        if (!v.empty()) Version = v;
    }
    return Version.empty() ? Project : Version;
}

namespace {

void SetTitleBlockFont(TcdScaleCanvas& c, const TcdClassStyleEx& s) {
    c.SetFont_Name(s.ClassFontName);
    c.SetFont_Style(0);
    // A quarter larger than a class title, rounded to whole units: 20 gives 25 and 30 gives 38.
    // Measuring and painting both use this function, so the block fits its texts.
    c.SetFont_Height(static_cast<int32_t>(std::lround(s.ComplexClassTitleFontHeight() * 1.25)));
}

} // namespace

void TcdDiagramTitle::DeriveGeometry() {
    const TcdClassStyleEx& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(nullptr);
    SetTitleBlockFont(c, s);
    const int32_t mh = s.FrameHorizontalMargin(), mv = s.FrameVerticalMargin();
    const int32_t w1 = c.TextWidth(Name) + 2 * mh;
    // Measuring may be what fetches the version from the host, so the width already allows for the
    // fetched text.
    const int32_t w2 = c.TextWidth(GetVersionStr()) + 2 * mh;
    const int32_t w3 = c.TextWidth(Date) + 2 * mh;
    // The second row is halved only when version and date both fit in half the name's width;
    // otherwise the divider follows the version. With w1 = 300, w2 = 100 and w3 = 120 it stands at
    // 150; with w2 = 200 it stands at 200 and the block grows to 320.
    SplitRow2InHalf = w2 < w1 / 2 && w3 < w1 / 2;
    SetIntBounds(fIntLeft, fIntTop, std::max(w1, w2 + w3), 2 * c.TextHeight(kSampleText) + 4 * mv);
}

void TcdDiagramTitle::PaintOnCanvas(QPainter* aCanvas) {
    const TcdClassStyleEx& s = StyleOf(*this);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    SetTitleBlockFont(c, s);
    c.SetFont_Color(s.ClassFontColor);
    c.SetPen_Color(s.ClassPenColor);
    c.SetPen_Style(psSolid);
    c.SetPen_Width(2);
    c.SetBrush_Style(bsClear);
    const int32_t w = fIntWidth, h = fIntHeight;
    const int32_t mh = s.FrameHorizontalMargin(), mv = s.FrameVerticalMargin();
    // The pen is 2 wide, so the outline runs one unit inside the bounds to keep its full thickness
    // within the block.
    const QPoint outline[] = {{1, 1}, {1, h - 1}, {w - 1, h - 1}, {w - 1, 1}, {1, 1}};
    c.Polyline(outline);
    c.MoveTo(1, h / 2);
    c.LineTo(w - 1, h / 2);
    const std::string version = GetVersionStr();
    // Must match DeriveGeometry: the unsplit divider is the same sum as w2 there, which leaves at
    // least w3 for the date.
    const int32_t divider = SplitRow2InHalf ? w / 2 : c.TextWidth(version) + 2 * mh;
    c.MoveTo(divider, h / 2);
    c.LineTo(divider, h - 1);
    c.TextOut(mh, mv, Name);
    c.TextOut(mh, h / 2 + mv, version);
    c.TextOut(divider + mh, h / 2 + mv, Date);
    // Puts the shared canvas back to a thin pen, as PaintBadge draws its frame with whatever width
    // it finds.
    c.SetPen_Width(1);
}

} // namespace vor::cdclassex
