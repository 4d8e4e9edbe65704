/*
 * Turns stored process diagrams into boxes and arrows and keeps them in step with the rows. A load
 * rebuilds the picture from the stream, processes before lines because a line names its ends by
 * ID, and then, if Init has given a transaction, corrects titles and lines from the database. That
 * correction matches existing lines against the flows, reuses those that fit, adds missing ones
 * and deletes the rest. A box wraps its title when it is set; painting uses the stored lines and
 * offsets.
 */
#include "diagram_session/process_diagram.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "diagram/element_types.hpp"
#include "diagram/line.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/selection.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

// ---- the style

TcdProcessStyle::TcdProcessStyle() : TcdStyle("Process") {
    fLineType = ltStraightLine;
    fFromObjectConType = octNone;
    fToObjectConType = octArrow;
}

void RegisterProcessStyle() {
    if (!DiagramStyles().GetStyle("Process")) DiagramStyles().Register_(std::make_unique<TcdProcessStyle>());
}

namespace {

// Called from the constructor's initializer list, so that the style is registered before the base
// constructor gets its name; the constructor body would be too late.
const std::string& RegisteredStyle(const std::string& aStylename) {
    RegisterProcessStyle();
    return aStylename;
}

} // namespace

// ---- the diagram

TcdProcessDiagram::TcdProcessDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename)
    : TcdDiagram(aScrollBox, RegisteredStyle(aStylename)) {
    CreateMenuItem(fProcessPopupMenu, "&Remove", 0, [this](QAction* aSender) {
        if (auto* process = dynamic_cast<TcdProcess*>(GetPopupComponentFromMenuItem(aSender))) delete process;
    });
}

// Empties the diagram while its own members still exist; once the base destructor runs, they are
// gone and virtual calls no longer reach this class.
TcdProcessDiagram::~TcdProcessDiagram() {
    Clear();
}

void TcdProcessDiagram::Init(TcVorTransaction& aVorTransaction) {
    TcdDiagram::Init();
    fVorTransaction = &aVorTransaction;
}

// Builds a fresh list on each call, which lets RefreshFromData delete processes while walking it.
// A process already being destroyed is left out, so that nothing links to it.
std::vector<TcdProcess*> TcdProcessDiagram::Processes() const {
    std::vector<TcdProcess*> list;
    for (TcdObject* o : Components())
        if (auto* p = dynamic_cast<TcdProcess*>(o); p && !p->fDestroying) list.push_back(p);
    return list;
}

TcdProcess* TcdProcessDiagram::GetProcess(int32_t aID) const {
    for (TcdProcess* p : Processes())
        if (p->ID() == aID) return p;
    return nullptr;
}

void TcdProcessDiagram::SaveToStream(TStream& aStream) {
    TcdDiagram::SaveToStream(aStream);
    const std::vector<TcdProcess*> processes = Processes();
    aStream.WriteInt32(static_cast<int32_t>(processes.size()));
    for (TcdProcess* p : processes)
        p->SaveToStream(aStream);
    std::vector<TcdLine*> lines;
    for (TcdObject* o : Components())
        if (auto* l = dynamic_cast<TcdLine*>(o)) lines.push_back(l);
    aStream.WriteInt32(static_cast<int32_t>(lines.size()));
    for (TcdLine* l : lines) {
        const auto* from = dynamic_cast<TcdProcess*>(l->FromObject());
        const auto* to = dynamic_cast<TcdProcess*>(l->ToObject());
        aStream.WriteInt32(from ? from->ID() : 0);
        aStream.WriteInt32(to ? to->ID() : 0);
        l->SaveToStream(aStream);
    }
}

void TcdProcessDiagram::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    TcdDiagram::LoadFromStream(aStream, aForcedStyle);
    BeginChange();
    try {
        // a process record takes 16 bytes at least, a line's two IDs 8
        const int32_t processes = ReadInt32FromStream(aStream);
        // The count is checked before a box is created: with 100 bytes left, 100 / 16 = 6
        // processes are possible, so a count of 7 raises here.
        if (processes < 0 || static_cast<int64_t>(processes) > static_cast<int64_t>(aStream.Remaining() / 16))
            RaiseUserErrorFmt("Invalid process count %d in the diagram stream", {processes});
        for (int32_t i = 0; i < processes; ++i) {
            auto* process = new TcdProcess(this);
            process->LoadFromStream(aStream);
        }
        const int32_t lines = ReadInt32FromStream(aStream);
        if (lines < 0 || static_cast<int64_t>(lines) > static_cast<int64_t>(aStream.Remaining() / 8))
            RaiseUserErrorFmt("Invalid line count %d in the diagram stream", {lines});
        for (int32_t i = 0; i < lines; ++i) {
            const int32_t fromID = ReadInt32FromStream(aStream), toID = ReadInt32FromStream(aStream);
            TcdProcess* from = GetProcess(fromID);
            TcdProcess* to = GetProcess(toID);
            if (!from || !to)
                RaiseUserErrorFmt(
                    "A line of the diagram stream joins process %d and %d, which it does not hold",
                    {fromID, toID});
            auto* line = new TcdLine(this, from, to);
            try {
                line->LoadFromStream(aStream);
            } catch (...) {
                delete line;
                throw;
            }
            // Both ends have to know the line, since LinkProcess looks for existing lines in the
            // list of the process it is given.
            from->AddLine(line);
            to->AddLine(line);
        }
    } catch (...) {
        EndChange();
        SetModified(false);
        throw;
    }
    if (fVorTransaction) RefreshFromData();
    Selection().Clear();
    EndChange();
    SetModified(false);
}

// The column names go straight into the SQL and must be constants. With (Orv$FromProcess,
// Orv$ToProcess, 7) it returns the sources of the flows into process 7. The transaction is not
// checked here; LinkProcess has done that.
std::vector<TcdProcessDiagram::TFlow> TcdProcessDiagram::Flows(const char* aOtherColumn,
                                                               const char* aThisColumn, int32_t aID) const {
    std::vector<TFlow> flows;
    std::unique_ptr<TcQuery> query = fVorTransaction->ExecQry(
        Format("SELECT %s, Condition FROM Orv$ProcessFlow WHERE %s=%d", {aOtherColumn, aThisColumn, aID}));
    for (; !query->Eof(); query->Next())
        if (!query->Fields(0).IsNull())
            flows.push_back({query->Fields(0).AsInteger(), query->Fields(1).AsString()});
    return flows;
}

void TcdProcessDiagram::LinkProcess(TcdProcess* aProcess) {
    if (!fVorTransaction)
        RaiseInternalError("TcdProcessDiagram.LinkProcess", "The diagram has no transaction.");
    std::vector<TcdLine*> unused = aProcess->Lines();
    auto take = [&](TcdProcess* aFrom, TcdProcess* aTo, const std::string& aCondition) {
        const auto it = std::find_if(unused.begin(), unused.end(), [&](TcdLine* l) {
            return l->FromObject() == aFrom && l->ToObject() == aTo;
        });
        // One line serves one flow. With two flows from 5 to 7 and one line between them, the
        // first flow takes the line over and the second, finding none left, gets a new one.
        if (it != unused.end()) {
            (*it)->SetCommentStr(aCondition);
            unused.erase(it);
        } else {
            aFrom->ConnectTo(aTo, aCondition);
        }
    };
    // During a refresh a flow between two boxes comes by at both ends; the second time it finds
    // the line kept or made the first time.
    for (const TFlow& flow : Flows("Orv$FromProcess", "Orv$ToProcess", aProcess->ID()))
        if (TcdProcess* other = GetProcess(flow.Process)) take(other, aProcess, flow.Condition);
    // a flow of the process to itself came with the incoming ones
    for (const TFlow& flow : Flows("Orv$ToProcess", "Orv$FromProcess", aProcess->ID()))
        if (TcdProcess* other = GetProcess(flow.Process); other && other != aProcess)
            take(aProcess, other, flow.Condition);
    for (TcdLine* line : unused)
        delete line;
}

void TcdProcessDiagram::RefreshFromData() {
    if (!fVorTransaction) return;
    BeginChange();
    try {
        for (TcdProcess* process : Processes()) {
            std::unique_ptr<TcQuery> query =
                fVorTransaction->ExecQry(Format("SELECT Name FROM Orv$Process WHERE ID=%d", {process->ID()}));
            if (query->Eof()) {
                delete process; // its process was deleted, its lines go with it
                continue;
            }
            process->SetTitle(query->Fields(0).AsString());
            LinkProcess(process);
        }
        for (TcdObject* o : Components())
            o->ResetBounds();
    } catch (...) {
        EndChange();
        throw;
    }
    EndChange();
}

// ---- the process element

TcdProcess::TcdProcess(TcdDiagram* aDiagram) : TcdDragObject(aDiagram, ooUpperLeft) {
    // per x position the points on the top and bottom edge, then those on
    // the left and right edge of the matching height
    static constexpr int32_t xs[] = {375, 187, 562}, ys[] = {125, 62, 187};
    // The first round gives the middles of the sides, (375, 0), (375, 249), (0, 125) and (749,
    // 125); the other two add points near the quarters, twelve in all.
    for (int i = 0; i < 3; ++i) {
        AddConnectionPoint(xs[i], 0);
        AddConnectionPoint(xs[i], kHeight - 1);
        AddConnectionPoint(0, ys[i]);
        AddConnectionPoint(kWidth - 1, ys[i]);
    }
    SetIntBounds(0, 0, kWidth, kHeight);
}

TcdProcess::~TcdProcess() = default;

void TcdProcess::SetTitle(const std::string& aTitle) {
    fTitle = aTitle;
    fTextLines.clear();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(nullptr);
    c.SetFont_Name("ARIAL");
    c.SetFont_Height(-55);
    std::vector<std::string> lines;
    std::string line;
    for (const auto& item : StringToStringList(aTitle, " ")) {
        const std::string& word = item.Str;
        if (word.empty()) continue;
        const std::string joined = line.empty() ? word : line + " " + word;
        // Text up to 710 units wide stays on the line, leaving 20 on either side of the 750. Of
        // three words of 300 units, two share a line and the third starts the next.
        if (c.TextWidth(line + " " + word) < 711) {
            line = joined;
        } else if (!line.empty()) {
            lines.push_back(line);
            line = word;
        } else {
            lines.push_back(word); // a single word wider than the box
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    for (const std::string& text : lines) {
        const QPoint extent = c.TextExtent(text);
        // Centres the line: a text of 500 units starts at (750 - 500) / 2 = 125. A word of 800
        // units gets -25 and sticks out evenly on both sides.
        fTextLines.push_back({text, (kWidth - extent.x()) / 2});
        fTextHeight = std::max(fTextHeight, extent.y());
    }
    Invalidate();
}

void TcdProcess::LoadFromData(int32_t aID, const std::string& aTitle) {
    fID = aID;
    SetTitle(aTitle);
}

// LoadFromStream reads in this same order. The size is left out because it is constant; the title
// is what a diagram without a transaction shows.
void TcdProcess::SaveToStream(TStream& aStream) {
    aStream.WriteInt32(fID);
    WriteStringToStream(aStream, fTitle);
    aStream.WriteInt32(fIntLeft);
    aStream.WriteInt32(fIntTop);
}

void TcdProcess::LoadFromStream(TStream& aStream) {
    fID = ReadInt32FromStream(aStream);
    SetTitle(ReadStringFromStream(aStream));
    const int32_t left = ReadCoordinateFromStream(aStream);
    const int32_t top = ReadCoordinateFromStream(aStream);
    // the position is kept in internal units, whatever the zoom
    SetIntBounds(left, top, kWidth, kHeight);
    ResetBounds();
}

// Whatever size the base derives is put back to 750 by 250; its left and top are kept.
void TcdProcess::DeriveGeometry() {
    TcdDragObject::DeriveGeometry();
    SetIntBounds(fIntLeft, fIntTop, kWidth, kHeight);
}

void TcdProcess::PaintOnCanvas(QPainter* aCanvas) {
    const TcdStyle& style = fDiagram->Style();
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Style(bsSolid);
    c.SetBrush_Color(fSelected ? style.FillColor_Selected() : style.FillColor());
    c.FillRect(fIntClientRect);
    c.SetBrush_Color(style.PenColor());
    c.FrameRect(fIntClientRect);
    c.SetBrush_Style(bsClear);
    c.SetFont_Name(style.TextFontName());
    c.SetFont_Color(style.TextFontColor());
    c.SetFont_Height(style.TextFontHeight());
    c.SetFont_Style(style.TextFontStyle());
    // The block of lines is centred in height. Two lines of height 61 give a step of 65 and a top
    // of (250 - 130) / 2 = 60, so they stand at 60 and 125.
    const int32_t step = fTextHeight + 4;
    const int32_t top = (kHeight - static_cast<int32_t>(fTextLines.size()) * step) / 2;
    for (size_t i = 0; i < fTextLines.size(); ++i)
        c.TextOut(fTextLines[i].Offset, top + static_cast<int32_t>(i) * step, fTextLines[i].Text);
}

void TcdProcess::MouseDown(const TcdMouse& aMouse) {
    if (aMouse.Button == Qt::RightButton) {
        // Remove in this menu may delete the process, so nothing touches the object after
        // DoPopupMenu. The base is not called, so no drag begins.
        if (auto* diagram = dynamic_cast<TcdProcessDiagram*>(fDiagram))
            diagram->DoPopupMenu(diagram->ProcessPopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), this);
        return;
    }
    TcdDragObject::MouseDown(aMouse);
}

} // namespace vor
