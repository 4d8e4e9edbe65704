// The desktop's column: besides the metadata it keeps the controls that show
// it (record-view edits, grid editors, caption labels), so that a change of
// the column's read-only state, colour or lookup reaches every one of them.
#pragma once

#include <vector>

#include "platform/cachedb/table_info.hpp"

namespace vor {

class TcMetadataset;
class TmiGenericEdit;
class TmiLabel;

class TcColumnInfoWin : public TcColumnInfo {
public:
    explicit TcColumnInfoWin(TcMetadataset* aMetaDataset) : fMetaDataset(aMetaDataset) {}
    //! Frees the lists, not the controls (they belong to their windows).
    ~TcColumnInfoWin() override;

    TcMetadataset* MetaDataset() const noexcept { return fMetaDataset; }

    const std::vector<TmiGenericEdit*>& Edits() const noexcept { return fEdits; }
    const std::vector<TmiGenericEdit*>& GridEdits() const noexcept { return fGridEdits; }
    const std::vector<TmiLabel*>& DisplayLabels() const noexcept { return fDisplayLabels; }
    void AddEdit(TmiGenericEdit* aEdit);
    void RemoveEdit(TmiGenericEdit* aEdit) noexcept;
    TmiGenericEdit* FirstEdit() const noexcept { return fEdits.empty() ? nullptr : fEdits.front(); }
    //! Appends; a control is coloured with `EditColor` and every control of
    //! the column takes the column's read-only state again.
    void AddGridEdit(TmiGenericEdit* aEdit);
    void RemoveGridEdit(TmiGenericEdit* aEdit) noexcept;
    TmiGenericEdit* FirstGridEdit() const noexcept {
        return fGridEdits.empty() ? nullptr : fGridEdits.front();
    }
    void AddDisplayLabel(TmiLabel* aLabel);
    void RemoveDisplayLabel(TmiLabel* aLabel) noexcept;
    TmiLabel* FirstDisplayLabel() const noexcept {
        return fDisplayLabels.empty() ? nullptr : fDisplayLabels.front();
    }

    //! Inherited, then every control of both lists gets the colour.
    void SetEditColor(uint32_t aColor) override;
    //! Inherited, then every control of both lists gets the resulting state.
    void SetReadonly(bool aValue) override;
    //! Grid editors, then labels, then edits, each last to first: a control
    //! its window is already destroying is only detached, any other is freed.
    void DestroyControls();

private:
    TcMetadataset* fMetaDataset;
    std::vector<TmiGenericEdit*> fEdits;
    std::vector<TmiGenericEdit*> fGridEdits;
    std::vector<TmiLabel*> fDisplayLabels;
};

} // namespace vor
