/*
 * Shows one workflow, the Orv$AC_Node rows that have it as parent, with their Orv$AC_NodeCon rows
 * as lines, and writes edits back. An edit writes rows, commits them and resets the session's
 * workflow engine; the elements follow directly or through a refresh. The refresh walks the placed
 * nodes and two queries side by side, which works because the node list and both queries are
 * sorted by node ID. Init and SetWorkflow come before a refresh, since the queries need the
 * transaction and the parent's ID. Nodes enter the list when they get an ID and leave it when
 * destroyed.
 */
#include "diagram_session/workflow_diagram.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "diagram/element_types.hpp"
#include "diagram/selection.hpp"
#include "diagram_session/workflow_shapes.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/workflow/workflow_engine.hpp"

namespace vor {

// ---- the style

TcdWorkflowStyle::TcdWorkflowStyle() : TcdStyle("Workflow") {
    fLineType = ltStraightLine;
    fFromObjectConType = octNone;
    fToObjectConType = octLineArrow;
    fGridX = 20;
    fFillColor_Selected = 0xD0D0D0;
    // Copied after the selected colour has been set, so that both pairs start out equal; placed
    // earlier, the copy would hold the base's colour.
    FillColor_NoAction = fFillColor;
    FillColor_NoAction_Selected = fFillColor_Selected;
}

void RegisterWorkflowStyle() {
    if (!DiagramStyles().GetStyle("Workflow"))
        DiagramStyles().Register_(std::make_unique<TcdWorkflowStyle>());
}

std::string NodeTypeAndNameToStr(TcActivityNodeType aType, const std::string& aName) {
    switch (aType) {
    case antInit:
        return "Init";
    case antAction:
    case antQueue:
        return NodeTypeToStr(aType) + " " + aName;
    case antDecision:
    case antMerge:
    case antFork:
    case antJoin:
    case antFinal:
    case antReject:
        return NodeTypeToStr(aType);
    default:
        return {};
    }
}

// ---- the node list

TcdActivityNode* TcdActivityNodeList::Find(int32_t aID) const noexcept {
    // A binary search, so fItems has to stay in ascending ID order. Add keeps that order, and an
    // ID may change only through SetID, which takes the node out and puts it in again.
    const auto it = std::lower_bound(fItems.begin(), fItems.end(), aID,
                                     [](const TcdActivityNode* n, int32_t id) { return n->ID() < id; });
    return it != fItems.end() && (*it)->ID() == aID ? *it : nullptr;
}

// A node whose ID is already there goes behind the earlier one, so Find goes on returning the
// earlier.
void TcdActivityNodeList::Add(TcdActivityNode* aNode) {
    const auto it = std::upper_bound(fItems.begin(), fItems.end(), aNode->ID(),
                                     [](int32_t id, const TcdActivityNode* n) { return id < n->ID(); });
    fItems.insert(it, aNode);
}

void TcdActivityNodeList::Remove(TcdActivityNode* aNode) noexcept {
    std::erase(fItems, aNode);
}

// ---- the diagram

namespace {

const std::string& RegisteredStyle(const std::string& aStylename) {
    RegisterWorkflowStyle();
    return aStylename;
}

//! The row's value, 0 for NULL.
int32_t IntOrZero(TcQuery& aQuery, std::string_view aField) {
    TcQueryField& f = aQuery.FieldByName(aField);
    return f.IsNull() ? 0 : f.AsInteger();
}

// An empty text is stored as NULL, not as an empty string.
void SetNullableString(TcQuery& aQuery, std::string_view aParam, const std::string& aValue) {
    if (aValue.empty())
        aQuery.ParamByName(aParam).Clear();
    else
        aQuery.ParamByName(aParam).SetAsString(aValue);
}

} // namespace

TcdWorkflowDiagram::TcdWorkflowDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename)
    : TcdVorDiagram(aScrollBox, RegisteredStyle(aStylename)) {
    fWorkflowSettings.SetAddOnNonExistence(true);
}

TcdWorkflowDiagram::~TcdWorkflowDiagram() {
    // The node destructors reach back into this class's members, so the nodes have to go here and
    // not in the base destructor. Emptying the list first leaves them nothing to take out.
    fNodes.Clear();
    Clear();
}

const TcdWorkflowStyle& TcdWorkflowDiagram::WorkflowStyle() const {
    // The diagram may run under a style of another class, for instance a forced one; the
    // registered "Workflow" style then supplies the workflow's own colours.
    if (const auto* style = dynamic_cast<const TcdWorkflowStyle*>(&Style())) return *style;
    RegisterWorkflowStyle();
    return dynamic_cast<const TcdWorkflowStyle&>(*DiagramStyles().GetStyle("Workflow"));
}

// Sets the parent that the node and line queries filter on and replaces the settings. No node is
// loaded here, and without Init the CT() call raises.
void TcdWorkflowDiagram::SetWorkflow(int32_t aWorkflow) {
    fWorkflow = aWorkflow;
    fWorkflowSettings.Clear();
    std::unique_ptr<TcQuery> q =
        CT().ExecQry("SELECT Name, Value_ FROM Orv$AC_NodeSetting WHERE Node=%d", {aWorkflow});
    for (; !q->Eof(); q->Next())
        fWorkflowSettings.AddVariable(q->Fields(0).AsString()).SetAsString(q->Fields(1).AsString());
}

void TcdWorkflowDiagram::SetCursorMode(TcCursorMode aMode) {
    fCursorMode = aMode;
    fNewLineFrom = nullptr;
    if (OnCursorModeChange) OnCursorModeChange();
}

void TcdWorkflowDiagram::StartConnection(TcdActivityNode* aNode) {
    // The mode comes first, because SetCursorMode clears fNewLineFrom.
    SetCursorMode(cmConnect);
    fNewLineFrom = aNode;
    Selection().Clear();
    Selection().Add(aNode);
}

void TcdWorkflowDiagram::SetColorMode(TcColorMode aMode) {
    fColorMode = aMode;
    for (TcdActivityNode* n : fNodes.Items())
        n->Invalidate();
}

void TcdWorkflowDiagram::ResetEngine() {
    if (auto* engine = dynamic_cast<TcWorkflowEngine*>(CT().Session().WorkflowEngine())) engine->Clear();
}

std::set<int32_t> TcdWorkflowDiagram::SubWorkflowOwners() {
    std::set<int32_t> owners;
    auto query = CT().ExecQry("SELECT S.Parent FROM Orv$AC_Node S JOIN Orv$AC_Node N ON N.ID = S.Parent "
                              "WHERE N.Parent = %d GROUP BY S.Parent",
                              {fWorkflow});
    for (; !query->Eof(); query->Next())
        owners.insert(query->Fields(0).AsInteger());
    return owners;
}

// With aNodeID 0 the query covers the whole workflow, and SubNodeCount is then a constant 0 that
// says nothing; a batch reads fSubWorkflowOwners instead. The outer join keeps nodes that have no
// view.
std::unique_ptr<TcQuery> TcdWorkflowDiagram::GetNodeQuery(int32_t aNodeID) {
    std::string sql =
        "SELECT N.ID, N.Parent, N.Name, N.Type_, N.Subtype_, N.Description, N.DefaultOption, N.Code, "
        "V.ID AS ViewScript, " +
        // Parent has no index: counted per node only for one node; the whole
        // workflow's counts come from SubWorkflowOwners in one pass
        std::string(aNodeID ? "(SELECT COUNT(*) FROM Orv$AC_Node S WHERE S.Parent = N.ID)" : "0") +
        " AS SubNodeCount FROM Orv$AC_Node N LEFT OUTER JOIN Orv$View V ON V.ID = N.View_ WHERE N.Parent = " +
        std::to_string(fWorkflow);
    if (aNodeID) sql += Format(" AND N.ID=%d", {aNodeID});
    return CT().ExecQry(sql + " ORDER BY N.ID");
}

// aThisColumn is the end that must lie in this workflow, and the rows are sorted by it first. So
// the rows of one node stand together, which Connect relies on when it stops at the first row of
// another node.
std::unique_ptr<TcQuery> TcdWorkflowDiagram::ConsQuery(const char* aThisColumn, const char* aOtherColumn,
                                                       int32_t aNodeID) {
    std::string sql = Format("SELECT NC.ID, NC.From_, NC.To_, NC.Condition FROM Orv$AC_NodeCon NC "
                             "JOIN Orv$AC_Node N ON N.ID = NC.%s WHERE N.Parent = %d",
                             {aThisColumn, fWorkflow});
    if (aNodeID) sql += Format(" AND NC.%s=%d", {aThisColumn, aNodeID});
    return CT().ExecQry(Format("%s ORDER BY NC.%s, NC.%s", {sql, aThisColumn, aOtherColumn}));
}

std::unique_ptr<TcQuery> TcdWorkflowDiagram::GetConsFromQuery(int32_t aNodeID) {
    return ConsQuery("From_", "To_", aNodeID);
}

std::unique_ptr<TcQuery> TcdWorkflowDiagram::GetConsToQuery(int32_t aNodeID) {
    return ConsQuery("To_", "From_", aNodeID);
}

// A null return means an unknown type, which a stream can hold. The new node enters fNodes when
// SetID gives it its ID, not here.
TcdActivityNode* TcdWorkflowDiagram::CreateNodeOfType(TcActivityNodeType aType) {
    switch (aType) {
    case antInit:
        return new TcdActivityInit(this);
    case antAction:
        return new TcdActivityAction(this);
    case antQueue:
        return new TcdActivityQueue(this);
    case antDecision:
        return new TcdActivityDecision(this);
    case antMerge:
        return new TcdActivityMerge(this);
    case antFork:
        return new TcdActivityFork(this);
    case antJoin:
        return new TcdActivityJoin(this);
    case antFinal:
        return new TcdActivityFinal(this);
    case antReject:
        return new TcdActivityReject(this);
    default:
        return nullptr;
    }
}

// The row is made first, by a direct insert or by a modal form, and the element is then built from
// it. A negative key means that the form created nothing, and null is returned. Init and Final
// have no form; a failed insert is reported as the node being present already.
TcdActivityNode* TcdWorkflowDiagram::NewNode(TcActivityNodeType aType, QPoint aPosition) {
    int32_t key = -1;
    switch (aType) {
    case antInit:
    case antFinal: {
        const std::string name = aType == antInit ? "Init" : "Final";
        try {
            std::unique_ptr<TcQuery> insert = CT().CreateQry(
                "INSERT INTO Orv$AC_Node (ID, Parent, Type_, Name) VALUES (:ID, :Parent, :Type_, :Name);");
            insert->ParamByName("Parent").SetAsInteger(fWorkflow);
            insert->ParamByName("Type_").SetAsInteger(NodeTypeToInt(aType));
            insert->ParamByName("Name").SetAsString(name);
            key = static_cast<int32_t>(insert->GetIDAndExecute("gOrv$AC_Node"));
        } catch (const std::exception&) {
            RaiseUserErrorFmt("%s already present.", {name});
        }
        break;
    }
    case antAction:
    case antQueue:
        LaunchSubForm("Orv$DlgAC_NodeActionOrQueue",
                      Format("AutoInsert=Y, Type=%s, Parent=%d, Action=New, UseCaseLevel=%s",
                             {NodeTypeToStr(aType), fWorkflow, NodeUseCaseLevel()}),
                      true, key);
        break;
    case antDecision:
    case antMerge:
    case antFork:
    case antJoin:
    case antReject:
        LaunchSubForm(
            "Orv$DlgAC_NodeSimple",
            Format("AutoInsert=Y, Type=%s, Parent=%d, Action=New", {NodeTypeToStr(aType), fWorkflow}), true,
            key);
        break;
    default:
        RaiseInternalError("NewNode", "Unexpected node type.");
    }
    if (key < 0) return nullptr;
    // The form call has refreshed the diagram already, but a refresh adds no nodes, so a new row
    // normally has no element yet.
    TcdActivityNode* node = fNodes.Find(key);
    if (!node) {
        node = CreateNodeOfType(aType);
        node->LoadFromData(key);
        Add(node, aPosition.x(), aPosition.y(), true);
        node->Connect();
    }
    // Offers a line from the node made before, if both ends still have room for one. A node
    // deleted meanwhile has cleared fLastNewNode in its destructor.
    if (fLastNewNode && fLastNewNode != node && fLastNewNode->CanHaveOutgoing() && node->CanHaveIncoming() &&
        Confirm(Format("Link to %s?", {fLastNewNode->NodeTypeAndNameAsStr()})))
        node->ConnectFrom(fLastNewNode);
    fLastNewNode = node;
    CT().CommitRetaining();
    ResetEngine();
    InvalidateModeler();
    // Looked up again, because the refresh deletes an element whose row is gone, and node would
    // then point to freed memory.
    return fNodes.Find(key);
}

// The form opens non-modal, outside the diagram's transaction, and gets the diagram's identity to
// report when it closes. Init and Final have no form and raise, so they must not be offered for
// editing.
void TcdWorkflowDiagram::EditNode(int32_t aID, TcActivityNodeType aType) {
    switch (aType) {
    case antAction:
    case antQueue:
        LaunchSubForm("Orv$DlgAC_NodeActionOrQueue", false,
                      Format("KeyValue=%d, Type=%s, Parent=%d, Action=Edit, UseCaseLevel=%s",
                             {aID, NodeTypeToStr(aType), fWorkflow, NodeUseCaseLevel()}));
        break;
    case antDecision:
    case antMerge:
    case antFork:
    case antJoin:
    case antReject:
        LaunchSubForm(
            "Orv$DlgAC_NodeSimple", false,
            Format("KeyValue=%d, Type=%s, Parent=%d, Action=Edit", {aID, NodeTypeToStr(aType), fWorkflow}));
        break;
    default:
        RaiseInternalError("EditNode", "Unexpected node type.");
    }
    ResetEngine();
    InvalidateModeler();
}

void TcdWorkflowDiagram::DeleteNode(int32_t aID) {
    TcdActivityNode* node = fNodes.Find(aID);
    const std::string what = node ? node->NodeTypeAndNameAsStr() : std::string();
    // Commits earlier work first, so that the rollback below undoes just this deletion.
    CT().CommitRetaining();
    try {
        // The order matters: the default option points to one of the node's lines, and the lines,
        // roles, views and document types point to the node. Each reference goes before what it
        // refers to.
        CT().ExecSQL("UPDATE Orv$AC_Node SET DefaultOption = NULL WHERE ID=%d", {aID});
        CT().ExecSQL("DELETE FROM Orv$AC_NodeCon WHERE From_ = %d OR To_ = %d", {aID, aID});
        CT().ExecSQL("DELETE FROM Orv$AC_NodeRole WHERE Node = %d", {aID});
        CT().ExecSQL("DELETE FROM Orv$AC_NodeView WHERE Node = %d", {aID});
        CT().ExecSQL("DELETE FROM Orv$AC_NodeDocumentType WHERE Node = %d", {aID});
        CT().ExecSQL("DELETE FROM Orv$AC_Node WHERE ID = %d", {aID});
        CT().CommitRetaining();
    } catch (const std::exception&) {
        CT().Rollback(true);
        RaiseUserErrorFmt("Cannot delete %s. Still referenced by other constructs.", {what});
    }
    ResetEngine();
    CacheTableChanged("Orv$AC_Node");
    fLastNewNode = nullptr;
    // This removes the element as well: the refresh finds no row for the node and deletes it with
    // its lines.
    InvalidateModeler();
}

// The default option that names this line is cleared first, in the element and in the row, since
// it would otherwise refer to a line that is gone. aLine is deleted at the end, so the caller must
// not use it again.
void TcdWorkflowDiagram::DeleteConnection(TcdActivityLine* aLine) {
    const int32_t id = aLine->ID();
    if (auto* source = dynamic_cast<TcdActivityNode*>(aLine->FromObject());
        source && source->DefaultOption() == id)
        source->SetDefaultOption(0);
    CT().ExecSQL("UPDATE Orv$AC_Node SET DefaultOption=NULL WHERE DefaultOption=%d", {id});
    CT().ExecSQL("DELETE FROM Orv$AC_NodeCon WHERE ID=%d", {id});
    CT().CommitRetaining();
    ResetEngine();
    delete aLine;
}

bool TcdWorkflowDiagram::EditCondition(TcdActivityLine* aLine) {
    std::string condition = aLine->CommentStr();
    if (!Prompt("Decision", "Condition", condition)) return false;
    aLine->SetCommentStr(condition);
    std::unique_ptr<TcQuery> update =
        CT().CreateQry(Format("UPDATE Orv$AC_NodeCon SET Condition=:Condition WHERE ID=%d", {aLine->ID()}));
    SetNullableString(*update, "Condition", condition);
    update->Execute();
    CT().CommitRetaining();
    ResetEngine();
    return true;
}

void TcdWorkflowDiagram::SetAsDefaultOption(TcdActivityLine* aLine) {
    auto* source = dynamic_cast<TcdActivityNode*>(aLine->FromObject());
    if (!source) return;
    CT().ExecSQL("UPDATE Orv$AC_Node SET DefaultOption = %d WHERE ID = %d", {aLine->ID(), source->ID()});
    CT().CommitRetaining();
    ResetEngine();
    source->SetDefaultOption(aLine->ID());
}

// Role 0 stands for no role. For a real role the nodes start as denied and the rows of
// Orv$AC_NodeRole turn theirs to allowed; rows of nodes that are not placed are skipped. The
// repaint waits until the states are final.
void TcdWorkflowDiagram::LoadRole(int32_t aRole) {
    fCurrentRole = aRole;
    for (TcdActivityNode* n : fNodes.Items())
        n->PermissionStatus = aRole ? psDenied : psNoRoleLoaded;
    if (aRole) {
        std::unique_ptr<TcQuery> q = CT().ExecQry("SELECT Node FROM Orv$AC_NodeRole WHERE Role_=%d", {aRole});
        for (; !q->Eof(); q->Next())
            if (TcdActivityNode* n = fNodes.Find(q->Fields(0).AsInteger())) n->PermissionStatus = psAllowed;
    }
    for (TcdActivityNode* n : fNodes.Items())
        n->Invalidate();
}

void TcdWorkflowDiagram::SaveToStream(TStream& aStream) {
    TcdDiagram::SaveToStream(aStream);
    aStream.WriteInt32(static_cast<int32_t>(fNodes.Count()));
    for (TcdActivityNode* n : fNodes.Items())
        n->SaveToStream(aStream);
    // Lines follow the nodes because loading finds their ends by ID. The casts below rest on both
    // ends being activity nodes, as ConnectTo and LoadFromStream make them.
    std::vector<TcdActivityLine*> lines;
    for (TcdObject* o : Components())
        if (auto* l = dynamic_cast<TcdActivityLine*>(o); l && !l->fDestroying) lines.push_back(l);
    aStream.WriteInt32(static_cast<int32_t>(lines.size()));
    for (TcdActivityLine* l : lines) {
        aStream.WriteInt32(l->ID());
        aStream.WriteInt32(static_cast<TcdActivityNode*>(l->FromObject())->ID());
        aStream.WriteInt32(static_cast<TcdActivityNode*>(l->ToObject())->ID());
        l->SaveToStream(aStream);
    }
}

void TcdWorkflowDiagram::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    TcdDiagram::LoadFromStream(aStream, aForcedStyle);
    fLastNewNode = nullptr;
    BeginChange();
    try {
        // a node record takes 18 bytes at least, a line's three IDs 12
        const int32_t nodes = ReadInt32FromStream(aStream);
        if (nodes < 0 || static_cast<int64_t>(nodes) > static_cast<int64_t>(aStream.Remaining() / 18))
            RaiseUserErrorFmt("Invalid node count %d in the diagram stream", {nodes});
        for (int32_t i = 0; i < nodes; ++i) {
            // The type byte decides the class to create, so the rest of the record is read here
            // too, in the order of TcdActivityNode::SaveToStream; a change to one needs the other.
            const uint8_t code = ReadByteFromStream(aStream);
            TcdActivityNode* node = CreateNodeOfType(IntToNodeType(code));
            if (!node)
                RaiseUserErrorFmt("Unknown workflow node type %d in the diagram stream", {int32_t(code)});
            try {
                node->SetID(ReadInt32FromStream(aStream));
                node->SetName(ReadStringFromStream(aStream));
                node->fSubType = IntToNodeSubType(ReadByteFromStream(aStream));
                const int32_t left = ReadCoordinateFromStream(aStream);
                const int32_t top = ReadCoordinateFromStream(aStream);
                node->ResetBounds();
                Add(node, ieXPos(left), ieYPos(top), false);
                node->ResetBounds(); // its label follows
            } catch (...) {
                delete node;
                throw;
            }
        }
        const int32_t lines = ReadInt32FromStream(aStream);
        if (lines < 0 || static_cast<int64_t>(lines) > static_cast<int64_t>(aStream.Remaining() / 12))
            RaiseUserErrorFmt("Invalid line count %d in the diagram stream", {lines});
        for (int32_t i = 0; i < lines; ++i) {
            const int32_t id = ReadInt32FromStream(aStream);
            TcdActivityNode* from = fNodes.Find(ReadInt32FromStream(aStream));
            TcdActivityNode* to = fNodes.Find(ReadInt32FromStream(aStream));
            // a line between nodes the stream does not hold is read and dropped
            auto* line = new TcdActivityLine(this, id, from ? from : to, to ? to : from);
            try {
                line->LoadFromStream(aStream);
            } catch (...) {
                delete line;
                throw;
            }
            // The record is read to its end first, or the next line's IDs would be taken from the
            // middle of it. The line has not been added to a node yet and can be deleted alone.
            if (!from || !to) {
                delete line;
                continue;
            }
            from->AddLine(line);
            to->AddLine(line);
        }
    } catch (...) {
        EndChange();
        SetModified(false);
        throw;
    }
    // Without a handler the names and lines of the stream stay as they are. The modified flag is
    // cleared last, so that a refresh does not leave the diagram marked as edited.
    if (Handler()) RefreshFromData();
    Selection().Clear();
    EndChange();
    SetModified(false);
}

void TcdWorkflowDiagram::RefreshFromData() {
    if (!Handler()) return;
    BeginChange();
    try {
        // A copy, since LoadFromData takes a node out of fNodes and puts it back, and delete takes
        // it out for good.
        const std::vector<TcdActivityNode*> nodes = fNodes.Items();
        std::unique_ptr<TcQuery> rows = GetNodeQuery();
        std::unique_ptr<TcQuery> from = GetConsFromQuery();
        fSubWorkflowOwners = SubWorkflowOwners();
        for (TcdActivityNode* node : nodes) {
            // A merge of two ascending lists. With nodes 3, 7 and 9 placed and rows 3, 5 and 7,
            // row 5 is skipped, 3 and 7 are loaded, and 9 finds no row and is deleted.
            while (!rows->Eof() && rows->FieldByName("ID").AsInteger() < node->ID())
                rows->Next(); // a row of a node that is not placed
            if (rows->Eof() || rows->FieldByName("ID").AsInteger() != node->ID()) {
                delete node; // its row is gone, its lines go with it
                continue;
            }
            while (!from->Eof() && from->FieldByName("From_").AsInteger() < node->ID())
                from->Next();
            node->LoadFromData(true, *rows);
            // Outgoing lines suffice: a line has one source, so the whole run meets it once.
            node->Connect(true, from.get(), nullptr);
            rows->Next();
        }
        for (TcdObject* o : Components())
            o->ResetBounds();
    } catch (...) {
        EndChange();
        throw;
    }
    EndChange();
}

// ---- the line

TcdActivityLine::TcdActivityLine(TcdDiagram* aDiagram, int32_t aID, TcdConObject* aFromObject,
                                 TcdConObject* aToObject)
    : TcdLine(aDiagram, aFromObject, aToObject), fID(aID) {}

TcdLineStyle TcdActivityLine::GetLineStyle() const {
    const auto* source = dynamic_cast<const TcdActivityNode*>(FromObject());
    if (source && source->Type_() == antDecision && source->DefaultOption() != 0 &&
        source->DefaultOption() != fID)
        return lsDot;
    return lsSolid;
}

// ---- the node: rows and lines

TcdActivityNode::TcdActivityNode(TcdWorkflowDiagram* aDiagram, TcActivityNodeType aType)
    : TcdDragObject(aDiagram, ooUpperLeft), fWorkflowDiagram(aDiagram), fType(aType) {}

TcdActivityNode::~TcdActivityNode() {
    FreeSimMarkers();
    if (fID != -1) fWorkflowDiagram->fNodes.Remove(this);
    // The diagram holds plain pointers to nodes, which would dangle if they were not cleared here.
    if (fWorkflowDiagram->fLastNewNode == this) fWorkflowDiagram->fLastNewNode = nullptr;
    if (fWorkflowDiagram->fNewLineFrom == this) fWorkflowDiagram->fNewLineFrom = nullptr;
}

// Takes the node out before its ID changes and puts it in again at the place of the new one, which
// keeps the list sorted. An ID of -1 stands for a node outside the list.
void TcdActivityNode::SetID(int32_t aID) {
    if (fID != -1) fWorkflowDiagram->fNodes.Remove(this);
    fID = aID;
    if (fID != -1) fWorkflowDiagram->fNodes.Add(this);
}

std::string TcdActivityNode::Hint() const {
    return fDescription.empty() ? std::to_string(fID) : std::to_string(fID) + " - " + fDescription;
}

void TcdActivityNode::SetName(const std::string& aName) {
    fName = aName;
    WrapName();
}

void TcdActivityNode::SetDefaultOption(int32_t aLineID) {
    fDefaultOption = aLineID;
    for (TcdLine* l : fLines)
        l->Invalidate();
}

// fLines holds both directions, so the outgoing ones are counted. Init, decision and fork may have
// several, action, queue, merge and join one, and the rest none. A line to a node that is not
// placed does not count.
bool TcdActivityNode::CanHaveOutgoing() const {
    const auto outgoing =
        std::count_if(fLines.begin(), fLines.end(), [this](TcdLine* l) { return l->FromObject() == this; });
    switch (fType) {
    case antInit:
    case antDecision:
    case antFork:
        return true;
    case antAction:
    case antQueue:
    case antMerge:
    case antJoin:
        return outgoing == 0;
    default:
        return false;
    }
}

// The mirror of CanHaveOutgoing: merge and join take several lines, Init none, and the other types
// listed one.
bool TcdActivityNode::CanHaveIncoming() const {
    const auto incoming =
        std::count_if(fLines.begin(), fLines.end(), [this](TcdLine* l) { return l->ToObject() == this; });
    switch (fType) {
    case antMerge:
    case antJoin:
        return true;
    case antAction:
    case antQueue:
    case antDecision:
    case antFork:
    case antFinal:
    case antReject:
        return incoming == 0;
    default:
        return false;
    }
}

std::vector<TcdActivityLine*> TcdActivityNode::ActivityLines() const {
    std::vector<TcdActivityLine*> lines;
    for (TcdLine* l : fLines)
        if (auto* a = dynamic_cast<TcdActivityLine*>(l)) lines.push_back(a);
    return lines;
}

TcdActivityLine* TcdActivityNode::FindLineByID(int32_t aLineID) const {
    for (TcdActivityLine* l : ActivityLines())
        if (l->ID() == aLineID) return l;
    return nullptr;
}

void TcdActivityNode::LoadFromData(int32_t aID) {
    std::unique_ptr<TcQuery> q = fWorkflowDiagram->GetNodeQuery(aID);
    if (q->Eof()) RaiseUserErrorFmt("The workflow node %d does not exist.", {aID});
    LoadFromData(false, *q);
}

void TcdActivityNode::LoadFromData(bool aWithinBatchOfClasses, TcQuery& aQryNodes) {
    // The ID comes first, since the look-up in fSubWorkflowOwners uses it.
    SetID(aQryNodes.FieldByName("ID").AsInteger());
    fType = IntToNodeType(aQryNodes.FieldByName("Type_").AsInteger());
    fSubType = IntToNodeSubType(IntOrZero(aQryNodes, "Subtype_"));
    fDescription = aQryNodes.FieldByName("Description").AsString();
    fHasSubWorkflow = aWithinBatchOfClasses ? fWorkflowDiagram->fSubWorkflowOwners.contains(fID)
                                            : aQryNodes.FieldByName("SubNodeCount").AsInteger() > 0;
    fDefaultOption = IntOrZero(aQryNodes, "DefaultOption");
    fViewScript = IntOrZero(aQryNodes, "ViewScript");
    fCode = aQryNodes.FieldByName("Code").AsString();
    SetName(aQryNodes.FieldByName("Name").AsString());
    ResetBounds();
    Invalidate();
}

void TcdActivityNode::Connect() {
    std::unique_ptr<TcQuery> from = fWorkflowDiagram->GetConsFromQuery(fID);
    std::unique_ptr<TcQuery> to = fWorkflowDiagram->GetConsToQuery(fID);
    Connect(false, from.get(), to.get());
}

void TcdActivityNode::Connect(bool aWithinBatchOfClasses, TcQuery* aQryConsFromNodes,
                              TcQuery* aQryConsToNodes) {
    std::vector<TcdActivityLine*> unused = ActivityLines();
    // A batch reads the outgoing rows alone, so incoming lines are kept out of this list; they
    // would be deleted as unused otherwise.
    if (aWithinBatchOfClasses)
        std::erase_if(unused, [this](TcdActivityLine* l) { return l->FromObject() != this; });
    auto take = [&](TcQuery& aQuery, const char* aThisColumn, const char* aOtherColumn, bool aOutgoing) {
        // Stops at the first row of another node and leaves the query there, so that the next node
        // of a batch goes on from it.
        for (; !aQuery.Eof() && aQuery.FieldByName(aThisColumn).AsInteger() == fID; aQuery.Next()) {
            TcdActivityNode* other =
                fWorkflowDiagram->fNodes.Find(aQuery.FieldByName(aOtherColumn).AsInteger());
            if (!other) continue;
            const int32_t id = aQuery.FieldByName("ID").AsInteger();
            const std::string condition = aQuery.FieldByName("Condition").AsString();
            // Lines are matched by ID. A line from the node to itself comes up in both queries;
            // the second time it is found here and not made twice.
            if (TcdActivityLine* line = FindLineByID(id)) {
                line->SetCommentStr(condition);
                std::erase(unused, line);
            } else if (aOutgoing) {
                ConnectTo(other, id, condition);
            } else {
                other->ConnectTo(this, id, condition);
            }
        }
    };
    if (aQryConsFromNodes) take(*aQryConsFromNodes, "From_", "To_", true);
    if (!aWithinBatchOfClasses && aQryConsToNodes) take(*aQryConsToNodes, "To_", "From_", false);
    for (TcdActivityLine* line : unused)
        delete line;
}

// Creates the element for a row that exists already; inserting the row is the business of
// ConnectFrom. Both ends get the line in their lists.
TcdActivityLine* TcdActivityNode::ConnectTo(TcdActivityNode* aConObject, int32_t aID,
                                            const std::string& aComment) {
    auto* line = new TcdActivityLine(fDiagram, aID, this, aConObject);
    line->LoadFromData();
    AddLine(line);
    aConObject->AddLine(line);
    line->SetCommentStr(aComment);
    line->CorrectZOrder();
    return line;
}

TcdActivityLine* TcdActivityNode::ConnectFrom(TcdActivityNode* aSource) {
    TcdWorkflowDiagram& d = *fWorkflowDiagram;
    // Sets the cursor back to normal on each way out, be it an error, a cancelled prompt or
    // success.
    struct TBackToNormal {
        TcdWorkflowDiagram& d;
        ~TBackToNormal() { d.SetCursorMode(cmNormal); }
    } backToNormal{d};
    if (!CanHaveIncoming()) RaiseUserError("Invalid connection.");
    d.fNewLineFrom = nullptr;
    std::string condition;
    bool isDefault = false;
    // A condition is asked for on lines out of a decision, and the default question comes up while
    // the decision has none. A cancelled prompt returns null before a row is written.
    if (aSource->Type_() == antDecision) {
        if (!d.Prompt("Decision", "Condition", condition)) return nullptr;
        if (aSource->DefaultOption() == 0) isDefault = d.Confirm("Is this the default option?");
    }
    std::unique_ptr<TcQuery> insert = d.CT().CreateQry(
        Format("INSERT INTO Orv$AC_NodeCon (ID, From_, To_, Condition) VALUES (:ID, %d, %d, :Condition)",
               {aSource->ID(), fID}));
    SetNullableString(*insert, "Condition", condition);
    const auto id = static_cast<int32_t>(insert->GetIDAndExecute("gOrv$AC_NodeCon"));
    TcdActivityLine* line = aSource->ConnectTo(this, id, condition);
    if (isDefault) {
        d.CT().ExecSQL("UPDATE Orv$AC_Node SET DefaultOption = %d WHERE ID = %d", {id, aSource->ID()});
        aSource->SetDefaultOption(id);
    }
    d.CT().CommitRetaining();
    d.ResetEngine();
    return line;
}

void TcdActivityNode::SaveToStream(TStream& aStream) {
    aStream.WriteByte(static_cast<uint8_t>(NodeTypeToInt(fType)));
    aStream.WriteInt32(fID);
    WriteStringToStream(aStream, fName);
    aStream.WriteByte(static_cast<uint8_t>(fSubType));
    aStream.WriteInt32(fIntLeft);
    aStream.WriteInt32(fIntTop);
}

void TcdActivityNode::MouseDown(const TcdMouse& aMouse) {
    if (fWorkflowDiagram->CursorMode() == cmConnect) {
        TcdActivityNode* source = fWorkflowDiagram->NewLineFrom();
        // In connect mode the click ends the connection at this node. ConnectFrom restores the
        // cursor mode itself; without a source it is done here.
        if (source) {
            ConnectFrom(source);
        } else {
            fWorkflowDiagram->SetCursorMode(cmNormal);
        }
        return;
    }
    if (aMouse.Button == Qt::RightButton) {
        fDiagram->Selection().Clear();
        fDiagram->Selection().Add(this);
        fWorkflowDiagram->FillNodePopupMenu(this);
        fWorkflowDiagram->DoPopupMenu(fWorkflowDiagram->NodePopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(),
                                      this);
        return;
    }
    TcdDragObject::MouseDown(aMouse);
    if (aMouse.DoubleClick && fWorkflowDiagram->ColorMode() == colRole)
        fWorkflowDiagram->TogglePermission(this);
}

} // namespace vor
