// `TfWorkflowModeler`: the developer's window for workflows. It lists the
// workflows (the Orv$AC_Node rows without a parent, or the one action whose
// subsidiary workflow is shown), the diagrams of the active workflow
// (Orv$Diagram rows of type "WFL" bound to it through AC_Node) and its
// nodes for dragging onto the diagram, and drives the workflow engine:
// validation (each message in a list below the diagram; a click selects
// its node), the simulation, the use-case generation, the permission
// update and the generated forms. One window at a time:
// `ShowWorkflowModeler` makes it on first use.
#pragma once

#include <memory>

#include "desktop/diagrams/base_diagram_window.hpp"

class QButtonGroup;
class QLineEdit;
class QMdiArea;
class QToolButton;

namespace vor {

class TcdWorkflowDiagram;
class TcWorkflowEngine;
class TcWorkflowSimulation;

class TfWorkflowModeler : public TfDiagram {
public:
    TfWorkflowModeler(QWidget* aOwner, TcBaseSession& aSession);
    //! Stops a simulation before the base window stores the diagram.
    ~TfWorkflowModeler() override;
    const char* ClassName() const override { return "TfWorkflowModeler"; }
    //! The open window, if any.
    static TfWorkflowModeler* Instance() noexcept;

    TcdWorkflowDiagram& WorkflowDiagram() const;
    //! The session's workflow engine (or the window's own without one).
    TcWorkflowEngine& Engine() const;
    TcWorkflowSimulation& Simulation() const { return *fSimulation; }
    int32_t ActiveWorkflow() const noexcept { return fActiveWorkflow; }
    int32_t MasterFormViewScript() const noexcept { return fMasterFormViewScript; }
    int32_t CaseFormViewScript() const noexcept { return fCaseFormViewScript; }

    // the base window's operations
    void HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t aMessage, bool& aHandled,
                             int32_t& aReply) override;
    void NewDiagram(const std::string& aName) override;
    //! A node already placed raises "Node '%s' already added to diagram".
    void AddObjectToDiagram(QListWidget* aSource, const TcObjectInfo& aObjectInfo, int32_t aX,
                            int32_t aY) override;
    bool CanCreateDiagram() override { return GetSelectedWorkflowID() >= 0; }
    void BeforeLoadDiagram() override;
    void Init() override;
    void InitDiagrams() override;
    void InitObjects() override;

    void InitWorkflows();
    void SetActiveWorkflow(int32_t aID);
    int32_t GetSelectedWorkflowID() const;
    std::string GetSelectedWorkflowName() const;
    //! "Sea" in a subsidiary workflow, else "Kite".
    std::string GetWorkflowUseCaseLevel() const;
    void RefreshFormViewScripts();
    void UpdateActions();
    void RoleChanged();

    // the window's actions
    void lbWorkflowsClick();
    void acWorkflowNewExecute();
    void acWorkflowEditExecute();
    void acWorkflowDeleteExecute();
    void acEditUseCaseExecute();
    void acCreateUseCaseExecute();
    //! Validates the active workflow; the messages fill the validation list.
    void acWorkflowValidateExecute();
    void acUpdatePermissionsExecute();
    //! Every generated view, the permissions, then the implementation colours.
    void acGenerateAllExecute();
    void acBackToKiteLevelExecute();
    void acSearchNodeExecute();
    void acShowCaseLogExecute();
    //! Starts the simulation, or stops the running one.
    void acSimulationExecute();
    void SetColorMode(int aMode);
    //! Selects the node the message of that row is about.
    void lbValidationClick(int aRow);
    void acObjectEditExecute();
    void acObjectDeleteExecute();
    //! Opens the view of that ID (dispatch event 20) or its scripts (19).
    void ShowView(int32_t aViewID);
    void EditViewScript(int32_t aViewID);

    QListWidget* lbWorkflows = nullptr;
    QListWidget* lbValidation = nullptr;
    QComboBox* cbRole = nullptr;
    QComboBox* cbAnimation = nullptr;
    QLineEdit* eCaseKeyValue = nullptr;
    QToolButton* btnSimulation = nullptr;
    QToolButton* btnColors[4] = {};
    QMenu* pmWorkflows = nullptr;
    QAction *acWorkflowNew = nullptr, *acWorkflowEdit = nullptr, *acWorkflowDelete = nullptr,
            *acCreateUseCase = nullptr, *acEditUseCase = nullptr, *acUpdatePermissions = nullptr,
            *acGenerateAll = nullptr, *acCreateMasterForm = nullptr, *acRecreateMasterForm = nullptr,
            *acEditMasterForm = nullptr, *acShowMasterForm = nullptr, *acCreateCaseForm = nullptr,
            *acRecreateCaseForm = nullptr, *acEditCaseForm = nullptr, *acShowCaseForm = nullptr,
            *acBackToKiteLevel = nullptr, *acSearchNode = nullptr, *acWorkflowValidate = nullptr,
            *acShowCaseLog = nullptr, *acCancelConnectMode = nullptr, *acObjectEdit = nullptr,
            *acObjectDelete = nullptr;

protected:
    void InitAfterShow() override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    bool event(QEvent* aEvent) override;
    //! A window whose automatic simulation runs stops it first and stays open.
    bool CloseAllowed() override;

private:
    void BuildModelerWindow();
    void BuildWorkflowMenu();
    //! The message shown through the window's dialogs.
    void Message(const std::string& aText);
    //! The form view of that identifier ("FORM" / upper-cased), 0 when there is none.
    int32_t FormViewID(const std::string& aIdentifier);
    const TcObjectInfo* SelectedObject() const;
    //! The generated master or case form: made (or made again), then the
    //! form-view IDs read again and the message shown.
    void GenerateForm(bool aCase, bool aOverwrite);

    int32_t fActiveWorkflow = -1;
    int32_t fMasterFormViewScript = 0;
    int32_t fCaseFormViewScript = 0;
    std::unique_ptr<TcWorkflowEngine> fOwnEngine;
    std::unique_ptr<TcWorkflowSimulation> fSimulation;
    QButtonGroup* fColorGroup = nullptr;
};

//! Shows the workflow modeler in the main window's area (made once).
TfWorkflowModeler& ShowWorkflowModeler(TcBaseSession& aSession, QMdiArea* aArea);

} // namespace vor
