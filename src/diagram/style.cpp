/*
 * Computes the scaled sizes of a style, translates cardinality texts and keeps the styles findable
 * by name. DeriveProperties has to run before a size is read, since the fi fields start at 0. The
 * cardinality table is two parallel vectors that must grow and shrink together, because an index
 * found in one is used in the other. Style names and cardinality texts are compared in upper case.
 */
#include "diagram/style.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "diagram/diagram.hpp"

namespace vor {

TcdStyle::TcdStyle(std::string aName) : fName(std::move(aName)) {
    fCardinalityStrInternal = {"1..1", "0..*"};
    fCardinalityStrExternal = {"1", "*"};
}

void TcdStyle::DeriveProperties(const TcdDiagram& aDiagram) {
    const TMulDiv s = aDiagram.ScaleMD100();
    // Internal units are pixels times D over M: at M = 1 and D = 5 a margin of 10 becomes 50 and a
    // font height of -11 becomes -55.
    auto derive = [&](int32_t& fi, int32_t fe) { fi = MulDiv(fe, s.D, s.M); };
    derive(fiTextFontHeight, feTextFontHeight);
    derive(fiLineClickMargin, feLineClickMargin);
    derive(fiLineDrawMargin, feLineDrawMargin);
    derive(fiFixedLinePartLength, feFixedLinePartLength);
    derive(fiConnectorWidth, feConnectorWidth);
    derive(fiConnectorHeight, feConnectorHeight);
    derive(fiConnectorClickArea, feConnectorClickArea);
    derive(fiArrowSide, feArrowSide);
    derive(fiClawWidth, feClawWidth);
    derive(fiCardinalityDotSize, feCardinalityDotSize);
    derive(fiScaleMargin, feScaleMargin);
    derive(fiLineTextFontHeight, feLineTextFontHeight);
    derive(fiLineTextMargin, feLineTextMargin);
}

void TcdStyle::AddCardinalityStrReplacement(const std::string& aInternalStr,
                                            const std::string& aExternalStr) {
    fCardinalityStrInternal.push_back(aInternalStr);
    fCardinalityStrExternal.push_back(aExternalStr);
}

// Also drops the two pairs set by the constructor.
void TcdStyle::DeleteCardinalityStrReplacements() {
    fCardinalityStrInternal.clear();
    fCardinalityStrExternal.clear();
}

std::string TcdStyle::ReplaceCardinalityStr(const std::string& aInternalStr) const {
    const std::string key = UpperCase(aInternalStr);
    // The first match wins, so a later pair for "1..1" has no effect until the table is cleared.
    for (size_t i = 0; i < fCardinalityStrInternal.size(); ++i)
        if (UpperCase(fCardinalityStrInternal[i]) == key) return fCardinalityStrExternal[i];
    return aInternalStr;
}

TcdStyle& TcdStyles::Register_(std::unique_ptr<TcdStyle> aStyle) {
    if (GetStyle(aStyle->Name()))
        RaiseInternalErrorFmt("TcdStyles.Register_", "Style '%s' is already registered", {aStyle->Name()});
    // Taken before the move empties aStyle; the object itself stays at its address.
    TcdStyle& style = *aStyle;
    fStyles.emplace(UpperCase(style.Name()), std::move(aStyle));
    return style;
}

TcdStyle* TcdStyles::GetStyle(const std::string& aName) const {
    const auto it = fStyles.find(UpperCase(aName));
    return it == fStyles.end() ? nullptr : it->second.get();
}

TcdStyles& DiagramStyles() {
    // Never deleted, so styles stay valid while other statics are destroyed at exit.
    static TcdStyles* styles = [] {
        auto* s = new TcdStyles;
        s->Register_(std::make_unique<TcdStyle>("Default"));
        return s;
    }();
    return *styles;
}

} // namespace vor
