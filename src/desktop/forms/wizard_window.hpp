// `TfBaseWizard`: the window of a wizard. It creates the wizard handler,
// shows one page per page definition (the frame class by the page's type
// word from the frame registry) in a stack of pages, and drives the handler
// with Back (Ctrl+F12), Next and one button that reads Cancel or Close as
// the current page allows; F12 goes on, or closes on the last page. The
// handler calls back through `IWizard`: the window shows the current page
// and the buttons' state, and freezes its painting (with the hourglass)
// while a page changes. The first page is made with the window, the others
// at the first show (or at once when the registry value
// Common/InitializeWizardsBeforeShow is "Y"); the buttons stay disabled
// until all pages exist. On a handheld device the three buttons leave the
// bottom row for the caption bar of the window inside the main window (the
// window's own top right corner when it is modal), as pictures: the
// configuration images BMP_HANDHELD_WIZARD_PREVIOUS, _NEXT, and _CANCEL or
// _CLOSE as the page allows.
#pragma once

#include <QAction>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "desktop/base_windows.hpp"

class QPushButton;
class QStackedWidget;

namespace vor {

class TcBaseFrameHandler;
class TcViewDef;
class TcWizardHandler;
class TfrBase;

class TfBaseWizard : public TfBaseDefault, public virtual IWizard {
public:
    TfBaseWizard(QWidget* aOwner, TcBaseSession& aSession, std::unique_ptr<TcViewDef> aWizardDef,
                 TcBaseDBHandler* aParentHandler, TcVorTransaction* aParentCT, const TcVariables* aVariables,
                 TResumeEvent aOnResume);
    ~TfBaseWizard() override;
    const char* ClassName() const override { return "TfBaseWizard"; }
    bool IsWizardWindow() const override { return true; }

    TcWizardHandler& WizardHandler();
    QStackedWidget& PageList() const noexcept { return *fPageList; }
    //! The frame of a page handler; null before it is made.
    TfrBase* PageFrame(const TcBaseFrameHandler& aPage) const;
    QPushButton& BackButton() const noexcept { return *fBtnBack; }
    QPushButton& NextButton() const noexcept { return *fBtnNext; }
    QPushButton& CancelCloseButton() const noexcept { return *fBtnCancelClose; }
    QAction& BackAction() noexcept { return fAcBack; }
    QAction& NextAction() noexcept { return fAcNext; }
    QAction& CancelCloseAction() noexcept { return fAcCancelClose; }
    QAction& F12Action() noexcept { return fAcF12; }
    //! All pages exist and the handler's after-show step ran.
    bool Initialized() const noexcept { return fInitialized; }
    //! Asks the handler which buttons are available (also on a timer).
    void UpdateActions();
    //! On a handheld device, once the window is inside the main window: its
    //! frame keeps only the caption, which takes the three buttons from the
    //! right (Cancel/Close, Next, Back) and fills the main window's area.
    void ShowCaptionButtons();

    // IWizard
    void UpdateInterface() override;
    void BeforePageChange() override;
    void AfterPageChange() override;

    void Finalize() override;

protected:
    void InitAfterShow() override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void CreatePageFrame(TcBaseFrameHandler& aPage);
    void FinishPages();
    void UpdateCaption();
    void PlaceOnHandheld();
    //! Puts the buttons at their places in the caption bar (or the corner).
    void PlaceCaptionButtons();

    QWidget* fPnlBottom = nullptr;
    QStackedWidget* fPageList = nullptr;
    QPushButton* fBtnBack = nullptr;
    QPushButton* fBtnNext = nullptr;
    QPushButton* fBtnCancelClose = nullptr;
    QAction fAcBack;
    QAction fAcNext;
    QAction fAcCancelClose;
    QAction fAcF12;
    QTimer fUpdateTimer;
    QString fBackBtnCaption, fNextBtnCaption, fCloseBtnCaption, fCancelBtnCaption;
    //! The handheld pictures of Cancel and Close (empty when not configured).
    QIcon fCancelIcon, fCloseIcon;
    bool fInitialized = false;
    bool fInUpdateHandler = false;
    bool fInitializeBeforeShow = false;
    bool fFirstShowPending = true;
    int fPageChangeDepth = 0;
    std::vector<std::pair<const TcBaseFrameHandler*, TfrBase*>> fPageFrames;
};

} // namespace vor
