// The workflow node classes, one per node type: their sizes, connection
// points ("to" points receive incoming lines, "from" points start outgoing
// ones) and drawing, all in internal units through the scale canvas.
#pragma once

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
VOR_ACTIVITY_NODE_CLASS(TcdActivityDecision, antDecision)
VOR_ACTIVITY_NODE_CLASS(TcdActivityMerge, antMerge)
VOR_ACTIVITY_NODE_CLASS(TcdActivityFork, antFork)
VOR_ACTIVITY_NODE_CLASS(TcdActivityJoin, antJoin)
VOR_ACTIVITY_NODE_CLASS(TcdActivityFinal, antFinal)
VOR_ACTIVITY_NODE_CLASS(TcdActivityReject, antReject)

#undef VOR_ACTIVITY_NODE_CLASS

} // namespace vor
