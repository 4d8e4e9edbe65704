// The base of the client's small modal dialogs: a main panel and a bottom
// panel whose buttons are made on request, with captions in the session
// language and the usual default and cancel buttons.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTextBrowser>
#include <vector>

#include "desktop/desktop_texts.hpp"
#include "desktop/panel.hpp"

namespace vor {

class TcBaseSession;

//! The modal results a dialog ends with (the values callers compare with).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

//! The button kinds, in the order they stand in the button panel.
enum TMsgDlgBtn : int {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose,
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons Buttons(std::initializer_list<TMsgDlgBtn> aKinds) {
    TMsgDlgButtons lSet = 0;
    for (TMsgDlgBtn lKind : aKinds)
        lSet |= 1u << lKind;
    return lSet;
}

enum class TButtonAlignment { baLeft, baRight, baCenter };

//! An HTML view without border, scroll bars or selection; its content height
//! is what dialogs size themselves by.
class THtmlView : public QTextBrowser {
public:
    explicit THtmlView(QWidget* aParent = nullptr);
    //! Lays the document out at the view's width and gives its height.
    int ContentHeight();
};

class TfBaseDialogBox : public QDialog {
public:
    TfBaseDialogBox(QWidget* aOwner, TcBaseSession* aSession);

    //! Stores the alignment and makes the buttons; subclasses extend it to set
    //! their OK button's state right after.
    virtual void Initialize(TMsgDlgButtons aButtons, TButtonAlignment aAlignment);

    TcBaseSession* Session() const noexcept { return fSession; }
    TLanguage Language() const { return SessionLanguage(fSession); }
    TmPanel* pnlMain() const noexcept { return fMain; }
    QWidget* pnlButtons() const noexcept { return fButtonPanel; }
    const std::vector<QPushButton*>& MadeButtons() const noexcept { return fButtons; }
    //! The made button of a kind, nullptr when it was not requested.
    QPushButton* Button(TMsgDlgBtn aKind) const;
    //! Lays the made buttons out again (after the button panel changed width).
    void PlaceButtons();
    //! The average character width and the text height of the form's font.
    static void MeasureFont(const QFont& aFont, double& aAverageWidth, int& aTextHeight);

    //! Shows modally; the modal result.
    int Execute() { return exec(); }

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    //! Places the buttons whenever the button panel changes size.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    //! Closing the window without a button ends with Cancel.
    void reject() override;

private:
    TcBaseSession* fSession;
    TmPanel* fMain;
    QWidget* fButtonPanel;
    TButtonAlignment fButtonAlignment = TButtonAlignment::baCenter;
    std::vector<QPushButton*> fButtons;
    std::vector<TMsgDlgBtn> fButtonKinds;
    QPushButton* fCancelButton = nullptr;
    int fButtonWidth = 0;
    int fButtonHeight = 0;
    int fButtonSpacing = 0;
};

//! The modal result of a button kind.
int ModalResultOf(TMsgDlgBtn aKind);
//! A caption without its first "&", as component names are made.
QString StripAmpersand(const QString& aCaption);

} // namespace vor
