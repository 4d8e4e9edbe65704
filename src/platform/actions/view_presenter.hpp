// What the front end does when an action opens a view, edits a memo or runs
// a report: the desktop client draws a window, the web application a page.
// `TcHeadlessViewPresenter` opens each view without a window (its datasets
// open on the session) and records what it was asked to show, for tests and
// command-line programs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/actions/form_handler.hpp"

namespace vor {

class TcActionDef;
class TcMetadataset;

//! Called with the result when a modal view closes.
using TResumeEvent = std::function<void(int aModalResult)>;

class IViewPresenter {
public:
    virtual ~IViewPresenter() = default;
    //! aParentHandler and aParentCT are null for a view that opens on its own.
    virtual bool DoShowForm(std::unique_ptr<TcViewDef> aViewDef, TcFormHandler* aParentHandler,
                            const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                            TcVorTransaction* aParentCT) = 0;
    virtual bool DoShowWizard(std::unique_ptr<TcViewDef> aViewDef, TcFormHandler* aParentHandler,
                              const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                              TcVorTransaction* aParentCT) = 0;
    virtual void DoShowStatusView(std::unique_ptr<TcViewDef> aViewDef, TcFormHandler* aParentHandler,
                                  TcVariables& aVariables, TcVorTransaction* aParentCT) = 0;
    virtual void DoEditMemo(TcActionDef& aActionDef, TcMetadataset& aMasterDataset, TcVorTransaction* aCT,
                            TcFormHandler* aHandler) = 0;
    virtual void DoExecuteReport(TcActionDef& aActionDef, TcVorTransaction* aCT) = 0;
    virtual void DoExecuteLinkedReport(TcActionDef& aActionDef, TcVorTransaction* aCT) = 0;
};

class TcHeadlessViewPresenter : public IViewPresenter {
public:
    explicit TcHeadlessViewPresenter(TcBaseSession& aSession) : fSession(aSession) {}

    //! One request: its kind ("FORM", "WIZARD", "STATUSVIEW", "MEMO",
    //! "REPORT", "REPORT_LINKED"), the view or action identifier, and for
    //! views the opened handler with its variables.
    struct TShown {
        std::string Kind;
        std::string Identifier;
        bool Modal = false;
        std::unique_ptr<TcFormHandler> Handler;
    };
    const std::vector<TShown>& Shown() const noexcept { return fShown; }
    //! Closes the views shown so far.
    void Clear() { fShown.clear(); }

    bool DoShowForm(std::unique_ptr<TcViewDef> aViewDef, TcFormHandler* aParentHandler,
                    const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                    TcVorTransaction* aParentCT) override;
    bool DoShowWizard(std::unique_ptr<TcViewDef> aViewDef, TcFormHandler* aParentHandler,
                      const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                      TcVorTransaction* aParentCT) override;
    void DoShowStatusView(std::unique_ptr<TcViewDef> aViewDef, TcFormHandler* aParentHandler,
                          TcVariables& aVariables, TcVorTransaction* aParentCT) override;
    void DoEditMemo(TcActionDef& aActionDef, TcMetadataset& aMasterDataset, TcVorTransaction* aCT,
                    TcFormHandler* aHandler) override;
    void DoExecuteReport(TcActionDef& aActionDef, TcVorTransaction* aCT) override;
    void DoExecuteLinkedReport(TcActionDef& aActionDef, TcVorTransaction* aCT) override;

private:
    bool Present(const char* aKind, std::unique_ptr<TcViewDef> aViewDef, bool aModal, TcVariables& aVariables,
                 TcVorTransaction* aParentCT);
    void Record(const char* aKind, const std::string& aIdentifier);

    TcBaseSession& fSession;
    std::vector<TShown> fShown;
};

} // namespace vor
