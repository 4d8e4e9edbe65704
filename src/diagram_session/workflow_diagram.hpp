// The workflow diagram: the nodes of one workflow (rows of Orv$AC_Node whose
// Parent is the workflow) and their connections (rows of Orv$AC_NodeCon).
// The rows are the truth: every edit is written at once, and the diagram
// keeps only which nodes are placed where and how the lines run. Loading and
// every refresh bring the placed nodes and their lines in line with the
// rows. An action can own a subsidiary workflow: the rows whose Parent is
// that action. The node classes draw themselves by type (workflow_shapes).
#pragma once

#include <QMenu>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/variables.hpp"
#include "diagram/line.hpp"
#include "diagram/style.hpp"
#include "diagram_session/vor_diagram.hpp"
#include "platform/workflow/workflow_nodes.hpp"

namespace vor {

class TcdActivityNode;
class TcdActivityLine;
class TcdActSimPlace;
class TcdActSimTransition;
class TcWorkflowNodeTransition;
class TcQuery;

//! The dispatch events the workflow diagram posts: edit a view's script,
//! show a view, show the subsidiary workflow of an action.
inline constexpr int32_t cdeEditViewScript = 19;
inline constexpr int32_t cdeShowView = 20;
inline constexpr int32_t cdeShowSubWorkflow = 21;

enum TcCursorMode : uint8_t { cmNormal, cmConnect, cmSimulation };
enum TcColorMode : uint8_t { colNormal, colImplemented, colRole, colCase };
enum TcActionStatus : uint8_t { actNone, actNew, actCancel, actExec };
enum TcPermissionStatus : uint8_t { psNoRoleLoaded, psAllowed, psDenied };

//! The style "Workflow": straight lines with an arrow at the target, the
//! fill colours of the colour modes (BGR-ordered values).
class TcdWorkflowStyle : public TcdStyle {
public:
    TcdWorkflowStyle();
    TColor FillColor_Implemented = 0xCCFFCC, FillColor_Implemented_Selected = 0x66CC66;
    TColor FillColor_NotYetImplemented = 0x99CCFF, FillColor_NotYetImplemented_Selected = 0x6699FF;
    TColor FillColor_CannotImplement = 0xCCCCCC, FillColor_CannotImplement_Selected = 0x999999;
    TColor FillColor_NoAction, FillColor_NoAction_Selected;
    TColor FillColor_NewAction = 0x99FFFF, FillColor_NewAction_Selected = 0x66FFFF;
    TColor FillColor_CancelledAction = 0x99CCFF, FillColor_CancelledAction_Selected = 0x6699FF;
    TColor FillColor_ExecAction = 0xCCFFCC, FillColor_ExecAction_Selected = 0x66CC66;
    TColor FillColor_Allowed = 0xCCFFCC, FillColor_Allowed_Selected = 0x66CC66;
    TColor FillColor_Denied = 0x99CCFF, FillColor_Denied_Selected = 0x6699FF;
};

//! Registers the style "Workflow" once.
void RegisterWorkflowStyle();

//! "Init"; the type name, a blank and the name for actions and queues; the
//! type name alone for the other kinds; empty for anything else.
std::string NodeTypeAndNameToStr(TcActivityNodeType aType, const std::string& aName);

//! The placed nodes sorted ascending by ID; it does not own them.
class TcdActivityNodeList {
public:
    TcdActivityNode* Find(int32_t aID) const noexcept;
    void Add(TcdActivityNode* aNode);
    void Remove(TcdActivityNode* aNode) noexcept;
    const std::vector<TcdActivityNode*>& Items() const noexcept { return fItems; }
    size_t Count() const noexcept { return fItems.size(); }
    void Clear() noexcept { fItems.clear(); }

private:
    std::vector<TcdActivityNode*> fItems;
};

class TcdWorkflowDiagram : public TcdVorDiagram {
public:
    TcdWorkflowDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename = "Workflow");
    ~TcdWorkflowDiagram() override;

    TcdActivityNodeList& Nodes() noexcept { return fNodes; }
    const TcdActivityNodeList& Nodes() const noexcept { return fNodes; }
    int32_t Workflow() const noexcept { return fWorkflow; }
    //! Sets the workflow and reads its settings from Orv$AC_NodeSetting.
    void SetWorkflow(int32_t aWorkflow);
    const TcVariables& WorkflowSettings() const noexcept { return fWorkflowSettings; }
    int32_t ParentNode() const noexcept { return fParentNode; }
    void SetParentNode(int32_t aNode) noexcept { fParentNode = aNode; }
    //! "Fish" inside a subsidiary workflow, else "Sea".
    std::string NodeUseCaseLevel() const { return fParentNode != 0 ? "Fish" : "Sea"; }
    TcCursorMode CursorMode() const noexcept { return fCursorMode; }
    //! Clears the source of a connection being drawn and tells OnCursorModeChange.
    void SetCursorMode(TcCursorMode aMode);
    TcdActivityNode* NewLineFrom() const noexcept { return fNewLineFrom; }
    //! "&Add connection": connect mode with aNode as the source.
    void StartConnection(TcdActivityNode* aNode);
    TcColorMode ColorMode() const noexcept { return fColorMode; }
    void SetColorMode(TcColorMode aMode);
    int32_t CurrentRole() const noexcept { return fCurrentRole; }
    TcdActivityNode* LastNewNode() const noexcept { return fLastNewNode; }
    const TcdWorkflowStyle& WorkflowStyle() const;

    std::function<void()> OnCursorModeChange;
    //! A click on a transition marker that has an engine node (the simulation's step mode).
    std::function<void(TcWorkflowNodeTransition&)> OnSimTransitionClick;
    //! Asks for a text (caption, prompt, in/out value); false when cancelled.
    //! Unset: the diagram dialogs' input query.
    std::function<bool(const std::string&, const std::string&, std::string&)> OnPrompt;
    //! Asks a yes/no question; false means no. Unset: the session's confirmation.
    std::function<bool(const std::string&)> OnConfirm;
    //! Tells the developer something. Unset: the session's message.
    std::function<void(const std::string&)> OnMessage;
    bool Prompt(const std::string& aCaption, const std::string& aPrompt, std::string& aValue);
    bool Confirm(const std::string& aQuestion);
    void Message(const std::string& aText);

    // Menus: the background, a line's connector, a line, a node (rebuilt each time).
    void CreateDiagramPopupMenu() override;
    void CreateLineConPopupMenu(TcdLineCon* aLineCon) override;
    void CreateLinePopupMenu(TcdLinePart* aLinePart) override;
    QMenu& NodePopupMenu() noexcept { return fNodePopupMenu; }
    void FillNodePopupMenu(TcdActivityNode* aNode);
    //! Makes the diagram row of the action's subsidiary workflow and asks to show it.
    void CreateSubWorkflow(int32_t aAction);
    //! Deletes every row of the action's subsidiary workflow; a failure rolls back.
    void DeleteSubWorkflow(int32_t aAction);
    //! Opens the use case of the action.
    void EditUseCase(int32_t aAction);
    //! Checks the workflow's settings for the generated views (wizards,
    //! status views, master and case forms), commits and resets as asked.
    void CheckGenerationSettings(bool aCommit, bool aResetEngine);
    // The generated views of the workflow (workflow_generation). They check
    // the settings that link the workflow to the database (a failed check
    // raises its error) and make the check permanent; the views themselves
    // are written by the interface generator.
    void Create_Wizard(TcdActivityNode* aNode, bool aAutoOverwrite);
    void Recreate_Wizard(TcdActivityNode* aNode);
    void Create_StatusView(TcdActivityNode* aNode, bool aAutoOverwrite);
    void Recreate_StatusView(TcdActivityNode* aNode);
    void Create_MasterForm(bool aAutoOverwrite);
    void Recreate_MasterForm();
    void Create_CaseForm(bool aAutoOverwrite);
    void Recreate_CaseForm();
    //! Opens the interface browser and asks the modeler to edit the view's
    //! script (dispatch event 19) or to show the view (event 20).
    void PostViewEvent(int32_t aEvent, int32_t aViewScript);
    //! `PostViewEvent` with event 19 or 20.
    void Edit_MasterFormViewScript(int32_t aViewScript);
    void Edit_CaseFormViewScript(int32_t aViewScript);
    void Show_MasterForm(int32_t aViewScript);
    void Show_CaseForm(int32_t aViewScript);
    //! Asks whether existing views are overwritten; with overwrite, backs
    //! the database up once per session first. Then the master and case
    //! forms, the wizards of the automated actions and the status views of
    //! the automated queues placed on the diagram.
    void GenerateAllViews();
    //! Makes the database backup before an overwrite. Unset: the session's backup.
    std::function<void()> OnCreateBackup;
    //! Colours by case: the actions of the case (its rows in the action table).
    void LoadCase(const std::string& aCaseKeyValue);
    //! Grants or withdraws the current role's permission on the node.
    void TogglePermission(TcdActivityNode* aNode);

    //! The node of the type code 1..9, not yet placed; nullptr for any other code.
    TcdActivityNode* CreateNodeOfType(TcActivityNodeType aType);
    //! Makes the row (Init and Final directly, the others through their
    //! dialog), places the node at aPosition (scroll-box coordinates) and
    //! offers a link from the node made before. Null when no row was made.
    TcdActivityNode* NewNode(TcActivityNodeType aType, QPoint aPosition);
    //! Opens the dialog of the node's row.
    void EditNode(int32_t aID, TcActivityNodeType aType);
    //! Deletes the node's row and everything that hangs on it; a failure rolls back.
    void DeleteNode(int32_t aID);
    void DeleteConnection(TcdActivityLine* aLine);
    //! Prompts for the condition and writes it; false when cancelled.
    bool EditCondition(TcdActivityLine* aLine);
    void SetAsDefaultOption(TcdActivityLine* aLine);
    //! Colours by role: the nodes the role may work on are allowed.
    void LoadRole(int32_t aRole);

    //! The base stream, the placed nodes, then the lines with their IDs.
    void SaveToStream(TStream& aStream) override;
    void LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle = nullptr) override;
    //! Placed nodes without a row leave, the others are re-read with their lines.
    void RefreshFromData() override;

    //! Clears the session's workflow engine so the next use reloads the model.
    void ResetEngine();
    //! The node query of the workflow (optionally one node), ordered by ID;
    //! its SubNodeCount is counted only for one node.
    std::unique_ptr<TcQuery> GetNodeQuery(int32_t aNodeID = 0);
    //! The nodes of the workflow that own a subsidiary workflow.
    std::set<int32_t> SubWorkflowOwners();
    std::unique_ptr<TcQuery> GetConsFromQuery(int32_t aNodeID = 0);
    std::unique_ptr<TcQuery> GetConsToQuery(int32_t aNodeID = 0);

private:
    friend class TcdActivityNode;
    std::unique_ptr<TcQuery> ConsQuery(const char* aThisColumn, const char* aOtherColumn, int32_t aNodeID);
    TcdActivityNodeList fNodes;
    //! Read at each refresh; the batch load of the nodes asks it.
    std::set<int32_t> fSubWorkflowOwners;
    int32_t fParentNode = 0;
    TcCursorMode fCursorMode = cmNormal;
    TcdActivityNode* fNewLineFrom = nullptr;
    int32_t fWorkflow = 0;
    TcVariables fWorkflowSettings;
    TcdActivityNode* fLastNewNode = nullptr;
    TcColorMode fColorMode = colNormal;
    int32_t fCurrentRole = 0;
    QMenu fNodePopupMenu;
};

//! One Orv$AC_NodeCon row; its condition is the line's comment.
class TcdActivityLine : public TcdLine {
public:
    TcdActivityLine(TcdDiagram* aDiagram, int32_t aID, TcdConObject* aFromObject, TcdConObject* aToObject);
    //! Frees its simulation markers.
    ~TcdActivityLine() override;
    int32_t ID() const noexcept { return fID; }
    //! The markers of a place or transition the engine puts between two
    //! transitions or two places; set by the simulation, null otherwise.
    TcdActSimPlace* SimPlace = nullptr;
    TcdActSimTransition* SimTransition = nullptr;
    void FreeSimMarkers();
    //! Adds the markers to the diagram.
    void InitChildren() override;
    //! Re-places the markers with the line.
    void ResetBounds_Children() override;
    //! Dotted for a decision's line that is not its default option.
    TcdLineStyle GetLineStyle() const override;

private:
    int32_t fID;
};

//! One placed Orv$AC_Node row.
class TcdActivityNode : public TcdDragObject {
public:
    TcdActivityNode(TcdWorkflowDiagram* aDiagram, TcActivityNodeType aType);
    ~TcdActivityNode() override;

    TcdWorkflowDiagram* WorkflowDiagram() const noexcept { return fWorkflowDiagram; }
    int32_t ID() const noexcept { return fID; }
    //! Re-keys the node in the diagram's list.
    void SetID(int32_t aID);
    TcActivityNodeType Type_() const noexcept { return fType; }
    TcActivityNodeSubType SubType_() const noexcept { return fSubType; }
    const std::string& Name() const noexcept { return fName; }
    void SetName(const std::string& aName);
    const std::string& Description() const noexcept { return fDescription; }
    //! "ID - description", or the ID alone: the node's tooltip.
    std::string Hint() const override;
    int32_t ViewScript() const noexcept { return fViewScript; }
    const std::string& Code() const noexcept { return fCode; }
    bool HasSubWorkflow() const noexcept { return fHasSubWorkflow; }
    int32_t DefaultOption() const noexcept { return fDefaultOption; }
    void SetDefaultOption(int32_t aLineID);
    TcdActSimPlace* SimPlace = nullptr;
    TcdActSimTransition* SimTransition = nullptr;
    //! Re-places the simulation markers with the node.
    void ResetBounds_Children() override;
    void FreeSimMarkers();
    TcActionStatus ActionStatus = actNone;
    TcPermissionStatus PermissionStatus = psNoRoleLoaded;
    std::string NodeTypeAndNameAsStr() const { return NodeTypeAndNameToStr(fType, fName); }

    bool CanHaveOutgoing() const;
    bool CanHaveIncoming() const;
    std::vector<TcdActivityLine*> ActivityLines() const;
    TcdActivityLine* FindLineByID(int32_t aLineID) const;

    //! Reads the node's row.
    void LoadFromData(int32_t aID);
    //! Takes the current row of a node query (in a batch the diagram's
    //! refresh knows the owners of subsidiary workflows).
    void LoadFromData(bool aWithinBatchOfClasses, TcQuery& aQryNodes);
    //! Reads the node's lines and brings them in line.
    void Connect();
    //! Synchronises the lines with the rows from the current positions of
    //! the queries onward; in batch mode only the outgoing ones.
    void Connect(bool aWithinBatchOfClasses, TcQuery* aQryConsFromNodes, TcQuery* aQryConsToNodes);
    TcdActivityLine* ConnectTo(TcdActivityNode* aConObject, int32_t aID, const std::string& aComment);
    //! Writes a connection from aSource to this node; the cursor mode is
    //! normal again whatever happens. Null when the prompt was cancelled.
    TcdActivityLine* ConnectFrom(TcdActivityNode* aSource);

    const TcdPointList& ConnectionPoints_To() const noexcept { return fPointsTo; }
    const TcdPointList& ConnectionPoints_From() const noexcept { return fPointsFrom; }
    QPoint GetConnectionPoint(TcdLine* aLine, QPoint aPoint) override;
    void DeleteConnectionPoints() override;
    void SaveToStream(TStream& aStream) override;
    void MouseDown(const TcdMouse& aMouse) override;

    //! The fill colour of the node by the diagram's colour mode.
    TColor GetFillColor() const;
    //! The wrapped name lines of actions, queues and decision labels.
    struct TNameLine {
        std::string Text;
        int32_t Offset = 0;
    };
    const std::vector<TNameLine>& NameLines() const noexcept { return fNameLines; }
    //! The wrap width: 600, or the widest single word when wider.
    int32_t WrapWidth() const noexcept { return fWrapWidth; }
    int32_t LineHeight() const noexcept { return fLineHeight; }

protected:
    friend class TcdWorkflowDiagram;
    //! Wraps the name into fNameLines (offsets 0) and sets fLineHeight and fWrapWidth.
    void WrapName();
    void SetGeometry(int32_t aWidth, int32_t aHeight);
    void AddPoint(TcdPointList& aList, int32_t aX, int32_t aY);
    void PaintNameLines(TcdScaleCanvas& aCanvas, int32_t aTop) const;
    void PaintSubTypeLetter(TcdScaleCanvas& aCanvas, int32_t aRightGap, int32_t aTop) const;
    //! Fork and join: 250 x 30, one point at the middle of one edge and a
    //! row of points along the other (the fork's outgoing, the join's incoming).
    void DeriveBarGeometry(TcdPointList& aSingle, int32_t aSingleY, TcdPointList& aRow, int32_t aRowY);
    void PaintBar(QPainter* aCanvas);
    //! Final and reject: 120 x 120, incoming lines at the four middles.
    void DeriveEndGeometry();
    //! Decision and merge: the diamond in the node's colour.
    void PaintDiamond(QPainter* aCanvas);

    TcdWorkflowDiagram* fWorkflowDiagram;
    int32_t fID = -1;
    TcActivityNodeType fType;
    TcActivityNodeSubType fSubType = anstNone;
    std::string fName, fDescription, fCode;
    int32_t fViewScript = 0;
    bool fHasSubWorkflow = false;
    int32_t fDefaultOption = 0;
    TcdPointList fPointsTo, fPointsFrom;
    std::vector<TNameLine> fNameLines;
    int32_t fLineHeight = 0, fWrapWidth = 600;
};

} // namespace vor
