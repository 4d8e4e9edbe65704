// The workflow node classes, one per node type: their sizes, connection
// points ("to" points receive incoming lines, "from" points start outgoing
// ones) and drawing, all in internal units through the scale canvas.
#pragma once

#include "diagram/line_texts.hpp"
#include "diagram_session/workflow_diagram.hpp"

namespace vor {

#define VOR_ACTIVITY_NODE_CLASS(aClass, aType)                                                               \
    class aClass : public TcdActivityNode {                                                                  \
    public:                                                                                                  \
        explicit aClass(TcdWorkflowDiagram* aDiagram) : TcdActivityNode(aDiagram, aType) { ResetBounds(); }  \
        void DeriveGeometry() override;                                                                      \
        void PaintOnCanvas(QPainter* aCanvas) override;                                                      \
    };

VOR_ACTIVITY_NODE_CLASS(TcdActivityInit, antInit)
VOR_ACTIVITY_NODE_CLASS(TcdActivityAction, antAction)
VOR_ACTIVITY_NODE_CLASS(TcdActivityQueue, antQueue)
VOR_ACTIVITY_NODE_CLASS(TcdActivityMerge, antMerge)
VOR_ACTIVITY_NODE_CLASS(TcdActivityFork, antFork)
VOR_ACTIVITY_NODE_CLASS(TcdActivityJoin, antJoin)
VOR_ACTIVITY_NODE_CLASS(TcdActivityFinal, antFinal)
VOR_ACTIVITY_NODE_CLASS(TcdActivityReject, antReject)

#undef VOR_ACTIVITY_NODE_CLASS

//! The wrapped name of a decision, right-aligned left of its diamond;
//! transparent and not clickable, placed again whenever the decision is.
class TcdActDecisionNodeName : public TcdStaticText {
public:
    explicit TcdActDecisionNodeName(TcdActivityNode* aNode);
    ~TcdActDecisionNodeName() override;
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    //! The decision lets go of its label first when it is freed.
    void NodeFreed() noexcept { fNode = nullptr; }

private:
    TcdActivityNode* fNode;
    std::vector<TcdActivityNode::TNameLine> fNameLines;
};

class TcdActivityDecision : public TcdActivityNode {
public:
    explicit TcdActivityDecision(TcdWorkflowDiagram* aDiagram);
    ~TcdActivityDecision() override;
    TcdActDecisionNodeName* NameLabel() const noexcept { return fdName; }
    void DeriveGeometry() override;
    void ResetBounds_Children() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    //! The label is gone (freed with the diagram).
    void NameLabelFreed() noexcept { fdName = nullptr; }

private:
    TcdActDecisionNodeName* fdName = nullptr;
};

//! A simulation marker of a node, or of a connection where the engine puts
//! a place or transition between two of the same kind.
class TcdActSimNode : public TcdObject {
public:
    TcdActSimNode(TcdDiagram* aDiagram, TcdActivityNode* aNode);
    TcdActSimNode(TcdDiagram* aDiagram, TcdActivityLine* aLine);
    //! Tells OnFree.
    ~TcdActSimNode() override;
    TcdActivityNode* Node() const noexcept { return fNode; }
    TcdActivityLine* Line() const noexcept { return fLine; }
    //! The engine's node it shows; null while it has none.
    TcWorkflowNode* SimNode = nullptr;
    //! Called as the marker is freed (with its owner, or as the diagram is
    //! cleared), so that a simulation forgets it.
    std::function<void(TcdActSimNode*)> OnFree;
    void OwnerFreed() noexcept { fNode = nullptr, fLine = nullptr; }

protected:
    //! The bounds of the middle part of the line (the part (parts - 1) / 2).
    TRect MiddlePart() const;
    TcdActivityNode* fNode = nullptr;
    TcdActivityLine* fLine = nullptr;
};

//! The tokens of a place: one red circle each, left of the node.
class TcdActSimPlace : public TcdActSimNode {
public:
    TcdActSimPlace(TcdDiagram* aDiagram, TcdActivityNode* aNode);
    TcdActSimPlace(TcdDiagram* aDiagram, TcdActivityLine* aLine);
    ~TcdActSimPlace() override;
    int32_t NrOftokens() const noexcept { return fNrOfTokens; }
    void SetNrOftokens(int32_t aCount);
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;

private:
    int32_t fNrOfTokens = 0;
};

//! A transition's state: white, grey when just fired, lime when it can fire.
class TcdActSimTransition : public TcdActSimNode {
public:
    TcdActSimTransition(TcdDiagram* aDiagram, TcdActivityNode* aNode);
    TcdActSimTransition(TcdDiagram* aDiagram, TcdActivityLine* aLine);
    ~TcdActSimTransition() override;
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void MouseDown(const TcdMouse& aMouse) override;
};

} // namespace vor
