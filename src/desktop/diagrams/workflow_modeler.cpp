/*
 * Lets a developer draw workflows as node diagrams, generate their forms, validate them and
 * simulate them. The lists depend on each other: `SetActiveWorkflow` stores the workflow and
 * refills the diagrams, the nodes and the form view IDs from it. The diagram's cursor mode
 * (normal, connecting or simulating) is shared state that `UpdateActions` turns into enabled lists
 * and actions. Validation, use case creation and simulation share one engine, initialised for the
 * active workflow before each of these runs. Events of the diagram, such as opening a
 * sub-workflow, come back through `HandleDispatchEvent`.
 */
#include "desktop/diagrams/workflow_modeler.hpp"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/variables.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "desktop/config_pictures.hpp"
#include "desktop/panel.hpp"
#include "desktop/script_editor.hpp"
#include "desktop/session/win_session.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"
#include "diagram_session/workflow_shapes.hpp"
#include "diagram_session/workflow_simulation.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/workflow/maintenance_launchers.hpp"
#include "platform/workflow/workflow_engine.hpp"

namespace vor {

namespace {

TfWorkflowModeler* gWorkflowModeler = nullptr;

// Evaluated as an argument of the base constructor, so the style is registered before the base
// window is built with its name.
const std::string& WorkflowStyle() {
    RegisterWorkflowStyle();
    static const std::string name = "Workflow";
    return name;
}

// Makes an action whose handler runs inside `RunGuarded`. The window is both the parent of the
// action and the context of the connection, so Qt removes both together with the window.
QAction* ModelerAction(QWidget& aOwner, const char* aCaption, std::function<void()> aHandler) {
    auto* action = new QAction(QString::fromUtf8(aCaption), &aOwner);
    QObject::connect(action, &QAction::triggered, &aOwner,
                     [handler = std::move(aHandler)] { RunGuarded(handler); });
    return action;
}

QToolButton* BarButton(QWidget& aBar, const char* aName, const char* aText, const char* aHint) {
    auto* button = new QToolButton(&aBar);
    button->setObjectName(aName);
    button->setText(QString::fromUtf8(aText));
    button->setToolTip(QString::fromUtf8(aHint));
    button->setAutoRaise(true);
    return button;
}

//! The animation choices: automatic or not, and the delay between firings.
struct TAnimation {
    const char* Name;
    bool Automatic;
    int Delay;
};
// The rows stand in the order of the entries in `cbAnimation`, whose index picks the row: index 2
// is "Medium", automatic with a delay of 500. A new row therefore needs no other change, but
// moving "Fast" away from index 1 changes the fallback in `acSimulationExecute`.
constexpr TAnimation cAnimations[] = {
    {"Manual", false, 0}, {"Fast", true, 0}, {"Medium", true, 500}, {"Slow", true, 1000}};

// Indexed by node type minus one: type 1 takes the first name and type 9 the last. The order must
// follow the numbers in the Type_ column.
const char* const cObjectBitmaps[] = {"VOR_BMP_AC_INIT",     "VOR_BMP_AC_ACTION", "VOR_BMP_AC_QUEUE",
                                      "VOR_BMP_AC_DECISION", "VOR_BMP_AC_MERGE",  "VOR_BMP_AC_FORK",
                                      "VOR_BMP_AC_JOIN",     "VOR_BMP_AC_FINAL",  "VOR_BMP_AC_REJECT"};

//! "Use default colors" and the three other colour modes, in button order.
constexpr TcColorMode cColorModes[] = {colNormal, colImplemented, colRole, colCase};

} // namespace

TfWorkflowModeler::TfWorkflowModeler(QWidget* aOwner, TcBaseSession& aSession)
    : TfDiagram(aOwner, aSession, "WFL", WorkflowStyle()) {
    setObjectName(QStringLiteral("TfWorkflowModeler"));
    setWindowTitle(QStringLiteral("Workflow Modeler"));
    QPixmap icon;
    if (LoadPixmapFromConfig(aSession, "VOR_ICON_WORKFLOWMODELER", icon)) setWindowIcon(QIcon(icon));
    auto diagram = std::make_unique<TcdWorkflowDiagram>(ScrollBox(), "Workflow");
    // Kept as a plain pointer because `SetDiagram` takes the ownership; the simulation and the
    // last steps of the constructor still need it.
    TcdWorkflowDiagram* d = diagram.get();
    // `UpdateActions` uses actions and buttons that `BuildModelerWindow` makes, so the cursor mode
    // is not set here until that method has run.
    d->OnCursorModeChange = [this] { UpdateActions(); };
    d->OnMessage = [this](const std::string& aText) { Message(aText); };
    d->Init(*Handler());
    SetDiagram(std::move(diagram));
    // The cast also fails when the session has no engine at all; in both cases the window makes
    // one of its own, and `Engine` returns that. This has to be settled before the simulation,
    // which takes the engine in its constructor.
    if (!dynamic_cast<TcWorkflowEngine*>(aSession.WorkflowEngine()))
        fOwnEngine = std::make_unique<TcWorkflowEngine>();
    fSimulation = std::make_unique<TcWorkflowSimulation>(Engine(), d);
    fSimulation->OnMessage = [this](const std::string& aText) { Message(aText); };
    fSimulation->OnSaveDialog = [this](const std::string& aTitle, const std::string& aExt,
                                       const std::string& aFilter, std::string& aFileName) {
        return Dialogs.SaveFile(aTitle, aExt, aFilter, aFileName);
    };
    pnlLeft->setMinimumWidth(200);
    // Registers the pictures under the type number as text, the same form in which `InitObjects`
    // hands over the Type_ column.
    for (int type = 1; type <= 9; ++type)
        RegisterObjectType(std::to_string(type), cObjectBitmaps[type - 1]);
    BuildModelerWindow();
    // The first change of mode that may reach `UpdateActions`, now that the controls exist.
    d->SetCursorMode(cmNormal);
    Init();
    gWorkflowModeler = this;
}

TfWorkflowModeler::~TfWorkflowModeler() {
    if (gWorkflowModeler == this) gWorkflowModeler = nullptr;
    // An exception that left a destructor would end the program, so it is reported here instead.
    // The simulation is stopped and its markers are freed while the diagram and the buttons still
    // exist; setting the cursor mode calls `UpdateActions`, which needs them too.
    try {
        fSimulation->SimStop();
        fSimulation->FreeMarkers();
        if (btnSimulation) btnSimulation->setChecked(false);
        WorkflowDiagram().SetCursorMode(cmNormal);
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    // The simulation was built on the engine and the diagram, so it goes before either of them.
    fSimulation.reset();
}

TfWorkflowModeler* TfWorkflowModeler::Instance() noexcept {
    return gWorkflowModeler;
}

TcdWorkflowDiagram& TfWorkflowModeler::WorkflowDiagram() const {
    return static_cast<TcdWorkflowDiagram&>(*Diagram());
}

// The unchecked cast rests on the constructor, which makes an own engine whenever the session's is
// not a `TcWorkflowEngine`. The session must keep its engine for as long as the window lives.
TcWorkflowEngine& TfWorkflowModeler::Engine() const {
    if (fOwnEngine) return *fOwnEngine;
    return static_cast<TcWorkflowEngine&>(*Session()->WorkflowEngine());
}

void TfWorkflowModeler::BuildModelerWindow() {
    // the workflows above the diagrams
    auto* pnlWorkflows = new TmPanel(pnlLeft);
    pnlWorkflows->SetTitle(QStringLiteral("Workflows"));
    pnlWorkflows->setFixedHeight(160);
    lbWorkflows = new QListWidget(pnlWorkflows->Client());
    lbWorkflows->setObjectName("lbWorkflows");
    auto* wl = new QVBoxLayout(pnlWorkflows->Client());
    wl->setContentsMargins(0, 0, 0, 0);
    wl->addWidget(lbWorkflows);
    static_cast<QVBoxLayout*>(pnlLeft->layout())->insertWidget(0, pnlWorkflows);
    QObject::connect(lbWorkflows, &QListWidget::itemClicked, this,
                     [this] { RunGuarded([this] { lbWorkflowsClick(); }); });
    BuildWorkflowMenu();

    // the objects list's menu
    acObjectEdit = ModelerAction(*this, "&Edit", [this] { acObjectEditExecute(); });
    acObjectDelete = ModelerAction(*this, "&Delete", [this] { acObjectDeleteExecute(); });
    // With this policy Qt builds the context menu from the actions added to the list, so no
    // `QMenu` is needed here.
    lbObjects->setContextMenuPolicy(Qt::ActionsContextMenu);
    lbObjects->addActions({acObjectEdit, acObjectDelete});

    // the control bar: node search, validation, colour modes, case log, simulation
    // (a row of their own below the zoom boxes)
    auto* right = static_cast<QVBoxLayout*>(DiagramPanel()->layout());
    auto* bar = new QWidget(DiagramPanel());
    bar->setObjectName("WorkflowBar");
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 0, 4, 2);
    right->insertWidget(1, bar);
    const auto addToBar = [&](QWidget* aWidget) { barLayout->addWidget(aWidget); };
    acSearchNode = ModelerAction(*this, "Find node", [this] { acSearchNodeExecute(); });
    acSearchNode->setObjectName("acSearchNode");
    acSearchNode->setToolTip(QStringLiteral("Search workflow node by ID"));
    acWorkflowValidate = ModelerAction(*this, "Validate", [this] { acWorkflowValidateExecute(); });
    acWorkflowValidate->setToolTip(QStringLiteral("Validate workflow"));
    acShowCaseLog = ModelerAction(*this, "Case log", [this] { acShowCaseLogExecute(); });
    acShowCaseLog->setToolTip(QStringLiteral("Show Case log"));
    // The buttons get no text of their own: `setDefaultAction` takes the text, the tool tip and
    // the enabled state from the action. Disabling the action in `UpdateActions` therefore
    // disables the button as well.
    for (QAction* action : {acSearchNode, acWorkflowValidate}) {
        auto* button = BarButton(*bar, "", "", "");
        button->setDefaultAction(action);
        addToBar(button);
    }
    fColorGroup = new QButtonGroup(this);
    fColorGroup->setExclusive(true);
    const char* const colorTexts[][2] = {{"Default", "Use default colors"},
                                         {"Status", "Show implementation status"},
                                         {"Roles", "Show role permissions"},
                                         {"Case", "Show case progress"}};
    // The button's ID in the group is its index in `cColorModes`, and `idClicked` passes it to
    // `SetColorMode`. The texts, the buttons and the modes must keep the same order: ID 2 is
    // "Roles" and `colRole`.
    for (int i = 0; i < 4; ++i) {
        btnColors[i] = BarButton(*bar, "btnColor", colorTexts[i][0], colorTexts[i][1]);
        btnColors[i]->setCheckable(true);
        fColorGroup->addButton(btnColors[i], i);
        addToBar(btnColors[i]);
    }
    btnColors[0]->setChecked(true);
    QObject::connect(fColorGroup, &QButtonGroup::idClicked, this,
                     [this](int aMode) { RunGuarded([this, aMode] { SetColorMode(aMode); }); });
    auto* caseLog = BarButton(*bar, "btnShowCaseLog", "", "");
    caseLog->setDefaultAction(acShowCaseLog);
    addToBar(caseLog);
    btnSimulation = BarButton(*bar, "btnSimulation", "Simulate", "Start/stop simulation");
    btnSimulation->setCheckable(true);
    // Connected to `clicked` and not to `toggled`, so the `setChecked` calls in
    // `acSimulationExecute` do not start the action again.
    QObject::connect(btnSimulation, &QToolButton::clicked, this,
                     [this] { RunGuarded([this] { acSimulationExecute(); }); });
    addToBar(btnSimulation);
    cbAnimation = new QComboBox(bar);
    cbAnimation->setObjectName("cbAnimation");
    cbAnimation->setToolTip(QStringLiteral("Animation mode/speed"));
    for (const TAnimation& a : cAnimations)
        cbAnimation->addItem(QString::fromUtf8(a.Name));
    addToBar(cbAnimation);
    addToBar(new QLabel(QStringLiteral("Role:"), bar));
    cbRole = new QComboBox(bar);
    cbRole->setObjectName("cbRole");
    cbRole->setFixedSize(209, 21);
    // the roles, as the cache database mirrors them from Orv$Role
    cbRole->addItem(QString(), 0);
    // The entry with ID 0 added above stands for no role; the roles follow it with their IDs as
    // item data, which `LoadRole` receives.
    for (auto query = CT().ExecQry("SELECT ID, Name FROM Orv$Role ORDER BY Name"); !query->Eof();
         query->Next())
        cbRole->addItem(QString::fromStdString(query->Fields(1).AsString()), query->Fields(0).AsInteger());
    // Connected after the filling, because the first entry added moves the current index from -1
    // to 0 and would already call `RoleChanged`.
    QObject::connect(cbRole, &QComboBox::currentIndexChanged, this,
                     [this] { RunGuarded([this] { RoleChanged(); }); });
    addToBar(cbRole);
    addToBar(new QLabel(QStringLiteral("Case:"), bar));
    eCaseKeyValue = new QLineEdit(bar);
    eCaseKeyValue->setObjectName("eCaseKeyValue");
    eCaseKeyValue->setFixedWidth(80);
    // Qt emits this on Enter and when the field loses the focus. Outside the case colours the text
    // is only kept; `SetColorMode` reads it when the user switches to them.
    QObject::connect(eCaseKeyValue, &QLineEdit::editingFinished, this, [this] {
        RunGuarded([this] {
            if (WorkflowDiagram().ColorMode() == colCase)
                WorkflowDiagram().LoadCase(eCaseKeyValue->text().toStdString());
        });
    });
    addToBar(eCaseKeyValue);
    barLayout->addStretch(1);
    acCancelConnectMode = ModelerAction(*this, "Cancel connection", [this] {
        if (WorkflowDiagram().CursorMode() == cmConnect) WorkflowDiagram().SetCursorMode(cmNormal);
    });
    addAction(acCancelConnectMode);

    // the engine's messages below the diagram; a click selects the node
    lbValidation = new QListWidget(DiagramPanel());
    lbValidation->setObjectName("lbValidation");
    lbValidation->setMaximumHeight(110);
    lbValidation->hide();
    right->addWidget(lbValidation);
    // The row is looked up from the clicked item, because `lbValidationClick` takes a row number
    // and so can be called without a click.
    QObject::connect(lbValidation, &QListWidget::itemClicked, this, [this](QListWidgetItem* aItem) {
        RunGuarded([this, aItem] { lbValidationClick(lbValidation->row(aItem)); });
    });
}

void TfWorkflowModeler::BuildWorkflowMenu() {
    acWorkflowNew = ModelerAction(*this, "&New", [this] { acWorkflowNewExecute(); });
    acWorkflowEdit = ModelerAction(*this, "&Edit", [this] { acWorkflowEditExecute(); });
    acCreateUseCase =
        ModelerAction(*this, "Create or update &Use Case from diagram", [this] { acCreateUseCaseExecute(); });
    acEditUseCase = ModelerAction(*this, "&Edit Use Case", [this] { acEditUseCaseExecute(); });
    acUpdatePermissions =
        ModelerAction(*this, "Update permissions", [this] { acUpdatePermissionsExecute(); });
    acGenerateAll = ModelerAction(*this, "(Re)create all forms, wizards and statusviews",
                                  [this] { acGenerateAllExecute(); });
    acCreateMasterForm = ModelerAction(*this, "Create Master form", [this] { GenerateForm(false, false); });
    acRecreateMasterForm =
        ModelerAction(*this, "Recreate Master form", [this] { GenerateForm(false, true); });
    // The form actions capture the window and not the ID, so each run uses the value that
    // `RefreshFormViewScripts` found last.
    acEditMasterForm = ModelerAction(*this, "Edit Master form (Script)", [this] {
        WorkflowDiagram().Edit_MasterFormViewScript(fMasterFormViewScript);
    });
    acShowMasterForm = ModelerAction(*this, "Show Master form",
                                     [this] { WorkflowDiagram().Show_MasterForm(fMasterFormViewScript); });
    acCreateCaseForm = ModelerAction(*this, "Create Case form", [this] { GenerateForm(true, false); });
    acRecreateCaseForm = ModelerAction(*this, "Recreate Case form", [this] { GenerateForm(true, true); });
    acEditCaseForm = ModelerAction(*this, "Edit Case form (Script)", [this] {
        WorkflowDiagram().Edit_CaseFormViewScript(fCaseFormViewScript);
    });
    acShowCaseForm = ModelerAction(*this, "Show Case form", [this] {
        WorkflowDiagram().Show_CaseForm(fCaseFormViewScript);
        RefreshFormViewScripts();
    });
    acWorkflowDelete = ModelerAction(*this, "&Delete", [this] { acWorkflowDeleteExecute(); });
    acBackToKiteLevel = ModelerAction(*this, "&Back to kite level", [this] { acBackToKiteLevelExecute(); });
    pmWorkflows = new QMenu(this);
    pmWorkflows->addActions({acWorkflowNew, acWorkflowEdit});
    pmWorkflows->addSeparator();
    pmWorkflows->addActions({acCreateUseCase, acEditUseCase});
    pmWorkflows->addSeparator();
    pmWorkflows->addAction(acUpdatePermissions);
    pmWorkflows->addSeparator();
    pmWorkflows->addAction(acGenerateAll);
    pmWorkflows->addSeparator();
    pmWorkflows->addActions({acCreateMasterForm, acRecreateMasterForm, acEditMasterForm, acShowMasterForm});
    pmWorkflows->addSeparator();
    pmWorkflows->addActions({acCreateCaseForm, acRecreateCaseForm, acEditCaseForm, acShowCaseForm});
    pmWorkflows->addSeparator();
    pmWorkflows->addActions({acWorkflowDelete, acBackToKiteLevel});
    // `UpdateActions` sets these two by cursor mode alone and is not called when the selection
    // changes, so the selection is checked each time the menu opens.
    QObject::connect(pmWorkflows, &QMenu::aboutToShow, this, [this] {
        const bool selected = GetSelectedWorkflowID() >= 0;
        acWorkflowEdit->setEnabled(selected && WorkflowDiagram().CursorMode() == cmNormal);
        acWorkflowDelete->setEnabled(selected && WorkflowDiagram().CursorMode() == cmNormal);
    });
    // The signal gives the position in the list's own coordinates, while `popup` expects screen
    // coordinates.
    lbWorkflows->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(lbWorkflows, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& aAt) { pmWorkflows->popup(lbWorkflows->mapToGlobal(aAt)); });
}

void TfWorkflowModeler::Message(const std::string& aText) {
    Dialogs.Message(aText);
}

// ---- the base window's operations

void TfWorkflowModeler::HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                            bool& aHandled, int32_t& aReply) {
    // a refresh takes nodes off the diagram: a simulation on it ends first
    if ((aDispatchEvent == cdeRefreshViewInstance || aDispatchEvent == cdeRefreshModeler) &&
        fSimulation->Running() && !fSimulation->Automatic()) {
        // Only a step-by-step run is ended here. An automatic run is still inside `SimStart` on
        // the call stack and is left alone.
        fSimulation->SimStop();
        btnSimulation->setChecked(false);
        WorkflowDiagram().SetCursorMode(cmNormal);
    }
    // The base handler may destroy this window; the pointer then turns null, and no member may be
    // touched after the call.
    const QPointer<TfWorkflowModeler> alive(this);
    TfDiagram::HandleDispatchEvent(aSender, aDispatchEvent, aMessage, aHandled, aReply);
    // The events below are taken only from this window's own diagram; those of other senders end
    // with the base handler.
    if (!alive || aSender != Diagram()) return;
    RunGuarded([&] {
        switch (aDispatchEvent) {
        case cdeShowSubWorkflow:
            // The message is the ID of the node to open. With it as parent node, `InitWorkflows`
            // lists just that node, which then becomes the active workflow: for node 12 the list
            // holds only 12, and the objects list shows the nodes whose Parent is 12.
            WorkflowDiagram().SetParentNode(aMessage);
            InitWorkflows();
            if (lbWorkflows->count() > 0) SetActiveWorkflow(lbWorkflows->item(0)->data(Qt::UserRole).toInt());
            break;
        case cdeShowView:
            ShowView(aMessage);
            break;
        case cdeEditViewScript:
            EditViewScript(aMessage);
            break;
        default:
            break;
        }
    });
}

// Stores the row with the active workflow in AC_Node, the column by which `InitDiagrams` picks the
// diagrams. The name is passed as a parameter, so quotes in it do no harm to the statement. The
// insert returns no ID, hence the selection by name after the list is refilled.
void TfWorkflowModeler::NewDiagram(const std::string& aName) {
    auto insert =
        CT().CreateQry("INSERT INTO Orv$Diagram (Orv$DiagramType, Name, AC_Node) VALUES (:T, :N, :W)");
    insert->ParamByName("T").SetAsString("WFL");
    insert->ParamByName("N").SetAsString(aName);
    insert->ParamByName("W").SetAsInteger(fActiveWorkflow);
    insert->Execute();
    Handler()->CommitRetaining();
    InitDiagrams();
    SelectDiagramByName(aName);
}

void TfWorkflowModeler::AddObjectToDiagram(QListWidget*, const TcObjectInfo& aObjectInfo, int32_t aX,
                                           int32_t aY) {
    TcdWorkflowDiagram& diagram = WorkflowDiagram();
    // Tested before a node is made, so a duplicate leaves the diagram unchanged.
    if (diagram.Nodes().Find(aObjectInfo.ID))
        RaiseUserErrorFmt("Node '%s' already added to diagram", {aObjectInfo.Name});
    // The type arrives as text, and text that is no number becomes 0. If no node can be made for
    // the type, the drop is ignored without a message.
    TcdActivityNode* node = diagram.CreateNodeOfType(IntToNodeType(StrToIntDef(aObjectInfo.Type, 0)));
    if (!node) return;
    node->LoadFromData(aObjectInfo.ID);
    diagram.Add(node, aX, aY, true);
    // Connected last, when the node has its data and stands on the diagram.
    node->Connect();
}

// Gives the diagram its workflow ahead of the load, so that the nodes are read for the active
// workflow and not for the one shown before.
void TfWorkflowModeler::BeforeLoadDiagram() {
    WorkflowDiagram().SetWorkflow(fActiveWorkflow);
}

void TfWorkflowModeler::Init() {
    InitWorkflows();
    TfDiagram::Init();
}

// Stores the open diagram before the list is emptied, since the active workflow may already be
// another one. A workflow with exactly one diagram opens it at once; with none or several, nothing
// is opened and the user has to choose.
void TfWorkflowModeler::InitDiagrams() {
    StoreDiagram();
    lbDiagrams->clear();
    auto query = CT().ExecQry(
        "SELECT ID, Name FROM Orv$Diagram WHERE AC_Node=%d AND Orv$DiagramType='%s' ORDER BY Name",
        {fActiveWorkflow, DiagramType()});
    for (; !query->Eof(); query->Next()) {
        auto* item = new QListWidgetItem(QString::fromStdString(query->Fields(1).AsString()), lbDiagrams);
        item->setData(Qt::UserRole, query->Fields(0).AsInteger());
    }
    if (lbDiagrams->count() == 1) {
        lbDiagrams->item(0)->setSelected(true);
        lbDiagrams->setCurrentRow(0);
        SetActiveDiagram(lbDiagrams->item(0)->data(Qt::UserRole).toInt());
    }
}

// Lists the direct children of the active workflow, by type and then by name. Nodes of deeper
// levels appear only after their own parent has been opened.
void TfWorkflowModeler::InitObjects() {
    lbObjects_Clear();
    auto query = CT().ExecQry("SELECT ID, Type_, Name FROM Orv$AC_Node WHERE Parent=%d ORDER BY Type_, Name",
                              {fActiveWorkflow});
    for (; !query->Eof(); query->Next())
        lbObjects_Add(query->Fields(0).AsInteger(), query->Fields(2).AsString(), query->Fields(1).AsString());
}

// A single workflow is opened without a click, as `InitDiagrams` does with a single diagram.
void TfWorkflowModeler::InitAfterShow() {
    if (lbWorkflows->count() == 1) {
        lbWorkflows->item(0)->setSelected(true);
        lbWorkflows->setCurrentRow(0);
        SetActiveWorkflow(lbWorkflows->item(0)->data(Qt::UserRole).toInt());
    }
    TfDiagram::InitAfterShow();
}

// ---- the workflows

void TfWorkflowModeler::InitWorkflows() {
    lbWorkflows->clear();
    // A parent below 1 means the top level, which lists the nodes without a parent. Otherwise the
    // list holds only the opened node itself and not its children, which belong in the objects
    // list.
    const int32_t parent = WorkflowDiagram().ParentNode();
    auto query = parent < 1
                     ? CT().ExecQry("SELECT ID, Name FROM Orv$AC_Node WHERE Parent IS NULL ORDER BY Name")
                     : CT().ExecQry("SELECT ID, Name FROM Orv$AC_Node WHERE ID=%d ORDER BY Name", {parent});
    for (; !query->Eof(); query->Next()) {
        auto* item = new QListWidgetItem(QString::fromStdString(query->Fields(1).AsString()), lbWorkflows);
        item->setData(Qt::UserRole, query->Fields(0).AsInteger());
    }
}

void TfWorkflowModeler::SetActiveWorkflow(int32_t aID) {
    // Set first, because `InitDiagrams` and `InitObjects` filter by it. An ID that is not in the
    // list, such as -1 after a deletion, selects nothing but still refills everything below.
    fActiveWorkflow = aID;
    lbWorkflows->clearSelection();
    for (int i = 0; i < lbWorkflows->count(); ++i)
        if (lbWorkflows->item(i)->data(Qt::UserRole).toInt() == aID) {
            lbWorkflows->item(i)->setSelected(true);
            lbWorkflows->setCurrentRow(i);
            break;
        }
    // The messages belong to the workflow shown before.
    lbValidation->clear();
    lbValidation->hide();
    InitDiagrams();
    InitObjects();
    // Must precede `UpdateActions`, which shows or hides the form actions by the IDs found here.
    RefreshFormViewScripts();
    UpdateActions();
}

int32_t TfWorkflowModeler::GetSelectedWorkflowID() const {
    QListWidgetItem* item = lbWorkflows->currentItem();
    // `clearSelection` leaves the current item in place, so being current is not enough; without a
    // selected item the result is -1.
    return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : -1;
}

std::string TfWorkflowModeler::GetSelectedWorkflowName() const {
    QListWidgetItem* item = lbWorkflows->currentItem();
    return item && item->isSelected() ? item->text().toStdString() : std::string();
}

std::string TfWorkflowModeler::GetWorkflowUseCaseLevel() const {
    return WorkflowDiagram().ParentNode() != 0 ? "Sea" : "Kite";
}

// Gives the ID of a form view, or 0 when there is none; `UpdateActions` reads 0 as "not created
// yet". The name is converted to upper case, so the lookup finds only identifiers stored that way.
int32_t TfWorkflowModeler::FormViewID(const std::string& aIdentifier) {
    auto query = CT().CreateQry("SELECT ID FROM Orv$View WHERE Orv$ViewType='FORM' AND Identifier=:I");
    query->ParamByName("I").SetAsString(UpperCase(aIdentifier));
    query->Open();
    return query->Eof() ? 0 : query->Fields(0).AsInteger();
}

void TfWorkflowModeler::RefreshFormViewScripts() {
    const TcVariables& settings = WorkflowDiagram().WorkflowSettings();
    // A setting that does not exist gives an empty text instead of a null pointer.
    const auto setting = [&](const char* aName) {
        const TcVariable* v = settings.FindVariable(aName);
        return v ? v->AsString() : std::string();
    };
    fMasterFormViewScript = FormViewID(setting("Case master table"));
    fCaseFormViewScript = FormViewID(setting("Case table"));
}

void TfWorkflowModeler::UpdateActions() {
    const TcdWorkflowDiagram& diagram = WorkflowDiagram();
    const bool top = diagram.ParentNode() == 0;
    acWorkflowNew->setVisible(top);
    acWorkflowDelete->setVisible(top);
    acBackToKiteLevel->setVisible(!top);
    // "Create" shows while the form has no view, and the other three once it has one, so the two
    // groups never appear together. With master ID 0 and case ID 57 the menu offers "Create Master
    // form" beside "Recreate", "Edit" and "Show Case form".
    for (QAction* action : {acCreateMasterForm, acCreateCaseForm})
        action->setVisible((action == acCreateMasterForm ? fMasterFormViewScript : fCaseFormViewScript) == 0);
    for (QAction* action : {acRecreateMasterForm, acEditMasterForm, acShowMasterForm})
        action->setVisible(fMasterFormViewScript != 0);
    for (QAction* action : {acRecreateCaseForm, acEditCaseForm, acShowCaseForm})
        action->setVisible(fCaseFormViewScript != 0);
    const bool normal = diagram.CursorMode() == cmNormal;
    // also what reloads the engine or the diagram: a simulation holds both
    for (QAction* action :
         {acWorkflowNew, acWorkflowEdit, acWorkflowDelete, acDiagramNew, acDiagramRename, acDiagramDelete,
          acObjectEdit, acObjectDelete, acWorkflowValidate, acCreateUseCase, acGenerateAll, acSearchNode,
          acRefresh, acLoadFromFile, acBackToKiteLevel})
        action->setEnabled(normal);
    // Locked outside the normal mode, because choosing another workflow or diagram would replace
    // the nodes that a simulation or an unfinished connection works on.
    lbObjects->setEnabled(normal);
    lbWorkflows->setEnabled(normal);
    lbDiagrams->setEnabled(normal);
    acCancelConnectMode->setEnabled(diagram.CursorMode() == cmConnect);
    // Stays enabled during a simulation, since the same button stops it; only an unfinished
    // connection blocks it.
    btnSimulation->setEnabled(diagram.CursorMode() != cmConnect);
    ScrollBox()->viewport()->setCursor(diagram.CursorMode() == cmNormal ? Qt::ArrowCursor
                                                                        : Qt::PointingHandCursor);
}

void TfWorkflowModeler::RoleChanged() {
    // In the other modes nothing is loaded; `SetColorMode` reads the chosen role when the role
    // colours are switched on.
    if (WorkflowDiagram().ColorMode() == colRole) WorkflowDiagram().LoadRole(cbRole->currentData().toInt());
}

// ---- the actions

void TfWorkflowModeler::lbWorkflowsClick() {
    if (GetSelectedWorkflowID() < 0) return;
    Handler()->CommitRetaining();
    SetActiveWorkflow(GetSelectedWorkflowID());
}

void TfWorkflowModeler::acWorkflowNewExecute() {
    int32_t key = -1;
    WorkflowDiagram().LaunchSubForm("Orv$DlgAC_NodeActionOrQueue",
                                    Format("AutoInsert=Y, Type=%s, Parent=%d, Action=New, UseCaseLevel=%s",
                                           {NodeTypeToStr(antAction), 0, GetWorkflowUseCaseLevel()}),
                                    true, key);
    // The key stays at -1 unless the form returns one. A new workflow gets one diagram, "Default",
    // so `InitDiagrams` finds exactly one and opens it straight away.
    if (key > 0) {
        CT().ExecSQL("INSERT INTO Orv$Diagram (Orv$DiagramType, Name, AC_Node) VALUES ('WFL', 'Default', %d)",
                     {key});
        Handler()->CommitRetaining();
    }
    InitWorkflows();
    // With the key still at -1 no workflow is active, and the lists below are empty.
    SetActiveWorkflow(key);
}

void TfWorkflowModeler::acWorkflowEditExecute() {
    const int32_t id = GetSelectedWorkflowID();
    if (id < 0) return;
    WorkflowDiagram().LaunchSubForm("Orv$DlgAC_NodeActionOrQueue", false,
                                    Format("KeyValue=%d, Type=%s,  Action=Edit, UseCaseLevel=%s",
                                           {id, NodeTypeToStr(antAction), GetWorkflowUseCaseLevel()}));
    // The list is built again because the name may have changed. That drops the selection, so the
    // workflow is chosen again by the ID kept above.
    InitWorkflows();
    SetActiveWorkflow(id);
}

void TfWorkflowModeler::acWorkflowDeleteExecute() {
    const int32_t id = GetSelectedWorkflowID();
    if (id < 0) return;
    if (!Dialogs.ConfirmWarning(
            Format("Are you sure you want to remove the workflow '%s' ?", {GetSelectedWorkflowName()})))
        return;
    // Leaves the workflow before its row is deleted: this stores the open diagram while the
    // workflow still exists and empties the lists that depend on it.
    SetActiveWorkflow(-1);
    CT().ExecSQL("DELETE FROM Orv$AC_Node WHERE ID=%d", {id});
    Handler()->CommitRetaining();
    WorkflowDiagram().ResetEngine();
    InitWorkflows();
}

void TfWorkflowModeler::acEditUseCaseExecute() {
    const int32_t useCase =
        CT().TA().GetDBInt("SELECT UseCase FROM Orv$AC_Node WHERE ID=%d", {GetSelectedWorkflowID()}, "");
    // A value of 0 or less counts as no use case; the user assigns one by editing the workflow.
    if (useCase <= 0) RaiseUserError("Please edit the workflow to assign a Use Case.");
    WorkflowDiagram().LaunchSubForm("Orv$DlgUC_Scenario", false, Format("KeyValue=%d", {useCase}));
}

void TfWorkflowModeler::acCreateUseCaseExecute() {
    TcWorkflowEngine& engine = Engine();
    // The engine works on the active workflow, while `acEditUseCaseExecute` reads the one selected
    // in the list; `SetActiveWorkflow` keeps the two equal.
    engine.Init(CT().TA(), fActiveWorkflow, false);
    engine.CreateOrUpdateUseCase();
    acEditUseCaseExecute();
}

void TfWorkflowModeler::acWorkflowValidateExecute() {
    TcWorkflowEngine& engine = Engine();
    engine.Init(CT().TA(), fActiveWorkflow, true);
    engine.Validate();
    const TStringList& messages = engine.ValidationMessages();
    lbValidation->clear();
    for (int i = 0; i < messages.Count(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(messages[i]), lbValidation);
        const auto& nodes = engine.ValidationMessageNodes();
        // Pairs each message with the node at the same index. The node list may be shorter than
        // the messages: with three messages and two nodes the third row gets 0.
        item->setData(Qt::UserRole,
                      static_cast<size_t>(i) < nodes.size() ? nodes[static_cast<size_t>(i)] : 0);
    }
    lbValidation->setVisible(messages.Count() > 0);
    if (messages.Count() > 0) {
        std::string text = "Validation errors:";
        for (int i = 0; i < messages.Count(); ++i)
            text += "\n" + messages[i];
        Message(text);
    } else {
        Message("Validation completed without errors.");
    }
}

// Selects the node that the message in this row is about. A node that is not on the open diagram
// is not found, and the selection then stays as it is.
void TfWorkflowModeler::lbValidationClick(int aRow) {
    QListWidgetItem* item = lbValidation->item(aRow);
    if (!item) return;
    TcdActivityNode* node = WorkflowDiagram().Nodes().Find(item->data(Qt::UserRole).toInt());
    if (!node) return;
    WorkflowDiagram().Selection().Clear();
    WorkflowDiagram().Selection().Add(node);
    Diagram()->Invalidate();
}

void TfWorkflowModeler::acUpdatePermissionsExecute() {
    RunUpdateWorkflowPermissions(*Session());
}

void TfWorkflowModeler::acGenerateAllExecute() {
    // The views come first, then the permissions, and the status colours last, so that the colours
    // show the result of the generation.
    WorkflowDiagram().GenerateAllViews();
    acUpdatePermissionsExecute();
    SetColorMode(1); // "Show implementation status"
}

void TfWorkflowModeler::GenerateForm(bool aCase, bool aOverwrite) {
    TcdWorkflowDiagram& diagram = WorkflowDiagram();
    // the check of the link settings runs for a recreation as for a creation
    if (aCase)
        aOverwrite ? diagram.Recreate_CaseForm() : diagram.Create_CaseForm(false);
    else
        aOverwrite ? diagram.Recreate_MasterForm() : diagram.Create_MasterForm(false);
    // Looks the IDs up again after the generation, so that the menu changes from "Create" to
    // "Recreate", "Edit" and "Show" without another choice of the workflow.
    RefreshFormViewScripts();
    UpdateActions();
    Message(std::string(aCase ? "Case form" : "Master form") + (aOverwrite ? " recreated." : " created."));
}

void TfWorkflowModeler::acBackToKiteLevelExecute() {
    // Read before the list is refilled, because the selection it depends on is lost then. From
    // sub-workflow 12 with Parent 3 the window returns to the top-level list with workflow 3
    // active.
    const int32_t parent =
        CT().TA().GetDBInt("SELECT Parent FROM Orv$AC_Node WHERE ID=%d", {GetSelectedWorkflowID()}, "");
    WorkflowDiagram().SetParentNode(0);
    InitWorkflows();
    SetActiveWorkflow(parent);
}

void TfWorkflowModeler::acSearchNodeExecute() {
    std::string text;
    if (!Dialogs.InputQuery("Search node", "Node ID", text)) return;
    // Text that is no number becomes -1 and goes through the same lookup as an unknown ID.
    const int32_t id = StrToIntDef(Trim(text), -1);
    TcTransaction& ta = CT().TA();
    // A top-level node has no Parent; the query turns that into 0, which the level choice below
    // compares with.
    const char* const parentOf = "SELECT COALESCE(Parent, 0) FROM Orv$AC_Node WHERE ID=%d";
    const int32_t parent = ta.GetDBInt(parentOf, {id}, "Cannot find node");
    const std::string name =
        ta.GetDBStr("SELECT Name FROM Orv$AC_Node WHERE ID=%d", {id}, "Cannot find node");
    const int32_t grandParent = ta.GetDBInt(parentOf, {parent}, "Cannot find node");
    // Stored before the parent node changes, so that the open diagram is written while the window
    // still stands on its level.
    StoreDiagram();
    // Picks the level at which the parent appears in the workflow list. Node 12 in top-level
    // workflow 3 has grandparent 0, so the top level is shown with 3 active. Node 40 in
    // sub-workflow 12 has grandparent 3, so the parent node becomes 12 and the list holds only
    // that workflow.
    WorkflowDiagram().SetParentNode(grandParent == 0 ? 0 : parent);
    InitWorkflows();
    SetActiveWorkflow(parent);
    WorkflowDiagram().Selection().Clear();
    // A diagram is open here only if the workflow has exactly one. With several, the node is
    // reported as not displayed even when one of them contains it.
    if (TcdActivityNode* node = ActiveDiagram() >= 0 ? WorkflowDiagram().Nodes().Find(id) : nullptr) {
        WorkflowDiagram().Selection().Add(node);
        Message(Format("The node has been selected in the diagram. The node's name is '%s'.", {name}));
    } else {
        Message(Format("The node is not yet displayed on the diagram. The node's name is '%s'.", {name}));
    }
}

void TfWorkflowModeler::acShowCaseLogExecute() {
    if (fCaseFormViewScript <= 0)
        RaiseUserError("Cannot debug. Please create a case form from the workflow popup menu.");
    TcVariables variables;
    const std::string key = eCaseKeyValue->text().toStdString();
    // A case typed by the user goes before the last one the engine handled.
    variables.ByName("KeyValue").SetAsString(key.empty() ? Engine().LastCaseKeyValue() : key);
    const TcVariable* table = WorkflowDiagram().WorkflowSettings().FindVariable("Case table");
    DiagramFormPresenter()(table ? table->AsString() : std::string(), nullptr, variables, nullptr);
}

void TfWorkflowModeler::SetColorMode(int aMode) {
    if (aMode < 0 || aMode > 3) return;
    // Needed for callers that are not the buttons, such as `acGenerateAllExecute`, so that the
    // pressed button matches the mode.
    btnColors[aMode]->setChecked(true);
    TcdWorkflowDiagram& diagram = WorkflowDiagram();
    diagram.SetColorMode(cColorModes[aMode]);
    // The role and case colours need data of their own, read here from the controls because
    // changes made in other modes were not loaded.
    if (cColorModes[aMode] == colRole)
        diagram.LoadRole(cbRole->currentData().toInt());
    else if (cColorModes[aMode] == colCase)
        diagram.LoadCase(eCaseKeyValue->text().toStdString());
    Diagram()->Invalidate();
}

void TfWorkflowModeler::acSimulationExecute() {
    TcdWorkflowDiagram& diagram = WorkflowDiagram();
    if (fSimulation->Running()) {
        // The button works as a switch: during a run the same action stops it and returns to the
        // normal mode.
        btnSimulation->setChecked(false);
        fSimulation->SimStop();
        diagram.SetCursorMode(cmNormal);
        return;
    }
    if (fActiveWorkflow < 0) {
        // The click has already pressed the button in, so it is released when there is nothing to
        // simulate.
        btnSimulation->setChecked(false);
        return;
    }
    diagram.Selection().Clear();
    diagram.SetCursorMode(cmSimulation);
    btnSimulation->setChecked(true);
    const int choice = cbAnimation->currentIndex();
    // Without a current entry the second row, "Fast", is used.
    const TAnimation& animation = cAnimations[choice < 0 ? 1 : choice];
    // Puts the button and the cursor mode back on every way out. It stands before `Init` and
    // `SimStart`, so an exception from either also leaves the window usable. In "Manual" mode a
    // started run goes on after this method, and the destructor then changes nothing; if the run
    // did not start or has already ended, it resets both.
    struct TEnd {
        TfWorkflowModeler& Window;
        bool Automatic;
        ~TEnd() {
            // an automatic run is over when SimStart returns; the step mode lasts
            if (!Automatic && Window.fSimulation->Running()) return;
            Window.btnSimulation->setChecked(false);
            Window.WorkflowDiagram().SetCursorMode(cmNormal);
        }
    } end{*this, animation.Automatic};
    fSimulation->Init(CT().TA(), fActiveWorkflow);
    fSimulation->SimStart(animation.Automatic, animation.Delay);
}

bool TfWorkflowModeler::CloseAllowed() {
    if (fSimulation->Running() && fSimulation->Automatic()) {
        // the run holds the engine on the stack: it ends first, then the window may go
        fSimulation->SimStop();
        return false;
    }
    return TfDiagram::CloseAllowed();
}

const TcObjectInfo* TfWorkflowModeler::SelectedObject() const {
    return GetDraggedObjectInfo(lbObjects);
}

void TfWorkflowModeler::acObjectEditExecute() {
    if (const TcObjectInfo* info = SelectedObject())
        WorkflowDiagram().EditNode(info->ID, IntToNodeType(StrToIntDef(info->Type, 0)));
}

void TfWorkflowModeler::acObjectDeleteExecute() {
    const TcObjectInfo* info = SelectedObject();
    if (!info) return;
    // Copied before the question is asked, so that nothing after the dialog depends on the list
    // entry.
    const int32_t id = info->ID;
    if (Dialogs.Confirm(
            Format("Are you sure you want to delete the %s?",
                   {NodeTypeAndNameToStr(IntToNodeType(StrToIntDef(info->Type, 0)), info->Name)})))
        WorkflowDiagram().DeleteNode(id);
}

void TfWorkflowModeler::ShowView(int32_t aViewID) {
    // Only a session of the desktop kind has the actions that show a view; with any other the user
    // gets a message.
    auto* session = dynamic_cast<TcBaseWinSession*>(Session());
    if (!session) RaiseUserError("The view cannot be shown here.");
    session->Actions().ShowView(aViewID);
}

void TfWorkflowModeler::EditViewScript(int32_t aViewID) {
    auto query = CT().ExecQry("SELECT Identifier, Name, Orv$ViewType, ViewScript, CodeScript FROM Orv$View "
                              "WHERE ID=%d",
                              {aViewID});
    // The ID may come from a diagram event and the view may be gone, so the row is checked before
    // its fields are read.
    if (query->Eof()) RaiseUserErrorFmt("View %d does not exist.", {aViewID});
    TcScriptEditorSource source;
    source.Identifier = query->Fields(0).AsString();
    source.Name = query->Fields(1).AsString();
    source.ViewType = query->Fields(2).AsString();
    source.HasViewScript = true;
    source.ViewScript = query->Fields(3).AsString();
    source.CodeScript = query->Fields(4).AsString();
    // Runs whenever the editor saves, after this method has returned, so the view ID is captured
    // by value. Both scripts are written each time, also when only one has changed, and the save
    // is committed at once.
    source.OnSave = [this, aViewID](const std::string& aViewScript, const std::string& aCodeScript) {
        auto update = CT().CreateQry("UPDATE Orv$View SET ViewScript=:V, CodeScript=:C WHERE ID=:ID");
        update->ParamByName("V").SetAsString(aViewScript);
        update->ParamByName("C").SetAsString(aCodeScript);
        update->ParamByName("ID").SetAsInteger(aViewID);
        update->Execute();
        Handler()->CommitRetaining();
    };
    TfScriptEditor::Open(std::move(source), nullptr, Session());
}

void TfWorkflowModeler::keyPressEvent(QKeyEvent* aEvent) {
    // Escape ends an unfinished connection and goes no further; in the other modes the base window
    // receives it.
    if (aEvent->key() == Qt::Key_Escape && WorkflowDiagram().CursorMode() == cmConnect) {
        WorkflowDiagram().SetCursorMode(cmNormal);
        return;
    }
    TfDiagram::keyPressEvent(aEvent);
}

bool TfWorkflowModeler::event(QEvent* aEvent) {
    // When the user comes back from a form, the last case the engine handled is put in the case
    // field, and the case colours are loaded again to show its progress. With no such case the
    // text the user typed stays.
    if (aEvent->type() == QEvent::WindowActivate)
        RunGuarded([this] {
            if (!Engine().LastCaseKeyValue().empty())
                eCaseKeyValue->setText(QString::fromStdString(Engine().LastCaseKeyValue()));
            if (WorkflowDiagram().ColorMode() == colCase)
                WorkflowDiagram().LoadCase(eCaseKeyValue->text().toStdString());
        });
    return TfDiagram::event(aEvent);
}

// Returns the one window, made on first use. With an area it is placed there only when it is made;
// later calls just raise it. Without an area it is shown as a window of its own.
TfWorkflowModeler& ShowWorkflowModeler(TcBaseSession& aSession, QMdiArea* aArea) {
    TfWorkflowModeler* window = TfWorkflowModeler::Instance();
    if (!window) {
        window = new TfWorkflowModeler(nullptr, aSession);
        if (aArea) ShowAsMDIChild(*aArea, *window);
    }
    if (!aArea) window->show();
    window->raise();
    return *window;
}

} // namespace vor
