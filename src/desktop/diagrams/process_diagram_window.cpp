/*
 * Runs the window that places processes on a diagram. The constructor gives the base window a
 * `TcdProcessDiagram`, calls `Init` and registers itself in `gProcessDiagram`, through which
 * `ShowProcessDiagram` finds it again. `InitObjects` fills the list from Orv$Process, and a
 * dropped entry comes back to `AddObjectToDiagram` with the same ID.
 */
#include "desktop/diagrams/process_diagram_window.hpp"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "desktop/panel.hpp"
#include "diagram_session/process_diagram.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {
TfProcessDiagram* gProcessDiagram = nullptr;

// Called while the base constructor's arguments are evaluated, so the style is registered before
// `TfDiagram` is built with its name.
const std::string& ProcessStyle() {
    RegisterProcessStyle();
    static const std::string name = "Process";
    return name;
}
} // namespace

TfProcessDiagram::TfProcessDiagram(QWidget* aOwner, TcBaseSession& aSession)
    : TfDiagram(aOwner, aSession, "PRO", ProcessStyle()) {
    setObjectName(QStringLiteral("TfProcessDiagram"));
    setWindowTitle(QStringLiteral("Process Diagrams"));
    pnlDiagrams->setFixedHeight(269);
    pnlLeft->setMinimumWidth(300);
    auto diagram = std::make_unique<TcdProcessDiagram>(ScrollBox(), "Process");
    diagram->Init(CT());
    SetDiagram(std::move(diagram));
    // Runs once the diagram is in place and this class's overrides are in effect.
    Init();
    gProcessDiagram = this;
}

TfProcessDiagram::~TfProcessDiagram() {
    // Clears the pointer only if it is this window, so the end of another instance does not
    // unregister the current one.
    if (gProcessDiagram == this) gProcessDiagram = nullptr;
}

TfProcessDiagram* TfProcessDiagram::Instance() noexcept {
    return gProcessDiagram;
}

TcdProcessDiagram& TfProcessDiagram::ProcessDiagram() const {
    return static_cast<TcdProcessDiagram&>(*Diagram());
}

void TfProcessDiagram::AddObjectToDiagram(QListWidget*, const TcObjectInfo& aObjectInfo, int32_t aX,
                                          int32_t aY) {
    TcdProcessDiagram& diagram = ProcessDiagram();
    // Checked before the element is allocated, so a duplicate leaves the diagram as it was.
    if (diagram.GetProcess(aObjectInfo.ID))
        RaiseUserErrorFmt("Process '%s' already added to diagram", {aObjectInfo.Name});
    auto* process = new TcdProcess(&diagram);
    process->LoadFromData(aObjectInfo.ID, aObjectInfo.Name);
    diagram.Add(process, aX, aY, true);
    diagram.LinkProcess(process);
}

void TfProcessDiagram::InitObjects() {
    lbObjects_Clear();
    std::unique_ptr<TcQuery> query = CT().ExecQry("SELECT ID, Name FROM Orv$Process ORDER BY Name");
    for (; !query->Eof(); query->Next())
        lbObjects_Add(query->Fields(0).AsInteger(), query->Fields(1).AsString(), "");
}

TfProcessDiagram& ShowProcessDiagram(TcBaseSession& aSession, QMdiArea* aArea) {
    return ShowSingleWindow(TfProcessDiagram::Instance(), aArea,
                            [&aSession] { return new TfProcessDiagram(nullptr, aSession); });
}

} // namespace vor
