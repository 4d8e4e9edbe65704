/*
 * Ties a syntax editor to a data field: a key that would change the text first asks
 * BeginUserChange to open the record, and a change that follows is passed to UserChanged.
 */
#include "desktop/controls/db_syn_edit.hpp"

#include <QKeyEvent>

namespace vor {

TmiDBSynEdit::TmiDBSynEdit(QWidget* aOwner, TcColumnInfoWin* aData)
    : TcSyntaxEditor(aOwner), TmiGenericEdit(aData) {
    InitLink();
    connect(this, &QsciScintilla::textChanged, this, [this] { RunGuarded([this] { UserChanged(); }); });
}

TmiDBSynEdit::~TmiDBSynEdit() = default;

void TmiDBSynEdit::SetAsString(const std::string& aValue) {
    // The flag is restored, not cleared, because ShowFieldValue calls this with it already set.
    const bool lWasShowing = fShowing;
    fShowing = true;
    SetText(aValue);
    fShowing = lWasShowing;
}

void TmiDBSynEdit::keyPressEvent(QKeyEvent* aEvent) {
    // a key that fails is reported; the editor stays as it was
    RunGuarded([&] {
        if (HandleKey(*aEvent)) return;
        const QString lText = aEvent->text();
        // Ctrl+C may carry a control code as its text; that is no typing, so copying leaves the
        // record unopened.
        const bool lTyped = !lText.isEmpty() && (lText.at(0).isPrint() || lText.at(0) == u'\r' ||
                                                 lText.at(0) == u'\n' || lText.at(0) == u'\t');
        const bool lChanges = lTyped || aEvent->matches(QKeySequence::Paste) ||
                              aEvent->matches(QKeySequence::Cut) || aEvent->key() == Qt::Key_Delete ||
                              aEvent->key() == Qt::Key_Backspace;
        if (lChanges && !isReadOnly() && !BeginUserChange()) return;
        TcSyntaxEditor::keyPressEvent(aEvent);
    });
}

} // namespace vor
