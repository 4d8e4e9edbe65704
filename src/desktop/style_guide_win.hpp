// The style guide on real widgets: fonts measured on the screen, the fields
// of a window coloured and given their fonts, the HTML views given the
// style sheet (`Apply`), and the looks of the code editors. Registered as
// the session's style guide class by `RegisterDesktopClasses`.
#pragma once

#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <map>
#include <string>

#include "platform/session/style_guide.hpp"

class QPlainTextEdit;
class QTextBrowser;
class QWidget;

namespace vor {

//! A style-guide font as a Qt font (the name, points and style bits).
QFont DesktopFont(const TcFont& aFont);
//! A style-guide colour (0x00BBGGRR or a system colour) as a Qt colour.
QColor DesktopColor(TColor aColor);

//! A widget (and everything inside it) as the style guide's target.
class TQtStyleTarget : public IStyleTarget {
public:
    explicit TQtStyleTarget(QWidget& aWidget) : fWidget(aWidget) {}
    QWidget& Widget() const noexcept { return fWidget; }

private:
    QWidget& fWidget;
};

//! The token kinds the code editors colour.
enum class TCodeToken {
    ctAssembler,
    ctCharacter,
    ctComment,
    ctDataType,
    ctDirective,
    ctEntity,
    ctFloat,
    ctFunction,
    ctHex,
    ctIdentifier,
    ctKeyWord,
    ctNumber,
    ctSpace,
    ctString,
    ctSymbol,
    ctText,
    ctUndefinedKeyWord,
    ctValue,
};

//! What a code editor looks like: its background and font, and the format
//! of each kind of token its highlighter marks.
struct TCodeEditorStyle {
    QColor fBackground;
    QFont fFont;
    QString fFileFilter;
    std::map<TCodeToken, QTextCharFormat> fFormats;
};

class TcStyleGuideWin : public TcStyleGuide {
public:
    //! Measures the fonts on the screen (the base measured a model of it).
    TcStyleGuideWin();

    void ReInitFonts() override;
    int TextWidth(const TcFont& aFont, const std::string& aText) const override;
    //! Styles a `TQtStyleTarget`'s widget; other targets are left alone.
    void Apply(IStyleTarget& aComponent, int aViewScriptVersion) override;
    //! Labels, edits, memos, lists, HTML views and white panels of the
    //! widget and everything inside it.
    void ApplyTo(QWidget& aWidget, int aViewScriptVersion);

    int VertLabelCharHeightInt() const noexcept { return fVertLabelCharHeightInt; }
    int HorzLabelCharHeightInt() const noexcept { return fHorzLabelCharHeightInt; }
    int DefaultCharHeightInt() const noexcept { return fDefaultCharHeightInt; }

    //! The style sheet as the HTML views of dialogs get it: its "body "
    //! rules become the dialog's plain font.
    const std::string& HTMLCSSDialog();
    //! The sheet of old-style views: without "body " rules.
    const std::string& HTMLCSSOldStyle();
    //! A view that shows a dialog's text: the dialog's colour and sheet.
    void RestoreDialogHTML(QTextBrowser& aView);

    //! The looks of the SQL, script and HTML editors; with an editor, the
    //! editor takes the background and font too.
    static TCodeEditorStyle SQLEditorStyle(bool aClassicLook);
    static TCodeEditorStyle PascalEditorStyle(bool aClassicLook);
    static TCodeEditorStyle HTMLEditorStyle();
    static void ApplyEditorStyle(QPlainTextEdit& aEditor, const TCodeEditorStyle& aStyle);

private:
    void ApplyOne(QWidget& aWidget, int aViewScriptVersion);
    void SetStyleSheetOf(QTextBrowser& aView, const std::string& aSheet);

    std::string fHTMLCSSDialog;
    std::string fHTMLCSSOldStyle;
    int fVertLabelCharHeightInt = 0;
    int fHorzLabelCharHeightInt = 0;
    int fDefaultCharHeightInt = 0;
};

//! Replaces every line of a style sheet that begins with "body " (ignoring
//! case) by aReplacement.
std::string ReplaceBodyRules(const std::string& aSheet, const std::string& aReplacement);

} // namespace vor
