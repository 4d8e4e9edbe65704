/*
 * Puts the style guide's fonts and colours onto Qt widgets. The constructor runs ReInitFonts,
 * which measures the guide's fonts once a Qt application exists and otherwise leaves the figures
 * to the base class. Apply unwraps its target and ApplyTo walks the widget tree, where ApplyOne
 * picks the treatment by widget class. HTML views get a style sheet, plain or derived through
 * ReplaceBodyRules, and a property on the view records that the sheet came from here, so that a
 * later pass may replace it. The editor looks are built separately as values, from colours written
 * blue first.
 */
#include "desktop/style_guide_win.hpp"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBrowser>
#include <QTextEdit>
#include <cmath>

#include "core/streams.hpp"
#include "core/strings.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/panel.hpp"

namespace vor {

namespace {

// The high bit marks a system colour; DesktopColor lets ColorToRGB resolve it before splitting the
// bytes.
constexpr TColor clWindow = 0x80000005;
constexpr TColor clNavy = 0x800000;
// Measure divides by 52, the length of this string, so the two must change together.
constexpr const char* cLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// 26 letters and 11 digits (0 stands at both ends) make the 37 that ReInitFonts divides by.
constexpr const char* cCapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890";
// the dynamic property that marks a sheet the style guide gave a view
constexpr const char* cOwnSheetProperty = "vorStyleGuideSheet";
// Has no line end, because ReplaceBodyRules keeps the one of the line it replaces.
constexpr const char* cDialogBodyRule =
    "body {font-family: MS Sans Serif; font-size: 11px; font-style: normal; font-weight: normal; color: "
    "#000000}";

// Qt can't measure fonts before the application object exists, so callers ask this first and fall
// back to the base class.
bool HasScreen() {
    return QGuiApplication::instance() != nullptr;
}

// "&&" is one "&", any other "&" is dropped.
QString WithoutAccelerators(const QString& aText) {
    QString lText;
    lText.reserve(aText.size());
    for (qsizetype i = 0; i < aText.size(); ++i) {
        if (aText[i] != QLatin1Char('&'))
            lText += aText[i];
        else if (i + 1 < aText.size() && aText[i + 1] == QLatin1Char('&')) {
            // Pairs are taken from the left, and the second "&" is skipped so that it can't start
            // another pair: "&Save && E&xit" gives "Save & Exit", and "&&&A" gives "&A".
            lText += QLatin1Char('&');
            ++i;
        }
    }
    return lText;
}

// The width is the unrounded average over the upper and lower case letters; an advance of 338
// gives 338 / 52 = 6.5.
void Measure(const TcFont& aFont, float& aCharWidth, float& aCharHeight) {
    const QFontMetricsF lMetrics(DesktopFont(aFont));
    aCharWidth = static_cast<float>(lMetrics.horizontalAdvance(QString::fromLatin1(cLetters)) / 52.0);
    aCharHeight = static_cast<float>(lMetrics.height());
}

// A background of 0xFFFFFFFF means none: the format leaves it unset and the editor's own
// background shows through. aStyle takes the fsBold and fsItalic bits; other bits have no effect
// here.
QTextCharFormat TokenFormat(TColor aForeground, TColor aBackground = 0xFFFFFFFF, uint8_t aStyle = 0) {
    QTextCharFormat lFormat;
    lFormat.setForeground(DesktopColor(aForeground));
    if (aBackground != 0xFFFFFFFF) lFormat.setBackground(DesktopColor(aBackground));
    lFormat.setFontWeight(aStyle & fsBold ? QFont::Bold : QFont::Normal);
    lFormat.setFontItalic((aStyle & fsItalic) != 0);
    return lFormat;
}

QFont EditorFont(const char* aName, int aSize) {
    QFont lFont(QString::fromLatin1(aName), aSize);
    lFont.setStyleHint(QFont::TypeWriter);
    lFont.setFixedPitch(true);
    return lFont;
}

// QTextBrowser derives from QTextEdit, so it must be excluded by name or HTML views would count as
// memos.
bool IsMemo(const QWidget& aWidget) {
    return (dynamic_cast<const QPlainTextEdit*>(&aWidget) != nullptr) ||
           (dynamic_cast<const QTextEdit*>(&aWidget) != nullptr &&
            dynamic_cast<const QTextBrowser*>(&aWidget) == nullptr);
}

// Changes a copy of the widget's palette, so the colour roles other than Base stay as they were.
void SetBase(QWidget& aWidget, const QColor& aColor) {
    QPalette lPalette = aWidget.palette();
    lPalette.setColor(QPalette::Base, aColor);
    aWidget.setPalette(lPalette);
}

} // namespace

// A size of zero or less becomes 8 points, since QFont needs a positive size.
QFont DesktopFont(const TcFont& aFont) {
    QFont lFont(QStr(aFont.Name), aFont.Size > 0 ? aFont.Size : 8);
    lFont.setBold((aFont.Style & fsBold) != 0);
    lFont.setItalic((aFont.Style & fsItalic) != 0);
    lFont.setUnderline((aFont.Style & fsUnderline) != 0);
    lFont.setStrikeOut((aFont.Style & fsStrikeOut) != 0);
    if (aFont.Pitch == fpFixed) lFont.setFixedPitch(true);
    return lFont;
}

// Red is the low byte and blue the third, the reverse of the usual RRGGBB notation: 0x800000
// becomes QColor(0, 0, 128), a dark blue.
QColor DesktopColor(TColor aColor) {
    const TColor lRGB = TcStyleGuide::ColorToRGB(aColor);
    return QColor(static_cast<int>(lRGB & 0xFF), static_cast<int>((lRGB >> 8) & 0xFF),
                  static_cast<int>((lRGB >> 16) & 0xFF));
}

// Works line by line and matches the five characters "body " at the very start of a line, so an
// indented rule or "body{" is copied unchanged. Just the matching line is replaced, which means a
// rule has to stand on one line to be replaced whole. With an empty replacement the line's end
// remains as a blank line.
std::string ReplaceBodyRules(const std::string& aSheet, const std::string& aReplacement) {
    std::string lResult;
    lResult.reserve(aSheet.size());
    size_t lStart = 0;
    while (lStart < aSheet.size()) {
        size_t lEnd = aSheet.find('\n', lStart);
        // lEnd lies past the newline, or at the end of the text for a last line without one, so
        // the loop moves on each time.
        lEnd = lEnd == std::string::npos ? aSheet.size() : lEnd + 1;
        std::string_view lLine(aSheet.data() + lStart, lEnd - lStart);
        std::string_view lText = lLine;
        while (!lText.empty() && (lText.back() == '\n' || lText.back() == '\r'))
            lText.remove_suffix(1);
        if (lText.size() >= 5 && UpperCase(std::string(lText.substr(0, 5))) == "BODY ") {
            lResult += aReplacement;
            // For "body {x}\r\n" lText has 8 characters, so substr(8) yields "\r\n" and the sheet
            // keeps its style of line ends.
            lResult += lLine.substr(lText.size()); // the line's own end
        } else {
            lResult += lLine;
        }
        lStart = lEnd;
    }
    return lResult;
}

// A virtual call made while the base constructor runs can't reach this class's override, so the
// measuring has to be done again here.
TcStyleGuideWin::TcStyleGuideWin() {
    TcStyleGuideWin::ReInitFonts();
}

// Fills the inherited measurements, then derives the whole-number heights from them. Call it again
// after a font of the guide changes, or widths and heights still describe the old font.
void TcStyleGuideWin::ReInitFonts() {
    if (!HasScreen()) {
        TcStyleGuide::ReInitFonts();
    } else {
        Measure(fDefaultFont, fDefaultCharWidth, fDefaultCharHeight);
        Measure(fVertLabelFont, fVertLabelCharWidth, fVertLabelCharHeight);
        Measure(fHorzLabelFont, fHorzLabelCharWidth, fHorzLabelCharHeight);
        Measure(fEditFont, fEditCharWidth, fEditCharHeight);
        Measure(fMemoFont, fMemoCharWidth, fMemoCharHeight);
        // Measure needs somewhere to put the height; for the report font just the width is kept.
        float lHeight = 0;
        Measure(fStatusViewReportFont, fStatusViewReportCharWidth, lHeight);
        // Rounded to whole pixels although the field is a float: a text width of 270 gives 270 /
        // 37 = 7.3, stored as 7.
        fCapitalEditCharWidth = static_cast<float>(std::nearbyint(TextWidth(fEditFont, cCapitals) / 37.0));
        // a framed edit: the frame and the edit's own inner margin
        const QStyle* lStyle = QApplication::style();
        const int lFrame = lStyle ? lStyle->pixelMetric(QStyle::PM_DefaultFrameWidth) : 2;
        // A frame of 1 pixel gives {3, 1}: the 2 extra pixels are added to the first value alone.
        fTextMargin = TPoint{lFrame + 2, lFrame};
        fComboExtraWidth = 4;
        fComboArrowWidth = lStyle ? lStyle->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
    }
    // Stands after both branches so that the rounded heights follow the base class's figures too;
    // 13.5 becomes 14.
    fVertLabelCharHeightInt = static_cast<int>(std::lround(fVertLabelCharHeight));
    fHorzLabelCharHeightInt = static_cast<int>(std::lround(fHorzLabelCharHeight));
    fDefaultCharHeightInt = static_cast<int>(std::lround(fDefaultCharHeight));
}

// Measures the text as a label draws it, without accelerator marks: "&Name" is as wide as "Name".
int TcStyleGuideWin::TextWidth(const TcFont& aFont, const std::string& aText) const {
    if (!HasScreen()) return TcStyleGuide::TextWidth(aFont, aText);
    return static_cast<int>(
        std::lround(QFontMetricsF(DesktopFont(aFont)).horizontalAdvance(WithoutAccelerators(QStr(aText)))));
}

void TcStyleGuideWin::Apply(IStyleTarget& aComponent, int aViewScriptVersion) {
    if (auto* lTarget = dynamic_cast<TQtStyleTarget*>(&aComponent))
        ApplyTo(lTarget->Widget(), aViewScriptVersion);
}

// findChildren searches all levels but leaves out the widget itself, hence the separate first
// call.
void TcStyleGuideWin::ApplyTo(QWidget& aWidget, int aViewScriptVersion) {
    ApplyOne(aWidget, aViewScriptVersion);
    for (QWidget* lChild : aWidget.findChildren<QWidget*>())
        ApplyOne(*lChild, aViewScriptVersion);
}

// The first matching class decides and ends the call, so order matters: the QTextBrowser test
// comes before the memo test. Widgets of other classes are left unchanged.
void TcStyleGuideWin::ApplyOne(QWidget& aWidget, int aViewScriptVersion) {
    const QColor lField = DesktopColor(FieldNormalColor());
    if (dynamic_cast<QLabel*>(&aWidget)) {
        // a panel's title is the panel's own, in the panel's font
        QWidget* lBar = aWidget.parentWidget();
        // Looks two levels up, from label to title bar to panel; a label without a parent or
        // grandparent gives nullptr and is treated as an ordinary label.
        const auto* lPanel = dynamic_cast<const TmPanel*>(lBar ? lBar->parentWidget() : nullptr);
        if (!lPanel || lPanel->TitleBar() != lBar) aWidget.setFont(DesktopFont(fDefaultFont));
        return;
    }
    if (auto* lView = dynamic_cast<QTextBrowser*>(&aWidget)) {
        SetBase(*lView, lField);
        // a view with a sheet of its own keeps it
        const bool lOwnSheet =
            !lView->document()->defaultStyleSheet().isEmpty() && !lView->property(cOwnSheetProperty).toBool();
        // A sheet counts as the view's own if it isn't empty and lacks the mark, so a sheet set
        // here can be exchanged when the script version differs. Version 1 gets the sheet without
        // body rules.
        if (!lOwnSheet) SetStyleSheetOf(*lView, aViewScriptVersion == 1 ? HTMLCSSOldStyle() : HTMLCSSText());
        return;
    }
    if (IsMemo(aWidget)) {
        aWidget.setFont(DesktopFont(fMemoFont));
        SetBase(aWidget, lField);
        return;
    }
    if (dynamic_cast<QLineEdit*>(&aWidget) || dynamic_cast<QAbstractSpinBox*>(&aWidget) ||
        dynamic_cast<QComboBox*>(&aWidget)) {
        // the line edit inside a combo box or spin box is styled with its owner
        if (dynamic_cast<QLineEdit*>(&aWidget) && aWidget.parentWidget() &&
            (dynamic_cast<QComboBox*>(aWidget.parentWidget()) ||
             dynamic_cast<QAbstractSpinBox*>(aWidget.parentWidget())))
            return;
        aWidget.setFont(DesktopFont(fEditFont));
        SetBase(aWidget, lField);
        return;
    }
    // Lists take the field colour but keep their font.
    if (dynamic_cast<QAbstractItemView*>(&aWidget)) {
        SetBase(aWidget, lField);
        return;
    }
    if (auto* lPanel = dynamic_cast<TmPanel*>(&aWidget)) {
        // a panel on the window colour takes the field colour, others keep theirs
        const QColor lWindow = DesktopColor(clWindow);
        // The comparison is on resolved colours, so a panel given the same RGB value directly
        // matches as well. Without autoFillBackground the panel isn't considered.
        if (lPanel->autoFillBackground() && lPanel->palette().color(QPalette::Window) == lWindow) {
            QPalette lPalette = lPanel->palette();
            lPalette.setColor(QPalette::Window, lField);
            lPanel->setPalette(lPalette);
        }
    }
}

// Qt applies a default style sheet to HTML set afterwards, so call this before setHtml; text
// already in the document keeps its look. The property must be set along with the sheet, or the
// next ApplyOne would take the sheet for the view's own.
void TcStyleGuideWin::SetStyleSheetOf(QTextBrowser& aView, const std::string& aSheet) {
    aView.document()->setDefaultStyleSheet(QStr(aSheet));
    aView.setProperty(cOwnSheetProperty, true);
}

// Built on the first call and then kept; an empty member is what triggers building.
const std::string& TcStyleGuideWin::HTMLCSSDialog() {
    if (fHTMLCSSDialog.empty()) fHTMLCSSDialog = ReplaceBodyRules(HTMLCSSText(), cDialogBodyRule);
    return fHTMLCSSDialog;
}

const std::string& TcStyleGuideWin::HTMLCSSOldStyle() {
    if (fHTMLCSSOldStyle.empty()) fHTMLCSSOldStyle = ReplaceBodyRules(HTMLCSSText(), "");
    return fHTMLCSSOldStyle;
}

// The sheet is marked as the guide's, so a later Apply on this view brings back the field colour
// and the normal sheet. Call this after Apply, not before.
void TcStyleGuideWin::RestoreDialogHTML(QTextBrowser& aView) {
    SetBase(aView, DesktopColor(clBtnFace));
    SetStyleSheetOf(aView, HTMLCSSDialog());
}

// Colours are blue first: 0x00FFFF is yellow, 0x0000FF red. Keywords, data types and functions set
// no background and show the editor's, while the other kinds name the same colour explicitly; a
// new background therefore has to be changed in both places. Kinds such as ctHex have no entry in
// the map.
TCodeEditorStyle TcStyleGuideWin::SQLEditorStyle(bool aClassicLook) {
    TCodeEditorStyle s;
    s.fFileFilter = QStringLiteral("SQL files (*.sql)|*.sql");
    auto& f = s.fFormats;
    if (aClassicLook) {
        s.fBackground = DesktopColor(clNavy);
        s.fFont = EditorFont("FixedSys", 9);
        f[TCodeToken::ctComment] = TokenFormat(0xC0C0C0, 0x800000);
        f[TCodeToken::ctDataType] = f[TCodeToken::ctFunction] = TokenFormat(0x00FFFF);
        f[TCodeToken::ctIdentifier] = TokenFormat(0x00FFFF, 0x800000);
        f[TCodeToken::ctKeyWord] = TokenFormat(0xFFFFFF);
        f[TCodeToken::ctNumber] = f[TCodeToken::ctSymbol] = TokenFormat(0x00FFFF, 0x800000);
        f[TCodeToken::ctString] = TokenFormat(0x0000FF, 0x800000);
    } else {
        s.fBackground = DesktopColor(clWindow);
        s.fFont = EditorFont("Courier New", 9);
        f[TCodeToken::ctComment] = TokenFormat(0x808080, clWindow);
        f[TCodeToken::ctDataType] = f[TCodeToken::ctFunction] = TokenFormat(0x000000);
        f[TCodeToken::ctIdentifier] = TokenFormat(0x800000, clWindow);
        f[TCodeToken::ctKeyWord] = TokenFormat(0x000000);
        f[TCodeToken::ctNumber] = f[TCodeToken::ctSymbol] = TokenFormat(0x000000, clWindow);
        f[TCodeToken::ctString] = TokenFormat(0x0000FF, clWindow);
    }
    return s;
}

TCodeEditorStyle TcStyleGuideWin::PascalEditorStyle(bool aClassicLook) {
    TCodeEditorStyle s;
    auto& f = s.fFormats;
    const bool c = aClassicLook;
    s.fBackground = DesktopColor(c ? clNavy : clWindow);
    s.fFont = EditorFont(c ? "FixedSys" : "Courier New", 9);
    f[TCodeToken::ctAssembler] = TokenFormat(c ? 0x00FF00 : 0x800000);
    // 0xFFFFFFFF is passed here just to reach the style argument; the comment still gets no
    // background.
    f[TCodeToken::ctComment] = c ? TokenFormat(0xC0C0C0) : TokenFormat(0x800000, 0xFFFFFFFF, fsItalic);
    f[TCodeToken::ctDirective] = TokenFormat(0x808080);
    f[TCodeToken::ctIdentifier] = TokenFormat(c ? 0x00FFFF : 0x000000);
    f[TCodeToken::ctKeyWord] = c ? TokenFormat(0xFFFFFF) : TokenFormat(0x800000, 0xFFFFFFFF, fsBold);
    // Blue first again: 0xFFFF00 is cyan, not yellow.
    f[TCodeToken::ctNumber] = f[TCodeToken::ctFloat] = TokenFormat(c ? 0xFFFF00 : 0x000000);
    f[TCodeToken::ctHex] = TokenFormat(c ? 0x0000FF : 0x000000);
    f[TCodeToken::ctSpace] = TokenFormat(c ? 0x00FFFF : 0x000000);
    f[TCodeToken::ctString] = TokenFormat(0x0000FF);
    f[TCodeToken::ctCharacter] = TokenFormat(c ? 0x0000FF : 0x000000);
    f[TCodeToken::ctSymbol] = TokenFormat(c ? 0x00FFFF : 0x000000);
    return s;
}

// Has a single look, on the system window colour. The token formats set no background, so changing
// fBackground is enough to recolour the whole editor.
TCodeEditorStyle TcStyleGuideWin::HTMLEditorStyle() {
    TCodeEditorStyle s;
    auto& f = s.fFormats;
    s.fBackground = DesktopColor(clWindow);
    s.fFont = EditorFont("Courier New", 10);
    f[TCodeToken::ctEntity] = TokenFormat(0x0000FF);
    f[TCodeToken::ctComment] = TokenFormat(0x008000);
    f[TCodeToken::ctIdentifier] = TokenFormat(0x000000, 0xFFFFFFFF, fsBold);
    f[TCodeToken::ctKeyWord] = TokenFormat(0x800080);
    f[TCodeToken::ctSymbol] = TokenFormat(0x000000);
    f[TCodeToken::ctText] = TokenFormat(0x000000);
    f[TCodeToken::ctUndefinedKeyWord] = TokenFormat(0x000000);
    f[TCodeToken::ctValue] = TokenFormat(0xFF0000);
    return s;
}

// Sets background and font alone; the caller must hand fFormats to the highlighter itself.
void TcStyleGuideWin::ApplyEditorStyle(QPlainTextEdit& aEditor, const TCodeEditorStyle& aStyle) {
    SetBase(aEditor, aStyle.fBackground);
    aEditor.setFont(aStyle.fFont);
}

} // namespace vor
