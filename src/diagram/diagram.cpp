/*
 * Keeps the elements of a diagram, converts between device units and internal units, and builds
 * the popup menus. Elements sit in a component list that may have empty slots, while a separate
 * key on each element gives the drawing order, sorted only when it is asked for. Edits are
 * bracketed by BeginChange and EndChange, and the outermost end runs Changed, which updates the
 * modified flag and the page size. A menu is filled first and then shown; its handlers run later
 * and find their element and position in members stored by DoPopupMenu.
 */
#include "diagram/diagram.hpp"

#include <QAction>
#include <QColorDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "diagram/line.hpp"
#include "diagram/page_size.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"
#include "diagram/style.hpp"
#include "diagram/text_plane.hpp"

namespace vor {

// The set is built on the first call and shared by all diagrams, so whatever a caller changes
// through this non-const reference applies to each of them.
TcdDiagramDialogs& DiagramDialogs() {
    static TcdDiagramDialogs dialogs{
        [](const std::string& aCaption, const std::string& aPrompt, std::string& aValue) {
            bool ok = false;
            const QString text = QInputDialog::getText(nullptr, QString::fromStdString(aCaption),
                                                       QString::fromStdString(aPrompt), QLineEdit::Normal,
                                                       QString::fromStdString(aValue), &ok);
            // Cancel leaves aValue as it came in. OK with an empty field still returns true, so a
            // caller that needs text has to test for it.
            if (ok) aValue = text.toStdString();
            return ok;
        },
        [](QFont& aFont) {
            bool ok = false;
            const QFont font = QFontDialog::getFont(&ok, aFont);
            if (ok) aFont = font;
            return ok;
        },
        [](TColor& aColor, const std::string& aCustomColor) {
            // "ColorA=" followed by six hexadecimal digits ($BBGGRR) is the first custom colour
            const auto eq = aCustomColor.find('=');
            // For "ColorA=0000ff" the parse starts behind the equals sign and gives 0xFF, which is
            // pure red in this byte order. A string without an equals sign leaves the custom
            // colours as they are.
            if (eq != std::string::npos)
                QColorDialog::setCustomColor(
                    0,
                    ToQColor(static_cast<TColor>(std::strtol(aCustomColor.c_str() + eq + 1, nullptr, 16))));
            const QColor c = QColorDialog::getColor(ToQColor(aColor));
            // Qt reports a cancelled colour dialog as an invalid colour; aColor then keeps its
            // value.
            if (!c.isValid()) return false;
            aColor = FromQColor(c);
            return true;
        },
        [](const std::string& aText) {
            QMessageBox::warning(nullptr, QString(), QString::fromStdString(aText));
        }};
    return dialogs;
}

TcdDiagram::TcdDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename) {
    // Holds back Changed until the members below exist; EndChange at the bottom then runs it once
    // for the whole construction.
    BeginChange();
    fVersion = 8;
    fBaseStyle = DiagramStyles().GetStyle(aStylename);
    // Raised before the scroll box is attached, so an unknown style name does not leave it
    // pointing at a half-built diagram.
    if (!fBaseStyle) RaiseInternalErrorFmt("TcdDiagram.Create", "Invalid diagram style '%s'", {aStylename});
    fStyle = fBaseStyle;
    if (aScrollBox) {
        fScrollbox = aScrollBox;
        aScrollBox->SetDiagram(this);
    }
    fSelection = std::make_unique<TcdSelection>(*this);
    fPageSize = std::make_unique<TcPageSize>(*this);
    fScaleCanvas = std::make_unique<TcdScaleCanvas>(*this);
    // Copied from the style once; afterwards the diagram has its own setting.
    fSnapToGrid = fStyle->SnapToGrid();
    fStyle->DeriveProperties(*this);
    // Comes after the page size and the style, because creating the page object uses fPageSize.
    InitStaticDiagramObjects();
    EndChange();
}

TcdDiagram::~TcdDiagram() {
    // There is deliberately no matching EndChange: the count stays above zero, so the calls inside
    // Clear cannot trigger Changed on a diagram that is going away.
    BeginChange();
    Clear();
    // The scroll box may show another diagram by now, and that one must stay attached.
    if (fScrollbox && fScrollbox->Diagram() == this) fScrollbox->SetDiagram(nullptr);
}

// ---- scales

void TcdDiagram::SetScaleMD(TMulDiv aScale) {
    fScaleMD = aScale.Reduced();
}

void TcdDiagram::SetScaleMD100(TMulDiv aScale) {
    fScaleMD100 = aScale.Reduced();
    // The style's internal sizes depend on the 100 % scale, so they have to be derived again
    // whenever it changes.
    fStyle->DeriveProperties(*this);
}

void TcdDiagram::SetScaleMDPrint(TMulDiv aScale) {
    fScaleMDPrint = aScale.Reduced();
}

int32_t TcdDiagram::ScalePercentage() const noexcept {
    // The current scale divided by the 100 % scale. With 3/20 against 1/10 this is 3 × 10 × 100 /
    // 20 / 1 = 150. Calculating in double keeps the products from overflowing 32 bits.
    return RoundEven(static_cast<double>(fScaleMD.M) * fScaleMD100.D * 100 / fScaleMD.D / fScaleMD100.M);
}

// The inverse of ScalePercentage: 150 % of a 100 % scale of 1/10 gives m = 150 and d = 1000, which
// SetScaleMD reduces to 3/20. A value that does not fit raises an error before the scale is
// touched.
void TcdDiagram::SetScalePercentage(int32_t aPercentage) {
    // (p × M100) / (D100 × 100) in 64 bits, shortened by the common divisor
    // only where a large scale at 100 % would not fit 32 bits
    int64_t m = static_cast<int64_t>(aPercentage) * fScaleMD100.M,
            d = static_cast<int64_t>(fScaleMD100.D) * 100;
    if (m > INT32_MAX || d > INT32_MAX || m < INT32_MIN) {
        const int64_t g = std::gcd(m, d);
        if (g > 1) {
            m /= g;
            d /= g;
        }
    }
    if (m > INT32_MAX || d > INT32_MAX || m < INT32_MIN)
        RaiseUserErrorFmt("Scale %d %% is out of range", {aPercentage});
    SetScaleMD({static_cast<int32_t>(m), static_cast<int32_t>(d)});
    // Zooming counts as a change, so outside a BeginChange bracket it can mark the diagram as
    // modified.
    Changed();
    ForceRedraw();
}

int32_t TcdDiagram::ScalePercentagePrint() const noexcept {
    return RoundEven(static_cast<double>(fScaleMDPrint.M) * 100 / fScaleMDPrint.D);
}

void TcdDiagram::SetScalePercentagePrint(int32_t aPercentage) {
    // The print scale is a plain percentage and does not depend on the 100 % scale of the screen.
    SetScaleMDPrint({aPercentage, 100});
    Changed();
    ForceRedraw();
}

// ---- conversions

int32_t TcdDiagram::ieX(int32_t aX) const {
    if (fPaintOnExternal) {
        if (!fActiveObject) RaiseInternalError("TcdDiagram.ieX", "No ActiveObject assigned.");
        // On an external canvas there is no control that supplies an origin, so the object's
        // position and the print margin are added in internal units before scaling. With scale
        // 1/10, left 200 and margin 50, an aX of 30 becomes 280 / 10 = 28; on the screen it would
        // be 3.
        aX += fActiveObject->IntLeft() + fPrintMargin.x();
    }
    return MulDiv(aX, fScaleMD.M, fScaleMD.D);
}

int32_t TcdDiagram::ieY(int32_t aY) const {
    if (fPaintOnExternal) {
        if (!fActiveObject) RaiseInternalError("TcdDiagram.ieY", "No ActiveObject assigned.");
        aY += fActiveObject->IntTop() + fPrintMargin.y();
    }
    return MulDiv(aY, fScaleMD.M, fScaleMD.D);
}

TRect TcdDiagram::ieRect(const TRect& aRect) const {
    return {ieX(aRect.Left), ieY(aRect.Top), ieX(aRect.Right), ieY(aRect.Bottom)};
}

void TcdDiagram::ieArrayOfPoints(std::vector<QPoint>& aPoints) const {
    for (QPoint& p : aPoints)
        p = {ieX(p.x()), ieY(p.y())};
}

QPoint TcdDiagram::ScrollPosition() const noexcept {
    return fScrollbox ? fScrollbox->ScrollPosition() : QPoint();
}

// Gives a position in the visible area: the scroll offset is in device units and is therefore
// subtracted after scaling.
int32_t TcdDiagram::ieXPos(int32_t aX) const noexcept {
    return MulDiv(aX, fScaleMD.M, fScaleMD.D) - ScrollPosition().x();
}

int32_t TcdDiagram::ieYPos(int32_t aY) const noexcept {
    return MulDiv(aY, fScaleMD.M, fScaleMD.D) - ScrollPosition().y();
}

int32_t TcdDiagram::eiXPos(int32_t aX) const noexcept {
    int32_t a = MulDiv(aX, fScaleMD.D, fScaleMD.M);
    if (fSnapToGrid) a = SnapToGridX(a);
    // The scroll offset is in device units as well and must be scaled before it is added. With
    // scale 1/10, scroll 40 and no grid, client position 25 becomes 250 + 400 = 650, and
    // ieXPos(650) returns 65 - 40 = 25.
    return fScrollbox ? a + MulDiv(ScrollPosition().x(), fScaleMD.D, fScaleMD.M) : a;
}

int32_t TcdDiagram::eiYPos(int32_t aY) const noexcept {
    int32_t a = MulDiv(aY, fScaleMD.D, fScaleMD.M);
    if (fSnapToGrid) a = SnapToGridY(a);
    return fScrollbox ? a + MulDiv(ScrollPosition().y(), fScaleMD.D, fScaleMD.M) : a;
}

static int32_t Snap(int32_t aValue, int32_t g) noexcept {
    // A grid of zero or less means no snapping, and the test also prevents a division by zero.
    if (g <= 0) return aValue;
    const int32_t q = aValue / g, r = aValue % g;
    // Rounds to the nearest grid line, with an exact half going down: for a grid of 10, 15 gives
    // 10 and 16 gives 20.
    return r > g / 2 ? g * q + g : g * q;
}

int32_t TcdDiagram::SnapToGridX(int32_t aX) const noexcept {
    return Snap(aX, fStyle->GridX());
}
int32_t TcdDiagram::SnapToGridY(int32_t aY) const noexcept {
    return Snap(aY, fStyle->GridY());
}

// ---- construction and reset

void TcdDiagram::Init() {
    const TMulDiv s{fStyle->DefaultMultiplier(), fStyle->DefaultDivisor()};
    // Both scales get the same value, so the diagram starts at 100 %.
    SetScaleMD100(s);
    SetScaleMD(s);
    SetScaleMDPrint({1, 1});
}

void TcdDiagram::InitStaticDiagramObjects() {
    // The test for an existing page object lets this be called repeatedly without creating a
    // second one.
    if (fShowPage && !fPageObject) {
        // the page goes beneath everything and first in component order
        fPageObject = new TcdPageSize(this);
        MoveComponent(fPageObject, 0);
        // Keys are handed out upwards from fTopKey and downwards from fBottomKey, so this key lies
        // below those given so far. Writing a key directly requires setting fZDirty, or ZOrder
        // would return the old order.
        fPageObject->fZKey = --fBottomKey;
        fZDirty = true;
        fPageSize->Invalidate();
        fPageObject->ResetBounds();
    }
}

void TcdDiagram::SetShowPage(bool aShow) {
    if (fShowPage == aShow) return;
    // Set before InitStaticDiagramObjects, which creates the page only when this flag is on.
    fShowPage = aShow;
    if (aShow) {
        InitStaticDiagramObjects();
        fPageSize->Recalculate();
    } else {
        delete fPageObject;
    }
    Invalidate();
}

void TcdDiagram::NewDiagram() {
    Clear();
    InitStaticDiagramObjects();
    fModified = false;
}

void TcdDiagram::Clear() {
    BeginChange();
    // The selection must let go of its elements before they are deleted.
    fSelection->Clear();
    // Keeps Unregister from compacting the list while the loop below walks it by index.
    fClearing = true;
    for (size_t i = 0; i < fComponents.size(); ++i) {
        // an element frees the lines that end at it: later slots may empty meanwhile
        if (TcdObject* o = fComponents[i]) delete o;
    }
    fComponents.clear();
    fHoles = 0;
    fZOrder.clear();
    fZDirty = false;
    fClearing = false;
    SetScalePercentage(100);
    EndChange();
    // Must follow EndChange, because the Changed it may run can set the flag.
    fModified = false;
    Invalidate();
}

// ---- changes

void TcdDiagram::EndChange() {
    // Only the outermost end reports the change: after two BeginChange calls the first EndChange
    // leaves 1 and does nothing, the second reaches 0 and runs Changed. A surplus call is reset to
    // 0 so that the count cannot go negative.
    if (--fChangeCount < 1) {
        fChangeCount = 0;
        Changed();
    }
}

void TcdDiagram::Changed() {
    if (IsChanging()) return;
    // The first change reported after loading is the load itself; it uses up the flag instead of
    // marking the diagram as modified.
    if (fLoading)
        fLoading = false;
    else
        fModified = true;
    if (fPageSize) fPageSize->Recalculate();
}

void TcdDiagram::ForceRedraw() {
    // Puts the flag back on every way out, exceptions included. It copies the old value, so it has
    // to be created before the flag is overwritten.
    struct TRestore {
        int32_t& Deferred;
        int32_t Kept;
        ~TRestore() { Deferred = Kept; }
    } restore{fDeferRouting, fDeferRouting};
    fDeferRouting = 1;
    for (TcdObject* o : Components()) {
        if (!o || o->fDestroying || dynamic_cast<TcdLine*>(o)) continue;
        o->PlaceControl();
        o->ResetBounds();
    }
    // Lines come second because their ends depend on elements that must already be in place. The
    // flag is 0 for this pass even if the caller had set it; the old value returns at the end.
    fDeferRouting = 0;
    for (TcdObject* o : Components()) {
        if (!o || o->fDestroying || !dynamic_cast<TcdLine*>(o)) continue;
        o->PlaceControl();
        o->ResetBounds();
    }
    Invalidate();
}

// ---- elements

void TcdDiagram::Register(TcdObject* aObject) {
    // The element remembers its slot, so Unregister finds it without searching. Its new key puts
    // it on top of the elements present.
    aObject->fComponentIndex = fComponents.size();
    aObject->fZKey = ++fTopKey;
    fComponents.push_back(aObject);
    fZDirty = true;
}

void TcdDiagram::Unregister(TcdObject* aObject) {
    if (aObject->fComponentIndex < fComponents.size() && fComponents[aObject->fComponentIndex] == aObject) {
        // The slot is emptied and not erased, so the indexes of the other elements and a running
        // loop over the list stay valid.
        fComponents[aObject->fComponentIndex] = nullptr;
        ++fHoles;
    }
    // A menu may still be open for this element; its handlers then get null instead of a dangling
    // pointer.
    if (fPopupComponent == aObject) fPopupComponent = nullptr;
    fZDirty = true;
    // Compacting waits until it pays off: with 100 slots it happens at the 65th hole, with 200
    // slots at the 101st.
    if (!fClearing && fHoles > 64 && fHoles > fComponents.size() / 2) Compact();
    Invalidate();
}

void TcdDiagram::Compact() {
    size_t n = 0;
    // Keeps the order and renumbers the elements. Slots move, so this must not run while other
    // code walks fComponents directly.
    for (TcdObject* o : fComponents)
        if (o) {
            o->fComponentIndex = n;
            fComponents[n++] = o;
        }
    fComponents.resize(n);
    fHoles = 0;
}

void TcdDiagram::MoveComponent(TcdObject* aObject, size_t aIndex) {
    // Without holes aIndex counts real elements, and the renumbering at the end meets no null
    // pointer. The drawing keys are not touched here.
    Compact();
    auto it = std::find(fComponents.begin(), fComponents.end(), aObject);
    if (it == fComponents.end()) return;
    fComponents.erase(it);
    fComponents.insert(
        fComponents.begin() + static_cast<std::ptrdiff_t>(std::min(aIndex, fComponents.size())), aObject);
    for (size_t i = 0; i < fComponents.size(); ++i)
        fComponents[i]->fComponentIndex = i;
}

std::vector<TcdObject*> TcdDiagram::Components() const {
    // A copy, so callers may reorder or compact the list while walking it. The pointers are not
    // owned: an element deleted meanwhile still stands in the copy.
    std::vector<TcdObject*> list;
    list.reserve(fComponents.size() - fHoles);
    for (TcdObject* o : fComponents)
        if (o) list.push_back(o);
    return list;
}

const std::vector<TcdObject*>& TcdDiagram::ZOrder() const {
    // Sorted only after a change. The returned reference is to the cached list, which the next
    // rebuild overwrites.
    if (fZDirty) {
        fZOrder.clear();
        fZOrder.reserve(fComponents.size());
        for (TcdObject* o : fComponents)
            if (o) fZOrder.push_back(o);
        std::sort(fZOrder.begin(), fZOrder.end(),
                  [](TcdObject* a, TcdObject* b) { return a->fZKey < b->fZKey; });
        fZDirty = false;
    }
    return fZOrder;
}

std::vector<TcdPlane*> TcdDiagram::Planes() const {
    std::vector<TcdPlane*> planes;
    // dynamic_cast turns a null pointer into null, so empty slots drop out without a test of their
    // own.
    for (TcdObject* o : fComponents)
        if (auto* p = dynamic_cast<TcdPlane*>(o); p && !p->fDestroying) planes.push_back(p);
    return planes;
}

void TcdDiagram::RaiseZ(TcdObject* aObject) {
    aObject->fZKey = ++fTopKey;
    fZDirty = true;
    aObject->Invalidate();
}

void TcdDiagram::Invalidate() {
    if (fScrollbox) fScrollbox->viewport()->update();
}

void TcdDiagram::Add(TcdObject* aObject, int32_t aX, int32_t aY, bool aSelect) {
    BeginChange();
    // Expects an element already created for this diagram; it is placed and its children set up
    // here, but it is not entered in the component list by this method.
    aObject->SetPosition(aX, aY);
    aObject->InitChildren();
    if (aSelect) {
        fSelection->Clear();
        fSelection->Add(aObject);
    }
    EndChange();
}

void TcdDiagram::CorrectZOrder() {
    // the page beneath everything, planes directly above it: each plane met is
    // put at the bottom of the planes, as the component order puts it at index 1
    for (TcdObject* o : Components()) {
        if (auto* p = dynamic_cast<TcdPlane*>(o)) {
            p->fZKey = --fBottomKey;
            // Moving a component rearranges fComponents, which is why the loop runs over the copy
            // from Components.
            MoveComponent(p, 1);
        }
    }
    fZDirty = true;
    Invalidate();
}

TRect TcdDiagram::GetUsedRect(bool aPrintableOnly) const {
    // The starting values let the first element set Left and Top. If no element qualifies they
    // remain, so a result with Left greater than Right means that nothing was found.
    TRect r{INT_MAX, INT_MAX, 0, 0};
    for (TcdObject* o : fComponents) {
        if (!o || !o->Clickable() || (aPrintableOnly && !o->Printable())) continue;
        r.Left = std::min(r.Left, o->IntLeft());
        r.Top = std::min(r.Top, o->IntTop());
        r.Right = std::max(r.Right, o->IntLeft() + o->IntWidth());
        r.Bottom = std::max(r.Bottom, o->IntTop() + o->IntHeight());
    }
    return r;
}

TRect TcdDiagram::GetUsedDeviceRect() const {
    return ieRect(GetUsedRect(true));
}

TcdObject* TcdDiagram::ObjectAt(QPoint aClientPoint) {
    const auto& z = ZOrder();
    // Goes from the topmost element down, so the first hit is the one the user sees at that point.
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        TcdObject* o = *it;
        if (o->fDestroying || !o->BoundsRect().Contains(aClientPoint)) continue;
        // HitTest expects coordinates relative to the element: a click at (50, 40) on an element
        // at (30, 30) is tested as (20, 10). An element that declines lets the click through to
        // those beneath it.
        if (o->HitTest(aClientPoint - QPoint(o->Left(), o->Top()))) return o;
    }
    return nullptr;
}

// ---- popup menus

QMenu& TcdDiagram::ObjectPopupMenu() {
    if (!fObjectPopupMenu) fObjectPopupMenu = std::make_unique<QMenu>();
    return *fObjectPopupMenu;
}

QAction* TcdDiagram::CreateMenuItem(QMenu& aPopupMenu, const std::string& aCaption, int32_t aTag,
                                    std::function<void(QAction*)> aHandler) {
    QAction* item = aPopupMenu.addAction(QString::fromStdString(aCaption));
    item->setData(aTag);
    // With the action itself as context object, Qt drops the connection when the menu is cleared
    // and the action deleted.
    QObject::connect(item, &QAction::triggered, item, [item, handler = std::move(aHandler)] {
        // no exception leaves into the event loop: a failed action ends in a message
        try {
            handler(item);
        } catch (const std::exception& e) {
            DiagramDialogs().ShowError(e.what());
        }
    });
    return item;
}

TcdObject* TcdDiagram::GetPopupComponentFromMenuItem(QAction* aItem) const {
    (void)aItem;
    // Null when the element has been removed since the menu opened, which is why the handlers test
    // the result of their cast.
    return fPopupComponent;
}

void TcdDiagram::DoPopupMenu(QMenu& aPopupMenu, int32_t aX, int32_t aY, TcdObject* aPopupComponent) {
    // An empty menu is not shown, and the popup element and point of the previous one stay as they
    // are.
    if (aPopupMenu.actions().isEmpty()) return;
    QPoint client(aX, aY);
    if (aPopupComponent) client += QPoint(aPopupComponent->Left(), aPopupComponent->Top());
    fPopupComponent = aPopupComponent;
    fPopupPoint = client;
    // popup() returns at once and the choice arrives later, so the element and the point must be
    // stored before this call.
    if (fScrollbox) aPopupMenu.popup(fScrollbox->viewport()->mapToGlobal(client));
}

void TcdDiagram::DoSelectionPopupMenu(int32_t aX, int32_t aY, TcdObject* aPopupComponent) {
    CreateSelectionPopupMenu();
    DoPopupMenu(ObjectPopupMenu(), aX, aY, aPopupComponent);
}

QPoint TcdDiagram::GetPopupPoint(QAction* aSender) const {
    // Actions made by CreateMenuItem have their menu as parent. For an action from elsewhere no
    // popup position applies, and the result is (0, 0).
    if (aSender && aSender->parent() == fObjectPopupMenu.get()) return fPopupPoint;
    return {};
}

void TcdDiagram::CreateDiagramPopupMenu() {
    QMenu& menu = ObjectPopupMenu();
    menu.clear();
    // An existing selection takes over the menu. With exactly one element selected it stays empty,
    // so no menu appears.
    if (!fSelection->Empty()) {
        CreateSelectionPopupMenu();
        return;
    }
    CreateMenuItem(menu, "New &Text", 0, [this](QAction* aSender) {
        std::string text;
        if (!DiagramDialogs().InputQuery("Text", "New text", text)) return;
        auto* item = new TcdText(this);
        item->SetText(text);
        const QPoint p = GetPopupPoint(aSender);
        Add(item, p.x(), p.y(), false);
    });
    CreateMenuItem(menu, "New &Plane", 0, [this](QAction* aSender) {
        auto* plane = new TcdPlane(this);
        const QPoint p = GetPopupPoint(aSender);
        Add(plane, p.x(), p.y(), false);
    });
}

void TcdDiagram::CreateLineConPopupMenu(TcdLineCon* aLineCon) {
    (void)aLineCon;
    QMenu& menu = ObjectPopupMenu();
    menu.clear();
    CreateMenuItem(menu, "&Delete connector", 0, [this](QAction* aSender) {
        // The connector is looked up when the item is chosen and not captured when the menu is
        // built, as it may be gone by then.
        if (auto* con = dynamic_cast<TcdLineCon*>(GetPopupComponentFromMenuItem(aSender)))
            con->Line()->RemoveConnector(con);
    });
    CreateMenuItem(menu, "&Straight line", 0, [this](QAction* aSender) {
        if (auto* con = dynamic_cast<TcdLineCon*>(GetPopupComponentFromMenuItem(aSender)))
            con->Line()->RemoveConnectors();
    });
}

void TcdDiagram::CreateLinePopupMenu(TcdLinePart* aLinePart) {
    (void)aLinePart;
    ObjectPopupMenu().clear();
}

void TcdDiagram::CreateTextPopupMenu(TcdText* aText) {
    (void)aText;
    QMenu& menu = ObjectPopupMenu();
    menu.clear();
    CreateMenuItem(menu, "&Edit Text", 0, [this](QAction* aSender) {
        auto* text = dynamic_cast<TcdText*>(GetPopupComponentFromMenuItem(aSender));
        if (!text) return;
        std::string value = text->Text();
        if (DiagramDialogs().InputQuery("Text", "New text", value)) text->SetText(value);
    });
    CreateMenuItem(menu, "&Edit Font", 0, [this](QAction* aSender) {
        auto* text = dynamic_cast<TcdText*>(GetPopupComponentFromMenuItem(aSender));
        if (!text) return;
        const TcdTextFont& f = text->Font();
        QFont font = MakeFont(f.Name, f.Height, f.Style);
        if (!DiagramDialogs().ChooseFont(font)) return;
        // Starts from the present font, so properties that are not assigned below keep their
        // values.
        TcdTextFont chosen = f;
        chosen.Name = font.family().toStdString();
        // Qt gives a pixel size of -1 for a font set in points; the rounded point size is used
        // then. 11 pixels are stored as -11, and 9.5 points as -10.
        chosen.Height =
            -(font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(std::lround(font.pointSizeF())));
        chosen.Style = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                       (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
        text->SetFont(chosen);
        text->ResetBounds();
    });
    CreateMenuItem(menu, "&Remove", 0, [this](QAction* aSender) {
        if (auto* text = dynamic_cast<TcdText*>(GetPopupComponentFromMenuItem(aSender))) delete text;
    });
}

void TcdDiagram::CreatePlanePopupMenu(TcdPlane* aPlane) {
    QMenu& menu = ObjectPopupMenu();
    menu.clear();
    QAction* print = CreateMenuItem(menu, "&Print", 0, [this](QAction* aSender) {
        if (auto* plane = dynamic_cast<TcdPlane*>(GetPopupComponentFromMenuItem(aSender)))
            plane->SetPrintable(!plane->Printable());
    });
    print->setCheckable(true);
    // The menu is rebuilt for each popup, so the check mark comes from the plane; the handler
    // flips the plane's own flag and does not read the mark.
    print->setChecked(aPlane && aPlane->Printable());
    CreateMenuItem(menu, "&Select color", 0, [this](QAction* aSender) {
        auto* plane = dynamic_cast<TcdPlane*>(GetPopupComponentFromMenuItem(aSender));
        if (!plane) return;
        TColor color = plane->FillColor();
        if (!DiagramDialogs().ChooseColor(color, Format("ColorA=%.6x", {static_cast<int>(LastPlaneColor())})))
            return;
        plane->SetFillColor(color);
        plane->Invalidate();
    });
    CreateMenuItem(menu, "&Remove", 0, [this](QAction* aSender) {
        if (auto* plane = dynamic_cast<TcdPlane*>(GetPopupComponentFromMenuItem(aSender))) delete plane;
    });
}

void TcdDiagram::CreateSelectionPopupMenu() {
    QMenu& menu = ObjectPopupMenu();
    menu.clear();
    // Aligning and spacing need at least two elements. The menu has already been cleared, so with
    // fewer it stays empty and DoPopupMenu shows nothing.
    if (fSelection->Count() < 2) return;
    CreateMenuItem(menu, "&Align Left", 0, [this](QAction*) { fSelection->AlignLeft(); });
    CreateMenuItem(menu, "&Align Right", 0, [this](QAction*) { fSelection->AlignRight(); });
    CreateMenuItem(menu, "&Align Top", 0, [this](QAction*) { fSelection->AlignTop(); });
    CreateMenuItem(menu, "&Space Equally Vertical", 0, [this](QAction*) { fSelection->SpaceEqualVert(); });
}

} // namespace vor
