// Frames that let the user pick rather than edit, mostly wizard pages:
// SEARCH (search conditions for a table; Next runs the search through the
// frame), CHOICE (options writing fixed values into fields or variables:
// one identifier makes radio buttons, several make check boxes) and
// SELECTION (a set of selected rows by key value).
#pragma once

#include <cstdint>
#include <string>

#include "core/strings.hpp"
#include "platform/handlers/frame_handler.hpp"

namespace vor {

class TcOptionDef;

class TcSearchFrameHandler : public TcBaseFrameHandler {
public:
    //! Finds the dataset's search definition or makes a temporary one from the field list.
    TcSearchFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
    //! A temporary search definition goes with the page.
    ~TcSearchFrameHandler() override;
    //! Installs the Next hooks.
    void Init() override;
    void SetAdvancedSearch(bool aValue) noexcept { fAdvancedSearch = aValue; }
    bool AdvancedSearch() const noexcept { return fAdvancedSearch; }
    int32_t FilterID() const noexcept { return fFilterID; }
    bool FilterIsTempFilter() const noexcept { return fFilterIsTempFilter; }
    ISearchFrame* GetSearchFrame() const;
    //! Runs the frame's (advanced or embedded) search with the candidate page;
    //! a search that finds nothing (no page) aborts the step silently.
    void SearchNext(TcBaseFrameHandler*& aNewHandler);
    //! Next is available for an advanced search; asked again every time.
    void SearchNextUpdate(bool& aState, bool& aCacheState);

private:
    bool fAdvancedSearch = false;
    int32_t fFilterID = -1;
    bool fFilterIsTempFilter = false;
};

class TcChoiceFrameHandler : public TcBaseFrameHandler {
public:
    TcChoiceFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
    //! The first option of that identifier (any case) and, when given, that
    //! checked value; developer error "Option %s not found.".
    TcOptionDef& GetOption(const std::string& aIdentifier, const std::string& aCheckedValue) const;
    bool OptionSelected(TcOptionDef& aOption) const;
    bool OptionSelected(const std::string& aIdentifier, const std::string& aCheckedValue) const;
    void SelectOption(TcOptionDef& aOption, bool aSelect);
    void SelectOption(const std::string& aIdentifier, const std::string& aCheckedValue, bool aSelect);
    //! Selects by DefaultOption (when set) or by the current values.
    void Init() override;
    void DeactivateFrame(TcBaseFrameHandler*& aNewFrameHandler, bool aDirectionIsForward) override;
    //! Forward on a single choice without a selection: "Please make a choice.".
    void CheckChoiceMade(bool aDirectionIsForward) const;
    bool MultipleChoice() const noexcept { return fMultipleChoice; }

private:
    bool fMultipleChoice = false;
};

class TcSelectionFrameHandler : public TcBaseFrameHandler {
public:
    //! A reopened dataset starts unselected.
    TcSelectionFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
    bool CurrentRecordIsSelected() const;
    void ToggleCurrentRecordSelection();
    void SelectCurrentRecord();
    void UnSelectCurrentRecord();
    TStringList& SelectedRecords() noexcept { return fSelectedRecords; }
    //! Drops selected keys that are no longer in the data set.
    void ActivateFrame(TcBaseFrameHandler*& aNewFrameHandler) override;
    //! Forward: a single selection takes the current row; a required one must exist.
    void DeactivateFrame(TcBaseFrameHandler*& aNewFrameHandler, bool aDirectionIsForward) override;

protected:
    void SelectedRecordsChange();

private:
    TStringList fSelectedRecords;
};

} // namespace vor
