// Screens without a window, for tests and command-line programs: the
// headless presenter opens each form, wizard or status view on its handler
// with a windowless view (`TcHeadlessView`, implementing `IForm` and
// `IWizard`), records what it was asked to show, and lets code drive and
// close the screens as a user would: edit the datasets, press Next or an
// action, close with OK or Cancel. A closed screen is finalised (its
// transaction committed or rolled back) and freed by `ReleaseClosed`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/actions/view_presenter.hpp"
#include "platform/handlers/base_handler.hpp"

namespace vor {

class TcBaseSession;
class TcHeadlessViewPresenter;

//! The window of one screen: its close query asks the handler; a close by
//! the handler marks it for `ReleaseClosed`.
class TcHeadlessView : public IForm, public IWizard {
public:
    explicit TcHeadlessView(TcHeadlessViewPresenter& aPresenter) : fPresenter(aPresenter) {}
    void SetHandler(TcBaseHandler* aHandler) noexcept { fHandler = aHandler; }
    bool Closing() const noexcept { return fClosing; }

    bool CloseQuery() override;
    void ForceClose() override;
    void ForceSilentFormClose() override { fClosing = true; }
    void BringToFront() override {}
    void SetFormEnabled(bool aEnabled) override { fEnabled = aEnabled; }
    TRect GetFormRect() override { return fRect; }
    void SetFormRect(const TRect& aRect) override { fRect = aRect; }
    int GetActiveFrameIndex1() override { return 0; }
    int GetActiveFrameIndex2() override { return 0; }
    void SetFocussedFrame(IBaseFrame* aFrame, bool aFocusFirstControl) override;
    void UpdateInterface() override { ++fInterfaceUpdates; }
    void BeforePageChange() override { ++fPageChanges; }
    void AfterPageChange() override { --fPageChanges; }
    //! Page changes begun and not ended (0 between changes).
    int OpenPageChanges() const noexcept { return fPageChanges; }
    int InterfaceUpdates() const noexcept { return fInterfaceUpdates; }

private:
    TcHeadlessViewPresenter& fPresenter;
    TcBaseHandler* fHandler = nullptr;
    bool fClosing = false;
    bool fEnabled = true;
    TRect fRect;
    int fPageChanges = 0;
    int fInterfaceUpdates = 0;
};

class TcHeadlessViewPresenter : public IViewPresenter {
public:
    explicit TcHeadlessViewPresenter(TcBaseSession& aSession) : fSession(aSession) {}
    //! Frees the screens still shown, the last opened first.
    ~TcHeadlessViewPresenter() override;

    //! One request: its kind ("FORM", "WIZARD", "STATUSVIEW", "MEMO",
    //! "REPORT", "REPORT_LINKED"), the view or action identifier, and for
    //! views the opened handler with its view.
    struct TShown {
        std::string Kind;
        std::string Identifier;
        bool Modal = false;
        std::unique_ptr<TcHeadlessView> View;
        std::unique_ptr<TcBaseHandler> Handler;
    };
    const std::vector<TShown>& Shown() const noexcept { return fShown; }
    //! Frees the screens shown so far without finalising them (their own transactions roll back).
    void Clear();

    //! Opens a view on a handler made here (tests and tools without default actions).
    TcBaseHandler& Present(const char* aKind, std::unique_ptr<TcViewDef> aViewDef,
                           TcBaseHandler* aParentHandler, const TResumeEvent& aResumeEvent,
                           const TcVariables& aVariables, TcVorTransaction* aParentCT, bool aModal = false);
    //! The user closes the screen (OK or Cancel): close query, close events,
    //! then `ReleaseClosed`. A refused close (or a failed commit) leaves the
    //! screen open with its changes and passes the reason on.
    void Close(TcBaseHandler& aHandler, bool aCancelled);
    //! Finalises and frees every screen whose window was closed, children
    //! first; a child cancelling its parent closes the parent too.
    void ReleaseClosed();
    //! The entry of a handler still shown; null when it is gone.
    const TShown* Find(const TcBaseHandler& aHandler) const;

    bool DoShowForm(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                    const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                    TcVorTransaction* aParentCT) override;
    bool DoShowWizard(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                      const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                      TcVorTransaction* aParentCT) override;
    void DoShowStatusView(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                          TcVariables& aVariables, TcVorTransaction* aParentCT) override;
    void DoEditMemo(TcActionDef& aActionDef, TcMetadataset& aMasterDataset, TcVorTransaction* aCT,
                    TcBaseHandler* aHandler) override;
    void DoExecuteReport(TcActionDef& aActionDef, TcVorTransaction* aCT) override;
    void DoExecuteLinkedReport(TcActionDef& aActionDef, TcVorTransaction* aCT) override;

private:
    void Record(const char* aKind, const std::string& aIdentifier);

    TcBaseSession& fSession;
    std::vector<TShown> fShown;
};

} // namespace vor
