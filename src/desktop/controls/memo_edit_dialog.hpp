// `TfMemoEditDialog`: the large window a long text is edited in. Text and
// memo controls open it on Alt+Down or F2, the grid on a double click in a
// memo column. On a column it edits the field in place (a data-aware memo
// on the field) and puts the field back as it was when cancelled; on a
// plain text it returns the edited text, or the text given when cancelled.
// F3 is OK, Escape and F4 cancel, Ctrl+A selects the whole text; read-only,
// only the OK button shows, at the Cancel button's place.
#pragma once

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <optional>
#include <string>

#include "desktop/base_windows.hpp"

namespace vor {

class TcColumnInfo;
class TcColumnInfoWin;
class TmPanel;
class TmiMemo;

class TfMemoEditDialog : public TfBaseDB {
public:
    TfMemoEditDialog(QWidget* aOwner, TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                     TcVorTransaction* aParentCT);
    ~TfMemoEditDialog() override;
    const char* ClassName() const override { return "TfMemoEditDialog"; }

    //! Edits the column's field of its metadataset in place; the modal result.
    int Execute(TcColumnInfo& aColumnInfo);
    //! Edits aText; the edited text when closed with OK, else aText.
    std::string Execute(const std::string& aCaption, const std::string& aText, bool aReadOnly,
                        int aMaxLength);

    QPlainTextEdit* Memo() const noexcept { return fMemo; }
    bool ReadOnly() const noexcept { return fReadOnly; }
    QPushButton* btnOK() const noexcept { return fOK; }
    QPushButton* btnCancel() const noexcept { return fCancel; }

    //! The memo's content reaches the field, and the window closes with OK.
    void acOKExecute();
    //! Read-only only closes; otherwise the window closes with Cancel and a
    //! column's field gets its value from before back.
    void acCancelExecute();
    void acMemoSelectAllExecute();

protected:
    void showEvent(QShowEvent* aEvent) override;
    //! Escape and the close box cancel as the Cancel button does.
    void reject() override;

private:
    //! The memo of either kind fills the spacer panel.
    void PlaceMemo(QPlainTextEdit& aMemo, int aMaxLength);
    void FormShow();

    TmPanel* pnlMain;
    QWidget* pnlSpacer;
    QWidget* pnlBottom;
    QPushButton* fOK;
    QPushButton* fCancel;
    QAction* acOK;
    QAction* acCancel;
    QAction* acCancelF4;
    QAction* acMemoSelectAll;
    QPlainTextEdit* fMemo = nullptr;
    TmiMemo* fColumnMemo = nullptr;
    bool fReadOnly = false;
    TcColumnInfo* fColumnInfo = nullptr;
    bool fFieldNullBeforeEdit = false;
    std::string fFieldValueBeforeEdit;
};

//! The memo editor a control of a column opens: owned by the active window,
//! on the session and transaction of the column's metadataset, with the
//! column's name as caption and its length as limit. Nullopt when the
//! column has no metadataset (nothing is shown); otherwise the resulting
//! text (aText unchanged when cancelled).
std::optional<std::string> EditColumnMemo(TcColumnInfoWin& aColumn, const std::string& aText, bool aReadOnly);

} // namespace vor
