/*
 * Shows one column of a record in a single editor, which is either a plain memo or a syntax
 * editor. The constructor makes that choice once, from the frame definition, so exactly one of the
 * two editor pointers is set afterwards and the focus methods test which. The editor gets its data
 * source and field there too, and is registered with the column. When spelling is on, a right
 * click rebuilds the menu for the word under the mouse, and a chosen entry replaces the selection
 * made while the menu was filled.
 */
#include "desktop/frames/memo_frame.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLayout>
#include <QMenu>
#include <QShortcut>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_syn_edit.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/session/win_session.hpp"
#include "desktop/spell_checker.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/style_guide.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

QColor ColumnColour(const TcColumnInfo& aColumn) {
    return DesktopColor(aColumn.EditColor);
}

} // namespace

TfrDefaultMemo::TfrDefaultMemo(const TcFrameCreateArgs& aArgs) : TfrDefault(aArgs, false) {
    const std::vector<TcColumnInfo*>& lFields = Handler()->FieldList();
    if (lFields.empty()) RaiseInternalError("TfrDefaultMemo.Create", "List index out of bounds (0).");
    // The cast gives null for a column that is not a desktop one; the raise below stops that here,
    // because the rest of the constructor uses the pointer without testing it.
    fColumnInfo = dynamic_cast<TcColumnInfoWin*>(lFields.front());
    if (!fColumnInfo) RaiseDeveloperErrorFmt("Column %s not found.", {Handler()->BaseFrameDef().FieldList()});
    TcMetadataset* lMDS = Handler()->MDS();
    TcBaseFrameDef& lDef = Handler()->BaseFrameDef();
    TcStyleGuide& lSG = Session()->SG();

    // The panel lies behind the editor and carries the column's colour, which shows as a border
    // through the 2 pixel margins. Qt paints its Window colour only because autoFillBackground is
    // on.
    pnlMemoColor = new QWidget(MainArea());
    pnlMemoColor->setObjectName("pnlMemoColor");
    pnlMemoColor->setAutoFillBackground(true);
    auto* lLayout = new QVBoxLayout(pnlMemoColor);
    lLayout->setContentsMargins(2, 2, 2, 2);
    MainArea()->layout()->addWidget(pnlMemoColor);

    // Upper-casing makes sql and SQL choose the same editor. SpellCheck and WordWrap are compared
    // as written, so a small y does not switch spelling on.
    std::string lSyntax = UpperCase(lDef.AttributeAsString("Syntax"));
    if (lSyntax.empty()) lSyntax = "TEXT";
    TcSpellChecker* lChecker = nullptr;
    const bool lSpelling = lSyntax == "TEXT" && lDef.AttributeAsString("SpellCheck") == "Y";
    // The checker stays null when the session is not a desktop session. The test on lSpelling
    // below still picks the syntax editor then, only without the highlighter and the menu.
    if (lSpelling)
        if (auto* lWinSession = dynamic_cast<TcBaseWinSession*>(Session()))
            lChecker = lWinSession->GetSpellCheck();
    if (lSyntax == "SQL" || lSyntax == "PASCAL" || lSyntax == "HTML" || lSpelling) {
        eMemoSynEdit = new TmiDBSynEdit(pnlMemoColor, fColumnInfo);
        eMemoSynEdit->setObjectName("eMemoSynEdit");
        if (lSyntax == "SQL") eMemoSynEdit->SetSyntax(TSyntax::synSQL);
        if (lSyntax == "PASCAL") eMemoSynEdit->SetSyntax(TSyntax::synPascal);
        if (lSyntax == "HTML") eMemoSynEdit->SetSyntax(TSyntax::synHTML);
        if (lChecker) {
            eMemoSynEdit->setFont(DesktopFont(lSG.MemoFont()));
            eMemoSynEdit->SetSpellChecker(lChecker);
            fSynHighlighterHunspell = eMemoSynEdit->SpellingHighlighter();
            pmSpellCheck = new QMenu(this);
            pmSpellCheck->setObjectName("pmSpellCheck");
            // The menu is filled anew at each right click, as its entries depend on the word
            // clicked. An empty menu is not shown.
            eMemoSynEdit->OnContextMenu = [this](QContextMenuEvent& aEvent) {
                RunGuarded([&] {
                    pmSpellCheckPopup(aEvent.pos());
                    if (!pmSpellCheck->isEmpty()) pmSpellCheck->exec(aEvent.globalPos());
                });
            };
        }
        lLayout->addWidget(eMemoSynEdit);
        if (lMDS) eMemoSynEdit->SetDataSource(&lMDS->DataSource());
        eMemoSynEdit->SetDataField(fColumnInfo->Fieldname);
        eMemoSynEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        eMemoSynEdit->SetReadOnly(fColumnInfo->Readonly());
        fColumnInfo->AddEdit(eMemoSynEdit);
        eMemoSynEdit->SetWordWrap(lDef.AttributeAsString("WordWrap") != "N");
    } else {
        eMemo = new TmiMemo(pnlMemoColor, fColumnInfo);
        eMemo->setObjectName("eMemo");
        eMemo->setFrameShape(QFrame::NoFrame);
        eMemo->setFont(DesktopFont(lSG.MemoFont()));
        lLayout->addWidget(eMemo);
        if (lMDS) eMemo->SetDataSource(&lMDS->DataSource());
        eMemo->SetDataField(fColumnInfo->Fieldname);
        eMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        eMemo->MaxLength = std::max(fColumnInfo->Length, 0);
        eMemo->SetReadOnly(fColumnInfo->Readonly());
        // Ctrl+A selects the whole text
        auto* lSelectAll = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), eMemo);
        // With this context the shortcut answers only while the memo itself has the focus, so
        // Ctrl+A keeps its meaning in other controls.
        lSelectAll->setContext(Qt::WidgetShortcut);
        QObject::connect(lSelectAll, &QShortcut::activated, eMemo, [this] { eMemo->selectAll(); });
        fColumnInfo->AddEdit(eMemo);
        if (lMDS) lMDS->SetDefaultFieldColor(fColumnInfo->Fieldname);
    }
    QPalette lPalette = pnlMemoColor->palette();
    lPalette.setColor(QPalette::Window, ColumnColour(*fColumnInfo));
    pnlMemoColor->setPalette(lPalette);
    // the memo's size from the column's display height and length
    const int lHeight = lSG.ConvertHeight(lSG.MemoCharHeight(), std::max(fColumnInfo->DisplayHeight, 1)) + 4;
    const int lWidth = lSG.ConvertWidth(lSG.MemoCharWidth(), fColumnInfo->DisplayLength(), 0) + 4;
    // The memo's height comes on top of what the base frame already asked for, while the width is
    // shared and so takes the larger value. With 30 by 200 asked before and a memo of 104 by 404,
    // the result is 134 high and 404 wide. The 4 in both sizes is the panel's margin on two sides.
    fRequestedHeight += lHeight;
    fRequestedWidth = std::max(fRequestedWidth, lWidth);
}

QWidget* TfrDefaultMemo::GetFirstControl() {
    if (eMemo) return eMemo;
    return eMemoSynEdit;
}

// A hidden or disabled editor is passed over, and the focus then stays where it was.
void TfrDefaultMemo::FocusFirstControl() {
    if (eMemo && eMemo->isVisible() && eMemo->isEnabled())
        eMemo->setFocus();
    else if (eMemoSynEdit && eMemoSynEdit->isVisible() && eMemoSynEdit->isEnabled())
        eMemoSynEdit->setFocus();
}

// Clears the menu and the word list first, so that each early return leaves an empty menu, which
// the caller does not show. The menu must exist, which it does only when the constructor got a
// spell checker.
void TfrDefaultMemo::pmSpellCheckPopup(const QPoint& aPoint) {
    pmSpellCheck->clear();
    fWordReplaceSuggestions.clear();
    if (!eMemoSynEdit || !fSynHighlighterHunspell) return;
    const int lPosition = eMemoSynEdit->PositionAt(aPoint);
    TcMetadataset* lMDS = Handler()->MDS();
    if (!lMDS || !lMDS->InEditMode() || !eMemoSynEdit->IsMisspeltAt(lPosition)) return;
    int lStart = 0;
    int lEnd = 0;
    if (!eMemoSynEdit->WordAt(lPosition, lStart, lEnd)) return;
    // Override cursors form a stack for the whole application, so each one set must be restored
    // once, also when the lookup throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        int lLine = 0, lIndex = 0, lEndLine = 0, lEndIndex = 0;
        eMemoSynEdit->lineIndexFromPosition(lStart, &lLine, &lIndex);
        eMemoSynEdit->lineIndexFromPosition(lEnd, &lEndLine, &lEndIndex);
        // The selection serves twice: its text is the word looked up, and it is what the chosen
        // menu entry replaces later.
        eMemoSynEdit->setSelection(lLine, lIndex, lEndLine, lEndIndex);
        const std::string lWord = StdStr(eMemoSynEdit->selectedText());
        fWordReplaceSuggestions = fSynHighlighterHunspell->SpellCheck()->Suggest(lWord);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // This entry keeps the menu from being empty, so the user sees an answer; it has no handler,
    // and choosing it changes nothing.
    if (fWordReplaceSuggestions.empty()) {
        QAction* lNone = pmSpellCheck->addAction(QStringLiteral("No suggestion found"));
        lNone->setData(-1);
        return;
    }
    for (size_t i = 0; i < fWordReplaceSuggestions.size(); ++i) {
        QAction* lItem = pmSpellCheck->addAction(QStr(fWordReplaceSuggestions[i]));
        lItem->setData(static_cast<int>(i));
        // The handler keeps the index and not the word, and the list is a member that the next
        // popup clears, hence the range test before use.
        QObject::connect(lItem, &QAction::triggered, this, [this, i] {
            RunGuarded([this, i] {
                if (i < fWordReplaceSuggestions.size())
                    eMemoSynEdit->ReplaceSelection(fWordReplaceSuggestions[i]);
            });
        });
    }
}

} // namespace vor
