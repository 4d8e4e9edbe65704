// The diagram: owns the elements of one diagram (in creation order, the order
// of prints and of the stream), binds them to a registered style, keeps the
// three scales, counts nested changes and the modified state, hosts the
// elements in its scroll box, and fills the one popup menu of the base
// diagram for each right click.
#pragma once

#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diagram/diagram_types.hpp"
#include "diagram/element_types.hpp"
#include "diagram/object.hpp"

class QMenu;
class QAction;
class QFont;
class QColor;
class QWidget;
class QPainter;

namespace vor {

class TStream;
class TcdStyle;
class TcdScaleCanvas;
class TcdSelection;
class TcdScrollBox;
class TcdLineCon;
class TcdLinePart;
class TcdText;
class TcdPlane;
class TcPageSize;
class TcdPageSize;

//! The dialogs the base diagram's menu actions ask with; the defaults are
//! Qt's modal dialogs, tests put their own answers in.
struct TcdDiagramDialogs {
    std::function<bool(const std::string& aCaption, const std::string& aPrompt, std::string& aValue)>
        InputQuery;
    std::function<bool(QFont& aFont)> ChooseFont;
    std::function<bool(TColor& aColor, const std::string& aCustomColor)> ChooseColor;
    //! A menu action that failed ends in this message.
    std::function<void(const std::string& aText)> ShowError;
};
TcdDiagramDialogs& DiagramDialogs();

class TcdDiagram {
public:
    //! aScrollBox: the scroll box that shows the diagram, or nullptr (a
    //! diagram only drawn into pictures). An unregistered style name raises
    //! the internal error "Invalid diagram style '%s'".
    TcdDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename);
    virtual ~TcdDiagram();
    TcdDiagram(const TcdDiagram&) = delete;
    TcdDiagram& operator=(const TcdDiagram&) = delete;

    int32_t Version() const noexcept { return fVersion; }
    TcdStyle& Style() const noexcept { return *fStyle; }
    TcdStyle& BaseStyle() const noexcept { return *fBaseStyle; }
    TcdScrollBox* Scrollbox() const noexcept { return fScrollbox; }
    TcdScaleCanvas& ScaleCanvas() const noexcept { return *fScaleCanvas; }
    TcdSelection& Selection() const noexcept { return *fSelection; }
    TcdObject* ActiveObject() const noexcept { return fActiveObject; }
    void SetActiveObject(TcdObject* aObject) noexcept { fActiveObject = aObject; }
    bool ReadOnly() const noexcept { return fReadOnly; }
    void SetReadOnly(bool aValue) noexcept { fReadOnly = aValue; }
    bool SnapToGrid() const noexcept { return fSnapToGrid; }
    void SetSnapToGrid(bool aValue) noexcept { fSnapToGrid = aValue; }
    bool PaintOnExternal() const noexcept { return fPaintOnExternal; }
    void SetPaintOnExternal(bool aValue) noexcept { fPaintOnExternal = aValue; }
    //! The offset of a page's printable area, internal units, added while painting externally.
    QPoint PrintMargin() const noexcept { return fPrintMargin; }
    void SetPrintMargin(QPoint aMargin) noexcept { fPrintMargin = aMargin; }
    bool Modified() const noexcept { return fModified; }
    bool Loading() const noexcept { return fLoading; }

    // Scales.
    TMulDiv ScaleMD() const noexcept { return fScaleMD; }
    TMulDiv ScaleMD100() const noexcept { return fScaleMD100; }
    TMulDiv ScaleMDPrint() const noexcept { return fScaleMDPrint; }
    void SetScaleMD(TMulDiv aScale);
    //! Also lets the style derive its internal sizes.
    void SetScaleMD100(TMulDiv aScale);
    void SetScaleMDPrint(TMulDiv aScale);
    int32_t ScalePercentage() const noexcept;
    void SetScalePercentage(int32_t aPercentage);
    int32_t ScalePercentagePrint() const noexcept;
    void SetScalePercentagePrint(int32_t aPercentage);

    // Conversions: ie… internal to device units, ei… back; …Pos with the scroll position.
    int32_t ieX(int32_t aX) const;
    int32_t ieY(int32_t aY) const;
    TRect ieRect(const TRect& aRect) const;
    void ieArrayOfPoints(std::vector<QPoint>& aPoints) const;
    int32_t ieWidth(int32_t aWidth) const noexcept { return MulDiv(aWidth, fScaleMD.M, fScaleMD.D); }
    int32_t ieHeight(int32_t aHeight) const noexcept { return MulDiv(aHeight, fScaleMD.M, fScaleMD.D); }
    int32_t ieFontHeight(int32_t aHeight) const noexcept { return MulDiv(aHeight, fScaleMD.M, fScaleMD.D); }
    int32_t eiFontHeight(int32_t aHeight) const noexcept { return MulDiv(aHeight, fScaleMD.D, fScaleMD.D); }
    int32_t ieXPos(int32_t aX) const noexcept;
    int32_t ieYPos(int32_t aY) const noexcept;
    int32_t eiX(int32_t aX) const noexcept { return MulDiv(aX, fScaleMD.D, fScaleMD.M); }
    int32_t eiY(int32_t aY) const noexcept { return MulDiv(aY, fScaleMD.D, fScaleMD.M); }
    int32_t eiXPos(int32_t aX) const noexcept;
    int32_t eiYPos(int32_t aY) const noexcept;
    int32_t SnapToGridX(int32_t aX) const noexcept;
    int32_t SnapToGridY(int32_t aY) const noexcept;
    //! The scroll positions of the scroll box, (0, 0) without one.
    QPoint ScrollPosition() const noexcept;

    // Construction and reset.
    //! Scales from the style: ScaleMD100 and ScaleMD its default, ScaleMDPrint 1/1.
    void Init();
    void NewDiagram();
    virtual void Clear();
    virtual void InitStaticDiagramObjects();

    // Changes.
    void BeginChange() noexcept { ++fChangeCount; }
    void EndChange();
    bool IsChanging() const noexcept { return fChangeCount > 0; }
    virtual void Changed();
    //! Derives every element's bounds again and repaints: first every element
    //! but the lines, then each line once (its route and its parts), as the
    //! lines end on the elements.
    void ForceRedraw();
    //! While deferred, lines keep their routes; a bulk change that ends in
    //! `ForceRedraw` (which always routes) defers, so that each line is routed
    //! once instead of at every change of its ends.
    void BeginDeferRouting() noexcept { ++fDeferRouting; }
    void EndDeferRouting() noexcept {
        if (fDeferRouting > 0) --fDeferRouting;
    }
    bool RoutingDeferred() const noexcept { return fDeferRouting > 0; }

    // Elements.
    virtual void Add(TcdObject* aObject, int32_t aX, int32_t aY, bool aSelect);
    virtual void Add(TcdObject* aObject) { Add(aObject, 0, 0, false); }
    //! The page beneath everything, planes directly above it.
    void CorrectZOrder();
    TRect GetUsedRect(bool aPrintableOnly) const;
    TRect GetUsedDeviceRect() const;
    //! The elements in component order (creation order unless the z-order
    //! correction moved planes forward). Holes of freed elements are skipped.
    std::vector<TcdObject*> Components() const;
    size_t ComponentCount() const noexcept { return fComponents.size() - fHoles; }
    //! The elements from bottom to top.
    const std::vector<TcdObject*>& ZOrder() const;
    std::vector<TcdPlane*> Planes() const;
    virtual void RefreshFromData() {}

    // The stream (see diagram_stream.cpp).
    virtual void SaveToStream(TStream& aStream);
    //! aForcedStyle replaces the stream's style when not nullptr. A stream the
    //! diagram cannot read raises an error; what was read so far stays.
    virtual void LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle = nullptr);
    //! The type codes of the elements this diagram keeps records of; derived
    //! diagrams give a registry that extends the base one.
    virtual const TcdElementTypes& ElementTypes() const;
    int32_t GetStreamTypeCode(const TcdObject& aObject) const { return ElementTypes().CodeOf(aObject); }
    TcdObject* CreateStreamObject(int32_t aTypeCode) { return ElementTypes().Create(aTypeCode, *this); }

    // The page, printing and pictures (page_size.hpp, page_print.cpp).
    TcPageSize& PageSize() const noexcept { return *fPageSize; }
    //! The page element, or nullptr while the page is not shown.
    TcdPageSize* PageObject() const noexcept { return fPageObject; }
    //! Shows the page beneath the elements (the diagram windows do); off by default.
    void SetShowPage(bool aShow);
    bool ShowPage() const noexcept { return fShowPage; }
    //! For A2, A3 and A4 sets the printer's paper to the page; false otherwise.
    bool ChangePrinterPaperToPageSize(int32_t aZoomPercentage);
    //! Whether the used area fits the printer's printable area at the zoom.
    bool PageFitsOnPrinter(int32_t aZoomPercentage);
    //! Prints every printable element on the diagram printer.
    void Print(const std::string& aJobTitle);
    void AbortPrinting() noexcept { fPrintingAborted = true; }
    bool PrintingAborted() const noexcept { return fPrintingAborted; }
    //! (diagram, component count, components visited) while printing.
    std::function<void(TcdDiagram& aDiagram, int32_t aCount, int32_t aDone)> OnPrintProgress;
    void ExportToWMF(const std::string& aFileName, int32_t aScalePercentage);
    void ExportToPng(const std::string& aFileName, int32_t aScalePercentage);
    //! The page element lets go of the diagram.
    void PageObjectFreed(TcdPageSize* aPage) noexcept {
        if (fPageObject == aPage) fPageObject = nullptr;
    }

    // Popup menus.
    QMenu& ObjectPopupMenu();
    virtual void CreateDiagramPopupMenu();
    virtual void CreateLineConPopupMenu(TcdLineCon* aLineCon);
    virtual void CreateLinePopupMenu(TcdLinePart* aLinePart);
    virtual void CreateTextPopupMenu(TcdText* aText);
    virtual void CreatePlanePopupMenu(TcdPlane* aPlane);
    virtual void CreateSelectionPopupMenu();
    QAction* CreateMenuItem(QMenu& aPopupMenu, const std::string& aCaption, int32_t aTag,
                            std::function<void(QAction*)> aHandler);
    //! The element the menu was popped up for (nullptr for the background).
    TcdObject* GetPopupComponentFromMenuItem(QAction* aItem) const;
    //! Shows the menu at (aX, aY), client coordinates of aPopupComponent's
    //! place (nullptr: the scroll box); a menu without items is not shown.
    void DoPopupMenu(QMenu& aPopupMenu, int32_t aX, int32_t aY, TcdObject* aPopupComponent);
    void DoSelectionPopupMenu(int32_t aX, int32_t aY, TcdObject* aPopupComponent);
    //! Where the menu of the item was popped up, scroll-box client coordinates.
    QPoint GetPopupPoint(QAction* aSender) const;

    // Called by the elements.
    void Register(TcdObject* aObject);
    void Unregister(TcdObject* aObject);
    void RaiseZ(TcdObject* aObject);
    void Invalidate();
    //! The element under a point of the scroll box's client area, topmost first.
    TcdObject* ObjectAt(QPoint aClientPoint);

protected:
    void SetVersion(int32_t aVersion) noexcept { fVersion = aVersion; }
    void SetStyle(TcdStyle* aStyle) noexcept { fStyle = aStyle; }
    void SetModified(bool aValue) noexcept { fModified = aValue; }
    void Compact();
    void MoveComponent(TcdObject* aObject, size_t aIndex);

private:
    //! Paints every printable element with the external conversions on aPainter.
    void PaintPrintable(QPainter& aPainter, bool aProgress);

    int32_t fVersion = 8;
    std::unique_ptr<TcPageSize> fPageSize;
    TcdPageSize* fPageObject = nullptr;
    bool fShowPage = false;
    bool fPrintingAborted = false;
    TcdStyle* fBaseStyle = nullptr;
    TcdStyle* fStyle = nullptr;
    TcdScrollBox* fScrollbox = nullptr;
    std::unique_ptr<TcdScaleCanvas> fScaleCanvas;
    std::unique_ptr<TcdSelection> fSelection;
    TcdObject* fActiveObject = nullptr;
    bool fReadOnly = false;
    TMulDiv fScaleMD, fScaleMD100, fScaleMDPrint;
    bool fSnapToGrid = true;
    bool fPaintOnExternal = false;
    QPoint fPrintMargin;
    std::unique_ptr<QMenu> fObjectPopupMenu;
    TcdObject* fPopupComponent = nullptr;
    QPoint fPopupPoint; //!< scroll-box client coordinates of the last popup
    int32_t fChangeCount = 0;
    int32_t fDeferRouting = 0;
    bool fLoading = false;
    bool fModified = false;
    bool fClearing = false;
    // the component list: owned elements, holes where elements were freed
    std::vector<TcdObject*> fComponents;
    size_t fHoles = 0;
    // the z-order: keys above zero rise, planes and the page get keys beneath
    uint64_t fTopKey = uint64_t(1) << 62;
    uint64_t fBottomKey = uint64_t(1) << 61;
    mutable std::vector<TcdObject*> fZOrder;
    mutable bool fZDirty = false;

    friend class TcdDiagramStreamer;
};

} // namespace vor
