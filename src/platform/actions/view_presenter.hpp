// What the front end does when an action opens a view, edits a memo or runs
// a report: the desktop client draws a window, the web application a page,
// the headless presenter (`TcHeadlessViewPresenter`) opens the handler
// without a window for tests and command-line programs.
#pragma once

#include <memory>

#include "core/variables.hpp"
#include "platform/handlers/window_interfaces.hpp"

namespace vor {

class TcActionDef;
class TcBaseHandler;
class TcMetadataset;
class TcViewDef;
class TcVorTransaction;

class IViewPresenter {
public:
    virtual ~IViewPresenter() = default;
    //! aParentHandler and aParentCT are null for a view that opens on its own.
    virtual bool DoShowForm(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                            const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                            TcVorTransaction* aParentCT) = 0;
    virtual bool DoShowWizard(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                              const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                              TcVorTransaction* aParentCT) = 0;
    virtual void DoShowStatusView(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                                  TcVariables& aVariables, TcVorTransaction* aParentCT) = 0;
    virtual void DoEditMemo(TcActionDef& aActionDef, TcMetadataset& aMasterDataset, TcVorTransaction* aCT,
                            TcBaseHandler* aHandler) = 0;
    virtual void DoExecuteReport(TcActionDef& aActionDef, TcVorTransaction* aCT) = 0;
    virtual void DoExecuteLinkedReport(TcActionDef& aActionDef, TcVorTransaction* aCT) = 0;
};

} // namespace vor
