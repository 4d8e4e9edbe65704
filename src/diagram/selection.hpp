// The selection: the ordered list of selected elements of one selection
// group, with the align and spacing operations of the selection menu.
#pragma once

#include <QPoint>
#include <functional>
#include <vector>

#include "diagram/diagram_types.hpp"

namespace vor {

class TcdDiagram;
class TcdObject;

class TcdSelection {
public:
    explicit TcdSelection(TcdDiagram& aDiagram) : fDiagram(aDiagram) {}
    ~TcdSelection();
    TcdSelection(const TcdSelection&) = delete;
    TcdSelection& operator=(const TcdSelection&) = delete;

    size_t Count() const noexcept { return fItems.size(); }
    bool Empty() const noexcept { return fItems.empty(); }
    TcdObject* operator[](size_t aIndex) const { return fItems[aIndex]; }
    const std::vector<TcdObject*>& Items() const noexcept { return fItems; }
    bool Contains(const TcdObject* aObject) const;
    int32_t SelectionGroup() const noexcept { return fSelectionGroup; }
    //! The union of the selected elements' device bounds, client coordinates.
    TRect Rect() const;

    void Add(TcdObject* aObject);
    void Remove(TcdObject* aObject);
    void Toggle(TcdObject* aObject);
    void Clear();
    //! Takes an element out without touching it (it is being freed).
    void Forget(TcdObject* aObject);
    void SelectObjectsInRect(const TRect& aRect);
    bool AcceptsTranslate(QPoint aDelta) const;
    bool AcceptsResize(const TRect& aNewRect) const;
    void Translate(QPoint aDelta);
    std::vector<TcdObject*> GetObjectsOfType(const std::function<bool(TcdObject*)>& aFilter = {}) const;

    void AlignLeft();
    void AlignRight();
    void AlignTop();
    void SpaceEqualVert();

private:
    template <class F> void AlignBy(F aDelta);
    TcdDiagram& fDiagram;
    std::vector<TcdObject*> fItems;
    int32_t fSelectionGroup = 0;
};

} // namespace vor
