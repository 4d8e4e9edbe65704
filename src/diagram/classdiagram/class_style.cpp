/*
 * Describes the looks a class diagram can be drawn in, and works out the measures each look needs.
 * A notation's constructor sets the shared switches through SetNotation and then overrides what
 * differs, so the order of those calls matters. DeriveProperties runs later for a given diagram:
 * it scales the fe settings into fi values and measures text to size the attribute frames. Its
 * results stay in the style object, so they fit the diagram they were last derived for.
 * RegisterClassStyles puts one object of each notation into the shared style registry.
 */
#include "diagram/classdiagram/class_style.hpp"

#include <algorithm>
#include <memory>

#include "diagram/diagram.hpp"
#include "diagram/scale_canvas.hpp"

namespace vor::cdclass {

namespace {

// Measured for line height only; it mixes tall letters with ones that reach below the line.
constexpr const char* kSampleText = "lMpqg!1";

// With a multiple of 10, 23 becomes 30 and 30 stays 30. A multiple of zero or less returns the
// value as it is, which also avoids dividing by zero.
int32_t RoundUpTo(int32_t aValue, int32_t aMultiple) {
    if (aMultiple <= 0) return aValue;
    return (aValue + aMultiple - 1) / aMultiple * aMultiple;
}

} // namespace

// Referencing attributes start with the same font style as the class text; a notation that
// underlines them changes this in its own constructor.
TcdClassStyle::TcdClassStyle(std::string aName) : TcdStyle(std::move(aName)) {
    fReferencingAttributeFontStyle = fClassFontStyle;
}

// Can be called again after a change of scale or settings: every fi value is computed afresh from
// its fe value, so rounding does not pile up. The scaling must come first, as the text measuring
// below uses the scaled heights and margins.
void TcdClassStyle::DeriveProperties(const TcdDiagram& aDiagram) {
    TcdStyle::DeriveProperties(aDiagram);
    const TMulDiv s = aDiagram.ScaleMD100();
    // The ratio is applied as D over M: when D is twice M, a setting of 50 becomes 100. Negative
    // font heights keep their sign.
    auto derive = [&](int32_t& fi, int32_t fe) { fi = MulDiv(fe, s.D, s.M); };
    derive(fiClassFontHeight, feClassFontHeight);
    derive(fiSimpleClassWidth, feSimpleClassWidth);
    derive(fiSimpleClassHeight, feSimpleClassHeight);
    derive(fiSimpleClassTitleFontHeight, feSimpleClassTitleFontHeight);
    derive(fiSimpleClassTitleHorizontalMargin, feSimpleClassTitleHorizontalMargin);
    derive(fiSimpleClassTitleVerticalMargin, feSimpleClassTitleVerticalMargin);
    derive(fiComplexClassTitleFontHeight, feComplexClassTitleFontHeight);
    derive(fiComplexClassTitleVerticalMargin, feComplexClassTitleVerticalMargin);
    derive(fiComplexClassTitleFrameHorizontalMargin, feComplexClassTitleFrameHorizontalMargin);
    derive(fiComplexClassTitleFrameVerticalMargin, feComplexClassTitleFrameVerticalMargin);
    derive(fiConnectorFrameMargin, feConnectorFrameMargin);
    derive(fiAttributeFrameHorizontalMargin, feAttributeFrameHorizontalMargin);
    derive(fiAttributeFrameVerticalMargin, feAttributeFrameVerticalMargin);
    derive(fiRuleFontHeight, feRuleFontHeight);
    derive(fiUnicityRuleMargin, feUnicityRuleMargin);
    derive(fiUnicityArrowLength, feUnicityArrowLength);
    derive(fiUnicityArrowHeightDIV2, feUnicityArrowHeightDIV2);
    derive(fiDoubleIdentityLineMargin, feDoubleIdentityLineMargin);
    // Takes the word the notation chose through SetWords, for instance "Tables" for Record.
    fPluralnameOfObjects = ComplexClass_PluralName;

    TcdScaleCanvas& c = aDiagram.ScaleCanvas();
    c.SetCanvas(nullptr);
    c.SetFont_Name(fClassFontName);
    c.SetFont_Height(fiClassFontHeight);
    c.SetFont_Style(fClassFontStyle);
    // h is the line height of the class font, so it has to be taken before the horizontal case
    // switches the canvas to the rule font.
    const int32_t h = c.TextHeight(kSampleText);
    // Room for five digits and a margin on both sides. If the text is 35 wide, the margin 3 and
    // fiScaleMargin 10, 41 is rounded up to 50.
    fiAttributeFrameWidth =
        RoundUpTo(c.TextWidth("00000") + 2 * fiAttributeFrameHorizontalMargin, fiScaleMargin);
    const bool horizontal = fAttributeOrientation == aoHorizontal;
    // Horizontal notations measure their indicators in the rule font; vertical ones go on with the
    // class font set above.
    if (horizontal) {
        c.SetFont_Name(fRuleFontName);
        c.SetFont_Height(fiRuleFontHeight);
        c.SetFont_Style(fRuleFontStyle);
    }
    // Starts at 0, so a style without indicators gets the plain margin.
    int32_t widest = 0;
    for (const std::string& text : fORWIndicatorDisplayStrs)
        widest = std::max(widest, c.TextWidth(text));
    fiORWIndicatorRightMargin = widest + fiAttributeFrameHorizontalMargin;
    if (horizontal) {
        const int32_t h2 = c.TextHeight(kSampleText);
        // One line in the rule font, one in the class font for the name and a second if type names
        // are shown. With h2 10, h 14, margin 2 and type names on, 10 + 28 + 4 = 42, rounded up to
        // 50 when fiScaleMargin is 10.
        fiAttributeFrameHeight =
            RoundUpTo(h2 + (fDisplayAttributeTypeNames ? 2 * h : h) + 2 * fiAttributeFrameVerticalMargin,
                      fiScaleMargin);
        // At the bottom, the indicator's top is counted back from the rounded height: 50 - 2 - 10
        // = 38 in the same example. At the top it is the margin, 2.
        fiAttributeFrameVerticalMargin_ORW =
            fORWIndicatorVerticalPosition == vpBottom
                ? fiAttributeFrameHeight - fiAttributeFrameVerticalMargin - h2
                : fiAttributeFrameVerticalMargin;
        // The indicator's line height is split into halves above and below the text, so the name
        // starts at 10 / 2 + 2 = 7 and the type one class line lower, at 21.
        fiAttributeFrameVerticalMargin_Name = h2 / 2 + fiAttributeFrameVerticalMargin;
        fiAttributeFrameVerticalMargin_Type = fiAttributeFrameVerticalMargin_Name + h;
    } else {
        // Zeroed so that no values remain from an earlier derivation with horizontal attributes.
        fiAttributeFrameHeight = 0;
        fiAttributeFrameVerticalMargin_ORW = 0;
        fiAttributeFrameVerticalMargin_Name = 0;
        fiAttributeFrameVerticalMargin_Type = 0;
    }
}

// The two lists are matched by index, so they must be emptied together.
void TcdClassStyle::DeleteDisplayStrsForORWIndicators() {
    fORWIndicators.clear();
    fORWIndicatorDisplayStrs.clear();
}

// Appends without looking for an existing entry; if an indicator is added twice, the lookup
// returns the first text.
void TcdClassStyle::AddDisplayStrForORWIndicator(const std::string& aORWIndicator,
                                                 const std::string& aDisplayStr) {
    fORWIndicators.push_back(aORWIndicator);
    fORWIndicatorDisplayStrs.push_back(aDisplayStr);
}

// Gives an empty string for an unknown indicator, and also for a known one whose text is empty, so
// the caller cannot tell the two apart.
std::string TcdClassStyle::GetDisplayStrForORWIndicator(const std::string& aORWIndicator) const {
    const auto it = std::find(fORWIndicators.begin(), fORWIndicators.end(), aORWIndicator);
    if (it == fORWIndicators.end()) return {};
    return fORWIndicatorDisplayStrs[static_cast<size_t>(it - fORWIndicators.begin())];
}

// ---- the notations
//
// The table of the notations, column by column. The members keep the base
// style's value unless a notation sets it; the helpers set what groups of
// notations share.

namespace {

void SetWords(TcdClassStyle& s, const char* aComplex, const char* aComplexPlural, const char* aSimple,
              const char* aSimplePlural, const char* aAttribute, const char* aAttributePlural) {
    s.ComplexClass_Name = aComplex;
    s.ComplexClass_PluralName = aComplexPlural;
    s.SimpleClass_Name = aSimple;
    s.SimpleClass_PluralName = aSimplePlural;
    s.Attribute_Name = aAttribute;
    s.Attribute_PluralName = aAttributePlural;
}

// Clears the old entries first, so a second call replaces the texts. An empty text means the
// indicator is known but shows nothing, as "R" does in Record.
void SetORW(TcdClassStyle& s, const char* aO, const char* aR, const char* aW) {
    s.DeleteDisplayStrsForORWIndicators();
    s.AddDisplayStrForORWIndicator("O", aO);
    s.AddDisplayStrForORWIndicator("R", aR);
    s.AddDisplayStrForORWIndicator("W", aW);
}

} // namespace

// Resets a whole group of switches to common values, with only the six that vary as parameters.
// Call it before any override, since it would undo earlier ones. It leaves the display of
// cardinality and of attribute type names alone; those keep the base value unless a constructor
// sets them.
void TcdClassStyle::SetNotation(TcdAttributeOrientation aOrientation, TcdReferenceStyle aReferenceStyle,
                                TcdLineType aReferenceLineType, TcdObjectConType aFromEnd,
                                TcdObjectConType aToEnd, TcdObjectConType aSubtypeEnd) {
    fDisplayReferencingAttributes = true;
    fAttributeOrientation = aOrientation;
    fReferenceStyle = aReferenceStyle;
    fReferenceNamePosition = rnpAttribute;
    fReferenceLineType = aReferenceLineType;
    fReferenceLineStyle = lsSolid;
    fReferenceLineFromObjectConType = aFromEnd;
    fReferenceLineToObjectConType = aToEnd;
    fSubtypeLineType = ltStraightLine;
    fSubtypeLineStyle = lsSolid;
    fSubtypeLineFromObjectConType = octNone;
    fSubtypeLineToObjectConType = aSubtypeEnd;
    fAutoSizeSimpleClass = true;
    fSimpleClassShape = scsRect;
    fConnectorFrame = false;
    fConnectorFrameStyle = cfsRoundRect;
    fDisplayORWIndicator = true;
    fORWIndicatorVerticalPosition = vpTop;
    fDisplayIndexes = true;
    fDisplayTotality = false;
}

// Position and text are chosen together: the star forms stand to the right, the slash forms to the
// left.
void TcdClassStyle::SetDerivableIndicators(bool aStar) {
    fDerivableIndicatorPosition = aStar ? hpRight : hpLeft;
    fDerivableIndicator = aStar ? "*" : "/";
    fInitialDerivableIndicator = aStar ? "*i" : "i/";
}

// Must follow SetNotation, which would otherwise turn the connector frame and totality off again
// and move the indicators back to the top.
void TcdClassStyle::SetFactTypes() {
    SetWords(*this, "Facttype/Objecttype", "Facttypes/Objecttypes", "Labeltype", "Labeltypes", "Role",
             "Roles");
    SetORW(*this, "op", "", "w");
    SetDerivableIndicators(true);
    fConnectorFrame = true;
    fORWIndicatorVerticalPosition = vpBottom;
    fDisplayTotality = true;
    fDisplayCardinality = false;
}

// Shared by Record, ORM and ORM2; ORM2 Compact does not call it and keeps the base colours and
// title height. The title height is an fe value, so it takes effect through DeriveProperties.
void TcdClassStyle::SetRecordLook() {
    fSimpleClassFillColor_Selected = 13684944;
    fComplexClassFillColor_Selected = 13684944;
    feComplexClassTitleFontHeight = -13;
    fComplexClassTitleFontColor = clBlack;
    fAttributeFontColor_Selected = clBlack;
    fAttributeFillColor_Selected = clLime;
}

// References are drawn from class to class, and the attributes behind them are hidden. No
// indicator texts are set because their display is switched off.
TcdClassStyle_UML::TcdClassStyle_UML(std::string aName) : TcdClassStyle(std::move(aName)) {
    SetWords(*this, "Class", "Classes", "Attribute type", "Attribute types", "Attribute", "Attributes");
    SetNotation(aoVertical, rsClassToClass, ltStraightLine, octNone, octNone, octOpenArrow);
    SetDerivableIndicators(false);
    fDisplayReferencingAttributes = false;
    fDisplayORWIndicator = false;
    fDisplayIndexes = false;
}

// Uses the same lines as UML, but keeps the referencing attributes visible and underlines them,
// and shows indicators and type names.
TcdClassStyle_UMLIM::TcdClassStyle_UMLIM(std::string aName) : TcdClassStyle(std::move(aName)) {
    SetWords(*this, "Class", "Classes", "Attribute type", "Attribute types", "Attribute", "Attributes");
    SetNotation(aoVertical, rsClassToClass, ltStraightLine, octNone, octNone, octOpenArrow);
    SetDerivableIndicators(false);
    fDisplayAttributeTypeNames = true;
    SetORW(*this, "", "r", "w");
    fReferencingAttributeFontStyle = fsUnderline;
    // the usual bounds say nothing in this notation
    DeleteCardinalityStrReplacements();
    // Just these three bounds are blanked; one such as "1..*" has no entry here.
    AddCardinalityStrReplacement("0..1", "");
    AddCardinalityStrReplacement("1..1", "");
    AddCardinalityStrReplacement("0..*", "");
    fCardinalityManyChar = '*';
}

// Unlike the two UML notations, a reference line starts at the attribute and not at its class.
// Cardinality is switched off.
TcdClassStyle_Vorlane::TcdClassStyle_Vorlane(std::string aName) : TcdClassStyle(std::move(aName)) {
    SetWords(*this, "Class", "Classes", "Attribute type", "Attribute types", "Attribute", "Attributes");
    SetNotation(aoVertical, rsAttributeToClass, lt3PLine, octNone, octNone, octOpenArrow);
    SetDerivableIndicators(false);
    fDisplayAttributeTypeNames = true;
    SetORW(*this, "", "r", "w");
    fReferencingAttributeFontStyle = fsUnderline;
    fDisplayCardinality = false;
}

// Marks "R" with "nn" and leaves "O" blank, the reverse of Record, where "O" shows "op" and "R"
// shows nothing.
TcdClassStyle_ERD::TcdClassStyle_ERD(std::string aName) : TcdClassStyle(std::move(aName)) {
    SetWords(*this, "Entity", "Entities", "Attribute type", "Attribute types", "Attribute", "Attributes");
    SetNotation(aoVertical, rsAttributeToClass, lt3PLine, octNone, octLineArrow, octOpenArrow);
    SetDerivableIndicators(true);
    SetORW(*this, "", "nn", "w");
    fDisplayCardinality = false;
}

// Horizontal attributes with type names shown, so DeriveProperties reserves two class-font lines
// in each frame. The type name is set in parentheses.
TcdClassStyle_Record::TcdClassStyle_Record(std::string aName) : TcdClassStyle(std::move(aName)) {
    SetWords(*this, "Table", "Tables", "Domain", "Domains", "Column", "Columns");
    SetNotation(aoHorizontal, rsAttributeToClass, lt3PLine, octClaw, octClaw, octOpenArrow);
    SetDerivableIndicators(true);
    fDisplayAttributeTypeNames = true;
    fAttributeTypeName_StartSymbol = "(";
    fAttributeTypeName_EndSymbol = ")";
    SetORW(*this, "op", "", "w");
    SetRecordLook();
    fDisplayCardinality = false;
}

// Simple classes have a fixed size, so automatic sizing must go off after SetNotation has switched
// it on. The equal width and height fit the circle; both are scaled with the diagram.
TcdClassStyle_ORM::TcdClassStyle_ORM(std::string aName) : TcdClassStyle(std::move(aName)) {
    SetNotation(aoHorizontal, rsAttributeToClass, ltStraightLine, octCardDot, octCardDot, octArrow);
    SetFactTypes();
    fAutoSizeSimpleClass = false;
    fSimpleClassShape = scsCircle;
    feSimpleClassWidth = 50;
    feSimpleClassHeight = 50;
    fConnectorFrameStyle = cfsEllipse;
    fDisplayUnicityArrow = true;
    SetRecordLook();
}

// Differs from ORM in the rounded simple classes and the doubled identity line, and it keeps the
// round connector frame from SetNotation.
TcdClassStyle_ORM2::TcdClassStyle_ORM2(std::string aName) : TcdClassStyle(std::move(aName)) {
    SetNotation(aoHorizontal, rsAttributeToClass, ltStraightLine, octCardDot, octCardDot, octArrow);
    SetFactTypes();
    fAutoSizeSimpleClass = false;
    fSimpleClassShape = scsRoundRect;
    feSimpleClassWidth = 50;
    feSimpleClassHeight = 50;
    fDoubleIdentityLine = true;
    SetRecordLook();
    feUnicityRuleMargin = 5;
}

// The vertical layout makes DeriveProperties zero the attribute frame height. Simple classes still
// size themselves, as SetNotation's setting is not overridden.
TcdClassStyle_ORM2_Compact::TcdClassStyle_ORM2_Compact(std::string aName) : TcdClassStyle(std::move(aName)) {
    SetNotation(aoVertical, rsAttributeToClass, lt3PLine, octCardDot, octCardDot, octArrow);
    SetFactTypes();
    fSimpleClassShape = scsRoundRect;
}

// ---- registration

const std::vector<std::string>& ClassStyleNames() {
    // Holds the same names, in the same order, as RegisterClassStyles, so a new notation has to be
    // added in both places. The list is built on the first call, and the returned reference stays
    // valid afterwards.
    static const std::vector<std::string> names{"UML",    "UML-IM", "Vorlane", "ERD",
                                                "Record", "ORM",    "ORM2",    "ORM2 Compact"};
    return names;
}

void RegisterClassStyles() {
    // The initialiser of a local static runs once, so further calls register nothing again. If a
    // registration throws, the static stays uninitialised and the next call starts over from the
    // first style.
    static const bool registered = [] {
        TcdStyles& styles = DiagramStyles();
        styles.Register_(std::make_unique<TcdClassStyle_UML>("UML"));
        styles.Register_(std::make_unique<TcdClassStyle_UMLIM>("UML-IM"));
        styles.Register_(std::make_unique<TcdClassStyle_Vorlane>("Vorlane"));
        styles.Register_(std::make_unique<TcdClassStyle_ERD>("ERD"));
        styles.Register_(std::make_unique<TcdClassStyle_Record>("Record"));
        styles.Register_(std::make_unique<TcdClassStyle_ORM>("ORM"));
        styles.Register_(std::make_unique<TcdClassStyle_ORM2>("ORM2"));
        styles.Register_(std::make_unique<TcdClassStyle_ORM2_Compact>("ORM2 Compact"));
        return true;
    }();
    (void)registered;
}

} // namespace vor::cdclass
