// The page of a diagram: after every change the diagram picks the smallest
// ISO A page (A4 to A0, portrait or landscape) that holds its used area at
// the print scale, tries to set the printer's paper to it and works out the
// printable area and the print scale that would make the drawing fit
// (`TcPageSize`). The page element (`TcdPageSize`) shows the page beneath
// everything, with its printable area and its name ("A4", "A3 L").
//
// The printer is the process's diagram printer (`DiagramPrinter`): the
// desktop installs one over the platform's printer, tests one that writes a
// PDF file. Without one a diagram still picks its page (no paper is set, the
// printable area is the whole page); printing then refuses.
#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <cstdint>
#include <memory>
#include <string>

#include "diagram/diagram_types.hpp"
#include "diagram/object.hpp"

class QPagedPaintDevice;
class QPdfWriter;

namespace vor {

class TcdDiagram;

//! A printer as the diagrams see it: a paged device with its paper, its
//! printable area and a job that the diagram or its caller begins.
class TcdPrinter {
public:
    TcdPrinter() = default;
    //! Stops being the diagram printer when it is.
    virtual ~TcdPrinter();
    TcdPrinter(const TcdPrinter&) = delete;
    TcdPrinter& operator=(const TcdPrinter&) = delete;

    virtual QPagedPaintDevice& Device() = 0;
    virtual void SetJobTitle(const std::string& aTitle) = 0;
    virtual std::string JobTitle() const = 0;

    //! Whether a job runs (begun with BeginDoc and not ended).
    bool Printing() const noexcept { return fPainter && fPainter->isActive(); }
    //! Begins a job; the painter draws on its first page.
    QPainter& BeginDoc();
    QPainter& Painter();
    void NewPage();
    void EndDoc();

    //! Sets the paper and orientation; false when the device refuses it.
    bool SetPaper(QPageSize::PageSizeId aPaper, QPageLayout::Orientation aOrientation);
    QPageSize::PageSizeId Paper();
    QPageLayout::Orientation Orientation();
    //! The printable area's offset from the paper's corner, device pixels.
    QPoint PhysicalOffset();
    //! The printable width and height, device pixels.
    int32_t HorzRes();
    int32_t VertRes();
    int32_t LogPixelsX();
    int32_t LogPixelsY();

private:
    std::unique_ptr<QPainter> fPainter;
};

//! A printer that writes a PDF file (the job's title is the document's).
class TcdPdfPrinter : public TcdPrinter {
public:
    explicit TcdPdfPrinter(const std::string& aFileName, int32_t aResolution = 600);
    ~TcdPdfPrinter() override;
    QPagedPaintDevice& Device() override;
    void SetJobTitle(const std::string& aTitle) override;
    std::string JobTitle() const override { return fTitle; }

private:
    std::unique_ptr<QPdfWriter> fWriter;
    std::string fTitle;
};

//! The printer the diagrams print on (not owned; null: none).
TcdPrinter* DiagramPrinter() noexcept;
void SetDiagramPrinter(TcdPrinter* aPrinter) noexcept;
//! The screen's logical pixels per inch (96 without a screen).
int32_t ScreenPixelsPerInch();

class TcPageSize {
public:
    explicit TcPageSize(TcdDiagram& aDiagram) : fDiagram(aDiagram) {}
    TcPageSize(const TcPageSize&) = delete;
    TcPageSize& operator=(const TcPageSize&) = delete;

    //! Chooses the page again for the diagram's used area and print scale.
    void Recalculate();
    //! Forgets the last calculation, so the next one runs whatever changed.
    void Invalidate() noexcept {
        fLastRequiredRect = {-1, -1, -1, -1};
        fLastScalePercentagePrint = -1;
    }

    int32_t Width() const noexcept { return fWidth; }
    int32_t Height() const noexcept { return fHeight; }
    bool Landscape() const noexcept { return fLandscape; }
    //! 0 … 4 for A0 … A4; 5 while no page is chosen.
    int32_t Asize() const noexcept { return fAsize; }
    const std::string& Text() const noexcept { return fText; }
    TRect PrintArea() const noexcept { return fPrintArea; }
    int32_t RequiredScalePercentagePrint() const noexcept { return fRequiredScalePercentagePrint; }
    //! The printer's offsets, printer pixels.
    QPoint PrintMargin() const noexcept { return fPrintMargin; }

private:
    bool ChoosePage(const TRect& aUsed, QPoint aExtra);

    TcdDiagram& fDiagram;
    int32_t fWidth = 0, fHeight = 0;
    bool fLandscape = false;
    int32_t fAsize = 5;
    std::string fText;
    TRect fPrintArea;
    TRect fLastRequiredRect{-1, -1, -1, -1};
    int32_t fLastScalePercentagePrint = -1;
    int32_t fLastAsize = 5;
    bool fLastLandscape = false;
    int32_t fRequiredScalePercentagePrint = 100;
    QPoint fPrintMargin;
};

//! The page element: beneath everything, neither clickable nor printable.
class TcdPageSize : public TcdObject {
public:
    explicit TcdPageSize(TcdDiagram* aDiagram);
    ~TcdPageSize() override;
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
};

} // namespace vor
