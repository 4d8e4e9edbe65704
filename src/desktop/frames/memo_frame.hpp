// `TfrDefaultMemo`: the MEMO frame: the first column of its field list in
// one editor that fills the frame, under the default frame's navigator.
// `Syntax` SQL, PASCAL or HTML: the syntax editor with that highlighter;
// TEXT (or none) with `SpellCheck` Y: the syntax editor with the spelling
// highlighter when the session has a spell checker, whose right mouse
// button offers replacements of a misspelt word while the record is being
// edited; anything else: the plain memo.
#pragma once

#include <string>
#include <vector>

#include "desktop/frames/default_frame.hpp"

class QMenu;

namespace vor {

class TcColumnInfoWin;
class TmiDBSynEdit;
class TmiMemo;
class TSynHighlighterHunspell;

class TfrDefaultMemo : public TfrDefault, public virtual IMemoFrame {
public:
    explicit TfrDefaultMemo(const TcFrameCreateArgs& aArgs);
    const char* ClassName() const override { return "TfrDefaultMemo"; }

    TmiMemo* Memo() const noexcept { return eMemo; }
    TmiDBSynEdit* MemoSynEdit() const noexcept { return eMemoSynEdit; }
    QMenu* SpellCheckMenu() const noexcept { return pmSpellCheck; }

    QWidget* GetFirstControl() override;
    void FocusFirstControl() override;
    //! Fills the spelling menu for the editor's point aPoint: the
    //! replacements of the misspelt word there (selected), or "No
    //! suggestion found"; empty outside edit mode or on a word spelt right.
    void pmSpellCheckPopup(const QPoint& aPoint);

private:
    QWidget* pnlMemoColor = nullptr;
    TmiMemo* eMemo = nullptr;
    TmiDBSynEdit* eMemoSynEdit = nullptr;
    TcColumnInfoWin* fColumnInfo = nullptr;
    TSynHighlighterHunspell* fSynHighlighterHunspell = nullptr;
    QMenu* pmSpellCheck = nullptr;
    std::vector<std::string> fWordReplaceSuggestions;
};

} // namespace vor
