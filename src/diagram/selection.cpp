/*
 * Keeps the selected elements in the order they were added, without owning them, and keeps each
 * element's selected flag in step with the list. The order matters: the first element is the
 * reference for aligning. All elements share one selection group, which returns to 0 when the list
 * becomes empty. Operations that move elements walk a copy of the list, so a change to the
 * selection during a move does not break the loop.
 */
#include "diagram/selection.hpp"

#include <algorithm>

#include "diagram/diagram.hpp"
#include "diagram/line.hpp"
#include "diagram/object.hpp"

namespace vor {

// Clear calls SetSelected on each element, so those still listed must be alive. Elements freed
// earlier have to leave through Forget.
TcdSelection::~TcdSelection() {
    Clear();
}

bool TcdSelection::Contains(const TcdObject* aObject) const {
    return std::find(fItems.begin(), fItems.end(), aObject) != fItems.end();
}

TRect TcdSelection::Rect() const {
    TRect r;
    for (TcdObject* o : fItems)
        r = r.United(o->BoundsRect());
    return r;
}

void TcdSelection::Add(TcdObject* aObject) {
    if (aObject->SelectionGroup() != fSelectionGroup) {
        // An element of another group replaces the selection. With two elements of group 1
        // selected, adding one of group 2 leaves only the new one.
        Clear();
        fSelectionGroup = aObject->SelectionGroup();
    }
    if (!Contains(aObject)) fItems.push_back(aObject);
    aObject->SetSelected(true);
}

void TcdSelection::Remove(TcdObject* aObject) {
    const auto it = std::find(fItems.begin(), fItems.end(), aObject);
    if (it == fItems.end()) return;
    fItems.erase(it);
    aObject->SetSelected(false);
    if (fItems.empty()) fSelectionGroup = 0;
}

// Compares pointers and makes no call on the element, unlike Remove, so it can be used while the
// element is being destroyed.
void TcdSelection::Forget(TcdObject* aObject) {
    const auto it = std::find(fItems.begin(), fItems.end(), aObject);
    if (it == fItems.end()) return;
    fItems.erase(it);
    if (fItems.empty()) fSelectionGroup = 0;
}

void TcdSelection::Toggle(TcdObject* aObject) {
    if (aObject->Selected())
        Remove(aObject);
    else
        Add(aObject);
}

void TcdSelection::Clear() {
    // The list is emptied before any element is told, so code reached from SetSelected sees an
    // empty selection and cannot disturb this loop.
    const std::vector<TcdObject*> items = std::move(fItems);
    fItems.clear();
    for (TcdObject* o : items)
        o->SetSelected(false);
    fSelectionGroup = 0;
}

// Takes client coordinates, like BoundsRect. Drag elements outside the rectangle are deselected,
// so a shrinking rubber band lets go of them. Hidden elements and those of other kinds keep their
// state.
void TcdSelection::SelectObjectsInRect(const TRect& aRect) {
    for (TcdObject* o : fDiagram.Components()) {
        auto* drag = dynamic_cast<TcdDragObject*>(o);
        if (!drag || !drag->Visible()) continue;
        if (drag->BoundsRect().Overlaps(aRect))
            Add(drag);
        else
            Remove(drag);
    }
}

// One refusal is enough to refuse the move for all. An empty selection accepts.
bool TcdSelection::AcceptsTranslate(QPoint aDelta) const {
    return std::all_of(fItems.begin(), fItems.end(),
                       [&](TcdObject* o) { return o->AcceptsTranslate(aDelta); });
}

bool TcdSelection::AcceptsResize(const TRect& aNewRect) const {
    return std::all_of(fItems.begin(), fItems.end(),
                       [&](TcdObject* o) { return o->AcceptsResize(aNewRect); });
}

// Does not ask AcceptsTranslate, so the caller has to. Contains skips an element that left the
// selection while an earlier one was moved.
void TcdSelection::Translate(QPoint aDelta) {
    fDiagram.BeginChange();
    const std::vector<TcdObject*> items = fItems;
    for (TcdObject* o : items)
        if (Contains(o)) o->Translate(aDelta);
    fDiagram.EndChange();
}

std::vector<TcdObject*> TcdSelection::GetObjectsOfType(const std::function<bool(TcdObject*)>& aFilter) const {
    std::vector<TcdObject*> list;
    for (TcdObject* o : fItems)
        if (!aFilter || aFilter(o)) list.push_back(o);
    return list;
}

// The first selected element stays put and the others move to it. Each is asked on its own, so one
// that refuses stays where it is while the rest are aligned.
template <class F> void TcdSelection::AlignBy(F aDelta) {
    if (fItems.size() < 2) return;
    TcdObject* reference = fItems[0];
    const std::vector<TcdObject*> items = fItems;
    for (size_t i = 1; i < items.size(); ++i) {
        auto* o = dynamic_cast<TcdDragObject*>(items[i]);
        if (!o) continue;
        const QPoint delta = aDelta(reference, o);
        if (o->AcceptsTranslate(delta)) o->Translate(delta);
    }
}

void TcdSelection::AlignLeft() {
    AlignBy([](TcdObject* r, TcdObject* o) { return QPoint(r->Left() - o->Left(), 0); });
}

void TcdSelection::AlignRight() {
    AlignBy([](TcdObject* r, TcdObject* o) {
        // Lines up right edges: a reference at 10 with width 100 ends at 110, so an element at 50
        // with width 40 moves by 20.
        return QPoint(r->Left() + r->Width() - o->Left() - o->Width(), 0);
    });
}

void TcdSelection::AlignTop() {
    AlignBy([](TcdObject* r, TcdObject* o) { return QPoint(0, r->Top() - o->Top()); });
}

void TcdSelection::SpaceEqualVert() {
    std::vector<TcdObject*> items;
    for (TcdObject* o : fItems) {
        if (!dynamic_cast<TcdDragObject*>(o)) continue;
        // Elements that position themselves are left out of the spacing.
        if (auto* con = dynamic_cast<TcdLineCon*>(o); con && con->AutoPosition()) continue;
        items.push_back(o);
    }
    // with fewer than two elements there is no gap to share out
    if (items.size() < 2) return;
    std::stable_sort(items.begin(), items.end(),
                     [](TcdObject* a, TcdObject* b) { return a->Top() < b->Top(); });
    int32_t minTop = items[0]->Top(), maxBottom = items[0]->Top() + items[0]->Height(), sum = 0;
    for (TcdObject* o : items) {
        minTop = std::min(minTop, o->Top());
        maxBottom = std::max(maxBottom, o->Top() + o->Height());
        sum += o->Height();
    }
    // Tops 0, 50, 200 with heights 20, 30, 40 span 240 and fill 90, so the gap is 150 / 2 = 75 and
    // the second element moves to 95. Overlapping elements can give a negative gap, and the
    // division drops any remainder.
    const int32_t gap = (maxBottom - minTop - sum) / static_cast<int32_t>(items.size() - 1);
    int32_t y = items[0]->Top() + items[0]->Height() + gap;
    for (size_t i = 1; i < items.size(); ++i) {
        TcdObject* e = items[i];
        e->Translate(QPoint(0, y - e->Top()));
        // Read back after the move, so the next element follows the place this one really took.
        y = e->Top() + e->Height() + gap;
    }
}

} // namespace vor
