/*
 * Keeps input controls and the fields of a dataset in step. The shared base installs callbacks on
 * a field link: a record change shows the field's text in the control, and a request for the
 * record checks the content and writes it back. A changing key passes HandleKey, then
 * BeginUserChange, which opens the record for editing, and then the Qt widget, whose change signal
 * leads to UserChanged. The flag fShowing marks text set by code, and fEntering holds off a
 * redisplay while the record opens. The combo works without a field.
 */
#include "desktop/controls/edit_controls.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/controls/calculator.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/memo_edit_dialog.hpp"
#include "desktop/controls/picture_mask.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/event_handlers.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

constexpr const char* cNonOrvelle = "Non orvelle component used in default form";

// Inserting counts as editing too. No field, or a field without a dataset, gives false, so callers
// can use this as their only test before they write to a field directly.
bool DatasetEditing(const TField* aField) {
    const TDataSet* lDataSet = aField ? aField->DataSet() : nullptr;
    return lDataSet && (lDataSet->State() == dsEdit || lDataSet->State() == dsInsert);
}

//! A number as the locale writes it.
std::string LocaleFloat(double aValue) {
    std::string lText = FloatToStr(aValue);
    // With a comma as decimal separator 1234.5 becomes "1234,5"; no thousand separators are put
    // in.
    const char lSeparator = FormatSettings().DecimalSeparator;
    if (lSeparator != '.')
        for (char& c : lText)
            if (c == '.') c = lSeparator;
    return lText;
}

bool IsEnter(const QKeyEvent& aEvent) {
    return aEvent.key() == Qt::Key_Return || aEvent.key() == Qt::Key_Enter;
}

// Qt adds the keypad flag to keys of the numeric pad. Without it, callers can compare for exactly
// Ctrl or Alt, and Ctrl with the keypad's Enter matches as well.
Qt::KeyboardModifiers Modifiers(const QKeyEvent& aEvent) {
    return aEvent.modifiers() & ~Qt::KeypadModifier;
}

} // namespace

// The result tells whether the column has a field rule of this type, not whether it ran: a rule
// that is found while the column has no field still gives true. Rules are looked up by the field
// name in upper case.
bool RunColumnFieldRule(TRuleType aRuleType, TcColumnInfoWin& aColumn) {
    TcMetadataset* lMDS = aColumn.MetaDataset();
    if (!lMDS) return false;
    auto* lRule = dynamic_cast<TcField_EventHandler*>(
        lMDS->Rules().FindEventHandler(aRuleType, UpperCase(aColumn.Fieldname)));
    if (!lRule) return false;
    if (TField* lField = lMDS->ColumnField(aColumn)) lRule->Run(*lField);
    return true;
}

// Returns a reference to the stored function, so a caller can put another one in place of the Qt
// dialogs. A cancelled dialog gives an empty name, which LoadFromFile and SaveToFile turn down.
TFileNameQuestion& AskFileName() {
    static TFileNameQuestion sAsk = [](QWidget& aParent, const std::string& aCaption,
                                       const std::string& aFilter, const std::string& aProposal, bool aSave) {
        const QString lName =
            aSave ? QFileDialog::getSaveFileName(&aParent, QStr(aCaption), QStr(aProposal), QStr(aFilter))
                  : QFileDialog::getOpenFileName(&aParent, QStr(aCaption), QStr(aProposal), QStr(aFilter));
        return StdStr(lName);
    };
    return sAsk;
}

void LoadFieldFromFile(TField& aField, const std::string& aFileName) {
    // The content goes in as bytes, not as text. The dataset must be in edit or insert mode by
    // now; TmiBlob::LoadFromFile checks that before it calls.
    aField.SetAsVariant(Variant::FromBytes(LoadFileToString(aFileName)));
}

void SaveFieldToFile(const TField& aField, const std::string& aFileName) {
    SaveStringToFile(aFileName, aField.AsString());
}

// ---- TmiGenericEdit ------------------------------------------------------------

TmiGenericEdit::~TmiGenericEdit() {
    // The column refers to its edits by pointer, both as plain edits and as grid edits. The
    // control has to leave both lists here, or the column would keep a pointer to a destroyed
    // object.
    if (fData && !fIsUnboundControl) {
        fData->RemoveEdit(this);
        fData->RemoveGridEdit(this);
    }
}

TcMetadataset* TmiGenericEdit::MetaDataset() const noexcept {
    return fData ? fData->MetaDataset() : nullptr;
}

void TmiGenericEdit::SetColor(TColor aColor) {
    fColor = aColor;
    QWidget& lWidget = Widget();
    QPalette lPalette = lWidget.palette();
    // Only the Base role changes, which is the background of text entry widgets; the other colours
    // of the palette stay.
    lPalette.setColor(QPalette::Base, DesktopColor(aColor));
    lWidget.setPalette(lPalette);
}

void TmiGenericEdit::SetDataSource(TDataSource* aSource) {
    fLink.SetDataSource(aSource);
}

void TmiGenericEdit::SetDataField(const std::string& aFieldName) {
    fLink.SetFieldName(aFieldName);
}

// Derived constructors call this from their body, when the widget part exists. The callbacks hold
// a plain pointer to this control, so they are valid just as long as the control and its link live
// together.
void TmiGenericEdit::InitLink() {
    fLink.OnDataChange = [this] { ShowFieldValue(); };
    fLink.OnUpdateData = [this] { WriteFieldValue(); };
    fLink.OnFocusControl = [this] {
        if (Widget().isVisible() && Widget().isEnabled()) Widget().setFocus();
    };
}

void TmiGenericEdit::ShowFieldValue() {
    // BeginUserChange is opening the record for a key. Setting the text again now would lose the
    // selection that the key is about to replace.
    if (fEntering) return;
    fShowing = true;
    // The flag must be cleared on a failure too. If it stayed set, UserChanged would ignore what
    // the user types from then on.
    try {
        TField* lField = fLink.Field();
        SetAsString(lField ? lField->Text() : std::string());
    } catch (...) {
        fShowing = false;
        throw;
    }
    fShowing = false;
}

// Without a metadataset there is no session to ask for the language, and the English text is used.
std::string TmiGenericEdit::Text(const char* aEnglish, const char* aDutch) const {
    const TcMetadataset* lMDS = MetaDataset();
    return lMDS && lMDS->Session().Language() == lNL ? aDutch : aEnglish;
}

// An empty result means that the content may be stored; any other text stops WriteFieldValue
// before it touches the field.
std::string TmiGenericEdit::InvalidMessage() const {
    if (ContentIsValid()) return {};
    return Format(Text("The value of field %s does not match its format.",
                       "De waarde van veld %s past niet in het formaat."),
                  {fData ? fData->Name : DataField()});
}

// Does not return normally. The metadataset hears of the error first, so that it is known by
// column, and then the exception ends the write that was under way.
void TmiGenericEdit::Refuse(const std::string& aMessage) const {
    if (TcMetadataset* lMDS = MetaDataset(); lMDS && fData) lMDS->FieldError(fData, aMessage);
    throw EUser(aMessage);
}

bool TmiGenericEdit::DialogShow() {
    return fData && RunColumnFieldRule(crOnDialogShow, *fData);
}

// With aFollowDataset the editor is read-only unless the record is being edited. With aAlwaysText
// the result goes into the control as if the user had typed it; otherwise it goes straight into
// the field.
void TmiGenericEdit::MemoEditor(bool aFollowDataset, bool aAlwaysText) {
    if (!fData) return;
    TField* lField = fLink.Field();
    const bool lEditing = DatasetEditing(lField);
    const bool lReadOnly = fData->Readonly() || (aFollowDataset && !lEditing);
    // The editor starts from the text in the control, not from the field, so typing that has not
    // been written yet is included. No result means that the user did not confirm.
    const std::optional<std::string> lResult = EditColumnMemo(*fData, AsString(), lReadOnly);
    if (!lResult || lReadOnly) return;
    if (aAlwaysText || !lField) {
        SetAsString(*lResult);
        // SetAsString counts as text set by code and may report nothing, so the change is reported
        // here by hand.
        UserChanged();
    } else if (lEditing && *lResult != lField->Text()) {
        // Writes the field only when the text differs, so confirming an unchanged text does not
        // touch the record.
        lField->SetText(*lResult);
    }
}

void TmiGenericEdit::WriteFieldValue() {
    TField* lField = fLink.Field();
    if (!lField) return;
    // The check comes before any write: content that is refused leaves the field with its old
    // value.
    if (const std::string lMessage = InvalidMessage(); !lMessage.empty()) Refuse(lMessage);
    const std::string lText = AsString();
    // An empty control means null, not an empty string. The tests on the old value here and below
    // avoid writing a field that already holds what the control shows.
    if (lText.empty()) {
        if (!lField->IsNull()) lField->Clear();
    } else if (lField->IsNull() || lText != lField->Text()) {
        lField->SetText(lText);
    }
}

// True means that the caller may pass the key on. That includes a control without a field, which
// has no record to open, and a change made while a value is being shown. False means that the key
// must be dropped.
bool TmiGenericEdit::BeginUserChange() {
    if (fShowing || !fLink.Field()) return true;
    if (ReadOnly()) return false;
    // Entering edit mode tells the links of the record again; the control
    // shows that record already, and its selection is what the key acts on.
    fEntering = true;
    bool lEditing = false;
    try {
        // Edit can throw, for instance out of the dataset's own handling. The flag is then reset
        // before the exception goes on, as a flag left set would stop later records from being
        // shown.
        lEditing = fLink.Edit();
    } catch (...) {
        fEntering = false;
        throw;
    }
    fEntering = false;
    return lEditing;
}

void TmiGenericEdit::UserChanged() {
    // Text set by code is no user change: marking the link as modified here would have the value
    // just read from the field written back.
    if (fShowing) return;
    if (fLink.Field()) fLink.Modified();
    if (fOnChange) fOnChange();
}

// True means that the key is used up and the caller must stop. The installed handler comes first
// and can so take any key, Escape included. After the reset for Escape the result is still false,
// so the widget gets that key as well.
bool TmiGenericEdit::HandleKey(QKeyEvent& aKey) {
    if (fOnKeyDown) {
        bool lHandled = false;
        fOnKeyDown(aKey, lHandled);
        if (lHandled) return true;
    }
    // Escape puts back the field's value while the dataset is being edited.
    if (aKey.key() == Qt::Key_Escape && fLink.Field() && DatasetEditing(fLink.Field())) fLink.Reset();
    return false;
}

// ---- TmiLabel -------------------------------------------------------------------------

TmiLabel::TmiLabel(QWidget* aOwner, TcColumnInfoWin* aData) : QLabel(aOwner), fData(aData) {}

TmiLabel::~TmiLabel() {
    // The column holds a pointer to this label, which has to go before the label does.
    if (fData && !fIsUnboundControl) fData->RemoveDisplayLabel(this);
}

void TmiLabel::mousePressEvent(QMouseEvent* aEvent) {
    QLabel::mousePressEvent(aEvent);
    if (!fData) return;
    // A click on the label moves the focus to the first edit of the column, provided that this
    // edit is visible, enabled and takes focus at all.
    if (TmiGenericEdit* lEdit = fData->FirstEdit()) {
        QWidget& lWidget = lEdit->Widget();
        if (lWidget.isVisible() && lWidget.isEnabled() && lWidget.focusPolicy() != Qt::NoFocus)
            lWidget.setFocus();
    }
}

// ---- TmiEdit ------------------------------------------------------------------------------

TmiEdit::TmiEdit(QWidget* aOwner, TcColumnInfoWin* aData) : QLineEdit(aOwner), TmiGenericEdit(aData) {
    InitLink();
    // Qt sends textEdited for changes by the user and not for setText. That is why SetAsString
    // needs no fShowing around it, unlike the memo, whose signal fires for both.
    connect(this, &QLineEdit::textEdited, [this](const QString&) { UserChanged(); });
}

TmiEdit::~TmiEdit() = default;

std::string TmiEdit::AsString() const {
    return StdStr(text());
}

void TmiEdit::SetAsString(const std::string& aValue) {
    setText(QStr(aValue));
}

// An empty mask takes the check away, after which any text counts as valid.
void TmiEdit::SetPictureMask(const std::string& aMask) {
    fMask = aMask.empty() ? nullptr : std::make_unique<TcPictureMask>(aMask);
}

const std::string& TmiEdit::PictureMask() const noexcept {
    // The method returns a reference, so the empty result needs an object that outlives the call.
    static const std::string sNone;
    return fMask ? fMask->Mask() : sNone;
}

bool TmiEdit::ContentIsValid() const {
    return !fMask || fMask->Matches(AsString());
}

std::string TmiEdit::InvalidMessage() const {
    if (ContentIsValid()) return {};
    return Format(Text("The value of field %s does not match its format %s.",
                       "De waarde van veld %s past niet in het formaat %s."),
                  {fData ? fData->Name : DataField(), PictureMask()});
}

void TmiEdit::PasteNormalised() {
    // The test uses the order of the logical types: a type placed before ldDecimal in that
    // enumeration gets this treatment too.
    if (fData && fData->Datatype <= ldDecimal) {
        QClipboard* lClipboard = QApplication::clipboard();
        const std::string lText = StdStr(lClipboard->text());
        if (!lText.empty()) {
            std::string lClean = Trim(lText);
            const std::string lThousands(1, FormatSettings().ThousandSeparator);
            lClean = StringReplace(lClean, lThousands, "");
            // QLineEdit pastes from the clipboard itself, so the cleaned text has to be put there.
            // With a point as thousand separator, " 1.234,50" becomes "1234,50".
            if (lClean != lText) lClipboard->setText(QStr(lClean));
        }
    }
}

void TmiEdit::keyPressEvent(QKeyEvent* aEvent) {
    // a key that fails is reported; the control stays as it was
    RunGuarded([&] {
        if (HandleKey(*aEvent)) return;
        const Qt::KeyboardModifiers lMods = Modifiers(*aEvent);
        // Alt+Down and F2 open the memo editor before any edit mode is asked for, so a memo can be
        // read there while the record is not being edited.
        if (fData && fData->Datatype == ldMemo &&
            ((aEvent->key() == Qt::Key_Down && lMods == Qt::AltModifier) || aEvent->key() == Qt::Key_F2)) {
            // The one-line editor of a memo column: the whole text in the memo editor.
            RunGuarded([this] { MemoEditor(true, false); });
            return;
        }
        if (IsEnter(*aEvent) && lMods == Qt::ControlModifier) {
            // Ctrl+Enter runs the column's dialog rule. The key stops here whether or not such a
            // rule exists.
            RunGuarded([this] { DialogShow(); });
            return;
        }
        const bool lPaste = aEvent->matches(QKeySequence::Paste);
        const bool lChanges = lPaste || !aEvent->text().isEmpty() || aEvent->key() == Qt::Key_Backspace ||
                              aEvent->key() == Qt::Key_Delete || aEvent->matches(QKeySequence::Cut);
        // Escape, with code 27, and Ctrl+C, with code 3, must not open the record merely because
        // they carry a text. Backspace has code 8 and is left out of this test, since it does
        // change the content.
        const bool lControlChar = !aEvent->text().isEmpty() && aEvent->text().at(0).unicode() < 32 &&
                                  aEvent->key() != Qt::Key_Backspace;
        if (lChanges && !lControlChar && !isReadOnly() && !BeginUserChange()) return;
        // Has to happen before the base class handles the key, because that is when the clipboard
        // is read.
        if (lPaste) PasteNormalised();
        QLineEdit::keyPressEvent(aEvent);
    });
}

// ---- TmiDecimalEdit ------------------------------------------------------------------

TmiDecimalEdit::TmiDecimalEdit(QWidget* aOwner, TcColumnInfoWin* aData) : TmiEdit(aOwner, aData) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

std::string TmiDecimalEdit::InvalidMessage() const {
    const std::string lText = Trim(AsString());
    // An empty number is valid and becomes null in WriteFieldValue; the picture mask is not asked
    // either.
    if (lText.empty()) return {};
    double lValue = 0;
    const std::string lName = fData ? fData->Name : DataField();
    // Both decimal signs are accepted: "12,5" is read as 12.5.
    if (!TryStrToFloat(StringReplace(lText, ",", "."), lValue))
        return Format(Text("The value of field %s is not a valid number.",
                           "De waarde van veld %s is geen geldig getal."),
                      {lName});
    // A decimal column holds Length digits, Scale of them after the point.
    if (fData && fData->Datatype == ldDecimal && fData->Length > 0 && fData->Scale >= 0 &&
        fData->Length >= fData->Scale) {
        // With Length 8 and Scale 2 the limit is 10 to the power 6: 999999.99 passes and 1000000
        // is out of range. The sign does not count, and surplus decimals are not refused here.
        const double lLimit = std::pow(10.0, fData->Length - fData->Scale);
        if (std::fabs(lValue) >= lLimit)
            return Format(Text("The value of field %s is out of range.",
                               "De waarde van veld %s valt buiten het bereik."),
                          {lName});
    }
    return TmiEdit::InvalidMessage();
}

void TmiDecimalEdit::keyPressEvent(QKeyEvent* aEvent) {
    // a key that fails is reported; the control stays as it was
    RunGuarded([&] {
        const Qt::KeyboardModifiers lMods = aEvent->modifiers() & ~Qt::KeypadModifier;
        // The calculator writes to the field itself, so it opens only while the record is already
        // being edited. In other cases Alt+Down goes on as an ordinary key.
        if (aEvent->key() == Qt::Key_Down && lMods == Qt::AltModifier && fData && Field() &&
            DatasetEditing(Field()) && !isReadOnly()) {
            // The calculator starts from the shown value; OK gives the field its result.
            TcMetadataset* lMDS = MetaDataset();
            TfCalculator lCalculator(nullptr, lMDS ? &lMDS->Session() : nullptr);
            // The display takes a point as decimal sign, whatever the locale shows, and an empty
            // control starts at 0.
            lCalculator.SetDisplay(
                StringReplace(Trim(AsString()).empty() ? "0" : Trim(AsString()), ",", "."));
            // SetAsCurrency takes a whole number of currency units, so the result is multiplied by
            // the scale and rounded to the nearest one; a plain cast would cut it off. Any other
            // answer than OK leaves the field alone.
            if (lCalculator.Execute() == mrOk)
                Field()->SetAsCurrency(
                    static_cast<int64_t>(std::llround(lCalculator.CalcValue() * kCurrencyScale)));
            return;
        }
        // Where the locale has a decimal comma, a typed point is replaced by a comma, which lets
        // the point of the numeric pad serve as decimal sign. The new event goes through the same
        // steps as a real key.
        if (aEvent->text() == "." && FormatSettings().DecimalSeparator == ',') {
            QKeyEvent lComma(aEvent->type(), Qt::Key_Comma, aEvent->modifiers(), QStringLiteral(","));
            TmiEdit::keyPressEvent(&lComma);
            return;
        }
        TmiEdit::keyPressEvent(aEvent);
    });
}

// ---- TmiDateTimeEdit ---------------------------------------------------------------

namespace {

// A value of 0 gives 30 December 1899 at midnight, the day from which a TDateTime counts. Later
// days are positive and the time is the fraction of a day.
QDateTime ToQt(TDateTime aValue) {
    int y, m, d, h, n, s, ms;
    DecodeDate(aValue, y, m, d);
    DecodeTime(aValue, h, n, s, ms);
    return QDateTime(QDate(y, m, d), QTime(h, n, s, ms));
}

TDateTime FromQt(const QDateTime& aValue) {
    const QDate lDate = aValue.date();
    const QTime lTime = aValue.time();
    return EncodeDateTime(lDate.year(), lDate.month(), lDate.day(), lTime.hour(), lTime.minute(),
                          lTime.second(), lTime.msec());
}

constexpr TDateTime cSmallestDate = -18260; // 1 January 1850

} // namespace

TmiDateTimeEdit::TmiDateTimeEdit(QWidget* aOwner, TcColumnInfoWin* aData)
    : QDateTimeEdit(aOwner), TmiGenericEdit(aData) {
    InitLink();
    // Qt shows the special value text at the minimum only, so this one date stands for "no value"
    // and cannot be entered as a real one.
    setMinimumDateTime(ToQt(cSmallestDate));
    // The smallest date shows as the empty control.
    setSpecialValueText(QStringLiteral(" "));
    if (aData && aData->Datatype == ldDate)
        setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    else if (aData && aData->Datatype == ldTime)
        setDisplayFormat(QStringLiteral("HH:mm"));
    else
        setDisplayFormat(QStringLiteral("dd-MM-yyyy HH:mm"));
    // The control starts empty instead of at Qt's default date. This comes before the connect, so
    // nothing is reported as a change.
    SetValue(0);
    connect(this, &QDateTimeEdit::dateTimeChanged, [this](const QDateTime& aValue) {
        if (fShowing) return;
        // Translates the reserved minimum back to 0, the value that the other methods treat as
        // empty.
        fValue = aValue == minimumDateTime() ? 0 : FromQt(aValue);
        UserChanged();
    });
}

TmiDateTimeEdit::~TmiDateTimeEdit() = default;

void TmiDateTimeEdit::SetValue(TDateTime aValue) {
    // The value is kept apart from the widget, so AsString and WriteFieldValue use the value given
    // here and not what the display format shows of it.
    fValue = aValue;
    const bool lWasShowing = fShowing;
    fShowing = true;
    setDateTime(aValue == 0 ? minimumDateTime() : ToQt(aValue));
    fShowing = lWasShowing;
}

std::string TmiDateTimeEdit::AsString() const {
    // The text is the number of days, not a date as shown: 1 January 2000 at 06:00 gives
    // "36526.25", or "36526,25" with a decimal comma. SetAsString can read this form back.
    return fValue == 0 ? std::string() : LocaleFloat(fValue);
}

void TmiDateTimeEdit::SetAsString(const std::string& aValue) {
    if (aValue.empty()) {
        SetValue(0);
        return;
    }
    TDateTime lValue = 0;
    // The date separator decides how the text is read: with it the text is a written date, without
    // it a number of days as AsString gives.
    if (aValue.find(FormatSettings().DateSeparator) != std::string::npos) {
        lValue = StrToDateTime(aValue);
    } else {
        lValue = StrToFloat(aValue);
    }
    SetValue(lValue);
}

void TmiDateTimeEdit::ShowFieldValue() {
    if (fEntering) return;
    // What was typed belongs to the content shown before and must not be written into the record
    // that now appears.
    ForgetTyped();
    TField* lField = fLink.Field();
    fShowing = true;
    SetValue(lField && !lField->IsNull() ? lField->AsDateTime() : 0);
    fShowing = false;
}

// Tries the typed text against three forms of the display format. No value comes back when none of
// them fits, which may just mean that the user is still typing.
std::optional<TDateTime> TmiDateTimeEdit::TypedValue() const {
    const QString lShown = displayFormat();
    QString lShort = lShown;
    lShort.replace(QStringLiteral("dd"), QStringLiteral("d"))
        .replace(QStringLiteral("MM"), QStringLiteral("M"))
        .replace(QStringLiteral("HH"), QStringLiteral("H"));
    // Leaves only the format letters: "dd-MM-yyyy" becomes "ddMMyyyy". So "05-03-2024" fits the
    // first form, "5-3-2024" the short one and "05032024" this one.
    QString lBare = lShown;
    lBare.remove(QRegularExpression(QStringLiteral("[^dMyHms]")));
    for (const QString& lFormat : {lShown, lShort, lBare}) {
        const QDateTime lTyped = QDateTime::fromString(fTyped, lFormat);
        if (!lTyped.isValid()) continue;
        // A time typed alone would get a default date from Qt. Day zero is put in its place, so
        // that 06:00 becomes 0.25 and carries no whole days.
        const QDateTime lValue(fData && fData->Datatype == ldTime ? ToQt(0).date() : lTyped.date(),
                               lTyped.time());
        return FromQt(lValue);
    }
    return std::nullopt;
}

// Tells a wrong entry from an unfinished one. For "dd-MM-yyyy", "5-3" has one of the two
// separators and is unfinished, while "31-02-2024" has both and counts as complete although no
// such day exists.
bool TmiDateTimeEdit::TypedComplete() const {
    const QString lShown = displayFormat();
    const auto lSeparators = [](const QString& aText) {
        return std::count_if(aText.begin(), aText.end(), [](QChar c) { return !c.isLetterOrNumber(); });
    };
    return fTyped.size() > lShown.size() || lSeparators(fTyped) >= lSeparators(lShown);
}

void TmiDateTimeEdit::WriteFieldValue() {
    TField* lField = fLink.Field();
    if (!lField) return;
    if (fTyping && !fTyped.isEmpty()) {
        // Typed text that forms a date goes before the value of the sections. Text that is merely
        // unfinished is passed over, and fValue is written as it stands.
        if (const std::optional<TDateTime> lTyped = TypedValue()) {
            fValue = *lTyped;
        } else if (TypedComplete()) {
            // Copied first, because ShowFieldValue calls ForgetTyped and the message still needs
            // the text.
            const std::string lTyped = StdStr(fTyped);
            // the field's value shows again; the message says what it takes
            ShowFieldValue();
            Refuse(Format(Text("%s is no value of field %s (%s).", "%s is geen waarde van veld %s (%s)."),
                          {lTyped, fData ? fData->Name : DataField(), StdStr(displayFormat().toLower())}));
        }
    }
    ForgetTyped();
    if (fValue == 0)
        lField->Clear();
    else
        lField->SetAsDateTime(fValue);
}

// Fills in the current moment: today for a date, now for a timestamp. A time column ignores the
// key.
void TmiDateTimeEdit::SpaceBar() {
    TLogicalDatatype lType = fData ? fData->Datatype : UnboundDataType;
    if (lType == ldTime) return;
    TDateTime lValue = Now();
    if (lType == ldTimeStamp) {
        // A timestamp keeps its seconds only if the column's edit format asks for them; otherwise
        // 14:35:27 becomes 14:35:00, so that no hidden seconds are stored.
        const bool lSeconds = fData && UpperCase(fData->EditFormat).find("SS") != std::string::npos;
        if (!lSeconds || !fData) {
            int h, n, s, ms;
            DecodeTime(lValue, h, n, s, ms);
            lValue = DateOf(lValue) + EncodeTime(h, n, 0, 0);
        }
    } else {
        // The picker's own space bar shows today; a date keeps its date part.
        lValue = DateOf(lValue);
    }
    // The record is opened before the control changes, so a refusal leaves the old date in view.
    if (fLink.Field() && !BeginUserChange()) return;
    SetValue(lValue);
    UserChanged();
    // Writes the field at once when the record is being edited, without waiting for the dataset to
    // ask for it.
    if (TField* lField = fLink.Field(); lField && DatasetEditing(lField)) lField->SetAsDateTime(lValue);
}

void TmiDateTimeEdit::keyPressEvent(QKeyEvent* aEvent) {
    // a key that fails is reported; the control stays as it was
    RunGuarded([&] {
        // Alt+F4 is left to the window and comes before HandleKey, so a key handler does not see
        // it.
        if (aEvent->key() == Qt::Key_F4 && aEvent->modifiers() == Qt::AltModifier) {
            aEvent->ignore();
            return;
        }
        if (HandleKey(*aEvent)) return;
        // Handled ahead of the typed text, so a space does not become part of fTyped.
        if (aEvent->key() == Qt::Key_Space) {
            ForgetTyped();
            if (!isReadOnly()) SpaceBar();
            return;
        }
        const QString lText = aEvent->text();
        const bool lPrintable = !lText.isEmpty() && lText.at(0).isPrint();
        // Dropping the key here keeps both the sections and fTyped unchanged when the record
        // cannot be edited.
        if (!lText.isEmpty() && !isReadOnly() && !BeginUserChange()) return;
        if (lPrintable && !isReadOnly()) {
            // typing from the first section on: the text typed is the value
            if (!fTyping && currentSectionIndex() == 0) {
                fTyped.clear();
                fTyping = true;
            }
            // The text is collected next to Qt's own section editing, which still gets the key
            // below.
            if (fTyping) fTyped += lText;
        } else if (!IsEnter(*aEvent) && aEvent->key() != Qt::Key_Tab && aEvent->key() != Qt::Key_Backtab) {
            ForgetTyped(); // a cursor, spin or erase key edits the sections themselves
        }
        QDateTimeEdit::keyPressEvent(aEvent);
        // a whole value typed shows as typed at once
        if (lPrintable && fTyping)
            if (const std::optional<TDateTime> lTyped = TypedValue(); lTyped && *lTyped != fValue) {
                // SetValue sets fShowing, so the signal handler stays silent and the change has to
                // be reported here.
                SetValue(*lTyped);
                UserChanged();
            }
    });
}

void TmiDateTimeEdit::focusInEvent(QFocusEvent* aEvent) {
    // Typing starts afresh with each visit; remains of an earlier one would otherwise be joined to
    // the new keys.
    ForgetTyped();
    QDateTimeEdit::focusInEvent(aEvent);
}

// ---- TmiMemo ------------------------------------------------------------------------------

TmiMemo::TmiMemo(QWidget* aOwner, TcColumnInfoWin* aData) : QPlainTextEdit(aOwner), TmiGenericEdit(aData) {
    InitLink();
    connect(this, &QPlainTextEdit::textChanged, [this] {
        if (fShowing) return;
        // A MaxLength of 0 means no limit. With 10, pasting 15 characters into an empty memo keeps
        // the first 10.
        if (MaxLength > 0 && toPlainText().size() > MaxLength) {
            // Setting the text fires this same signal again; the flag makes that inner call return
            // at once. The shortened text is reported once, by the call below.
            fShowing = true;
            QTextCursor lCursor = textCursor();
            setPlainText(toPlainText().left(MaxLength));
            lCursor.movePosition(QTextCursor::End);
            setTextCursor(lCursor);
            fShowing = false;
        }
        UserChanged();
    });
}

TmiMemo::~TmiMemo() = default;

std::string TmiMemo::AsString() const {
    return StdStr(toPlainText());
}

void TmiMemo::SetAsString(const std::string& aValue) {
    // QPlainTextEdit also signals changes made by code. The old flag is put back instead of
    // cleared, since ShowFieldValue may have set it around this call.
    const bool lWasShowing = fShowing;
    fShowing = true;
    setPlainText(QStr(aValue));
    fShowing = lWasShowing;
}

void TmiMemo::keyPressEvent(QKeyEvent* aEvent) {
    // a key that fails is reported; the control stays as it was
    RunGuarded([&] {
        if (HandleKey(*aEvent)) return;
        const Qt::KeyboardModifiers lMods = Modifiers(*aEvent);
        if (aEvent->key() == Qt::Key_Down && lMods == Qt::AltModifier && fData) {
            RunGuarded([this] { MemoEditor(true, false); });
            return;
        }
        if (IsEnter(*aEvent) && lMods == Qt::ControlModifier && fData) {
            RunGuarded([this] { DialogShow(); });
            return;
        }
        const bool lChanges = !aEvent->text().isEmpty() || aEvent->matches(QKeySequence::Paste);
        // Comes after the two shortcuts, so opening the memo editor or the dialog rule does not
        // put the record into edit mode by itself.
        if (lChanges && !isReadOnly() && !BeginUserChange()) return;
        QPlainTextEdit::keyPressEvent(aEvent);
    });
}

// Differs from TmiMemo in Alt+Down only: the memo editor does not depend on the dataset's state,
// and its result always goes into the control as typed text.
void TmiMemoNDB::keyPressEvent(QKeyEvent* aEvent) {
    // a key that fails is reported; the control stays as it was
    RunGuarded([&] {
        if (aEvent->key() == Qt::Key_Down && Modifiers(*aEvent) == Qt::AltModifier && fData) {
            // The base class calls HandleKey for the other keys, so the handler runs once for a
            // key on either path.
            if (HandleKey(*aEvent)) return;
            RunGuarded([this] { MemoEditor(false, true); });
            return;
        }
        TmiMemo::keyPressEvent(aEvent);
    });
}

// ---- TmiBlob -------------------------------------------------------------------------------

TmiBlob::TmiBlob(QWidget* aOwner, TcColumnInfoWin* aData)
    : TmiEdit(aOwner, aData), fBtnLoad(new QToolButton(this)), fBtnSave(new QToolButton(this)) {
    // Finds the language by asking for one of two marks, so the tooltips follow the same rule as
    // the messages.
    const bool lDutch = Text("E", "N") == "N";
    fBtnLoad->setObjectName(QStringLiteral("btnLoad"));
    fBtnLoad->setText(QStringLiteral("\u2026"));
    fBtnLoad->setToolTip(lDutch ? QStringLiteral("Laden") : QStringLiteral("Load"));
    fBtnSave->setObjectName(QStringLiteral("btnSave"));
    fBtnSave->setText(QStringLiteral("\u2193"));
    fBtnSave->setToolTip(lDutch ? QStringLiteral("Opslaan") : QStringLiteral("Save"));
    for (QToolButton* lButton : {fBtnLoad, fBtnSave}) {
        lButton->setCursor(Qt::ArrowCursor);
        // A click on a button leaves the focus where it was.
        lButton->setFocusPolicy(Qt::NoFocus);
    }
    connect(fBtnLoad, &QToolButton::clicked, this, [this] { RunGuarded([this] { Load(); }); });
    connect(fBtnSave, &QToolButton::clicked, this, [this] { RunGuarded([this] { Save(); }); });
    // The text is the file name of the content: typed over, never.
    setReadOnly(true);
    // Kept in a replaceable function; Save tests that it is set before it calls it.
    OpenFile = [](const std::string& aFileName) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QStr(aFileName)));
    };
    // Gives the buttons their place before the first resize event arrives.
    PlaceButtons();
}

// Uses the same button width as PlaceButtons, and the two must stay equal. A scroll bar of 14
// pixels gives buttons of 18 and a total of 46.
int TmiBlob::ButtonsWidth(int) const {
    // Load and Save, and the text ends 10 pixels left of Load
    return 2 * std::max(17, style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4) + 10;
}

void TmiBlob::PlaceButtons() {
    const int lWidth = std::max(17, style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    const int lHeight = std::max(17, height());
    // Save stands at the right edge with Load next to it. In a control 200 wide with buttons of
    // 18, Save starts at 182, Load at 164, and the text margin begins at 154.
    fBtnSave->setGeometry(width() - lWidth, 0, lWidth, lHeight);
    fBtnLoad->setGeometry(width() - 2 * lWidth, 0, lWidth, lHeight);
    setTextMargins(0, 0, ButtonsWidth(height()), 0);
}

void TmiBlob::resizeEvent(QResizeEvent* aEvent) {
    TmiEdit::resizeEvent(aEvent);
    PlaceButtons();
}

void TmiBlob::ShowFieldValue() {
    if (fEntering) return;
    const TField* lField = fLink.Field();
    // Null is tested apart so that an empty field shows nothing, whatever its display text would
    // be.
    setText(lField && !lField->IsNull() ? QStr(lField->DisplayText()) : QString());
}

// False means that nothing was stored: there is no field, the record is not being edited, or the
// name is empty after a cancelled dialog.
bool TmiBlob::LoadFromFile(const std::string& aFileName) {
    TField* lField = fLink.Field();
    if (!lField || !DatasetEditing(lField) || aFileName.empty()) return false;
    LoadFieldFromFile(*lField, aFileName);
    // The file's name stands for the content until the row is shown again.
    setText(QString::fromStdString(std::filesystem::path(aFileName).filename().string()));
    return true;
}

bool TmiBlob::SaveToFile(const std::string& aFileName) {
    TField* lField = fLink.Field();
    // A null field writes no file at all, instead of leaving an empty one behind.
    if (!lField || lField->IsNull() || aFileName.empty()) return false;
    SaveFieldToFile(*lField, aFileName);
    return true;
}

void TmiBlob::Load() {
    TField* lField = fLink.Field();
    // Tested before the dialog opens, so the user is not asked for a file that could not be
    // stored.
    if (!lField || !DatasetEditing(lField) || fColumnReadOnly) return;
    const std::string lName = fData ? fData->Name : DataField();
    LoadFromFile(AskFileName()(*this, Text("Select file for ", "Kies een bestand voor ") + lName,
                               "All files(*.*)", "", false));
}

void TmiBlob::Save() {
    TField* lField = fLink.Field();
    if (!lField || lField->IsNull()) return;
    const std::string lName = fData ? fData->Name : DataField();
    // The text in the control, often the name of a file just loaded, is proposed as the name.
    const std::string lFile = AskFileName()(*this, Text("Save file ", "Bestand opslaan ") + lName,
                                            "All files (*.*)", AsString(), true);
    // The keyboard is read after the dialog has closed: holding Ctrl while confirming also opens
    // the saved file.
    const bool lOpen = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    if (SaveToFile(lFile) && lOpen && OpenFile) OpenFile(lFile);
}

// ---- TmiCombo ------------------------------------------------------------------------------

TmiCombo::TmiCombo(QWidget* aOwner) : QComboBox(aOwner), TmiGenericEdit(nullptr) {
    // This signal fires when code changes the selection too, so fOnChange also runs after a
    // SetAsString that selects another item.
    connect(this, &QComboBox::currentIndexChanged, [this](int) {
        if (fOnChange) fOnChange();
    });
}

std::string TmiCombo::AsString() const {
    return StdStr(currentText());
}

void TmiCombo::SetAsString(const std::string& aValue) {
    // The match is exact and heeds case. A text that is not in the list gives index -1, which
    // leaves nothing selected.
    setCurrentIndex(findText(QStr(aValue), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// The combo is built without a column and without InitLink. This getter and the setters below
// throw, so that code which treats it as a data-bound edit fails at once instead of having no
// effect.
bool TmiCombo::ReadOnly() const {
    throw Exception(cNonOrvelle);
}
void TmiCombo::SetReadOnly(bool) {
    throw Exception(cNonOrvelle);
}
void TmiCombo::SetColor(TColor) {
    throw Exception(cNonOrvelle);
}
void TmiCombo::SetDataSource(TDataSource*) {
    throw Exception(cNonOrvelle);
}
// A column cannot be attached afterwards either; the null column given by the constructor stays.
void TmiCombo::SetData(TcColumnInfoWin*) {
    throw Exception(cNonOrvelle);
}
void TmiCombo::SetIsUnboundControl(bool) {
    throw Exception(cNonOrvelle);
}
void TmiCombo::SetOnKeyDown(TKeyEvent) {
    throw Exception(cNonOrvelle);
}

} // namespace vor
