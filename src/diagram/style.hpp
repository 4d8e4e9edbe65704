// Diagram styles: the notation of a diagram (fonts, colours, the sizes of
// lines, connectors, arrows and claws, cardinality texts, grid and default
// zoom) and the process-wide registry that finds a style by name.
//
// A size comes in a pair: the fe value in screen pixels at 100 %, set by the
// constructor, and the fi value in internal units that DeriveProperties
// computes from the diagram's scale at 100 %. The accessors read fi values.
#pragma once

#include <Qt>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diagram/diagram_types.hpp"

namespace vor {

class TcdDiagram;

enum TcdLineType : uint8_t { ltInherit = 0, ltStraightLine = 1, lt3PLine = 2 };
enum TcdLineStyle : uint8_t {
    lsInherit = 0,
    lsSolid = 1,
    lsDash = 2,
    lsDot = 3,
    lsDashDot = 4,
    lsDashDotDot = 5
};
enum TcdObjectConType : uint8_t {
    octNone = 0,
    octInherit = 1,
    octArrow = 2,
    octOpenArrow = 3,
    octLineArrow = 4,
    octClaw = 5,
    octCardDot = 6
};
//! The end of a line that shows the cardinality dot.
enum TcdLineSide : uint8_t { lsFrom = 0, lsTo = 1 };

//! Font style bits as the stream keeps them (fsBold … fsStrikeOut, core/graphics_types.hpp).
using TFontStyles = uint8_t;

//! Keys held with a mouse action.
using TShiftState = Qt::KeyboardModifiers;

class TcdStyle {
public:
    explicit TcdStyle(std::string aName);
    virtual ~TcdStyle() = default;
    TcdStyle(const TcdStyle&) = delete;
    TcdStyle& operator=(const TcdStyle&) = delete;

    //! Sets every fi value from its fe value for the diagram's scale at 100 %.
    virtual void DeriveProperties(const TcdDiagram& aDiagram);

    void AddCardinalityStrReplacement(const std::string& aInternalStr, const std::string& aExternalStr);
    void DeleteCardinalityStrReplacements();
    //! The replacement of the first entry equal to the text (letter case
    //! ignored), else the text unchanged.
    std::string ReplaceCardinalityStr(const std::string& aInternalStr) const;

    const std::string& Name() const noexcept { return fName; }
    TShiftState MultiSelectKey() const noexcept { return fMultiSelectKey; }
    TShiftState ChildSelectKey() const noexcept { return fChildSelectKey; }
    const std::string& TextFontName() const noexcept { return fTextFontName; }
    int32_t TextFontHeight() const noexcept { return fiTextFontHeight; }
    TFontStyles TextFontStyle() const noexcept { return fTextFontStyle; }
    TColor TextFontColor() const noexcept { return fTextFontColor; }
    TColor PenColor() const noexcept { return fPenColor; }
    TColor PenColor_Selected() const noexcept { return fPenColor_Selected; }
    TColor FillColor() const noexcept { return fFillColor; }
    TColor FillColor_Selected() const noexcept { return fFillColor_Selected; }
    TcdLineType LineType() const noexcept { return fLineType; }
    TcdLineStyle LineStyle() const noexcept { return fLineStyle; }
    TColor LinePenColor() const noexcept { return fLinePenColor; }
    int32_t LineClickMargin() const noexcept { return fiLineClickMargin; }
    int32_t LineDrawMargin() const noexcept { return fiLineDrawMargin; }
    int32_t FixedLinePartLength() const noexcept { return fiFixedLinePartLength; }
    int32_t ConnectorWidth() const noexcept { return fiConnectorWidth; }
    int32_t ConnectorHeight() const noexcept { return fiConnectorHeight; }
    int32_t ConnectorClickArea() const noexcept { return fiConnectorClickArea; }
    TColor ConnectorPenColor() const noexcept { return fConnectorPenColor; }
    TColor ConnectorFillColor() const noexcept { return fConnectorFillColor; }
    TColor ConnectorPenColor_Selected() const noexcept { return fConnectorPenColor_Selected; }
    TColor ConnectorFillColor_Selected() const noexcept { return fConnectorFillColor_Selected; }
    TColor ObjectConPenColor() const noexcept { return fObjectConPenColor; }
    TColor ObjectConFillColor() const noexcept { return fObjectConFillColor; }
    TcdObjectConType FromObjectConType() const noexcept { return fFromObjectConType; }
    TcdObjectConType ToObjectConType() const noexcept { return fToObjectConType; }
    double ArrowAngleRad() const noexcept { return fArrowAngleRad; }
    int32_t ArrowSide() const noexcept { return fiArrowSide; }
    int32_t ClawWidth() const noexcept { return fiClawWidth; }
    char CardinalityManyChar() const noexcept { return fCardinalityManyChar; }
    TcdLineSide CardinalityDotSide() const noexcept { return fCardinalityDotSide; }
    int32_t CardinalityDotSize() const noexcept { return fiCardinalityDotSize; }
    TColor CardinalityWarningDotFillColor() const noexcept { return fCardinalityWarningDotFillColor; }
    bool DisplayCardinality() const noexcept { return fDisplayCardinality; }
    const std::string& LineTextFontName() const noexcept { return fLineTextFontName; }
    int32_t LineTextFontHeight() const noexcept { return fiLineTextFontHeight; }
    TColor LineTextFontColor() const noexcept { return fLineTextFontColor; }
    int32_t LineTextMargin() const noexcept { return fiLineTextMargin; }
    bool SnapToGrid() const noexcept { return fSnapToGrid; }
    int32_t GridX() const noexcept { return fGridX; }
    int32_t GridY() const noexcept { return fGridY; }
    int32_t DefaultMultiplier() const noexcept { return fDefaultMultiplier; }
    int32_t DefaultDivisor() const noexcept { return fDefaultDivisor; }
    int32_t ScaleMargin() const noexcept { return fiScaleMargin; }
    const std::string& PluralNameOfObjects() const noexcept { return fPluralnameOfObjects; }

protected:
    std::string fName;
    TShiftState fMultiSelectKey = Qt::ControlModifier;
    TShiftState fChildSelectKey = Qt::ShiftModifier;
    std::string fTextFontName = "ARIAL";
    int32_t fiTextFontHeight = 0, feTextFontHeight = -11;
    TFontStyles fTextFontStyle = 0;
    TColor fTextFontColor = clBlack;
    TColor fPenColor = clBlack;
    TColor fPenColor_Selected = clBlack;
    TColor fFillColor = clWhite;
    TColor fFillColor_Selected = 15790320;
    TcdLineType fLineType = ltStraightLine;
    TcdLineStyle fLineStyle = lsSolid;
    TColor fLinePenColor = clBlack;
    int32_t fiLineClickMargin = 0, feLineClickMargin = 10;
    int32_t fiLineDrawMargin = 0, feLineDrawMargin = 4;
    int32_t fiFixedLinePartLength = 0, feFixedLinePartLength = 15;
    int32_t fiConnectorWidth = 0, feConnectorWidth = 7;
    int32_t fiConnectorHeight = 0, feConnectorHeight = 7;
    int32_t fiConnectorClickArea = 0, feConnectorClickArea = 2;
    TColor fConnectorPenColor = clBlack;
    TColor fConnectorFillColor = clBlack;
    TColor fConnectorPenColor_Selected = clBlack;
    TColor fConnectorFillColor_Selected = clAqua;
    TColor fObjectConPenColor = clBlack;
    TColor fObjectConFillColor = clBlack;
    TcdObjectConType fFromObjectConType = octNone;
    TcdObjectConType fToObjectConType = octNone;
    double fArrowAngleRad = 0.4363323152065277;
    int32_t fiArrowSide = 0, feArrowSide = 10;
    int32_t fiClawWidth = 0, feClawWidth = 8;
    char fCardinalityManyChar = '*';
    std::vector<std::string> fCardinalityStrInternal;
    std::vector<std::string> fCardinalityStrExternal;
    TcdLineSide fCardinalityDotSide = lsTo;
    int32_t fiCardinalityDotSize = 0, feCardinalityDotSize = 8;
    TColor fCardinalityWarningDotFillColor = clWhite;
    bool fDisplayCardinality = true;
    std::string fLineTextFontName = "ARIAL";
    int32_t fiLineTextFontHeight = 0, feLineTextFontHeight = -11;
    TColor fLineTextFontColor = clBlack;
    int32_t fiLineTextMargin = 0, feLineTextMargin = 4;
    bool fSnapToGrid = true;
    int32_t fGridX = 10, fGridY = 10;
    int32_t fDefaultMultiplier = 1, fDefaultDivisor = 5;
    int32_t fiScaleMargin = 0, feScaleMargin = 2;
    std::string fPluralnameOfObjects = "Objects";
};

//! The registry of styles by upper-cased name; it owns the styles.
class TcdStyles {
public:
    TcdStyles() = default;
    TcdStyles(const TcdStyles&) = delete;
    TcdStyles& operator=(const TcdStyles&) = delete;

    //! Takes the style; a second style of the same name (any letter case) is
    //! refused with an internal error, and the rejected style is handed back
    //! to nobody: it is freed with the unique pointer.
    TcdStyle& Register_(std::unique_ptr<TcdStyle> aStyle);
    TcdStyle* GetStyle(const std::string& aName) const;
    size_t Count() const noexcept { return fStyles.size(); }

private:
    std::map<std::string, std::unique_ptr<TcdStyle>> fStyles;
};

//! The process-wide registry; created on first use with the style "Default".
TcdStyles& DiagramStyles();

} // namespace vor
