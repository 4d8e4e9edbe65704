/*
 * Holds the fonts, colours and character measures used to size labels and edit fields, and renders
 * them as a CSS style sheet. No font is measured on a device: ModelMetrics estimates width and
 * height from a font's size, pitch and name. The constructor sets the fonts, then derives the
 * metrics, then sets the colours. The stored metrics do not follow a font by themselves, so
 * ReInitFonts has to run after a font changes, and a change of contrast goes through
 * SetUseHighContrast, which sets the colours again.
 */
#include "platform/session/style_guide.hpp"

#include <cmath>

#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

// 37 characters, since 0 stands at both ends of the digits. ReInitFonts divides by that count, so
// the two must change together.
constexpr const char* kCapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890";

//! Rounded to the nearest integer, ties to even.
int RoundEven(double aValue) {
    // Ties go to even in the default floating-point rounding mode, which nearbyint follows: 4.5
    // gives 4 and 5.5 gives 6.
    return static_cast<int>(std::nearbyint(aValue));
}

//! The text as measured: "&&" is one "&", any other "&" is dropped.
std::string WithoutAccelerators(const std::string& aText) {
    std::string text;
    for (size_t i = 0; i < aText.size(); ++i) {
        if (aText[i] != '&') {
            text += aText[i];
        } else if (i + 1 < aText.size() && aText[i + 1] == '&') {
            text += '&';
            // Steps over the second "&" of a pair, so that it cannot start another: "&&&" gives a
            // single "&".
            ++i;
        }
    }
    return text;
}

// Counts UTF-8 characters by leaving out continuation bytes (binary 10xxxxxx), so a two-byte "é"
// counts once.
size_t CharCount(const std::string& aText) {
    size_t count = 0;
    for (const unsigned char c : aText)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

TcFont MakeFont(const char* aName, int aSize) {
    TcFont font;
    font.Name = aName;
    font.Size = aSize;
    return font;
}

//! Six lower-case hex digits of an RGB number, as HTML writes colours.
std::string Hex(uint32_t aRGB) {
    // The mask drops the top byte, which would otherwise add digits; small numbers are padded, so
    // 0 gives "000000".
    return LowerCase(Format("%.6x", {static_cast<int>(aRGB & 0xFFFFFF)}));
}

// An explicit pitch decides. Otherwise the name is searched, with regard to case, for typical
// fixed-pitch names.
bool FixedPitch(const TcFont& aFont) {
    if (aFont.Pitch == fpFixed) return true;
    if (aFont.Pitch == fpVariable) return false;
    for (const char* name : {"Courier", "Mono", "Consolas", "Fixedsys"})
        if (aFont.Name.find(name) != std::string::npos) return true;
    return false;
}

} // namespace

TcStyleGuide::TcStyleGuide() {
    TcStyleGuide::InitFonts();
}

TcStyleGuide::~TcStyleGuide() = default;

// Turns points into pixels at 96 dpi and scales them by fixed factors. Size 8 gives an em of
// 10.67, so a height of 12.9, rounded to 13, and a proportional width of 4.8, rounded to 5.
void TcStyleGuide::ModelMetrics(const TcFont& aFont, float& aCharWidth, float& aCharHeight) {
    const double em = aFont.Size * 96.0 / 72.0;
    aCharHeight = static_cast<float>(RoundEven(em * 1.21));
    aCharWidth = static_cast<float>(RoundEven(em * (FixedPitch(aFont) ? 0.6 : 0.45)));
}

void TcStyleGuide::InitFonts() {
    fPanelColor = clBtnFace;
    fMDIColor = clGray;
    fDefaultFont = MakeFont("Ms Sans Serif", 8);
    fVertLabelFont = MakeFont("Tahoma", 8);
    fHorzLabelFont = MakeFont("Tahoma", 8);
    fEditFont = MakeFont("Tahoma", 8);
    fMemoFont = MakeFont("Courier New", 10);
    fStatusViewReportFont = MakeFont("Arial", 10);
    // Must follow the fonts above, from which it computes. The qualified calls run this class's
    // versions even if a derived class has its own.
    TcStyleGuide::ReInitFonts();
    TcStyleGuide::InitColors();
}

void TcStyleGuide::ReInitFonts() {
    ModelMetrics(fDefaultFont, fDefaultCharWidth, fDefaultCharHeight);
    ModelMetrics(fVertLabelFont, fVertLabelCharWidth, fVertLabelCharHeight);
    ModelMetrics(fHorzLabelFont, fHorzLabelCharWidth, fHorzLabelCharHeight);
    ModelMetrics(fEditFont, fEditCharWidth, fEditCharHeight);
    ModelMetrics(fMemoFont, fMemoCharWidth, fMemoCharHeight);
    // Only the width of the status view report font is kept; its height is discarded.
    float height = 0;
    ModelMetrics(fStatusViewReportFont, fStatusViewReportCharWidth, height);
    // The average width of a capital or digit in the edit font. With a character width of 5 the
    // string measures 185, and 185 / 37 gives 5.
    fCapitalEditCharWidth =
        static_cast<float>(RoundEven(TcStyleGuide::TextWidth(fEditFont, kCapitals) / 37.0));
}

void TcStyleGuide::InitColors() {
    fStateUnknownColor = 0xFFFFFF;
    fStateOKColor = 0x80FF80;
    fStateWarningColor = 0x80FFFF;
    fStateWrongColor = 0x8080FF;
    fGridFontColor = clBlack;
    fGridFontHighlightBrush = clHighlight;
    fGridFontHighlightColor = clHighlightText;
    fGridFontPriorityColor = clAqua;
    fFieldErrorColor = 0x8080FF;
    fFrameDefocusColor = clBtnFace;
    // Four colours depend on the contrast setting: read-only, required, emphasized and focused
    // frame. The numbers are 0x00BBGGRR, so 0xD0F0FF shows as #fff0d0.
    fFieldReadOnlyColor = fUseHighContrast ? 0xA0A0A0 : 0xE8E8E8;
    fFieldRequiredColor = fUseHighContrast ? 0x80FFFF : 0xD0F0FF;
    fFieldNormalColor = 0xFFFFFF;
    fFieldEmphasizeColor = fUseHighContrast ? 0xFFB0B0 : 0xFFD0D0;
    fFrameFocusColor = fUseHighContrast ? 0x80FFFF : 0xD0F0FF;
    // Unlike the colours above, the two HTML text colours are plain RGB and are written without
    // swapping bytes: 0x7F0000 becomes #7f0000, a dark red.
    fHTMLTextColorDefault = 0;
    fHTMLTextColorWarning = 0x7F0000;
    fHTMLHeaderFontName = "Arial";
    fHTMLTextFontName = "Tahoma";
}

// Returns early when nothing changes. Otherwise InitColors resets all the colours, so one set
// separately before is lost.
void TcStyleGuide::SetUseHighContrast(bool aValue) {
    if (aValue == fUseHighContrast) return;
    fUseHighContrast = aValue;
    InitColors();
}

// Measures the text as displayed: "&File" counts four characters, which at a width of 5 gives 20.
int TcStyleGuide::TextWidth(const TcFont& aFont, const std::string& aText) const {
    float width = 0, height = 0;
    ModelMetrics(aFont, width, height);
    return RoundEven(static_cast<double>(CharCount(WithoutAccelerators(aText))) * width);
}

int TcStyleGuide::VertLabelTextWidth(const std::string& aStr) const {
    return TextWidth(fVertLabelFont, aStr);
}

int TcStyleGuide::HorzLabelTextWidth(const std::string& aStr) const {
    return TextWidth(fHorzLabelFont, aStr);
}

// Adds to the text one arrow width per button, a margin on both sides and, from two buttons on, an
// extra width. Fields of up to six characters get 15% more per character: at a width of 5, length
// 4 takes 23 pixels for the text and length 10 takes 50.
int TcStyleGuide::CalcEditWidth(int aLength, int aButtons, float aCharWidth) const {
    double charWidth = aCharWidth;
    if (aLength <= 6) charWidth *= 1.15;
    int width = RoundEven(aLength * charWidth) + aButtons * fComboArrowWidth + 2 * fTextMargin.X;
    if (aButtons > 1) width += fComboExtraWidth;
    return width;
}

// The margin is added once above and once below, not per line: three lines of 13 take 39 plus two
// margins.
int TcStyleGuide::CalcEditHeight(int aLines, float aCharHeight) const {
    return RoundEven(static_cast<double>(aLines) * aCharHeight) + 2 * fTextMargin.Y;
}

// The edit format "*!" is tested first and so wins over the date and time types, which get 5% more
// than the edit width.
float TcStyleGuide::AdjustCharWidth(TLogicalDatatype aDatatype, const std::string& aEditFormat) const {
    if (aEditFormat == "*!") return fCapitalEditCharWidth;
    if (aDatatype == ldDate || aDatatype == ldTime || aDatatype == ldTimeStamp)
        return static_cast<float>(fEditCharWidth * 1.05);
    return fEditCharWidth;
}

void TcStyleGuide::Apply(IStyleTarget& aComponent, int aViewScriptVersion) {
    (void)aComponent;
    (void)aViewScriptVersion;
}

// Copies the fonts and recomputes the metrics from them. Colours are not copied one by one; they
// are set again only if the contrast setting differs.
void TcStyleGuide::Assign(const TcStyleGuide& aStyleGuide) {
    fDefaultFont = aStyleGuide.fDefaultFont;
    fVertLabelFont = aStyleGuide.fVertLabelFont;
    fHorzLabelFont = aStyleGuide.fHorzLabelFont;
    fEditFont = aStyleGuide.fEditFont;
    fMemoFont = aStyleGuide.fMemoFont;
    fStatusViewReportFont = aStyleGuide.fStatusViewReportFont;
    ReInitFonts();
    SetUseHighContrast(aStyleGuide.fUseHighContrast);
}

TColor TcStyleGuide::ColorToRGB(TColor aColor) {
    // A top byte of 0x80 marks a system colour, whose index is in the low byte. Other values are
    // colours already and lose only their top byte.
    if ((aColor & 0xFF000000) != 0x80000000) return aColor & 0x00FFFFFF;
    // The light theme's system colours, as 0x00BBGGRR.
    switch (aColor & 0xFF) {
    case 5:  // window
    case 14: // highlight text
        return 0xFFFFFF;
    case 8:  // window text
    case 18: // button text
        return 0x000000;
    case 13: // highlight
        return 0xD77800;
    case 15: // button face
        return 0xF0F0F0;
    case 16: // button shadow
        return 0xA0A0A0;
    // An index not listed above comes out black.
    default:
        return 0x000000;
    }
}

// Swaps red and blue, since a TColor keeps red in the low byte and HTML writes it first: 0x80FFFF
// becomes "#ffff80".
std::string TcStyleGuide::ConvertToHTMLColor(TColor aColor) {
    const TColor rgb = ColorToRGB(aColor);
    return "#" + Hex((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
}

// Builds the sheet on the first call, from the fonts and colours of that moment, and later returns
// the same stream rewound. The style guide owns the stream, and its position is shared by everyone
// who uses it.
TStream& TcStyleGuide::GetHTMLCSSStream() {
    if (fHTMLCSSStream) {
        fHTMLCSSStream->SetPosition(0);
        return *fHTMLCSSStream;
    }
    const std::string& t = fHTMLTextFontName;
    const std::string& h = fHTMLHeaderFontName;
    const std::string d = Hex(fHTMLTextColorDefault), w = Hex(fHTMLTextColorWarning);
    std::string css;
    const auto line = [&css](const std::string& aRule) { css += aRule + "\r\n"; };
    line(
        Format("body {font-family: %s; font-size: 13px; font-style: normal; font-weight: normal; color: #%s}",
               {t, d}));
    line(Format("h1 {font-family: %s; font-size: 18px; font-style: normal; font-weight: normal; color: #%s; "
                "margin:0cm}",
                {h, d}));
    line(Format("h2 {font-family: %s; font-size: 16px; font-style: normal; font-weight: normal; color: #%s}",
                {h, d}));
    line(Format("h3 {font-family: %s; font-size: 13px; font-style: normal; font-weight: bold; color: #%s; "
                "margin:0cm}",
                {h, d}));
    line(Format("h4 {font-family: %s; font-size: 16px; font-style: normal; font-weight: normal; color: #%s}",
                {h, w}));
    line(Format("h5 {font-family: %s; font-size: 13px; font-style: normal; font-weight: normal; color: #%s; "
                "margin:0cm}",
                {h, d}));
    line(Format("h6 {font-family: %s; font-size: 13px; font-style: normal; font-weight: normal; color: #%s; "
                "margin:0cm}",
                {t, w}));
    line(Format("p {font-family: %s; font-size: 13px; font-style: normal; font-weight: normal; color: #%s; "
                "margin:0cm}",
                {t, d}));
    line(Format(".emphasize {color: #%s}", {w}));
    // The class rules: the font's name, its character height in pixels, its
    // colour and a background.
    const auto rule = [&](const char* aName, const TcFont& aFont, float aHeight, const char* aWeight,
                          TColor aBackground, const char* aExtra) {
        // The cast loses nothing, as ModelMetrics has already rounded the height to a whole
        // number.
        line(Format("%s {font-family: %s; font-size: %dpx; font-style: normal; font-weight: %s; color: %s; "
                    "background: %s%s}",
                    {aName, aFont.Name, static_cast<int>(aHeight), aWeight, ConvertToHTMLColor(aFont.Color),
                     ConvertToHTMLColor(aBackground), aExtra}));
    };
    // Starts with ";" to end the background declaration it is appended to. Its %d is the padding,
    // filled in for each of the two frame rules.
    const char* border = "; border: 0; border-style: solid; border-top-width: 1px; border-left-width: 1px; "
                         "border-right-width: 1px; padding: %dpx; ";
    rule(".label", fHorzLabelFont, fHorzLabelCharHeight, "normal", fFieldNormalColor, "");
    rule(".gridheading", fHorzLabelFont, fHorzLabelCharHeight, "bold", fFieldNormalColor, "");
    rule(".edit", fEditFont, fEditCharHeight, "normal", fFieldNormalColor, "");
    rule(".editRO", fEditFont, fEditCharHeight, "normal", fFieldReadOnlyColor, "");
    rule(".editReq", fEditFont, fEditCharHeight, "normal", fFieldRequiredColor, "");
    rule(".editError", fEditFont, fEditCharHeight, "normal", fFieldErrorColor, "");
    rule(".statusviewdescription", fHorzLabelFont, fHorzLabelCharHeight, "normal", fFrameFocusColor, "");
    // The formatted text is a temporary that lives until the call returns; rule copies it into the
    // sheet before that.
    rule(".framefocus", fHorzLabelFont, fHorzLabelCharHeight, "normal", fFrameFocusColor,
         Format(border, {5}).c_str());
    rule(".framedefocus", fHorzLabelFont, fHorzLabelCharHeight, "normal", fFrameDefocusColor,
         Format(border, {3}).c_str());
    line(".framedefocus a {text-decoration: none;}");
    fHTMLCSSStream = std::make_unique<TMemoryStream>();
    fHTMLCSSStream->Write(css.data(), css.size());
    // Writing leaves the position at the end, so the first caller needs the rewind as well.
    fHTMLCSSStream->SetPosition(0);
    return *fHTMLCSSStream;
}

// Copies the whole sheet into a string and rewinds the shared stream for its next reader.
std::string TcStyleGuide::HTMLCSSText() {
    TStream& stream = GetHTMLCSSStream();
    std::string text(static_cast<size_t>(stream.Size()), '\0');
    stream.Read(text.data(), text.size());
    stream.SetPosition(0);
    return text;
}

} // namespace vor
