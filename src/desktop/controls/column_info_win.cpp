/*
 * Keeps a column's edits, grid editors and labels in three lists of raw pointers and passes state
 * changes on to them. The setters let the base class settle the value, then hand the result to
 * both edit lists. The lists end in one of two ways: the destructor detaches the controls and
 * leaves them alive, while DestroyControls detaches and frees them.
 */
#include "desktop/controls/column_info_win.hpp"

#include <algorithm>

#include "desktop/controls/edit_controls.hpp"

namespace vor {

namespace {

// Drops every occurrence of the item; one that is not in the list leaves it unchanged, so a second
// removal does no harm.
template <class T> void Remove(std::vector<T*>& aList, T* aItem) noexcept {
    aList.erase(std::remove(aList.begin(), aList.end(), aItem), aList.end());
}

} // namespace

TcColumnInfoWin::~TcColumnInfoWin() {
    // The controls outlive the column only when their windows still hold
    // them: they must not reach back into it.
    for (TmiGenericEdit* lEdit : fGridEdits)
        lEdit->SetData(nullptr);
    for (TmiGenericEdit* lEdit : fEdits)
        lEdit->SetData(nullptr);
    for (TmiLabel* lLabel : fDisplayLabels)
        lLabel->SetData(nullptr);
}

void TcColumnInfoWin::AddEdit(TmiGenericEdit* aEdit) {
    fEdits.push_back(aEdit);
}

void TcColumnInfoWin::RemoveEdit(TmiGenericEdit* aEdit) noexcept {
    Remove(fEdits, aEdit);
}

void TcColumnInfoWin::AddGridEdit(TmiGenericEdit* aEdit) {
    fGridEdits.push_back(aEdit);
    if (!aEdit) return;
    aEdit->SetColor(EditColor);
    // Sets the state the column already has, so that the override below hands it to the new editor
    // too.
    SetReadonly(Readonly());
}

void TcColumnInfoWin::RemoveGridEdit(TmiGenericEdit* aEdit) noexcept {
    Remove(fGridEdits, aEdit);
}

void TcColumnInfoWin::AddDisplayLabel(TmiLabel* aLabel) {
    fDisplayLabels.push_back(aLabel);
}

void TcColumnInfoWin::RemoveDisplayLabel(TmiLabel* aLabel) noexcept {
    Remove(fDisplayLabels, aLabel);
}

void TcColumnInfoWin::SetEditColor(uint32_t aColor) {
    // The base goes first because the loop reads EditColor, not aColor.
    TcColumnInfo::SetEditColor(aColor);
    for (auto* lList : {&fEdits, &fGridEdits})
        for (TmiGenericEdit* lEdit : *lList)
            if (lEdit) lEdit->SetColor(EditColor);
}

void TcColumnInfoWin::SetReadonly(bool aValue) {
    TcColumnInfo::SetReadonly(aValue);
    for (auto* lList : {&fEdits, &fGridEdits})
        for (TmiGenericEdit* lEdit : *lList)
            if (lEdit) lEdit->SetReadOnly(Readonly());
}

void TcColumnInfoWin::DestroyControls() {
    // A control removes itself from its list when it is freed; one that
    // its window is already destroying has done so already.
    while (!fGridEdits.empty()) {
        TmiGenericEdit* lEdit = fGridEdits.back();
        // Popped before the delete, so the loop ends whether or not the control removes itself
        // while it is freed.
        fGridEdits.pop_back();
        if (lEdit) {
            lEdit->SetData(nullptr);
            delete &lEdit->Widget();
        }
    }
    while (!fDisplayLabels.empty()) {
        TmiLabel* lLabel = fDisplayLabels.back();
        fDisplayLabels.pop_back();
        if (lLabel) {
            lLabel->SetData(nullptr);
            delete lLabel;
        }
    }
    while (!fEdits.empty()) {
        TmiGenericEdit* lEdit = fEdits.back();
        fEdits.pop_back();
        if (lEdit) {
            lEdit->SetData(nullptr);
            delete &lEdit->Widget();
        }
    }
}

} // namespace vor
