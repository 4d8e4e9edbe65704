// The notations of the class diagram: a diagram style of the class
// TcdClassStyle names the model's concepts in its own words, chooses the
// layout of a complex class (attributes one below the other or side by
// side), the look of simple classes, reference and subtype lines, which
// indicators and rule codes are shown, and the fonts, colours and margins of
// every class-diagram element. Each notation is a subclass whose constructor
// sets its values; RegisterClassStyles puts one instance of each into the
// diagram-style registry under its name.
//
// As in the base style a size is a pair: the fe value at 100 %, the fi value
// in internal units derived from the diagram's scale (DeriveProperties).
#pragma once

#include <string>
#include <vector>

#include "diagram/style.hpp"

namespace vor::cdclass {

// Horizontal() compares only with aoHorizontal, so a third orientation added here would count as
// not horizontal until the callers of that shortcut are adapted.
enum TcdAttributeOrientation : uint8_t { aoVertical = 0, aoHorizontal = 1 };
enum TcdReferenceStyle : uint8_t { rsClassToClass = 0, rsAttributeToClass = 1 };
enum TcdReferenceNamePosition : uint8_t { rnpCenter = 0, rnpAttribute = 1 };
enum TcdSimpleClassShape : uint8_t { scsRect = 0, scsRoundRect = 1, scsCircle = 2 };
enum TcdConnectorFrameStyle : uint8_t { cfsRoundRect = 0, cfsEllipse = 1 };
enum TcdVerticalPosition : uint8_t { vpTop = 0, vpBottom = 1 };
enum TcdHorizontalPosition : uint8_t { hpLeft = 0, hpRight = 1 };
enum TcdTitleAlignment : uint8_t {
    ctaLeft = 0,
    ctaLeftCenter = 1,
    ctaCenter = 2,
    ctaRight = 3,
    ctaRightCenter = 4
};

// A TColor is written $BBGGRR, blue in the high byte: 0x800000 is blue 128 with no green or red.
// Read as RGB the same number would be a dark red, so keep the byte order when adding a colour.
constexpr TColor clNavy = 0x800000;
constexpr TColor clLime = 0x00FF00;

// Holds one notation as plain values behind const getters, so drawing code asks the style what to
// do instead of testing which subclass it has. The size getters return the fi members, which start
// at 0 and only become meaningful once DeriveProperties has run for a diagram. The constructor of
// a subclass sets fe values, colours, texts and switches; its body runs after the member
// initialisers below, so whatever it leaves alone keeps the default given there.
class TcdClassStyle : public TcdStyle {
public:
    // The name is the key of the style registry. The TcdDiagram constructor looks a style up by it
    // and raises an internal error when nothing is found, so RegisterClassStyles has to run before
    // a diagram of one of these notations is created.
    explicit TcdClassStyle(std::string aName);

    // Turns the fe sizes into the fi sizes for the diagram's 100 % scale. TcdDiagram calls it in
    // its constructor and again in SetScaleMD100; a plain zoom through SetScaleMD does not need
    // it, because the internal units stay the same and only their conversion to device units
    // changes.
    void DeriveProperties(const TcdDiagram& aDiagram) override;

    void DeleteDisplayStrsForORWIndicators();
    // An indicator and its display string live in two separate vectors and belong together by
    // index, so both vectors must grow by one entry in the same call.
    void AddDisplayStrForORWIndicator(const std::string& aORWIndicator, const std::string& aDisplayStr);
    //! The display string of the indicator (exact match); empty when it is not listed.
    std::string GetDisplayStrForORWIndicator(const std::string& aORWIndicator) const;
    // This is the live list and no copy. Adding or deleting indicators can invalidate iterators
    // and element references taken from it, so do not change the list while walking it.
    const std::vector<std::string>& ORWIndicators() const noexcept { return fORWIndicators; }
    const std::vector<std::string>& ORWIndicatorDisplayStrs() const noexcept {
        return fORWIndicatorDisplayStrs;
    }

    // The words of the notation.
    std::string SimpleClass_Name, SimpleClass_PluralName;
    // Unlike the other settings these words are public members without a getter, so code with
    // non-const access can change them. They have no default here and stay empty until a
    // constructor fills them.
    std::string ComplexClass_Name, ComplexClass_PluralName;
    std::string Attribute_Name, Attribute_PluralName;

    bool DisplayReferencingAttributes() const noexcept { return fDisplayReferencingAttributes; }
    TcdAttributeOrientation AttributeOrientation() const noexcept { return fAttributeOrientation; }
    // Computed from the orientation instead of being stored, so the two cannot disagree.
    bool Horizontal() const noexcept { return fAttributeOrientation == aoHorizontal; }
    TcdReferenceStyle ReferenceStyle() const noexcept { return fReferenceStyle; }
    TcdReferenceNamePosition ReferenceNamePosition() const noexcept { return fReferenceNamePosition; }
    TcdLineType ReferenceLineType() const noexcept { return fReferenceLineType; }
    TcdLineStyle ReferenceLineStyle() const noexcept { return fReferenceLineStyle; }
    // The two ends of a line have separate settings, so a reference can carry a symbol at one end
    // only. The subtype lines further down follow the same scheme.
    TcdObjectConType ReferenceLineFromObjectConType() const noexcept {
        return fReferenceLineFromObjectConType;
    }
    TcdObjectConType ReferenceLineToObjectConType() const noexcept { return fReferenceLineToObjectConType; }
    TcdLineType SubtypeLineType() const noexcept { return fSubtypeLineType; }
    TcdLineStyle SubtypeLineStyle() const noexcept { return fSubtypeLineStyle; }
    TcdObjectConType SubtypeLineFromObjectConType() const noexcept { return fSubtypeLineFromObjectConType; }
    TcdObjectConType SubtypeLineToObjectConType() const noexcept { return fSubtypeLineToObjectConType; }
    bool AutoSizeSimpleClass() const noexcept { return fAutoSizeSimpleClass; }
    TcdSimpleClassShape SimpleClassShape() const noexcept { return fSimpleClassShape; }
    // Internal units, not pixels. With a 100 % scale of 1/10 the width 80 has to be 800 internal
    // units, so that TcdDiagram::ieX gives 800 × 1 / 10 = 80 device units again at 100 %.
    int32_t SimpleClassWidth() const noexcept { return fiSimpleClassWidth; }
    int32_t SimpleClassHeight() const noexcept { return fiSimpleClassHeight; }
    bool ConnectorFrame() const noexcept { return fConnectorFrame; }
    TcdConnectorFrameStyle ConnectorFrameStyle() const noexcept { return fConnectorFrameStyle; }
    bool DisplayAttributeTypeNames() const noexcept { return fDisplayAttributeTypeNames; }
    const std::string& AttributeTypeName_StartSymbol() const noexcept {
        return fAttributeTypeName_StartSymbol;
    }
    const std::string& AttributeTypeName_EndSymbol() const noexcept { return fAttributeTypeName_EndSymbol; }
    bool DisplayORWIndicator() const noexcept { return fDisplayORWIndicator; }
    TcdVerticalPosition ORWIndicatorVerticalPosition() const noexcept {
        return fORWIndicatorVerticalPosition;
    }
    // The position belongs to the indicator text: the slash forms stand before the name and the
    // star forms after it. Use SetDerivableIndicators to change both together.
    TcdHorizontalPosition DerivableIndicatorPosition() const noexcept { return fDerivableIndicatorPosition; }
    const std::string& DerivableIndicator() const noexcept { return fDerivableIndicator; }
    const std::string& InitialDerivableIndicator() const noexcept { return fInitialDerivableIndicator; }
    bool DisplayIndexes() const noexcept { return fDisplayIndexes; }
    bool DisplayTotality() const noexcept { return fDisplayTotality; }
    const std::string& Index_IdentificationStr() const noexcept { return fIndex_IdentificationStr; }
    const std::string& Index_UniqueStr() const noexcept { return fIndex_UniqueStr; }
    const std::string& Index_SortStr() const noexcept { return fIndex_SortStr; }
    const std::string& TotalityStr() const noexcept { return fTotalityStr; }
    // In spite of its name this is a text and not a switch: it returns the rule code, by default
    // "d", whereas getters such as DisplayIndexes and DisplayTotality return a bool.
    const std::string& DisplayRuleStr() const noexcept { return fDisplayRuleStr; }
    bool DisplayUnicityArrow() const noexcept { return fDisplayUnicityArrow; }
    bool DoubleIdentityLine() const noexcept { return fDoubleIdentityLine; }
    const std::string& ClassFontName() const noexcept { return fClassFontName; }
    // The height is negative by default, and CreateTextPopupMenu in the diagram also stores font
    // heights as negative numbers. Code that uses it as a distance must take the sign into
    // account.
    int32_t ClassFontHeight() const noexcept { return fiClassFontHeight; }
    TFontStyles ClassFontStyle() const noexcept { return fClassFontStyle; }
    TColor ClassFontColor() const noexcept { return fClassFontColor; }
    TColor SimpleClassPenColor() const noexcept { return fSimpleClassPenColor; }
    TColor SimpleClassFillColor() const noexcept { return fSimpleClassFillColor; }
    TColor SimpleClassPenColor_Selected() const noexcept { return fSimpleClassPenColor_Selected; }
    TColor SimpleClassFillColor_Selected() const noexcept { return fSimpleClassFillColor_Selected; }
    const std::string& SimpleClassTitleFontName() const noexcept { return fSimpleClassTitleFontName; }
    int32_t SimpleClassTitleFontHeight() const noexcept { return fiSimpleClassTitleFontHeight; }
    TFontStyles SimpleClassTitleFontStyle() const noexcept { return fSimpleClassTitleFontStyle; }
    TColor SimpleClassTitleFontColor() const noexcept { return fSimpleClassTitleFontColor; }
    int32_t SimpleClassTitleHorizontalMargin() const noexcept { return fiSimpleClassTitleHorizontalMargin; }
    int32_t SimpleClassTitleVerticalMargin() const noexcept { return fiSimpleClassTitleVerticalMargin; }
    TColor ComplexClassPenColor() const noexcept { return fComplexClassPenColor; }
    TColor ComplexClassFillColor() const noexcept { return fComplexClassFillColor; }
    TColor ComplexClassPenColor_Selected() const noexcept { return fComplexClassPenColor_Selected; }
    TColor ComplexClassFillColor_Selected() const noexcept { return fComplexClassFillColor_Selected; }
    const std::string& ComplexClassTitleFontName() const noexcept { return fComplexClassTitleFontName; }
    int32_t ComplexClassTitleFontHeight() const noexcept { return fiComplexClassTitleFontHeight; }
    TFontStyles ComplexClassTitleFontStyle() const noexcept { return fComplexClassTitleFontStyle; }
    TColor ComplexClassTitleFontColor() const noexcept { return fComplexClassTitleFontColor; }
    TcdTitleAlignment ComplexClassTitleAlignment() const noexcept { return fComplexClassTitleAlignment; }
    int32_t ComplexClassTitleVerticalMargin() const noexcept { return fiComplexClassTitleVerticalMargin; }
    int32_t ComplexClassTitleFrameHorizontalMargin() const noexcept {
        return fiComplexClassTitleFrameHorizontalMargin;
    }
    int32_t ComplexClassTitleFrameVerticalMargin() const noexcept {
        return fiComplexClassTitleFrameVerticalMargin;
    }
    TColor ComplexClassTitleFrameFillColor() const noexcept { return fComplexClassTitleFrameFillColor; }
    TColor ComplexClassTitleFrameFillColor_Selected() const noexcept {
        return fComplexClassTitleFrameFillColor_Selected;
    }
    int32_t ConnectorFrameMargin() const noexcept { return fiConnectorFrameMargin; }
    TColor AttributeFontColor_Selected() const noexcept { return fAttributeFontColor_Selected; }
    TColor AttributeFillColor_Selected() const noexcept { return fAttributeFillColor_Selected; }
    int32_t AttributeFrameHorizontalMargin() const noexcept { return fiAttributeFrameHorizontalMargin; }
    int32_t AttributeFrameVerticalMargin() const noexcept { return fiAttributeFrameVerticalMargin; }
    TFontStyles ReferencingAttributeFontStyle() const noexcept { return fReferencingAttributeFontStyle; }
    const std::string& RuleFontName() const noexcept { return fRuleFontName; }
    int32_t RuleFontHeight() const noexcept { return fiRuleFontHeight; }
    TFontStyles RuleFontStyle() const noexcept { return fRuleFontStyle; }
    TColor RuleFontColor() const noexcept { return fRuleFontColor; }
    int32_t UnicityRuleMargin() const noexcept { return fiUnicityRuleMargin; }
    int32_t UnicityArrowLength() const noexcept { return fiUnicityArrowLength; }
    int32_t UnicityArrowHeightDIV2() const noexcept { return fiUnicityArrowHeightDIV2; }
    int32_t DoubleIdentityLineMargin() const noexcept { return fiDoubleIdentityLineMargin; }
    // This size and the next five have no fe value of their own, so a notation cannot set them
    // directly; they are results to be read after the style has been derived.
    int32_t AttributeFrameWidth() const noexcept { return fiAttributeFrameWidth; }
    int32_t AttributeFrameHeight() const noexcept { return fiAttributeFrameHeight; }
    int32_t AttributeFrameVerticalMargin_Name() const noexcept { return fiAttributeFrameVerticalMargin_Name; }
    int32_t AttributeFrameVerticalMargin_ORW() const noexcept { return fiAttributeFrameVerticalMargin_ORW; }
    int32_t AttributeFrameVerticalMargin_Type() const noexcept { return fiAttributeFrameVerticalMargin_Type; }
    int32_t ORWIndicatorRightMargin() const noexcept { return fiORWIndicatorRightMargin; }

protected:
    //! The selection colours and the larger dark title that "Record", "ORM"
    //! and "ORM2" share.
    void SetRecordLook();
    //! The values of the notation table every notation sets; a notation then
    //! changes what differs.
    void SetNotation(TcdAttributeOrientation aOrientation, TcdReferenceStyle aReferenceStyle,
                     TcdLineType aReferenceLineType, TcdObjectConType aFromEnd, TcdObjectConType aToEnd,
                     TcdObjectConType aSubtypeEnd);
    //! "/" and "i/" before the name, or "*" and "*i" after it.
    void SetDerivableIndicators(bool aStar);
    //! What "ORM", "ORM2" and "ORM2 Compact" share: their words, indicators and frames.
    void SetFactTypes();

    // From here on the initialisers form the common starting point of the notations. Changing one
    // of them changes each notation whose constructor does not set that member itself.
    bool fDisplayReferencingAttributes = false;
    TcdAttributeOrientation fAttributeOrientation = aoVertical;
    TcdReferenceStyle fReferenceStyle = rsClassToClass;
    // The default is the enumerator with the value 1, so it would be lost if the member were
    // merely zero-initialised.
    TcdReferenceNamePosition fReferenceNamePosition = rnpAttribute;
    TcdLineType fReferenceLineType = ltStraightLine;
    TcdLineStyle fReferenceLineStyle = lsSolid;
    TcdObjectConType fReferenceLineFromObjectConType = octNone;
    TcdObjectConType fReferenceLineToObjectConType = octNone;
    TcdLineType fSubtypeLineType = ltStraightLine;
    TcdLineStyle fSubtypeLineStyle = lsSolid;
    TcdObjectConType fSubtypeLineFromObjectConType = octNone;
    TcdObjectConType fSubtypeLineToObjectConType = octNone;
    bool fAutoSizeSimpleClass = true;
    TcdSimpleClassShape fSimpleClassShape = scsRect;
    // A size needs its fi and fe member, a getter for the fi member and a step in
    // DeriveProperties. If that last step is forgotten the getter keeps returning 0.
    int32_t fiSimpleClassWidth = 0, feSimpleClassWidth = 80;
    int32_t fiSimpleClassHeight = 0, feSimpleClassHeight = 35;
    bool fConnectorFrame = false;
    TcdConnectorFrameStyle fConnectorFrameStyle = cfsRoundRect;
    bool fDisplayAttributeTypeNames = false;
    std::string fAttributeTypeName_StartSymbol, fAttributeTypeName_EndSymbol;
    bool fDisplayORWIndicator = false;
    // Entry i of the first vector is the indicator and entry i of the second its display string;
    // the two must keep the same length and order.
    std::vector<std::string> fORWIndicators, fORWIndicatorDisplayStrs;
    TcdVerticalPosition fORWIndicatorVerticalPosition = vpTop;
    TcdHorizontalPosition fDerivableIndicatorPosition = hpLeft;
    std::string fDerivableIndicator, fInitialDerivableIndicator;
    // Indexes and totality are switched separately. The codes below have their texts even while
    // the switches are off, so a notation that wants them only needs to turn the switch on.
    bool fDisplayIndexes = false, fDisplayTotality = false;
    std::string fIndex_IdentificationStr = "i", fIndex_UniqueStr = "u", fIndex_SortStr = "s",
                fTotalityStr = "t", fDisplayRuleStr = "d";
    bool fDisplayUnicityArrow = false, fDoubleIdentityLine = false;
    // The class font, the two title fonts and the rule font are independent groups of name,
    // height, style and colour. A notation that changes the typeface has to set it in each of the
    // four.
    std::string fClassFontName = "ARIAL";
    int32_t fiClassFontHeight = 0, feClassFontHeight = -11;
    TFontStyles fClassFontStyle = 0;
    TColor fClassFontColor = clBlack;
    TColor fSimpleClassPenColor = clBlack, fSimpleClassFillColor = clWhite;
    // 14737632 is 0xE0E0E0, a light grey with 224 in each colour byte, so the byte order makes no
    // difference here.
    TColor fSimpleClassPenColor_Selected = clNavy, fSimpleClassFillColor_Selected = 14737632;
    std::string fSimpleClassTitleFontName = "ARIAL";
    int32_t fiSimpleClassTitleFontHeight = 0, feSimpleClassTitleFontHeight = -11;
    TFontStyles fSimpleClassTitleFontStyle = 0;
    TColor fSimpleClassTitleFontColor = clBlack;
    int32_t fiSimpleClassTitleHorizontalMargin = 0, feSimpleClassTitleHorizontalMargin = 8;
    int32_t fiSimpleClassTitleVerticalMargin = 0, feSimpleClassTitleVerticalMargin = 4;
    TColor fComplexClassPenColor = clBlack, fComplexClassFillColor = clWhite;
    TColor fComplexClassPenColor_Selected = clNavy, fComplexClassFillColor_Selected = 14737632;
    std::string fComplexClassTitleFontName = "ARIAL";
    int32_t fiComplexClassTitleFontHeight = 0, feComplexClassTitleFontHeight = -11;
    // Font styles are bit flags joined with |, as CreateTextPopupMenu does; 0 means that no flag
    // is set.
    TFontStyles fComplexClassTitleFontStyle = fsBold;
    // White text on a class that is itself filled white: the title is readable only because of the
    // grey frame fill set below. A notation that makes the title frame light must also choose a
    // dark title colour.
    TColor fComplexClassTitleFontColor = clWhite;
    TcdTitleAlignment fComplexClassTitleAlignment = ctaLeft;
    int32_t fiComplexClassTitleVerticalMargin = 0, feComplexClassTitleVerticalMargin = 12;
    int32_t fiComplexClassTitleFrameHorizontalMargin = 0, feComplexClassTitleFrameHorizontalMargin = 4;
    int32_t fiComplexClassTitleFrameVerticalMargin = 0, feComplexClassTitleFrameVerticalMargin = 2;
    // 8421504 is 0x808080, a middle grey. When the class is selected the frame turns navy, which
    // still contrasts with the white title.
    TColor fComplexClassTitleFrameFillColor = 8421504, fComplexClassTitleFrameFillColor_Selected = clNavy;
    int32_t fiConnectorFrameMargin = 0, feConnectorFrameMargin = 10;
    // Both colours of a selected attribute are kept as a pair, white on navy; changing just one of
    // them can make the selected text unreadable.
    TColor fAttributeFontColor_Selected = clWhite, fAttributeFillColor_Selected = clNavy;
    int32_t fiAttributeFrameHorizontalMargin = 0, feAttributeFrameHorizontalMargin = 4;
    int32_t fiAttributeFrameVerticalMargin = 0, feAttributeFrameVerticalMargin = 2;
    TFontStyles fReferencingAttributeFontStyle = 0;
    std::string fRuleFontName = "ARIAL";
    int32_t fiRuleFontHeight = 0, feRuleFontHeight = -11;
    TFontStyles fRuleFontStyle = 0;
    TColor fRuleFontColor = clBlack;
    int32_t fiUnicityRuleMargin = 0, feUnicityRuleMargin = 7;
    int32_t fiUnicityArrowLength = 0, feUnicityArrowLength = 5;
    int32_t fiUnicityArrowHeightDIV2 = 0, feUnicityArrowHeightDIV2 = 2;
    int32_t fiDoubleIdentityLineMargin = 0, feDoubleIdentityLineMargin = 1;
    // These members have no fe partner because they are calculated and not configured. They start
    // at 0, so a layout done before the style is derived would have attribute frames without any
    // size.
    int32_t fiAttributeFrameWidth = 0, fiAttributeFrameHeight = 0;
    int32_t fiAttributeFrameVerticalMargin_Name = 0, fiAttributeFrameVerticalMargin_ORW = 0,
            fiAttributeFrameVerticalMargin_Type = 0;
    int32_t fiORWIndicatorRightMargin = 0;
};

// Like the other notations it adds only a constructor, no members and no overrides, so what sets
// it apart must be expressible through the values of the base class.
class TcdClassStyle_UML : public TcdClassStyle {
public:
    explicit TcdClassStyle_UML(std::string aName);
};
// The registered name can differ from the class name: this one is found as "UML-IM", with a
// hyphen, so code that looks up a style must use the names of ClassStyleNames.
class TcdClassStyle_UMLIM : public TcdClassStyle {
public:
    explicit TcdClassStyle_UMLIM(std::string aName);
};
class TcdClassStyle_Vorlane : public TcdClassStyle {
public:
    explicit TcdClassStyle_Vorlane(std::string aName);
};
class TcdClassStyle_ERD : public TcdClassStyle {
public:
    explicit TcdClassStyle_ERD(std::string aName);
};
// Shares SetRecordLook with the ORM and ORM2 notations, so a change to that helper for the sake of
// this notation also alters those two.
class TcdClassStyle_Record : public TcdClassStyle {
public:
    explicit TcdClassStyle_Record(std::string aName);
};
// The three ORM notations derive directly from the base class and not from each other. A change
// made in this constructor does not reach the other two; what they have in common belongs in
// SetFactTypes.
class TcdClassStyle_ORM : public TcdClassStyle {
public:
    explicit TcdClassStyle_ORM(std::string aName);
};
class TcdClassStyle_ORM2 : public TcdClassStyle {
public:
    explicit TcdClassStyle_ORM2(std::string aName);
};
// Takes the common words and indicators from SetFactTypes but is not among the notations that
// share SetRecordLook, so a new selection colour set there does not arrive here. Its registered
// name contains a space.
class TcdClassStyle_ORM2_Compact : public TcdClassStyle {
public:
    explicit TcdClassStyle_ORM2_Compact(std::string aName);
};

//! Registers the eight notations once per process (later calls do nothing).
void RegisterClassStyles();
//! The names of the notations in the order they are registered: "UML",
//! "UML-IM", "Vorlane", "ERD", "Record", "ORM", "ORM2", "ORM2 Compact".
const std::vector<std::string>& ClassStyleNames();

} // namespace vor::cdclass
