/*
 * Wraps QScintilla in an editor that shows either coloured syntax or spelling marks. SetSyntax and
 * SetSpellChecker both replace the one current lexer, so the two modes exclude each other. SQL,
 * Pascal and HTML use the library's lexers, dressed by ApplyStyle with the style guide's formats;
 * view definitions and spelling have custom lexers here, which Scintilla calls through styleText.
 * Positions are byte offsets into UTF-8 text throughout. IsMisspeltAt reads its answer back from
 * the styles the spelling lexer has set.
 */
#include "desktop/syntax_editor.hpp"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexersql.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "desktop/spell_checker.hpp"
#include "desktop/style_guide_win.hpp"

namespace vor {

namespace {

// Which lexer style takes the format of which token kind of the style guide.
using TStyleMap = std::vector<std::pair<int, TCodeToken>>;

// Several lexer styles may share one token kind, so the map goes from style to kind. Data types
// and functions have no style of their own in this lexer and arrive as keyword sets 5 and 6.
// Styles not listed keep the base look that ApplyStyle sets.
const TStyleMap& SQLStyles() {
    static const TStyleMap sMap{
        {QsciLexerSQL::Default, TCodeToken::ctIdentifier},
        {QsciLexerSQL::Identifier, TCodeToken::ctIdentifier},
        {QsciLexerSQL::QuotedIdentifier, TCodeToken::ctIdentifier},
        {QsciLexerSQL::Comment, TCodeToken::ctComment},
        {QsciLexerSQL::CommentLine, TCodeToken::ctComment},
        {QsciLexerSQL::CommentDoc, TCodeToken::ctComment},
        {QsciLexerSQL::Number, TCodeToken::ctNumber},
        {QsciLexerSQL::Keyword, TCodeToken::ctKeyWord},
        {QsciLexerSQL::KeywordSet5, TCodeToken::ctDataType},
        {QsciLexerSQL::KeywordSet6, TCodeToken::ctFunction},
        {QsciLexerSQL::DoubleQuotedString, TCodeToken::ctString},
        {QsciLexerSQL::SingleQuotedString, TCodeToken::ctString},
        {QsciLexerSQL::Operator, TCodeToken::ctSymbol},
    };
    return sMap;
}

// Both bracket forms of comment and of directive get one format each, and an unclosed string looks
// like a closed one.
const TStyleMap& PascalStyles() {
    static const TStyleMap sMap{
        {QsciLexerPascal::Default, TCodeToken::ctIdentifier},
        {QsciLexerPascal::Identifier, TCodeToken::ctIdentifier},
        {QsciLexerPascal::Comment, TCodeToken::ctComment},
        {QsciLexerPascal::CommentParenthesis, TCodeToken::ctComment},
        {QsciLexerPascal::CommentLine, TCodeToken::ctComment},
        {QsciLexerPascal::PreProcessor, TCodeToken::ctDirective},
        {QsciLexerPascal::PreProcessorParenthesis, TCodeToken::ctDirective},
        {QsciLexerPascal::Number, TCodeToken::ctNumber},
        {QsciLexerPascal::HexNumber, TCodeToken::ctHex},
        {QsciLexerPascal::Keyword, TCodeToken::ctKeyWord},
        {QsciLexerPascal::SingleQuotedString, TCodeToken::ctString},
        {QsciLexerPascal::UnclosedString, TCodeToken::ctString},
        {QsciLexerPascal::Character, TCodeToken::ctCharacter},
        {QsciLexerPascal::Operator, TCodeToken::ctSymbol},
        {QsciLexerPascal::Asm, TCodeToken::ctAssembler},
    };
    return sMap;
}

// Unknown tags and attributes get a kind of their own, so they stand out from known ones. Numbers,
// quoted strings and bare values inside a tag all count as values.
const TStyleMap& HTMLStyles() {
    static const TStyleMap sMap{
        {QsciLexerHTML::Default, TCodeToken::ctText},
        {QsciLexerHTML::Tag, TCodeToken::ctKeyWord},
        {QsciLexerHTML::UnknownTag, TCodeToken::ctUndefinedKeyWord},
        {QsciLexerHTML::Attribute, TCodeToken::ctIdentifier},
        {QsciLexerHTML::UnknownAttribute, TCodeToken::ctUndefinedKeyWord},
        {QsciLexerHTML::HTMLNumber, TCodeToken::ctValue},
        {QsciLexerHTML::HTMLDoubleQuotedString, TCodeToken::ctValue},
        {QsciLexerHTML::HTMLSingleQuotedString, TCodeToken::ctValue},
        {QsciLexerHTML::HTMLValue, TCodeToken::ctValue},
        {QsciLexerHTML::OtherInTag, TCodeToken::ctSymbol},
        {QsciLexerHTML::HTMLComment, TCodeToken::ctComment},
        {QsciLexerHTML::Entity, TCodeToken::ctEntity},
    };
    return sMap;
}

// Lays a base look over all styles, then refines the mapped ones. The order matters: a style
// number of -1 means every style, so setting the base last would wipe out the refinements.
void ApplyStyle(QsciLexer& aLexer, const TCodeEditorStyle& aStyle, const TStyleMap& aMap) {
    aLexer.setDefaultFont(aStyle.fFont);
    aLexer.setDefaultPaper(aStyle.fBackground);
    aLexer.setPaper(aStyle.fBackground, -1);
    aLexer.setFont(aStyle.fFont, -1);
    for (const auto& [lStyle, lToken] : aMap) {
        const auto lIt = aStyle.fFormats.find(lToken);
        // A token kind without a format in the style guide keeps the base font and paper.
        if (lIt == aStyle.fFormats.end()) continue;
        const QTextCharFormat& lFormat = lIt->second;
        // Colour is set only when the format names one; otherwise the lexer's own default colour
        // stays.
        if (lFormat.hasProperty(QTextFormat::ForegroundBrush))
            aLexer.setColor(lFormat.foreground().color(), lStyle);
        aLexer.setPaper(lFormat.hasProperty(QTextFormat::BackgroundBrush) ? lFormat.background().color()
                                                                          : aStyle.fBackground,
                        lStyle);
        // Each style starts again from the base font, so bold or italic never carries over from
        // the style before.
        QFont lFont = aStyle.fFont;
        lFont.setBold(lFormat.fontWeight() >= QFont::Bold);
        lFont.setItalic(lFormat.fontItalic());
        lFont.setUnderline(lFormat.fontUnderline());
        aLexer.setFont(lFont, lStyle);
    }
}

} // namespace

// ------------------------------------------------------------------ TcSyntaxEditor

TcSyntaxEditor::TcSyntaxEditor(QWidget* aParent) : QsciScintilla(aParent) {
    // Makes Scintilla store UTF-8, which the byte handling in WordAt and in the spelling lexer
    // relies on.
    setUtf8(true);
    setMarginWidth(0, 0);
    setMarginWidth(1, 0);
    setMarginLineNumbers(0, false);
    setFrameShape(QFrame::NoFrame);
    // Applies to line ends typed from now on; text set later is not converted by it.
    setEolMode(EolUnix);
    // the caret stays inside the text (no virtual space past the line end)
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS, SCVS_NONE);
    SendScintilla(SCI_SETHSCROLLBAR, 0);
    setWrapMode(WrapWord);
}

TcSyntaxEditor::~TcSyntaxEditor() {
    // the lexer is the editor's child; detach it before Scintilla goes
    setLexer(nullptr);
}

// Builds and styles the new lexer completely before attaching it. For synNone it returns early and
// leaves the editor without a lexer.
void TcSyntaxEditor::SetSyntax(TSyntax aSyntax, bool aClassicLook) {
    QsciLexer* lOld = lexer();
    // Detached before it is deleted, so the editor never holds a pointer to a dead lexer. The
    // first call has no old lexer, and deleting null does nothing.
    setLexer(nullptr);
    delete lOld;
    // The deleted lexer may have been the spelling one. This pointer is either null or the current
    // lexer, and IsMisspeltAt depends on that.
    fSpelling = nullptr;
    fSyntax = aSyntax;
    QsciLexer* lLexer = nullptr;
    switch (aSyntax) {
    case TSyntax::synNone:
        return;
    case TSyntax::synSQL: {
        auto* l = new QsciLexerSQL(this);
        ApplyStyle(*l, TcStyleGuideWin::SQLEditorStyle(aClassicLook), SQLStyles());
        lLexer = l;
        break;
    }
    case TSyntax::synPascal: {
        auto* l = new QsciLexerPascal(this);
        ApplyStyle(*l, TcStyleGuideWin::PascalEditorStyle(aClassicLook), PascalStyles());
        lLexer = l;
        break;
    }
    case TSyntax::synHTML: {
        auto* l = new QsciLexerHTML(this);
        // The HTML style has no classic variant, so aClassicLook has no effect here.
        ApplyStyle(*l, TcStyleGuideWin::HTMLEditorStyle(), HTMLStyles());
        lLexer = l;
        break;
    }
    case TSyntax::synViewDefinition:
        lLexer = new TSynHighlighterViewDefinition(this, aClassicLook);
        break;
    }
    setLexer(lLexer);
}

// A null checker just switches spelling off and leaves plain text. Otherwise the lexer keeps the
// bare pointer, so the checker must outlive it or be replaced here first. The font is the editor's
// at the time of the call.
void TcSyntaxEditor::SetSpellChecker(TcSpellChecker* aChecker) {
    SetSyntax(TSyntax::synNone);
    if (!aChecker) return;
    fSpelling = new TSynHighlighterHunspell(this, aChecker, font());
    setLexer(fSpelling);
}

std::string TcSyntaxEditor::Text() const {
    return text().toStdString();
}

void TcSyntaxEditor::SetText(const std::string& aText) {
    // The size is passed along, so the conversion does not stop at a terminator.
    setText(QString::fromUtf8(aText.data(), qsizetype(aText.size())));
}

void TcSyntaxEditor::SetWordWrap(bool aValue) {
    setWrapMode(aValue ? WrapWord : WrapNone);
}

// Gives -1 when no character is close to the point. WordAt and IsMisspeltAt both refuse negative
// positions, so the result can be handed on unchecked.
int TcSyntaxEditor::PositionAt(const QPoint& aPoint) const {
    return static_cast<int>(const_cast<TcSyntaxEditor*>(this)->SendScintilla(
        SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(aPoint.x()), static_cast<long>(aPoint.y())));
}

// Finds the word around a byte position, with aEnd one past its last byte. In "ab cd", position 4
// gives start 3 and end 5, while position 2, the blank, gives false. Both outputs stay untouched
// on false. The position just behind the last byte is refused as well.
bool TcSyntaxEditor::WordAt(int aPosition, int& aStart, int& aEnd) const {
    const QByteArray lBytes = const_cast<TcSyntaxEditor*>(this)->bytes(0, length());
    const int lSize = static_cast<int>(lBytes.size()) - 1; // bytes() ends with a 0
    if (aPosition < 0 || aPosition >= lSize) return false;
    // The same test as in the spelling lexer, so a word found here has the same bounds as the word
    // that was checked.
    const auto lWord = [&](int i) { return TSynHighlighterHunspell::IsIdentChar(uint8_t(lBytes[i])); };
    if (!lWord(aPosition)) return false;
    aStart = aPosition;
    while (aStart > 0 && lWord(aStart - 1))
        --aStart;
    aEnd = aPosition;
    while (aEnd < lSize && lWord(aEnd))
        ++aEnd;
    return true;
}

bool TcSyntaxEditor::IsMisspeltAt(int aPosition) const {
    if (!fSpelling || aPosition < 0) return false;
    // the styles of the whole text, also where it was never drawn
    const_cast<TcSyntaxEditor*>(this)->SendScintilla(SCI_COLOURISE, 0UL, -1L);
    const long lStyle = const_cast<TcSyntaxEditor*>(this)->SendScintilla(
        SCI_GETSTYLEAT, static_cast<unsigned long>(aPosition));
    // Without a spelling lexer the method has already returned; style numbers of other lexers
    // could equal tkUnknownWord by chance.
    return lStyle == TSynHighlighterHunspell::tkUnknownWord;
}

void TcSyntaxEditor::ReplaceSelection(const std::string& aText) {
    replaceSelectedText(QString::fromUtf8(aText.data(), qsizetype(aText.size())));
}

void TcSyntaxEditor::contextMenuEvent(QContextMenuEvent* aEvent) {
    // A set handler replaces the built-in menu entirely; the base class is not called in addition.
    if (OnContextMenu)
        OnContextMenu(*aEvent);
    else
        QsciScintilla::contextMenuEvent(aEvent);
}

void TcSyntaxEditor::keyPressEvent(QKeyEvent* aEvent) {
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+A and the like still reach Scintilla.
    if (aEvent->key() == Qt::Key_A && aEvent->modifiers() == Qt::ControlModifier) {
        selectAll(true);
        return;
    }
    QsciScintilla::keyPressEvent(aEvent);
}

// ------------------------------------------------------------------ TSynHighlighterViewDefinition

TSynHighlighterViewDefinition::TSynHighlighterViewDefinition(QObject* aOwner, bool aClassicLook)
    : QsciLexerCustom(aOwner) {
    QFont lFont(aClassicLook ? QStringLiteral("FixedSys") : QStringLiteral("Courier New"), 9);
    lFont.setStyleHint(QFont::Monospace);
    const QColor lNavy(0, 0, 128), lYellow(255, 255, 0), lSilver(192, 192, 192), lRed(255, 0, 0);
    const QColor lPaper = aClassicLook ? lNavy : QColor(255, 255, 255);
    const QColor lText = aClassicLook ? lYellow : QColor(0, 0, 0);
    setDefaultFont(lFont);
    setDefaultPaper(lPaper);
    setDefaultColor(lText);
    // Every style gets font, colour and paper explicitly. The classic look tells kinds apart by
    // colour alone, on navy; the other look adds italic to comments and bold to keywords, since
    // both are navy there.
    for (int lStyle = 0; lStyle < tkCount; ++lStyle) {
        QFont lStyleFont = lFont;
        QColor lColor = lText;
        if (lStyle == tkComment) {
            lColor = aClassicLook ? lSilver : lNavy;
            lStyleFont.setItalic(!aClassicLook);
        } else if (lStyle == tkKeyword) {
            lColor = aClassicLook ? QColor(255, 255, 255) : lNavy;
            lStyleFont.setBold(!aClassicLook);
        } else if (lStyle == tkString) {
            lColor = lRed;
        }
        setFont(lStyleFont, lStyle);
        setColor(lColor, lStyle);
        setPaper(lPaper, lStyle);
    }
}

// The names stand in the order of the style values, so a new kind needs its name at the same
// place. An empty result marks a number as no style, and QScintilla then skips it when it sets
// something for all styles.
QString TSynHighlighterViewDefinition::description(int aStyle) const {
    static const char* const sNames[] = {"Identifier", "Comment", "Keyword", "String", "Number", "Symbol"};
    return aStyle >= 0 && aStyle < tkCount ? QString::fromLatin1(sNames[aStyle]) : QString();
}

// Returns one kind for each byte of the text. Each turn of the loop takes one token from i up to
// lEnd, which is always past i, so the scan ends. For "{x} END" bytes 0 to 2 are comment, byte 3
// is identifier and bytes 4 to 6 are keyword. Blanks and line ends have no kind of their own and
// stay identifiers.
std::vector<TSynHighlighterViewDefinition::TtkTokenKind>
TSynHighlighterViewDefinition::Tokens(const QByteArray& aText) {
    static const char* const sKeywords[] = {
        "STATUSVIEW",    "COLUMN",       "FIELD",    "FORM",        "DOMAIN", "ACTION",
        "DATASET",       "END",          "FRAMEBAR", "FILTERFIELD", "PAGE",   "FRAME",
        "VIRTUALCOLUMN", "VIRTUALFIELD", "WIZARD",   "ACTIONGROUP", "MENU"};
    const auto lSize = static_cast<size_t>(aText.size());
    std::vector<TtkTokenKind> lKinds(lSize, tkIdentifier);
    const auto lWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t i = 0;
    while (i < lSize) {
        const char c = aText[qsizetype(i)];
        size_t lEnd = i + 1;
        TtkTokenKind lKind = tkIdentifier;
        // Gives the position just behind the closing mark, or the end of the text when there is
        // none, so an unclosed comment runs to the end.
        const auto lFind = [&](const char* aClose) {
            const qsizetype lAt = aText.indexOf(aClose, qsizetype(i) + 1);
            return lAt < 0 ? lSize : size_t(lAt) + std::strlen(aClose);
        };
        if (c == '(' && i + 1 < lSize && aText[qsizetype(i + 1)] == '*') {
            lKind = tkComment;
            lEnd = lFind("*)");
        } else if (c == '{') {
            lKind = tkComment;
            lEnd = lFind("}");
        } else if (c == '/' && i + 1 < lSize && aText[qsizetype(i + 1)] == '/') {
            lKind = tkComment;
            // The line break is not part of the comment; it becomes a token of its own.
            const qsizetype lLine = aText.indexOf('\n', qsizetype(i));
            lEnd = lLine < 0 ? lSize : size_t(lLine);
        } else if (c == '\'' || c == '"') {
            lKind = tkString;
            const qsizetype lClose = aText.indexOf(c, qsizetype(i) + 1);
            const qsizetype lLine = aText.indexOf('\n', qsizetype(i));
            // A string ends behind the next quote of the same sort, but never crosses a line: if
            // that quote is missing or lies on a later line, the string stops before the line
            // break. An open quote thus colours one line at most.
            lEnd = lClose < 0 || (lLine >= 0 && lClose > lLine) ? (lLine < 0 ? lSize : size_t(lLine))
                                                                : size_t(lClose) + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            lKind = tkNumber;
            while (lEnd < lSize && std::isdigit(static_cast<unsigned char>(aText[qsizetype(lEnd)])))
                ++lEnd;
        } else if (lWordChar(c)) {
            while (lEnd < lSize && lWordChar(aText[qsizetype(lEnd)]))
                ++lEnd;
            // Compared in upper case and as a whole word: "end" is a keyword, "ending" is not.
            const QByteArray lWord = aText.mid(qsizetype(i), qsizetype(lEnd - i)).toUpper();
            for (const char* lKeyword : sKeywords)
                if (lWord == lKeyword) lKind = tkKeyword;
        } else if (std::ispunct(static_cast<unsigned char>(c))) {
            lKind = tkSymbol;
        }
        std::fill(lKinds.begin() + std::ptrdiff_t(i), lKinds.begin() + std::ptrdiff_t(lEnd), lKind);
        i = lEnd;
    }
    return lKinds;
}

// The requested range is ignored and everything is styled from the start at each call.
void TSynHighlighterViewDefinition::styleText(int, int) {
    QsciScintilla* lEditor = editor();
    if (!lEditor) return;
    // a comment may open lines before the range: the whole (small) text is styled
    const QByteArray lBytes = lEditor->bytes(0, lEditor->length());
    const QByteArray lText = lBytes.left(lBytes.size() - 1); // bytes() ends with a 0
    const std::vector<TtkTokenKind> lKinds = Tokens(lText);
    // Each setStyling call goes on where the last one ended. The runs must therefore cover the
    // text without gaps, or all later colours would shift.
    startStyling(0);
    size_t i = 0;
    while (i < lKinds.size()) {
        size_t lEnd = i + 1;
        // Joins neighbours of equal kind, so Scintilla gets one call per run and not one per byte.
        while (lEnd < lKinds.size() && lKinds[lEnd] == lKinds[i])
            ++lEnd;
        setStyling(int(lEnd - i), lKinds[i]);
        i = lEnd;
    }
}

// ------------------------------------------------------------------ TSynHighlighterHunspell

TSynHighlighterHunspell::TSynHighlighterHunspell(QObject* aOwner, TcSpellChecker* aSpellCheck,
                                                 const QFont& aFont)
    : QsciLexerCustom(aOwner), fSpellCheck(aSpellCheck) {
    setDefaultFont(aFont);
    // The base font goes to all styles first; the unknown word's underline and red must come after
    // it, or they would be overwritten.
    setFont(aFont, -1);
    QFont lUnderlined = aFont;
    lUnderlined.setUnderline(true);
    setFont(lUnderlined, tkUnknownWord);
    setColor(QColor(0xc0, 0, 0), tkUnknownWord);
}

QString TSynHighlighterHunspell::description(int aStyle) const {
    switch (aStyle) {
    case tkIdentifier:
        return QStringLiteral("Identifier");
    case tkSpace:
        return QStringLiteral("Space");
    case tkUnknownWord:
        return QStringLiteral("Unknown word");
    case tkUnknown:
        return QStringLiteral("Unknown");
    case tkNull:
        return QStringLiteral("Null");
    case tkString:
        return QStringLiteral("String");
    default:
        return {};
    }
}

// Bytes from 128 up count as letters, which keeps multi-byte UTF-8 characters whole inside a word.
// Underscore and apostrophe do not count, so "foo_bar" is checked as foo and bar.
bool TSynHighlighterHunspell::IsIdentChar(unsigned char aChar) noexcept {
    return (aChar >= '0' && aChar <= '9') || (aChar >= 'A' && aChar <= 'Z') ||
           (aChar >= 'a' && aChar <= 'z') || aChar >= 128;
}

void TSynHighlighterHunspell::styleText(int aStart, int aEnd) {
    QsciScintilla* lEditor = editor();
    if (!lEditor || aEnd <= aStart) return;
    // whole words only: start at the beginning of the line
    const int lLine = static_cast<int>(lEditor->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, aStart));
    // Scintilla may ask from the middle of a line; going back to its start keeps a word from being
    // checked as a fragment.
    aStart = static_cast<int>(lEditor->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, lLine));
    const QByteArray lBytes = lEditor->bytes(aStart, aEnd);
    // Leaves out the 0 that bytes() adds, which would otherwise be styled as one byte too many.
    const int lSize = std::min(static_cast<int>(lBytes.size()), aEnd - aStart);
    startStyling(aStart);
    int lRun = 0;
    while (lRun < lSize) {
        const auto c = static_cast<unsigned char>(lBytes[lRun]);
        int lLength = 1;
        int lStyle = tkUnknown;
        // The tests for 0, 13 and 10 must precede the one for bytes up to 32, which would swallow
        // them all.
        if (c == 0) {
            lStyle = tkNull;
        } else if (c == 13) {
            lStyle = tkSpace;
            // A CR LF pair is taken as one token of two bytes.
            if (lRun + 1 < lSize && lBytes[lRun + 1] == 10) lLength = 2;
        } else if (c == 10) {
            lStyle = tkSpace;
        } else if (c <= 32 || c == '_') {
            lStyle = tkSpace;
            while (lRun + lLength < lSize) {
                const auto n = static_cast<unsigned char>(lBytes[lRun + lLength]);
                // Line ends and 0 stop the run of blanks because they have branches of their own.
                // An underscore stops it too and starts a new run.
                if (n > 32 || n == 10 || n == 13 || n == 0) break;
                ++lLength;
            }
        } else if (IsIdentChar(c)) {
            while (lRun + lLength < lSize && IsIdentChar(static_cast<unsigned char>(lBytes[lRun + lLength])))
                ++lLength;
            const std::string lWord(lBytes.constData() + lRun, static_cast<size_t>(lLength));
            // Without a checker every word counts as known. The checker gets the word's raw UTF-8
            // bytes.
            lStyle = !fSpellCheck || fSpellCheck->Spell(lWord) ? tkIdentifier : tkUnknownWord;
        }
        // Other characters, such as punctuation, arrive here as single bytes of style tkUnknown.
        // The length is at least 1, so the loop always moves on.
        setStyling(lLength, lStyle);
        lRun += lLength;
    }
}

} // namespace vor
