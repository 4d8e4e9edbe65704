// TDataSet: a scrollable set of rows with a current record, the state machine
// of browsing and editing, and the events that rules and controls hook.
//
// Rows come from a source that a subclass supplies (a Firebird statement,
// a memory table); the base class fetches them on demand into its record
// list, keeps the current position, the edit buffer and the calculated
// values, and talks to the data sources (and through them the data links of
// controls and grids).
//
// Event order of the operations (a "*" event fires only when the position
// actually changes; field events fire while values are assigned):
//
//   Open     BeforeOpen, AfterOpen, AfterScroll
//   Close    BeforeClose, AfterClose          (a pending edit is discarded)
//   Scroll   BeforeScroll, AfterScroll*       (Next, Prior, MoveBy, RecNo;
//                                              First, Last, Locate: AfterScroll always)
//   Insert   BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert, AfterScroll
//   Edit     BeforeEdit, AfterEdit            (on an empty data set: Insert)
//   Post     BeforePost, AfterPost            (OnPostError when the write fails)
//   Cancel   BeforeCancel, AfterCancel
//   Delete   BeforeDelete, BeforeScroll, AfterDelete, AfterScroll
//            (OnDeleteError when the delete fails; in insert state: Cancel)
//   Refresh  BeforeRefresh, AfterRefresh
//   Field    OnValidate (value pending), OnChange (value stored)
//
// Any scroll, close or refresh first leaves edit mode: a modified record is
// posted, an unmodified one cancelled (CheckBrowseMode). OnCalcFields runs,
// in state dsCalcFields, the first time a row's calculated values are read
// and again after each change of the row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/variant.hpp"
#include "db/dataset/fields.hpp"

namespace vor {

class TDataSource;
class TDataSet;

enum TDataSetState : uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsOldValue,
};

//! What a data-set error handler wants done with the failed operation.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

//! Notices a data set sends to its data sources and their links.
enum TDataEvent : uint8_t {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    deFocusControl,
};

enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;

using TDataSetNotifyEvent = std::function<void(TDataSet& aDataSet)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet& aDataSet, EDatabaseError& aError, TDataAction& aAction)>;
using TFilterRecordEvent = std::function<void(TDataSet& aDataSet, bool& aAccept)>;

//! Identifies a row for `GotoBookmark`; 0 is no bookmark.
using TBookmark = uint64_t;

//! One row: the values of the source columns and of the calculated fields.
struct TRecord {
    std::vector<Variant> Values;
    std::vector<Variant> Calc;
    TBookmark Id = 0;
    //! Where the source keeps the row (a storage handle), -1 when unknown.
    int64_t RowId = -1;
    bool CalcValid = false;
};

class TDataSet {
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // Events.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;
    TFilterRecordEvent OnFilterRecord;

    // Opening and state.
    void Open();
    void Close();
    bool Active() const noexcept { return fState != dsInactive; }
    void SetActive(bool aActive);
    TDataSetState State() const noexcept { return fState; }
    //! Re-reads the rows and returns to the same record (by `KeyFields`
    //! when set, else by record number).
    void Refresh();

    // Navigation.
    void First();
    void Last();
    void Next();
    void Prior();
    //! Moves by up to aDistance records; answers the distance moved.
    int MoveBy(int aDistance);
    bool Bof() const noexcept { return fBOF; }
    bool Eof() const noexcept { return fEOF; }
    bool IsEmpty() const;
    //! Number of the current record, from 1; 0 without one.
    int RecNo() const;
    void SetRecNo(int aRecNo);
    //! Rows known so far (all rows once the source was read to its end).
    int RecordCount() const;
    //! Reads every remaining row of the source.
    void FetchAll();
    bool AllFetched() const noexcept { return fSourceDone; }

    // Editing.
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    //! Leaves edit mode: posts a modified record, cancels an unmodified one.
    void CheckBrowseMode();
    //! Asks the data links to write their pending control values.
    void UpdateRecord();
    bool Modified() const noexcept { return fModified; }
    virtual bool CanModify() const;
    bool ReadOnly = false;

    // Fields.
    TFieldDefs FieldDefs;
    int FieldCount() const noexcept { return static_cast<int>(fFields.size()); }
    TField& Fields(int aIndex) const;
    TField* FindField(std::string_view aName) const;
    //! The field; raises EDatabaseError "Field \"%s\" not found" when absent.
    TField& FieldByName(std::string_view aName) const;
    //! Adds a field made by the caller; the data set owns it.
    TField& AddField(std::unique_ptr<TField> aField);
    //! Creates a field of the type's class and adds it.
    TField& CreateField(std::string aName, TFieldType aType, int32_t aSize = 0, TFieldKind aKind = fkData);
    //! Frees all fields (closed data sets only).
    void ClearFields();
    //! One field per field definition (what opening does when there are none).
    void CreateFields();
    //! Field values by "A;B" names: a single value or an array is not
    //! offered; one name answers its value.
    Variant FieldValues(std::string_view aFieldName) const { return FieldByName(aFieldName).AsVariant(); }

    // Bookmarks, search.
    TBookmark GetBookmark() const;
    void GotoBookmark(TBookmark aBookmark);
    bool BookmarkValid(TBookmark aBookmark) const;
    void FreeBookmark(TBookmark) noexcept {}
    //! Moves to the first row whose fields aKeyFields ("A;B") hold aValues;
    //! answers whether one was found (the position stays otherwise).
    bool Locate(std::string_view aKeyFields, const std::vector<Variant>& aValues,
                TLocateOptions aOptions = 0);
    bool Locate(std::string_view aKeyFields, const Variant& aValue, TLocateOptions aOptions = 0);
    //! The value of aResultField ("A;B" answers the first) in the first row
    //! matching, without moving; Null when none matches.
    Variant Lookup(std::string_view aKeyFields, const std::vector<Variant>& aValues,
                   std::string_view aResultField);

    // Filtering by OnFilterRecord.
    bool Filtered() const noexcept { return fFiltered; }
    void SetFiltered(bool aFiltered);

    // Controls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const noexcept { return fDisableCount > 0; }

    //! Fields used to find the same record again after a refresh.
    std::string KeyFields;

    // Used by fields, data sources and links.
    Variant GetFieldValue(const TField& aField) const;
    void SetFieldValue(TField& aField, const Variant& aValue);
    Variant GetOldFieldValue(const TField& aField) const;
    void DataEvent(TDataEvent aEvent, intptr_t aInfo = 0);
    void AddDataSource(TDataSource* aSource);
    void RemoveDataSource(TDataSource* aSource) noexcept;
    //! Index of the current record among the visible rows; -1 without one.
    int CurrentIndex() const noexcept { return fCurrent; }
    //! Makes fields read the visible row aIndex (-1: the current record);
    //! data links use it to read the rows of their window.
    void SetReadRow(int aIndex) noexcept { fReadRow = aIndex; }
    int ReadRow() const noexcept { return fReadRow; }
    //! Makes sure the visible rows up to aIndex are fetched when the source
    //! has them; answers the number of visible rows now known.
    int EnsureRows(int aIndex);

protected:
    //! Prepares the source and fills `FieldDefs`.
    virtual void InternalOpen() = 0;
    //! The next row of the source into aRecord.Values (sized to the field
    //! definitions; a source may also set RowId); false at the end.
    virtual bool InternalFetch(TRecord& aRecord) = 0;
    virtual void InternalClose() = 0;
    //! Writes a posted row to the source. aOld is the row before the edit,
    //! null for an insert. The record may be updated (values read back).
    virtual void InternalPost(TRecord& aRecord, const TRecord* aOld) = 0;
    virtual void InternalDelete(const TRecord& aRecord) = 0;
    //! Checks before edit mode is entered (a lock, a reread); empty by default.
    virtual void InternalEdit() {}
    //! A value kept outside the record buffer: true when aValue holds the
    //! field's value for the row being read; false (the default) reads the
    //! record buffer.
    virtual bool InternalGetFieldData(const TField& aField, Variant& aValue) const {
        (void)aField;
        (void)aValue;
        return false;
    }
    //! Told of every value written to a field, before the record buffer
    //! takes it; nothing by default.
    virtual void InternalSetFieldData(TField& aField, const Variant& aValue) {
        (void)aField;
        (void)aValue;
    }
    //! Runs first when an edit or insert is cancelled, before BeforeCancel;
    //! empty by default.
    virtual void InternalBeforeCancel() {}
    //! Gets the source ready to be read again from its start.
    virtual void InternalRefresh();
    //! Called after the data set became active (fields bound).
    virtual void DoAfterOpenInternal() {}
    //! The field object for a type (the class the data set uses for it).
    virtual std::unique_ptr<TField> NewField(TFieldType aType, int32_t aSize) {
        return CreateFieldOfType(aType, aSize);
    }

    //! Checks the required fields of the edit buffer.
    void CheckRequiredFields();
    //! Raises EDatabaseError with the data set's name in front when set.
    [[noreturn]] void DatabaseError(const std::string& aMessage) const;
    void CheckActive() const;

public:
    //! Shown in error texts ("Name: message") when set.
    std::string Name;

private:
    enum class Move { None, Some };
    void SetState(TDataSetState aState);
    void DoEvent(const TDataSetNotifyEvent& aEvent);
    void BindFields();
    bool FetchOne();
    bool AcceptRecord(TRecord& aRecord);
    void RebuildVisible();
    void ClearRecords() noexcept;
    const TRecord* ActiveRecord() const noexcept;
    TRecord* WriteRecord() noexcept;
    void CalculateFields(TRecord& aRecord) const;
    void ResetCalc(TRecord& aRecord) const noexcept;
    void CheckOperation(const std::function<void()>& aOperation, const TDataSetErrorEvent& aErrorEvent);
    void BeginInsertAppend();
    void EndInsertAppend(int aPosition);
    void RemoveInsertRecord() noexcept;
    int FindRow(const std::vector<TField*>& aFields, const std::vector<Variant>& aValues,
                TLocateOptions aOptions);
    std::vector<TField*> FieldList(std::string_view aNames) const;
    void MoveTo(int aIndex);
    static bool MatchValue(const Variant& aFieldValue, const Variant& aValue, TLocateOptions aOptions);

    TDataSetState fState = dsInactive;
    std::vector<std::unique_ptr<TField>> fFields;
    std::vector<TField*> fCalcFields;
    std::vector<std::unique_ptr<TRecord>> fRecords;
    //! The visible rows in order: all records, or those the filter accepts.
    std::vector<TRecord*> fRows;
    std::unique_ptr<TRecord> fEditBuffer;
    std::unique_ptr<TRecord> fInsertRecord;
    mutable const TRecord* fCalcRecord = nullptr;
    std::vector<TDataSource*> fDataSources;
    int fCurrent = -1;
    int fReadRow = -1;
    int fInsertedAt = -1;
    int fDisableCount = 0;
    TDataSetState fDisableState = dsInactive;
    bool fDisableChange = false;
    bool fBOF = true;
    bool fEOF = true;
    bool fModified = false;
    bool fSourceDone = true;
    bool fFiltered = false;
    bool fDefaultFields = false;
    TBookmark fNextId = 1;
};

} // namespace vor
