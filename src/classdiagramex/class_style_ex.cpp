/*
 * Holds the behaviour of the class diagram's style: colour scaling, conversion of sizes to
 * internal units, and the display texts of the ORW indicators. A style is first filled with values
 * at 100 %, by the defaults and then the constructors; DeriveProperties afterwards computes the
 * internal sizes from them and the diagram's scale. Until that has run, the internal sizes are
 * zero. The DRV constructor fills in one complete look, which RegisterClassStylesEx puts in the
 * style registry.
 */
#include "classdiagramex/class_style_ex.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "diagram/diagram.hpp"

namespace vor::cdclassex {

TColor LightenColor(TColor aColor, double aFactor) {
    TColor result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // With factor 1.5, a channel of 0xC0 (192) gives 288 and is capped at 255. With 0.5, a
        // channel of 5 gives 2.5 and becomes 2.
        const double channel = std::nearbyint(double((aColor >> shift) & 0xFF) * aFactor); // ties to even
        result |= static_cast<TColor>(std::min(255.0, std::max(0.0, channel))) << shift;
    }
    return result;
}

TcdClassStyleEx::TcdClassStyleEx(std::string aName) : TcdStyle(std::move(aName)) {
    // The member defaults are already set when this body runs. A class font that a derived
    // constructor changes later does not reach these two fields.
    fTextFontName = ClassFontName;
    feTextFontHeight = feClassFontHeight;
}

void TcdClassStyleEx::DeriveProperties(const TcdDiagram& aDiagram) {
    TcdStyle::DeriveProperties(aDiagram);
    const TMulDiv s = aDiagram.ScaleMD100();
    // The scale is applied inversely, times D and divided by M: with M 1 and D 2, a height of -12
    // becomes -24. The sign is kept.
    const auto derive = [&](int32_t& fi, int32_t fe) { fi = MulDiv(fe, s.D, s.M); };
    derive(fiClassFontHeight, feClassFontHeight);
    derive(fiClassFontHeight_Concept, feClassFontHeight_Concept);
    derive(fiComplexClassTitleFontHeight, feComplexClassTitleFontHeight);
    derive(fiAttributeTypeFontHeight, feAttributeTypeFontHeight);
    derive(fiSymbolFontHeight, feSymbolFontHeight);
    derive(fiRuleFontHeight, feRuleFontHeight);
    derive(fiFrameHorizontalMargin, feFrameHorizontalMargin);
    derive(fiFrameVerticalMargin, feFrameVerticalMargin);
    derive(fiGroupHorizontalMargin, feGroupHorizontalMargin);
    derive(fiGroupVerticalMargin, feGroupVerticalMargin);
    // Copied here and not in the constructor, because derived styles set the plural name after the
    // base constructor has finished.
    fPluralnameOfObjects = ComplexClass_PluralName;
}

void TcdClassStyleEx::DeleteDisplayStrsForORWIndicators() {
    fORWIndicators.clear();
    fORWIndicatorDisplayStrs.clear();
}

void TcdClassStyleEx::AddDisplayStrForORWIndicator(const std::string& aORWIndicator,
                                                   const std::string& aDisplayStr) {
    // The two lists run in parallel and must grow together. A second text for the same indicator
    // has no effect, as the lookup stops at the first match.
    fORWIndicators.push_back(aORWIndicator);
    fORWIndicatorDisplayStrs.push_back(aDisplayStr);
}

std::string TcdClassStyleEx::GetDisplayStrForORWIndicator(const std::string& aORWIndicator) const {
    const auto it = std::find(fORWIndicators.begin(), fORWIndicators.end(), aORWIndicator);
    return it == fORWIndicators.end() ? std::string() : fORWIndicatorDisplayStrs[it - fORWIndicators.begin()];
}

TcdClassStyle_DRV::TcdClassStyle_DRV(std::string aName) : TcdClassStyleEx(std::move(aName)) {
    SetDisplayCardinality(false);
    ComplexClass_Name = "Objecttype";
    ComplexClass_PluralName = "Objecttypen";
    SimpleClass_Name = "Attribuuttype";
    SimpleClass_PluralName = "Attribuuttypes";
    Attribute_Name = "Attribuut";
    Attribute_PluralName = "Attributen";
    DisplayReferencingAttributes = true;
    ReferenceStyle = rsAttributeToClass;
    ReferenceNamePosition = rnpAttribute;
    ReferenceLineType = lt3PLine;
    ReferenceLineStyle = lsSolid;
    ReferenceLineFromObjectConType = octNone;
    ReferenceLineToObjectConType = octNone;
    SubtypeLineType = ltStraightLine;
    SubtypeLineStyle = lsSolid;
    SubtypeLineFromObjectConType = octNone;
    SubtypeLineToObjectConType = octOpenArrow;
    DisplayAttributeTypeNames = true;
    DisplayORWIndicator = true;
    // Cleared first, so that the three pairs below are the whole mapping.
    DeleteDisplayStrsForORWIndicators();
    AddDisplayStrForORWIndicator("O", ".");
    AddDisplayStrForORWIndicator("R", "*");
    AddDisplayStrForORWIndicator("W", "w");
    DerivableIndicatorPosition = hpLeft;
    DerivableIndicator = "/";
    InitialDerivableIndicator = "i/";
    DisplayIndexes = true;
    DisplayTotality = false;
    Index_IdentificationStr = "i";
    Index_UniqueStr = "u";
    Index_AnsiUniqueStr = "ua";
    Index_SortStr = "s";
    Index_UpperSortStr = "S";
    TotalityStr = "t";
    LogicalIDStr = "l";
    ReferencingAttributeFontStyle = 0;
}

void RegisterClassStylesEx() {
    // The static initialiser runs once, even with several threads calling. If it throws, the next
    // call tries again.
    static const bool registered = [] {
        DiagramStyles().Register_(std::make_unique<TcdClassStyle_DRV>("DRV"));
        return true;
    }();
    (void)registered;
}

} // namespace vor::cdclassex
