// The ordinary data frames: DEFAULT (a dataset as grid and record view with
// a navigator), MEMO (a default frame with its own help page) and UP/DOWN
// or ORDERED (rows kept in the order of an integer sequence column,
// optionally per value of a master column, with insert at a position,
// moves and renumbering). Every renumbering statement is a single-row
// update by key with the numbers bound as parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/handlers/frame_handler.hpp"

namespace vor {

enum TDefaultFrameAction : uint8_t {
    dfaSearch,
    dfaGrid,
    dfaRecordView,
    dfaEdit,
    dfaPost,
    dfaCancel,
    dfaAdd,
    dfaDelete,
    dfaPrior,
    dfaNext
};
using TDefaultFrameActions = uint16_t;
enum class TDefaultFrameViewType { vtGrid, vtRecordView };

class TcDefaultFrameHandler : public TcBaseFrameHandler {
public:
    //! Decides the actions the frame offers, its navigator master and details and its first view.
    TcDefaultFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);

    bool ActionOffered(TDefaultFrameAction aAction) const noexcept { return (fFrameActions >> aAction) & 1u; }
    bool ActionEnabled(int aAction) const;
    void EnableShortCuts(bool aEnable);
    IDefaultFrame* GetDefaultFrame() const;
    TcMetadataset* NavigatorMaster() const noexcept { return fNavigatorMaster; }
    bool NavigatorUseMasterNavigator() const noexcept { return fNavigatorUseMasterNavigator; }
    TDefaultFrameViewType ViewType() const noexcept { return fViewType; }
    void SetViewType(TDefaultFrameViewType aValue) noexcept { fViewType = aValue; }
    //! The frame's search button: the search dialog of the installed search
    //! class on the frame's dataset; the rows found are opened (or, in
    //! locate mode, the first one located), more than one in the grid;
    //! nothing found is said ("No %s found").
    void ExecuteSearch();

private:
    //! New rows take the frame bar's filter values.
    void FillNewRowFromFilter();

    TDefaultFrameActions fFrameActions = 0;
    TcMetadataset* fNavigatorMaster = nullptr;
    std::vector<TcMetadataset*> fNavigatorDetails;
    bool fNavigatorUseMasterNavigator = false;
    TDefaultFrameViewType fViewType = TDefaultFrameViewType::vtRecordView;
};

class TcMemoFrameHandler : public TcDefaultFrameHandler {
public:
    using TcDefaultFrameHandler::TcDefaultFrameHandler;
};

enum class TUpDownDirection { dUp, dDown };

class TcUpDownFrameHandler : public TcDefaultFrameHandler {
public:
    TcUpDownFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);

    //! Inserts below the current row (above it in a descending list),
    //! moving the contiguous run of numbers after it up by one.
    void ExecuteInsert() override;
    //! Renumbers 1..n in the order of the rows (per master value), writing
    //! only the rows whose number changes; internal error "Dataset readonly"
    //! on a read-only dataset. The current row stays current.
    void MakeSequential();
    //! Swaps the current row with its neighbour in number; `dDown` moves it
    //! towards the top of the displayed list.
    void MoveItem(TUpDownDirection aDirection);
    //! One swap at a time until the row carries aNewSeqNr (or the end is met).
    void MoveItemTo(int32_t aNewSeqNr);
    bool UpActionEnabled() const;
    bool DownActionEnabled() const;
    bool IsOrderedBySequence() const;
    bool OrderedAscending() const noexcept { return fOrderedAscending; }

private:
    std::string MasterValue() const;
    int32_t SequenceNumber() const;
    void NextSequenceNumber(bool aByMasterField);
    //! The update statement "UPDATE table SET seq=:SeqNr WHERE key=:KeyValue".
    void SetSequence(const std::string& aKeyValue, int32_t aNumber);
    //! Runs aWork with the controls disabled and the rules delayed.
    template <class F> void Guarded(F&& aWork);
    void Reopen(const std::string& aKeyValue);
    //! Gives the current row number aTarget, swapping with the row (of the
    //! same master value) that carries it; false when none does.
    bool SwapWith(int32_t aTarget);

    std::string fSeqFieldName;
    std::string fSeqMasterFieldName;
    bool fOrderedAscending = true;
    bool fInsertedAtEOF = true;
    std::string fInsertedAtKeyValue;
};

} // namespace vor
