// The edit controls of generated screens. Each control knows its column
// (`Data`, a `TcColumnInfoWin`) and, when data-aware, is bound to one field
// of the dataset's data source through a field data link: the field's value
// is shown when the row changes, typing puts the dataset into edit mode,
// and the text is written back when the dataset asks for the record (a post
// or a scroll). A value the control refuses (its picture mask, a decimal
// out of range) is reported as the column's field error, so the post stops
// with the message and nothing is written.
//
// `TmiGenericEdit` is the one face through which the rest of the desktop
// reads and writes any of them; an operation a control class does not take
// raises "Non orvelle component used in default form".
#pragma once

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "db/dataset/data_source.hpp"
#include "desktop/base_windows.hpp"
#include "platform/session/style_guide.hpp"
#include "platform/views/rule_types.hpp"

class QKeyEvent;

namespace vor {

class TcColumnInfoWin;
class TcMetadataset;
class TcPictureMask;

//! A key handler: set aHandled to stop the control's own handling.
using TKeyEvent = std::function<void(QKeyEvent& aKey, bool& aHandled)>;

//! Runs the field rule of that type registered under the column's field
//! name in its metadataset's rules, with the column's field when it has one;
//! false when no such rule exists.
bool RunColumnFieldRule(TRuleType aRuleType, TcColumnInfoWin& aColumn);

//! Asks for a file to open (aSave false, existing files only) or to save to
//! (asking before overwriting); the chosen name, "" when cancelled. The
//! file dialogs by default; tests answer it themselves.
using TFileNameQuestion =
    std::function<std::string(QWidget& aParent, const std::string& aCaption, const std::string& aFilter,
                              const std::string& aProposal, bool aSave)>;
TFileNameQuestion& AskFileName();
//! The bytes of the file become the blob field's value.
void LoadFieldFromFile(TField& aField, const std::string& aFileName);
//! The blob field's bytes are written to the file.
void SaveFieldToFile(const TField& aField, const std::string& aFileName);

class TmiGenericEdit {
public:
    explicit TmiGenericEdit(TcColumnInfoWin* aData) : fData(aData) {}
    //! A bound control leaves its column's lists.
    virtual ~TmiGenericEdit();
    TmiGenericEdit(const TmiGenericEdit&) = delete;
    TmiGenericEdit& operator=(const TmiGenericEdit&) = delete;

    virtual QWidget& Widget() = 0;
    //! The value as text (per class: the text, or a date-time as a number).
    virtual std::string AsString() const = 0;
    virtual void SetAsString(const std::string& aValue) = 0;
    virtual bool ReadOnly() const = 0;
    virtual void SetReadOnly(bool aValue) = 0;
    //! Whether the text satisfies the control's picture mask.
    virtual bool ContentIsValid() const { return true; }
    virtual void SetColor(TColor aColor);
    TColor Color() const noexcept { return fColor; }

    //! The data source of a data-aware control (nullptr detaches it).
    virtual void SetDataSource(TDataSource* aSource);
    TDataSource* DataSource() const noexcept { return fLink.DataSource(); }
    void SetDataField(const std::string& aFieldName);
    std::string DataField() const { return fLink.FieldName(); }
    TField* Field() const noexcept { return fLink.Field(); }

    TcColumnInfoWin* Data() const noexcept { return fData; }
    virtual void SetData(TcColumnInfoWin* aData) { fData = aData; }
    bool IsUnboundControl() const noexcept { return fIsUnboundControl; }
    virtual void SetIsUnboundControl(bool aValue) { fIsUnboundControl = aValue; }
    //! The column's metadataset; nullptr without column.
    TcMetadataset* MetaDataset() const noexcept;

    virtual void SetOnChange(std::function<void()> aHandler) { fOnChange = std::move(aHandler); }
    virtual void SetOnKeyDown(TKeyEvent aHandler) { fOnKeyDown = std::move(aHandler); }

    //! Why the text cannot become the field's value; empty when it can.
    virtual std::string InvalidMessage() const;
    //! The control's value goes into the field now (as when the dataset asks for the record).
    void WriteToField() { WriteFieldValue(); }

protected:
    //! Wires the link's notices to the control (called by the constructors).
    void InitLink();
    //! The field's value into the control (empty without field).
    virtual void ShowFieldValue();
    //! The control's value into the field; a refused value raises the
    //! column's field error (or a user error without column).
    virtual void WriteFieldValue();
    //! Before a key changes the text: the dataset goes into edit mode;
    //! false when the field cannot be changed (the key is dropped).
    bool BeginUserChange();
    //! After the user changed the text: the change is pending for the field.
    void UserChanged();
    //! The key handler of the caller and the keys every control shares;
    //! true when the key was handled.
    bool HandleKey(QKeyEvent& aKey);
    //! Raises aMessage as the column's field error.
    [[noreturn]] void Refuse(const std::string& aMessage) const;
    //! Ctrl+Enter: the column's dialog-show rule; true when it has one.
    bool DialogShow();
    //! The memo editor on the control's text: read-only when the column is,
    //! or (aFollowDataset) when its dataset is not being edited. The result
    //! becomes the control's text (always without a field, or aAlwaysText),
    //! else the field's text while the dataset is being edited.
    void MemoEditor(bool aFollowDataset, bool aAlwaysText);
    //! A text in the session's language (English without column).
    std::string Text(const char* aEnglish, const char* aDutch) const;

    TFieldDataLink fLink;
    TcColumnInfoWin* fData;
    bool fIsUnboundControl = false;
    //! Set while the field's value is being shown: no user change then.
    bool fShowing = false;
    //! Set while a key puts the dataset into edit mode.
    bool fEntering = false;
    TColor fColor = 0x00FFFFFF;
    std::function<void()> fOnChange;
    TKeyEvent fOnKeyDown;
};

class TmiLabel : public QLabel {
public:
    TmiLabel(QWidget* aOwner, TcColumnInfoWin* aData);
    //! A bound label leaves its column's `DisplayLabels`.
    ~TmiLabel() override;
    TcColumnInfoWin* Data() const noexcept { return fData; }
    void SetData(TcColumnInfoWin* aData) noexcept { fData = aData; }
    bool IsUnboundControl() const noexcept { return fIsUnboundControl; }
    void SetIsUnboundControl(bool aValue) noexcept { fIsUnboundControl = aValue; }

protected:
    //! Focuses the column's first edit when it can take the focus.
    void mousePressEvent(QMouseEvent* aEvent) override;

private:
    TcColumnInfoWin* fData;
    bool fIsUnboundControl = false;
};

//! One line of text: integers, char, variable text, logical values, and the
//! one-line editors of memo columns.
class TmiEdit : public QLineEdit, public TmiGenericEdit {
public:
    //! The pixels its buttons take at its right end at that height; its text
    //! ends before them.
    virtual int ButtonsWidth(int aHeight) const {
        (void)aHeight;
        return 0;
    }
    TmiEdit(QWidget* aOwner, TcColumnInfoWin* aData);
    ~TmiEdit() override;
    QWidget& Widget() override { return *this; }
    std::string AsString() const override;
    void SetAsString(const std::string& aValue) override;
    bool ReadOnly() const override { return isReadOnly(); }
    void SetReadOnly(bool aValue) override { setReadOnly(aValue); }
    bool ContentIsValid() const override;
    std::string InvalidMessage() const override;
    //! The picture mask the text must satisfy (empty: none).
    void SetPictureMask(const std::string& aMask);
    const std::string& PictureMask() const noexcept;
    void SetWordWrap(bool aValue) noexcept { fWordWrap = aValue; }
    bool WordWrap() const noexcept { return fWordWrap; }

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    //! Numbers pasted into numeric columns lose their thousands separators.
    void PasteNormalised();

private:
    std::unique_ptr<TcPictureMask> fMask;
    bool fWordWrap = false;
};

//! Float, double and decimal values: a "." typed becomes the locale's
//! decimal separator, and a value outside the column's digits is refused.
class TmiDecimalEdit : public TmiEdit {
public:
    TmiDecimalEdit(QWidget* aOwner, TcColumnInfoWin* aData);
    std::string InvalidMessage() const override;

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
};

//! Date, time and time stamp values. The value 0 is the empty control.
class TmiDateTimeEdit : public QDateTimeEdit, public TmiGenericEdit {
public:
    TmiDateTimeEdit(QWidget* aOwner, TcColumnInfoWin* aData);
    ~TmiDateTimeEdit() override;
    QWidget& Widget() override { return *this; }
    //! The value as a number in the locale's format; "" when it is 0.
    std::string AsString() const override;
    //! "" empties; a text with the date separator is a date and time, any
    //! other a number; neither raises the conversion error.
    void SetAsString(const std::string& aValue) override;
    bool ReadOnly() const override { return isReadOnly(); }
    void SetReadOnly(bool aValue) override { setReadOnly(aValue); }
    TDateTime Value() const noexcept { return fValue; }
    void SetValue(TDateTime aValue);
    //! Without column: what the space bar gives (ldTimeStamp or ldDate).
    TLogicalDatatype UnboundDataType = ldTimeStamp;

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    void focusInEvent(QFocusEvent* aEvent) override;
    void ShowFieldValue() override;
    //! A value typed whole from its first section is stored as typed (the
    //! picker's own section editing would read "07-07-2026" as another
    //! date); typed text that is no value of the shown form is refused.
    void WriteFieldValue() override;

private:
    //! The space bar: the current date (and time) as the column's type wants.
    void SpaceBar();
    //! The value of the typed text in the shown form (one-digit day, month
    //! and hour, or no separators, taken too); nullopt when it is none.
    std::optional<TDateTime> TypedValue() const;
    //! The typed text cannot become a value by typing on: a whole value's
    //! separators, or more characters than the shown form has.
    bool TypedComplete() const;
    void ForgetTyped() noexcept {
        fTyped.clear();
        fTyping = false;
    }
    TDateTime fValue = 0;
    //! The characters typed since the edit began at the first section.
    QString fTyped;
    bool fTyping = false;
};

//! A data-aware memo.
class TmiMemo : public QPlainTextEdit, public TmiGenericEdit {
public:
    TmiMemo(QWidget* aOwner, TcColumnInfoWin* aData);
    ~TmiMemo() override;
    QWidget& Widget() override { return *this; }
    std::string AsString() const override;
    void SetAsString(const std::string& aValue) override;
    bool ReadOnly() const override { return isReadOnly(); }
    void SetReadOnly(bool aValue) override { setReadOnly(aValue); }
    //! The most characters the memo takes (0: no limit).
    int MaxLength = 0;

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
};

//! A memo without data binding: its data source is ignored.
class TmiMemoNDB : public TmiMemo {
public:
    using TmiMemo::TmiMemo;
    void SetDataSource(TDataSource*) override {}

protected:
    //! Alt+Down: the memo editor, its result always the memo's text.
    void keyPressEvent(QKeyEvent* aEvent) override;
};

//! A blob: the field's edit text (the file name) with a Load and a Save
//! button inside its right edge. Load reads a file into the field while the
//! dataset is being edited; Save writes a field that is not null to a file.
class TmiBlob : public TmiEdit {
public:
    int ButtonsWidth(int aHeight) const override;
    TmiBlob(QWidget* aOwner, TcColumnInfoWin* aData);
    QToolButton& LoadButton() const noexcept { return *fBtnLoad; }
    QToolButton& SaveButton() const noexcept { return *fBtnSave; }
    //! The text is never typed; a read-only column loads no file.
    bool ReadOnly() const override { return fColumnReadOnly; }
    void SetReadOnly(bool aValue) override { fColumnReadOnly = aValue; }
    //! Loads aFileName into the field (only while the dataset is being
    //! edited); its name without folder becomes the field's edit text.
    //! False when nothing was loaded.
    bool LoadFromFile(const std::string& aFileName);
    //! Writes the field's bytes to aFileName (only for a field that is not null).
    bool SaveToFile(const std::string& aFileName);
    //! Opens a saved file (Ctrl held while saving); replaceable for tests.
    std::function<void(const std::string& aFileName)> OpenFile;

protected:
    void resizeEvent(QResizeEvent* aEvent) override;
    //! The field's display text (its bytes are not text).
    void ShowFieldValue() override;
    //! The bytes come in through Load only: the text is never written.
    void WriteFieldValue() override {}

private:
    void Load();
    void Save();
    void PlaceButtons();
    QToolButton* fBtnLoad;
    QToolButton* fBtnSave;
    bool fColumnReadOnly = false;
};

//! A plain list of values (the filter fields of the frame bar): it has a
//! text and a change event, and nothing of a column.
class TmiCombo : public QComboBox, public TmiGenericEdit {
public:
    explicit TmiCombo(QWidget* aOwner);
    QWidget& Widget() override { return *this; }
    std::string AsString() const override;
    //! Selects the first item equal to the value, or none.
    void SetAsString(const std::string& aValue) override;
    bool ReadOnly() const override;
    void SetReadOnly(bool) override;
    void SetColor(TColor) override;
    void SetDataSource(TDataSource*) override;
    void SetData(TcColumnInfoWin*) override;
    void SetIsUnboundControl(bool) override;
    void SetOnKeyDown(TKeyEvent) override;
};

} // namespace vor
