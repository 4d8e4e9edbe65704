// `TfProcessDiagram`: the window of the process diagrams (type "PRO" in
// Orv$Diagram): the processes of Orv$Process in the objects list, dropped
// onto the diagram as process elements that draw their flows. One window
// at a time: `ShowProcessDiagram` makes it on first use and shows it again
// afterwards.
#pragma once

#include "desktop/diagrams/base_diagram_window.hpp"

class QMdiArea;

namespace vor {

class TcdProcessDiagram;

class TfProcessDiagram : public TfDiagram {
public:
    TfProcessDiagram(QWidget* aOwner, TcBaseSession& aSession);
    ~TfProcessDiagram() override;
    const char* ClassName() const override { return "TfProcessDiagram"; }

    TcdProcessDiagram& ProcessDiagram() const;
    //! A process already shown raises "Process '%s' already added to diagram".
    void AddObjectToDiagram(QListWidget* aSource, const TcObjectInfo& aObjectInfo, int32_t aX,
                            int32_t aY) override;
    void InitObjects() override;

    //! The open window, if any.
    static TfProcessDiagram* Instance() noexcept;
};

//! Shows the process diagram window in the main window's area (made once).
TfProcessDiagram& ShowProcessDiagram(TcBaseSession& aSession, QMdiArea* aArea);

} // namespace vor
