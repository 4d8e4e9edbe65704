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

} // namespace vor
