// src/memdb/table_view.hpp
//
// Table views: cursors over a table (or another view) in the order of one of
// its indexes, with edit, insert and delete of the current record, and data
// links that hear of cursor moves and posts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "memdb/memory_table.hpp"
#include "memdb/radio_station.hpp"

namespace vor {

class TcmTableView;

// Data-link events.
constexpr int cDataLinkRefresh = 1; //!< cursor moved, record re-read or edit started
constexpr int cDataLinkPost = 2;    //!< about to post: write pending values into the cursor record
constexpr int cDataLinkDestroy = 3; //!< the view is being destroyed

using TmDataLinkNotifyProcedure = std::function<void(TcmTableView* aSender, int aDataLinkEvent)>;

struct TcmDataLink {
    void* fOwner;
    TmDataLinkNotifyProcedure fNotifyProcedure;
    bool fWantNotification = true;
};

enum TcmTableView_StateFlag : uint8_t { tvsInEditMode = 1, tvsNewRecord = 2 };

class TcmTableView : public TcmBaseTable {
public:
    TcmTableView(std::string aIdentifier, TcmBaseTable* aBaseTable);
    ~TcmTableView() override;
    TcmTableView(const TcmTableView&) = delete;
    TcmTableView& operator=(const TcmTableView&) = delete;

    TcmRecord* GetRecord(int32_t aPos) const override;
    int32_t GetNrRecords() const override;
    const std::vector<std::string>& GetIndexIdentifiers() const override {
        return fBaseTable->IndexIdentifiers();
    }
    TcmColumn* GetColumn(int32_t aColumnNr) const override;
    TcmIndex* GetIndex(int32_t aIndexNr) const override { return fBaseTable->Indexes(aIndexNr); }
    int32_t GetNrIndexes() const override { return fBaseTable->NrIndexes(); }
    int32_t GetNrColumns() const override { return static_cast<int32_t>(fColumnList.size()); }
    int32_t Add(TcmRecord* aRecord) override;
    int32_t Add(const std::vector<std::string>& aValues) override;
    void KillAt(int32_t aPos) override;
    int32_t Kill(TcmRecord* aRecord) override;
    void RemoveAt(int32_t aPos) override;
    int32_t Remove(TcmRecord* aRecord) override;
    void KillAll() override;
    void RemoveAll() override;
    int32_t PosOf(const TcmRecord& aRecord) const override;
    bool Search(const TcmRecord& aKeyRecord, int32_t& aPos) const override;

    virtual TcmRecord* GetCursor() const { return fCursor; }
    virtual void SetCursor(TcmRecord* aRecord);
    virtual void SetIndexNr(int32_t aIndexNr);
    virtual void SetIndexIdentifier(const std::string& aIdentifier);
    virtual void ListenToRadio(TcmRadioStation* aSender, int& aRadioEvent, void* aData);
    virtual void ResetCursorPos();
    virtual int32_t Post();

    TcmRecord* Cursor() const { return GetCursor(); }
    int32_t CursorPos() const noexcept { return fCursorPos; }
    void SetCursorPos(int32_t aValue);
    int32_t IndexNr() const noexcept { return fIndexNr; }
    const std::string& IndexIdentifier() const noexcept { return fIndexIdentifier; }
    TcmBaseTable* BaseTable() const noexcept { return fBaseTable; }
    TcmTable* RealTable() const noexcept { return fRealTable; }
    bool DirectNotify() const noexcept { return fDirectNotify; }
    void SetDirectNotify(bool aValue);
    uint8_t State() const noexcept { return fState; }
    bool InEditMode() const noexcept { return fState & tvsInEditMode; }
    bool IsNewRecord() const noexcept { return fState & tvsNewRecord; }

    TcmRecord* First();
    TcmRecord* Prior();
    TcmRecord* Next();
    TcmRecord* Last();
    //! BOF and EOF of the cursor (EOF is a macro of the C library, hence the spelling).
    bool Bof() const noexcept { return fCursorPos < 1; }
    bool Eof() const noexcept { return fCursorPos < 0; }

    void AddEmpty();
    void Edit();
    void CancelEdit();
    void KillCursor();
    //! Takes the cursor record out without freeing it: an existing record
    //! stays the caller's to free; a pending new record is handed back.
    TcmRecordPtr RemoveCursor();
    void Assign(const TcmRecord& aRecord);
    int32_t StartTransaction(std::string_view aTransactionMsg);
    void RollBack();

    void AddDataLink(void* aOwner, TmDataLinkNotifyProcedure aNotifyProcedure);
    void RemoveDataLink(void* aOwner);
    void ChangeDataLink(void* aOwner, bool aWantNotification);
    void NotifyDataLinks(int aDataLinkEvent);
    void RefreshDatalinks() { NotifyDataLinks(cDataLinkRefresh); }
    void PostDatalinks() { NotifyDataLinks(cDataLinkPost); }

private:
    TcmRadioStation& Station() const {
        return fDirectNotify ? DirectRadioStation() : ProcessedRadioStation();
    }
    TcmIndex* ViewIndex() const;
    TcmRecordPtr DropCursor(bool aFree);
    //! Leaves edit mode without touching the cursor when the table killed the
    //! edited record since `Edit` (through this view or any other way).
    void ForgetKilledCursor() noexcept;
    void Register();

    std::vector<std::unique_ptr<TcmDataLink>> fDataLinks;
    int32_t fIndexNr = 0;
    std::string fIndexIdentifier;
    int32_t fCursorPos = -1;
    TcmRecord* fCursor = nullptr;
    uint8_t fState = 0;
    uint64_t fEditsKilledAtEdit = 0; // the table's count when this view's edit started
    TcmRecordPtr fNewRecord;
    std::vector<std::unique_ptr<TcmColumn>> fColumnList;
    bool fDirectNotify = false;
    TcmBaseTable* fBaseTable;
    TcmTable* fRealTable;
};

} // namespace vor
