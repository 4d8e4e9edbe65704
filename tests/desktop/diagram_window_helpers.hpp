// What the diagram window tests do with a window's lists: select an entry by
// its text, and drop it onto the diagram.
#pragma once

#include <QListWidget>
#include <string>

#include "desktop/diagrams/base_diagram_window.hpp"

namespace vor::test {

inline void SelectListItem(QListWidget& aList, const std::string& aText) {
    for (int i = 0; i < aList.count(); ++i)
        if (aList.item(i)->text().toStdString() == aText) {
            aList.setCurrentRow(i);
            aList.item(i)->setSelected(true);
        }
}

//! Drops the list's entry of that text at a point of the scroll box.
inline void DropListItem(TfBaseDiagram& aWindow, QListWidget& aList, const std::string& aText, int aX,
                         int aY) {
    SelectListItem(aList, aText);
    aWindow.HandleScrollBoxDragDrop(&aList, aX, aY);
}

} // namespace vor::test
