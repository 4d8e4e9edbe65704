// The session's style guide: the look of generated screens in one place.
// Six fonts with their character sizes, the colours of fields, states,
// grids and frames (a normal and a high-contrast set), the pixel size of an
// edit for a column's display length and height, text widths, and the style
// sheet (CSS) of the HTML views. The session creates it from its class
// reference (`SessionClasses().StyleGuideClass()`) and owns it (`SG`).
//
// Design notes:
// - The base class has no screen to measure on: it measures a font as a
//   96-DPI screen would show it (character height 1.21 em rounded, average
//   character width 0.45 em rounded, 0.6 em for fixed-pitch fonts such as
//   Courier) and a text as its characters times the average width. A front
//   end with a screen overrides `ReInitFonts` and `TextWidth` with real
//   metrics, fills the edit sizes (`fComboArrowWidth`, `fComboExtraWidth`,
//   `fTextMargin`) and overrides `Apply`; the web can override
//   `GetHTMLCSSStream` to add its own rules.
// - C++ constructors do not dispatch to a subclass: the base constructor
//   runs its own `InitFonts`; a subclass that measures differently calls
//   `ReInitFonts` in its own constructor.
// - System colours (clBtnFace, clHighlight, ...) are resolved to the
//   default colours of the desktop's light theme.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/graphics_types.hpp"
#include "memdb/memdb_types.hpp"

namespace vor {

class TStream;
class TMemoryStream;

constexpr TColor clGray = 0x808080;
constexpr TColor clHighlight = 0x8000000D;
constexpr TColor clHighlightText = 0x8000000E;
constexpr TColor clBtnFace = 0x8000000F;

enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

struct TcFont {
    std::string Name;
    int Size = 8; //!< points
    TColor Color = clBlack;
    int Charset = 1; //!< the default character set
    TFontPitch Pitch = fpDefault;
    uint8_t Style = 0; //!< `TFontStyle` bits
};

//! What a front end styles (a window and its controls): a front end
//! derives its own and casts back in its `Apply`.
class IStyleTarget {
public:
    virtual ~IStyleTarget() = default;
};

struct TPoint {
    int X = 0;
    int Y = 0;
};

class TcStyleGuide {
public:
    TcStyleGuide();
    TcStyleGuide(const TcStyleGuide&) = delete;
    TcStyleGuide& operator=(const TcStyleGuide&) = delete;
    virtual ~TcStyleGuide();

    //! Panel and MDI colours, the six default fonts, then `ReInitFonts` and `InitColors`.
    virtual void InitFonts();
    //! The colour table for the current `UseHighContrast`.
    virtual void InitColors();
    //! Pixel width of aText in aFont, accelerator markers removed ("&&"
    //! counts as one "&", any other "&" is dropped); 0 when it cannot be measured.
    virtual int TextWidth(const TcFont& aFont, const std::string& aText) const;
    //! The style sheet, built on first request and kept; positioned at its start.
    virtual TStream& GetHTMLCSSStream();
    //! aLines x aCharHeight rounded (ties to even) + 2 x `TextMargin.Y`.
    virtual int CalcEditHeight(int aLines, float aCharHeight) const;
    //! aLength x aCharWidth (x 1.15 up to 6 characters) + the buttons + margins.
    virtual int CalcEditWidth(int aLength, int aButtons, float aCharWidth) const;
    //! The average character width and height of every font.
    virtual void ReInitFonts();
    //! Applies the style to a window; nothing in the base.
    virtual void Apply(IStyleTarget& aComponent, int aViewScriptVersion);
    virtual int VertLabelTextWidth(const std::string& aStr) const;
    virtual int HorzLabelTextWidth(const std::string& aStr) const;
    //! The character width an edit of that column uses.
    virtual float AdjustCharWidth(TLogicalDatatype aDatatype, const std::string& aEditFormat) const;

    //! Copies the six fonts, measures them and takes over `UseHighContrast`.
    void Assign(const TcStyleGuide& aStyleGuide);
    int ConvertWidth(float aCharWidth, int aDisplayLength, int aNrOfButtons) const {
        return CalcEditWidth(aDisplayLength, aNrOfButtons, aCharWidth);
    }
    int ConvertHeight(float aCharHeight, int aDisplayHeight) const {
        return CalcEditHeight(aDisplayHeight, aCharHeight);
    }
    //! "#rrggbb" of the colour, system colours resolved.
    static std::string ConvertToHTMLColor(TColor aColor);
    //! The colour as 0x00BBGGRR, system colours resolved.
    static TColor ColorToRGB(TColor aColor);
    int DefaultTextWidth(const std::string& aStr) const { return TextWidth(fDefaultFont, aStr); }
    int EditTextWidth(const std::string& aStr) const { return TextWidth(fEditFont, aStr); }
    int StatusViewReportTextWidth(const std::string& aStr) const {
        return TextWidth(fStatusViewReportFont, aStr);
    }
    //! The style sheet as text.
    std::string HTMLCSSText();
    TStream& HTMLCSSStream() { return GetHTMLCSSStream(); }

    const TcFont& DefaultFont() const noexcept { return fDefaultFont; }
    const TcFont& VertLabelFont() const noexcept { return fVertLabelFont; }
    const TcFont& HorzLabelFont() const noexcept { return fHorzLabelFont; }
    const TcFont& EditFont() const noexcept { return fEditFont; }
    const TcFont& MemoFont() const noexcept { return fMemoFont; }
    const TcFont& StatusViewReportFont() const noexcept { return fStatusViewReportFont; }
    TColor MDIColor() const noexcept { return fMDIColor; }
    TColor PanelColor() const noexcept { return fPanelColor; }
    TColor GridFontColor() const noexcept { return fGridFontColor; }
    TColor GridFontHighlightBrush() const noexcept { return fGridFontHighlightBrush; }
    TColor GridFontHighlightColor() const noexcept { return fGridFontHighlightColor; }
    TColor GridFontPriorityColor() const noexcept { return fGridFontPriorityColor; }
    float DefaultCharWidth() const noexcept { return fDefaultCharWidth; }
    float VertLabelCharWidth() const noexcept { return fVertLabelCharWidth; }
    float HorzLabelCharWidth() const noexcept { return fHorzLabelCharWidth; }
    float EditCharWidth() const noexcept { return fEditCharWidth; }
    float CapitalEditCharWidth() const noexcept { return fCapitalEditCharWidth; }
    float MemoCharWidth() const noexcept { return fMemoCharWidth; }
    float StatusViewReportCharWidth() const noexcept { return fStatusViewReportCharWidth; }
    float DefaultCharHeight() const noexcept { return fDefaultCharHeight; }
    float VertLabelCharHeight() const noexcept { return fVertLabelCharHeight; }
    float HorzLabelCharHeight() const noexcept { return fHorzLabelCharHeight; }
    float EditCharHeight() const noexcept { return fEditCharHeight; }
    float MemoCharHeight() const noexcept { return fMemoCharHeight; }
    int ComboArrowWidth() const noexcept { return fComboArrowWidth; }
    int ComboExtraWidth() const noexcept { return fComboExtraWidth; }
    TPoint TextMargin() const noexcept { return fTextMargin; }
    TColor FieldErrorColor() const noexcept { return fFieldErrorColor; }
    TColor FieldReadOnlyColor() const noexcept { return fFieldReadOnlyColor; }
    TColor FieldRequiredColor() const noexcept { return fFieldRequiredColor; }
    TColor FieldNormalColor() const noexcept { return fFieldNormalColor; }
    TColor FieldEmphasizeColor() const noexcept { return fFieldEmphasizeColor; }
    TColor StateUnknownColor() const noexcept { return fStateUnknownColor; }
    TColor StateOKColor() const noexcept { return fStateOKColor; }
    TColor StateWarningColor() const noexcept { return fStateWarningColor; }
    TColor StateWrongColor() const noexcept { return fStateWrongColor; }
    bool UseHighContrast() const noexcept { return fUseHighContrast; }
    //! Recomputes the colours when the value changes.
    void SetUseHighContrast(bool aValue);
    TColor FrameFocusColor() const noexcept { return fFrameFocusColor; }
    TColor FrameDefocusColor() const noexcept { return fFrameDefocusColor; }
    //! RGB numbers 0xRRGGBB.
    uint32_t HTMLTextColorDefault() const noexcept { return fHTMLTextColorDefault; }
    uint32_t HTMLTextColorWarning() const noexcept { return fHTMLTextColorWarning; }
    const std::string& HTMLHeaderFontName() const noexcept { return fHTMLHeaderFontName; }
    const std::string& HTMLTextFontName() const noexcept { return fHTMLTextFontName; }

protected:
    //! The fonts measured as a 96-DPI screen shows them (see the notes above).
    static void ModelMetrics(const TcFont& aFont, float& aCharWidth, float& aCharHeight);

    TcFont fDefaultFont, fVertLabelFont, fHorzLabelFont, fEditFont, fMemoFont, fStatusViewReportFont;
    TColor fMDIColor = clGray, fPanelColor = clBtnFace, fGridFontColor = clBlack,
           fGridFontHighlightBrush = clHighlight, fGridFontHighlightColor = clHighlightText,
           fGridFontPriorityColor = clAqua;
    float fDefaultCharWidth = 0, fVertLabelCharWidth = 0, fHorzLabelCharWidth = 0, fEditCharWidth = 0,
          fCapitalEditCharWidth = 0, fMemoCharWidth = 0, fStatusViewReportCharWidth = 0,
          fDefaultCharHeight = 0, fVertLabelCharHeight = 0, fHorzLabelCharHeight = 0, fEditCharHeight = 0,
          fMemoCharHeight = 0;
    int fComboArrowWidth = 0;
    int fComboExtraWidth = 0;
    TPoint fTextMargin;
    TColor fFieldErrorColor = 0, fFieldReadOnlyColor = 0, fFieldRequiredColor = 0, fFieldNormalColor = 0,
           fFieldEmphasizeColor = 0, fStateUnknownColor = 0, fStateOKColor = 0, fStateWarningColor = 0,
           fStateWrongColor = 0;
    bool fUseHighContrast = false;
    TColor fFrameFocusColor = 0, fFrameDefocusColor = 0;
    uint32_t fHTMLTextColorDefault = 0, fHTMLTextColorWarning = 0;
    std::string fHTMLHeaderFontName, fHTMLTextFontName;
    std::unique_ptr<TMemoryStream> fHTMLCSSStream;
};

} // namespace vor
