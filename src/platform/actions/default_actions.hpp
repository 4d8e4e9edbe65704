// Opening screens and running named actions from an action definition: the
// one operation menus, buttons, grid actions, rules and scripts call
// (`ExecuteDefaultAction`), the Show operations that turn a view identifier
// into a presented view, and the library rules of the session.
//
// The library rules are the session's `Rules()` when they are a rules
// container (`TcRules`); until the rule-set manager fills them, the session
// has none and a named action is looked up only in the containers given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "firebird/services/database_vor.hpp"
#include "platform/actions/view_presenter.hpp"
#include "platform/handlers/action_runner.hpp"
#include "platform/session/workflow_engine.hpp"
#include "platform/views/def.hpp"
#include "platform/views/session_view_loader.hpp"
#include "platform/views/view_types.hpp"

namespace vor {

class TcBaseSession;
class TcBaseHandler;
class TcFormHandler;
class TcRules;
class TcActionDef;
class TcMetadataset;
class TcVorTransaction;

class TcSessionActions : public IcActionRunner {
public:
    //! Lives as long as the views it opened (their definitions read the
    //! metadata through it).
    TcSessionActions(TcBaseSession& aSession, IViewPresenter& aPresenter);
    ~TcSessionActions();
    TcSessionActions(const TcSessionActions&) = delete;
    TcSessionActions& operator=(const TcSessionActions&) = delete;

    //! Runs the action (see `IcActionRunner`).
    bool ExecuteDefaultAction(TcActionDef& aActionDef, TcVorTransaction* aCT, TcBaseHandler* aHandler,
                              TcMetadataset* aMasterDataset, const std::vector<TcRules*>& aRules,
                              bool aAutoCommitAction, const TcVariables* aAdditionalVariables,
                              bool& aRefresh) override;

    bool ShowForm(const std::string& aIdentifier, TcBaseHandler* aParentHandler,
                  const TResumeEvent& aResumeEvent, TcVariables* aVariables, TcVorTransaction* aParentCT);
    bool ShowWizard(const std::string& aIdentifier, TcBaseHandler* aParentHandler,
                    const TResumeEvent& aResumeEvent, TcVariables* aVariables, TcVorTransaction* aParentCT);
    void ShowStatusView(const std::string& aIdentifier, TcBaseHandler* aParentHandler,
                        TcVariables* aVariables, TcVorTransaction* aParentCT);
    int ShowDialog(const std::string& aTitle, const std::string& aQuestion,
                   const std::vector<std::string>& aButtons);
    //! Opens the `Orv$View` row of that ID on its own, by its type.
    bool ShowView(int aID);
    //! The FORM view as a handler without window (not opened).
    std::unique_ptr<TcFormHandler> CreateFormHandler(const std::string& aIdentifier,
                                                     const TcVariables* aVariables);

    //! The session's library rules, or null while it has none.
    TcRules* LibraryRules() const;
    //! Runs the named action of the library rules; "Action %s not defined." without them.
    void ExecuteLibraryAction(const std::string& aAction);

    //! The view of that type ("FORM", "WIZA", "STAT") and identifier,
    //! parsed against the session's metadata; null when there is none.
    std::unique_ptr<TcViewDef> LoadView(const std::string& aViewType, const std::string& aIdentifier,
                                        const TcVariables* aVariables);
    //! A view script of the program's own parsed under that identifier.
    std::unique_ptr<TcViewDef> ParseView(const std::string& aScript, const std::string& aIdentifier);

private:
    bool ShowFormOrWizard(bool aWizard, const std::string& aIdentifier, TcBaseHandler* aParentHandler,
                          const TResumeEvent& aResumeEvent, TcVariables* aVariables,
                          TcVorTransaction* aParentCT);
    void RunNamedAction(TcActionDef& aActionDef, const std::vector<TcRules*>& aRules, bool aAutoCommitAction);
    void ResumeWorkflow(TcActionDef& aActionDef, TcVorTransaction* aCT, TcBaseHandler* aHandler,
                        const std::string& aKeyValue, bool aAutoCommitAction);
    void Lock(TcActionDef& aActionDef, const std::string& aKeyValue, TcVariables& aVariables);

    TcBaseSession& fSession;
    IViewPresenter& fPresenter;
    std::unique_ptr<TcSessionViewLoader> fViewLoader;
};

} // namespace vor
