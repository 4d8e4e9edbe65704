// Data sources and data links: how controls and grids follow a data set.
//
// A TDataSource stands between one data set and any number of data links.
// A data link keeps a window of BufferCount visible rows around the current
// record (a grid's visible rows); the window moves only as far as needed to
// keep the current record inside it, and stays filled at the end of the
// data when there are enough rows. ActiveRecord is the current record's
// place in the window; setting it makes the fields read that row until it
// is set back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/dataset/data_set.hpp"

namespace vor {

class TDataLink;

using TDataChangeEvent = std::function<void(TDataSource& aSender, TField* aField)>;
using TNotifyEvent = std::function<void(TDataSource& aSender)>;

class TDataSource {
public:
    TDataSource() = default;
    explicit TDataSource(TDataSet* aDataSet) { SetDataSet(aDataSet); }
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const noexcept { return fDataSet; }
    void SetDataSet(TDataSet* aDataSet);
    //! When false the links see an inactive data set.
    bool Enabled() const noexcept { return fEnabled; }
    void SetEnabled(bool aEnabled);
    //! Controls may put the data set into edit mode by typing.
    bool AutoEdit = true;
    //! The data set's state, dsInactive while disabled or without data set.
    TDataSetState State() const noexcept;
    //! Puts the data set in edit mode when AutoEdit allows it.
    void Edit();

    TDataChangeEvent OnDataChange;
    TNotifyEvent OnStateChange;
    TNotifyEvent OnUpdateData;

    // Used by the data set and the links.
    void DataEvent(TDataEvent aEvent, intptr_t aInfo);
    void AddDataLink(TDataLink* aLink);
    void RemoveDataLink(TDataLink* aLink) noexcept;
    //! Largest buffer count of the links (1 at least).
    int MaxBufferCount() const noexcept;

private:
    friend class TDataSet;
    TDataSet* fDataSet = nullptr;
    std::vector<TDataLink*> fLinks;
    bool fEnabled = true;
    TDataSetState fLastState = dsInactive;
};

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const noexcept { return fDataSource; }
    void SetDataSource(TDataSource* aSource);
    TDataSet* DataSet() const noexcept { return fDataSource ? fDataSource->DataSet() : nullptr; }
    //! Linked to an enabled source whose data set is open.
    bool Active() const noexcept { return fActive; }
    bool Editing() const noexcept { return fEditing; }
    //! Rows the link shows at most (a grid's visible row count).
    int BufferCount() const noexcept { return fBufferCount; }
    void SetBufferCount(int aCount);
    //! Rows of the window that hold a record (less at the end of short data).
    int RecordCount() const;
    //! The current record's row in the window.
    int ActiveRecord() const;
    //! Makes the fields read window row aRow (restore it after reading).
    void SetActiveRecord(int aRow);
    //! Visible index of the window's first row.
    int FirstRecord() const noexcept { return fFirstRecord; }
    //! Moves the data set's current record; answers the distance moved.
    int MoveBy(int aDistance);
    //! Asks the data source to put the data set into edit mode.
    bool Edit();
    //! Writes the control's pending value (UpdateData) when asked.
    void UpdateRecord();
    bool ReadOnly = false;

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*aDistance*/) { DataSetChanged(); }
    virtual void RecordChanged(TField* /*aField*/) {}
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}
    virtual void FocusControl(TField* /*aField*/) {}

private:
    friend class TDataSource;
    void HandleDataEvent(TDataEvent aEvent, intptr_t aInfo);
    void UpdateState();
    //! Moves the window so that it holds the current record; answers how far
    //! the window's first row moved.
    int UpdateRange();

    TDataSource* fDataSource = nullptr;
    int fBufferCount = 1;
    int fFirstRecord = 0;
    bool fActive = false;
    bool fEditing = false;
    bool fUpdating = false;
};

//! The link of a control bound to one field.
class TFieldDataLink : public TDataLink {
public:
    std::string FieldName() const { return fFieldName; }
    void SetFieldName(std::string aName);
    TField* Field() const noexcept { return fField; }
    //! The control changed its value and has not written it yet.
    void Modified() noexcept { fModified = true; }
    //! Shows the field's value again in the control (drops a pending change).
    void Reset();
    bool CanModify() const;

    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* aField) override;
    void EditingChanged() override;
    void UpdateData() override;
    void LayoutChanged() override;
    void FocusControl(TField* aField) override;

private:
    void UpdateField();
    std::string fFieldName;
    TField* fField = nullptr;
    bool fModified = false;

public:
    //! Called when the data set asks to focus this link's field.
    std::function<void()> OnFocusControl;
};

} // namespace vor
