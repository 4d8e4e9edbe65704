// The process diagram: the processes of Orv$Process as boxes with their
// wrapped names, the flows of Orv$ProcessFlow as straight arrows labelled
// with their conditions. The diagram keeps only which processes it shows,
// where, and how the lines run; names and flows are read from the rows on
// every load and refresh, so a deleted process leaves the diagram and a new
// flow appears. The style "Process" (straight lines, an arrow at the end)
// is registered when the first process diagram is made.
#pragma once

#include <QMenu>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagram/diagram.hpp"
#include "diagram/style.hpp"

namespace vor {

class TcVorTransaction;

class TcdProcessStyle : public TcdStyle {
public:
    TcdProcessStyle();
};

//! Registers the style "Process" once.
void RegisterProcessStyle();

class TcdProcess;

class TcdProcessDiagram : public TcdDiagram {
public:
    TcdProcessDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename = "Process");
    ~TcdProcessDiagram() override;

    //! The inherited scales, then the transaction the rows are read through.
    void Init(TcVorTransaction& aVorTransaction);
    using TcdDiagram::Init;
    TcVorTransaction* VorTransaction() const noexcept { return fVorTransaction; }

    //! The base stream, then the processes (ID, title, left, top) and the
    //! lines (from ID, to ID, the line record).
    void SaveToStream(TStream& aStream) override;
    void LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle = nullptr) override;
    //! Names from the rows, a process without a row leaves, lines follow the flows.
    void RefreshFromData() override;
    TcdProcess* GetProcess(int32_t aID) const;
    std::vector<TcdProcess*> Processes() const;
    //! Brings the process's lines in line with its flows.
    void LinkProcess(TcdProcess* aProcess);
    QMenu& ProcessPopupMenu() noexcept { return fProcessPopupMenu; }

private:
    struct TFlow {
        int32_t Process;
        std::string Condition;
    };
    std::vector<TFlow> Flows(const char* aOtherColumn, const char* aThisColumn, int32_t aID) const;

    TcVorTransaction* fVorTransaction = nullptr;
    QMenu fProcessPopupMenu;
};

class TcdProcess : public TcdDragObject {
public:
    static constexpr int32_t kWidth = 750, kHeight = 250;

    explicit TcdProcess(TcdDiagram* aDiagram);
    ~TcdProcess() override;

    int32_t ID() const noexcept { return fID; }
    const std::string& Title() const noexcept { return fTitle; }
    //! Stores the title and wraps it into lines that fit the box.
    void SetTitle(const std::string& aTitle);
    struct TTextLine {
        std::string Text;
        int32_t Offset; //!< from the box's left edge, internal units
    };
    const std::vector<TTextLine>& TextLines() const noexcept { return fTextLines; }
    int32_t TextHeight() const noexcept { return fTextHeight; }

    void LoadFromData(int32_t aID, const std::string& aTitle);
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void MouseDown(const TcdMouse& aMouse) override;

private:
    int32_t fID = 0;
    std::string fTitle;
    std::vector<TTextLine> fTextLines;
    int32_t fTextHeight = 0;
};

} // namespace vor
