// The STATUSVIEW frame: a selection frame over work items with deadlines.
// Per row it derives a limit state for the action deadline and for the
// two-step stage deadline (cached by row number for one open of the data
// set), colours the cells that show the remaining days, highlights
// priority rows, reuses data younger than the refresh delay when the frame
// is activated again and keeps the user's place across reopening.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "platform/handlers/selection_frame_handlers.hpp"
#include "platform/session/style_guide.hpp"

namespace vor {

class TField;

//! Limit states: 0 undetermined (no deadline), 1 OK, 2 warning, 3 wrong (late).
enum TLimitState : int8_t { lsUndetermined = 0, lsOK = 1, lsWarning = 2, lsWrong = 3 };

//! The colours of the limit states and of priority rows.
struct TLimitColors {
    TColor State[4] = {0x00FFFFFF, 0x0080FF80, 0x0080FFFF, 0x008080FF};
    TColor Priority = 0x00C0C0FF;
};

//! A plug-in that may colour a cell itself; true: handled.
class IStatusViewCellColouring {
public:
    virtual ~IStatusViewCellColouring() = default;
    virtual bool SetColorForField(TField& aField, bool aHighlight, std::string& aColorIdentifier,
                                  TColor* aFont, TColor* aBrush) = 0;
};

class TcStatusViewFrameHandler : public TcSelectionFrameHandler {
public:
    TcStatusViewFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);

    //! The limit state of the current row (derived once per row and open).
    int ActionLimit();
    int StageLimit();
    //! The colour name of a state: "LIMIT_OK", "LIMIT_WARNING", "LIMIT_WRONG", else "LIMIT_UNKNOWN".
    static std::string LimitColorName(int aState);
    //! Called for every painted cell: a limit cell gets its state's colour
    //! (font when highlighted, else brush) and name; another cell of a
    //! priority row the priority colour and "PRIORITY".
    void SetColorForField(TField& aField, bool aHighlight, std::string& aColorIdentifier, TColor* aFont,
                          TColor* aBrush);
    bool IsPriorityRow() const;
    void DeriveAllLimits();
    TcColumnInfo& GetSelectedColumnInfo() const;
    void CheckEditMode();
    void ResetDataset();
    IStatusViewFrame* GetStatusViewFrame() const;
    bool HasActionLimit() const noexcept { return fHasActionLimit; }
    bool HasStageLimit() const noexcept { return fHasStageLimit; }
    //! In days (minutes / 1440).
    TDateTime ActivateRefreshDelay() const noexcept { return fActivateRefreshDelay; }
    TDateTime LastRefresh() const noexcept { return fLastRefresh; }
    TLimitColors& Colors() noexcept { return fColors; }
    //! The clock the limits and the refresh delay read (tests replace it).
    void SetClock(std::function<TDateTime()> aNow) { fNow = std::move(aNow); }

    void OrderByFieldName(bool aAppendToCurrentOrderBy, bool aOrderDescending,
                          const std::string& aFieldName) override;
    //! Reopens only when the data is older than the refresh delay.
    void ActivateFrame(TcBaseFrameHandler*& aNewFrameHandler) override;
    void DeactivateFrame(TcBaseFrameHandler*& aNewFrameHandler, bool aDirectionIsForward) override;
    //! Also adds the view to the history when the view says StoreInHistory.
    void ExecuteActionDef(TcActionDef& aActionDef, bool& aRefreshDataset) override;

private:
    int Derive(std::vector<int>& aCache, TField* aFirst, TField* aSecond);
    void RememberPosition();
    void RestorePosition();

    TDateTime fLastRefresh = 0;
    TDateTime fActivateRefreshDelay = 0;
    std::vector<int> fActionLimits;
    std::vector<int> fStageLimits;
    bool fHasActionLimit = false;
    bool fHasStageLimit = false;
    TField *ffldDays_Action = nullptr, *ffldDays_Stage = nullptr, *ffldDeadline_Action = nullptr;
    TField *ffldDeadline_Stage1 = nullptr, *ffldDeadline_Stage2 = nullptr, *ffldDateTimeAction = nullptr;
    TField* ffldPriority = nullptr;
    std::string ffldPriorityValue;
    TcColumnInfo* fSelectedColumnInfo = nullptr;
    std::string fLastKeyValue, fLastNextKeyValue;
    bool fHasLastKeyValue = false;
    int fNrOfSelectedRecords = 0;
    bool fFetchedLast = false;
    TLimitColors fColors;
    std::function<TDateTime()> fNow;
};

} // namespace vor
