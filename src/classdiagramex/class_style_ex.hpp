// The look of the second-generation class diagram: TcdClassStyleEx with its
// names, columns, marks, fonts, colours and margins, and the repository's own
// look TcdClassStyle_DRV, registered as "DRV". Values named fe… are device
// pixels at 100 %; DeriveProperties turns them into internal units (fi…).
#pragma once

#include <string>
#include <vector>

#include "diagram/classdiagram/class_style.hpp"
#include "diagram/style.hpp"

namespace vor::cdclassex {

// The option types are the first-generation notation's.
using cdclass::hpLeft;
using cdclass::hpRight;
using cdclass::rnpAttribute;
using cdclass::rnpCenter;
using cdclass::rsAttributeToClass;
using cdclass::rsClassToClass;
using cdclass::TcdHorizontalPosition;
using cdclass::TcdReferenceNamePosition;
using cdclass::TcdReferenceStyle;
using cdclass::TcdVerticalPosition;
using cdclass::vpTop;

constexpr TColor clSilverEx = 0xC0C0C0;
constexpr TColor clNavyEx = 0x800000;

//! Each of the three low bytes times aFactor, rounded to nearest (ties to even), at most 255.
TColor LightenColor(TColor aColor, double aFactor);

class TcdClassStyleEx : public TcdStyle {
public:
    explicit TcdClassStyleEx(std::string aName);
    void DeriveProperties(const TcdDiagram& aDiagram) override;

    void DeleteDisplayStrsForORWIndicators();
    void AddDisplayStrForORWIndicator(const std::string& aORWIndicator, const std::string& aDisplayStr);
    //! Empty when the indicator has no display text.
    std::string GetDisplayStrForORWIndicator(const std::string& aORWIndicator) const;
    //! Whether the diagram shows cardinalities on its reference lines.
    void SetDisplayCardinality(bool aValue) noexcept { fDisplayCardinality = aValue; }

    std::string SimpleClass_Name, SimpleClass_PluralName;
    std::string ComplexClass_Name, ComplexClass_PluralName;
    std::string Attribute_Name, Attribute_PluralName;
    bool DisplayReferencingAttributes = false;
    TcdReferenceStyle ReferenceStyle = rsClassToClass;
    TcdReferenceNamePosition ReferenceNamePosition = rnpCenter;
    TcdLineType ReferenceLineType = ltInherit;
    TcdLineStyle ReferenceLineStyle = lsInherit;
    TcdObjectConType ReferenceLineFromObjectConType = octNone, ReferenceLineToObjectConType = octNone;
    TcdLineType SubtypeLineType = ltInherit;
    TcdLineStyle SubtypeLineStyle = lsInherit;
    TcdObjectConType SubtypeLineFromObjectConType = octNone, SubtypeLineToObjectConType = octNone;
    bool DisplayAttributeTypeNames = false;
    std::string AttributeTypeName_StartSymbol, AttributeTypeName_EndSymbol;
    bool DisplayORWIndicator = false;
    TcdVerticalPosition ORWIndicatorVerticalPosition = vpTop; //!< kept; layout does not use it
    TcdHorizontalPosition DerivableIndicatorPosition = hpLeft;
    std::string DerivableIndicator, InitialDerivableIndicator;
    bool DisplayIndexes = false;
    bool DisplayTotality = false; //!< kept; layout does not use it
    std::string TotalityStr;
    std::string Index_IdentificationStr, Index_UniqueStr, Index_AnsiUniqueStr, Index_SortStr,
        Index_UpperSortStr, LogicalIDStr;
    std::string ClassFontName = "Calibri";
    std::string ClassFontName_Concept = "Suplexmentary Comic NC";
    TFontStyles ClassFontStyle = 0;
    TColor ClassFontColor = clBlack, ClassFontColor_Selected = clWhite;
    int32_t feClassFontHeight = -12, feClassFontHeight_Concept = -11;
    TColor ClassPenColor = clBlack;
    TColor ClassFillColor_Default = clWhite, ClassFillColor_Selected = clSilverEx;
    TFontStyles ComplexClassTitleFontStyle = fsBold, ComplexClassTitleFontStyle_Concept = 0;
    int32_t feComplexClassTitleFontHeight = -13;
    TColor ComplexClassTitleFrameFillColor_Selected = 0x666666;
    TFontStyles GroupTitelFontStyle = fsBold; //!< kept; painting does not use it
    TColor GroupPenColor = 0x909090;
    TColor GroupFillColor_Selected = 0xF0F0F0;
    TFontStyles AttributePatternFontStyle = fsItalic;
    TColor AttributePatternFontColor = 0x666666;
    TFontStyles ReferencingAttributeFontStyle = 0;
    TColor AttributeFillColor_Selected = clNavyEx;
    int32_t feAttributeTypeFontHeight = -11;
    int32_t feFrameHorizontalMargin = 6, feFrameVerticalMargin = 4;
    int32_t feGroupHorizontalMargin = 6, feGroupVerticalMargin = 6;
    std::string SymbolFontName = "Calibri";
    TFontStyles SymbolFontStyle = 0;
    int32_t feSymbolFontHeight = -11;
    std::string RuleFontName = "Calibri";
    int32_t feRuleFontHeight = -11;
    TFontStyles RuleFontStyle = 0;
    TColor RuleFontColor = clBlack;

    // internal units, set by DeriveProperties
    int32_t ClassFontHeight() const noexcept { return fiClassFontHeight; }
    int32_t ClassFontHeight_Concept() const noexcept { return fiClassFontHeight_Concept; }
    int32_t ComplexClassTitleFontHeight() const noexcept { return fiComplexClassTitleFontHeight; }
    int32_t AttributeTypeFontHeight() const noexcept { return fiAttributeTypeFontHeight; }
    int32_t SymbolFontHeight() const noexcept { return fiSymbolFontHeight; }
    int32_t RuleFontHeight() const noexcept { return fiRuleFontHeight; }
    int32_t FrameHorizontalMargin() const noexcept { return fiFrameHorizontalMargin; }
    int32_t FrameVerticalMargin() const noexcept { return fiFrameVerticalMargin; }
    int32_t GroupHorizontalMargin() const noexcept { return fiGroupHorizontalMargin; }
    int32_t GroupVerticalMargin() const noexcept { return fiGroupVerticalMargin; }

private:
    std::vector<std::string> fORWIndicators, fORWIndicatorDisplayStrs;
    int32_t fiClassFontHeight = 0, fiClassFontHeight_Concept = 0, fiComplexClassTitleFontHeight = 0;
    int32_t fiAttributeTypeFontHeight = 0, fiSymbolFontHeight = 0, fiRuleFontHeight = 0;
    int32_t fiFrameHorizontalMargin = 0, fiFrameVerticalMargin = 0;
    int32_t fiGroupHorizontalMargin = 0, fiGroupVerticalMargin = 0;
};

//! The outside repository's look, named "DRV".
class TcdClassStyle_DRV : public TcdClassStyleEx {
public:
    explicit TcdClassStyle_DRV(std::string aName = "DRV");
};

//! Registers "DRV" in the style registry once.
void RegisterClassStylesEx();

} // namespace vor::cdclassex
