// The desktop's one syntax editor (QScintilla): plain text, or SQL, the
// script dialect, HTML or the view-definition language with their
// highlighters and the style guide's colours, or text whose misspelt words are underlined by the spelling
// highlighter. Memo frames, HTML edit frames, the script editor and the
// SQL editor all use it. Positions are byte offsets into the UTF-8 text.
#pragma once

#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciscintilla.h>
#include <functional>
#include <string>
#include <vector>

namespace vor {

class TcSpellChecker;
class TSynHighlighterHunspell;

enum class TSyntax { synNone, synSQL, synPascal, synHTML, synViewDefinition };

class TcSyntaxEditor : public QsciScintilla {
public:
    explicit TcSyntaxEditor(QWidget* aParent = nullptr);
    ~TcSyntaxEditor() override;

    //! A highlighter for the syntax, coloured as the style guide says
    //! (aClassicLook: the classic colours of SQL and script); synNone: none.
    void SetSyntax(TSyntax aSyntax, bool aClassicLook = false);
    TSyntax Syntax() const noexcept { return fSyntax; }
    //! The spelling highlighter over a checker the caller keeps (null: none).
    void SetSpellChecker(TcSpellChecker* aChecker);
    TSynHighlighterHunspell* SpellingHighlighter() const noexcept { return fSpelling; }

    std::string Text() const;
    void SetText(const std::string& aText);
    void SetWordWrap(bool aValue);
    //! The byte position under a point of the widget (-1 outside the text).
    int PositionAt(const QPoint& aPoint) const;
    //! The word around aPosition (word characters as the spelling
    //! highlighter counts them); false when there is none.
    bool WordAt(int aPosition, int& aStart, int& aEnd) const;
    //! Whether the spelling highlighter marked the byte at aPosition misspelt.
    bool IsMisspeltAt(int aPosition) const;
    //! Replaces the selection by aText.
    void ReplaceSelection(const std::string& aText);
    //! Before the context menu shows; the editor's own menu when not set.
    std::function<void(QContextMenuEvent& aEvent)> OnContextMenu;

protected:
    void contextMenuEvent(QContextMenuEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;

private:
    TSyntax fSyntax = TSyntax::synNone;
    TSynHighlighterHunspell* fSpelling = nullptr;
};

//! The spelling highlighter: words (runs of digits, letters and every byte
//! of 128 and above) that the checker refuses get the underlined style
//! `tkUnknownWord`; spaces, line ends and "_" are `tkSpace`; every other
//! character `tkUnknown`.
class TSynHighlighterHunspell : public QsciLexerCustom {
public:
    enum TtkTokenKind { tkIdentifier, tkNull, tkSpace, tkString, tkUnknownWord, tkUnknown };
    //! The words in aFont; misspelt ones underlined.
    TSynHighlighterHunspell(QObject* aOwner, TcSpellChecker* aSpellCheck, const QFont& aFont);
    const char* language() const override { return "HunspellHighlighter"; }
    QString description(int aStyle) const override;
    void styleText(int aStart, int aEnd) override;
    TcSpellChecker* SpellCheck() const noexcept { return fSpellCheck; }
    static bool IsIdentChar(unsigned char aChar) noexcept;

private:
    TcSpellChecker* fSpellCheck;
};

//! The view-definition language: its section keywords, the comments
//! (* *), { } and // to the end of the line, quoted strings, numbers and
//! symbols, in the default or the classic look.
class TSynHighlighterViewDefinition : public QsciLexerCustom {
public:
    enum TtkTokenKind { tkIdentifier, tkComment, tkKeyword, tkString, tkNumber, tkSymbol, tkCount };
    TSynHighlighterViewDefinition(QObject* aOwner, bool aClassicLook);
    const char* language() const override { return "ViewDefinition"; }
    QString description(int aStyle) const override;
    void styleText(int aStart, int aEnd) override;
    //! The token kind of each byte of aText, from its start.
    static std::vector<TtkTokenKind> Tokens(const QByteArray& aText);
};

} // namespace vor
