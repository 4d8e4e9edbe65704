/*
 * Fills a combo box with the display texts of a cached lookup query and translates between the
 * shown text and the key in the bound field; an edit with a search button and add-button variants
 * of both stand beside it. Values flow in through FetchValues, which rebuilds the items and then
 * shows the field's value again. A user's choice flows out through Choose: edit mode first, then
 * the new index, then UserChanged. fShowing marks index changes made by code, so that Choose
 * ignores signals raised meanwhile. A combo without column needs its cache database set before its
 * query, because SetCachedQuery makes the combo's own lookup only then.
 */
#include "desktop/controls/lookup_controls.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "db/dataset/data_set.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/quick_find.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

TcAddButton::TcAddButton(QWidget& aControl, std::function<void()> aOnClick)
    : fControl(aControl), fButton(new QToolButton(&aControl)) {
    fButton->setText(QStringLiteral("+"));
    fButton->setCursor(Qt::ArrowCursor);
    fButton->setFocusPolicy(Qt::NoFocus);
    // The connection has no context object: it lasts as long as the button, which the control owns
    // as its child.
    QObject::connect(fButton, &QToolButton::clicked,
                     [aOnClick = std::move(aOnClick)] { RunGuarded(aOnClick); });
}

int TcAddButton::Width(const QWidget& aControl) {
    return std::max(15, aControl.style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

// With a control 200 wide, an own button of 25 and an add button of 17, the left edge is 200 - 25
// - 17 = 158. Call it again after each resize, since the geometry is fixed in pixels.
int TcAddButton::Place(int aOwnButton) {
    const int lWidth = Width(fControl);
    const int lLeft = fControl.width() - aOwnButton - lWidth;
    fButton->setGeometry(lLeft, 0, lWidth, fControl.height());
    return lLeft;
}

bool TcAddButton::IsAddKey(const QKeyEvent& aEvent) {
    if (aEvent.key() != Qt::Key_Return && aEvent.key() != Qt::Key_Enter) return false;
    // Enter on the numeric keypad carries KeypadModifier; without masking it the exact comparisons
    // below would fail for that key.
    const Qt::KeyboardModifiers lMods = aEvent.modifiers() & ~Qt::KeypadModifier;
    if (lMods == (Qt::ControlModifier | Qt::ShiftModifier)) return true;
    // The event may carry Ctrl alone although Shift is down, so the keyboard's present state is
    // asked as well.
    return lMods == Qt::ControlModifier && (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
}

// ---- TmiLookupCombo ------------------------------------------------------------------

TmiLookupCombo::TmiLookupCombo(QWidget* aOwner, TcColumnInfoWin* aData)
    : QComboBox(aOwner), TmiGenericEdit(aData) {
    InitLink();
    setEditable(false);
    // Qt emits activated for the user's choices, not for setCurrentIndex called from code.
    connect(this, &QComboBox::activated, [this](int aIndex) { Choose(aIndex); });
}

TmiLookupCombo::~TmiLookupCombo() {
    // The cast gives null for a null query or one of another class, so there is nothing to leave
    // then. Otherwise the query must drop this combo before it is destroyed.
    if (auto* lQuery = dynamic_cast<TcmCachedQueryWin*>(fCachedQuery)) lQuery->UnRegisterLookupControl(*this);
}

void TmiLookupCombo::SetCachedQuery(TcmCachedQuery* aCachedQuery) {
    if (auto* lOld = dynamic_cast<TcmCachedQueryWin*>(fCachedQuery)) lOld->UnRegisterLookupControl(*this);
    fCachedQuery = aCachedQuery;
    if (auto* lNew = dynamic_cast<TcmCachedQueryWin*>(fCachedQuery)) lNew->RegisterLookupControl(*this);
    // With a column, the column's lookup serves and none is made here. The combo's own lookup
    // calls back into FetchValues, which needs fCachedQuery, so that pointer is set above first.
    if (!fData && fCacheDB) {
        if (!fCachedQueryLookup)
            fCachedQueryLookup = std::make_unique<TcCachedQueryLookup>(*fCacheDB, [this] { FetchValues(); });
        fCachedQueryLookup->SetCachedQuery(aCachedQuery);
    }
}

// Drops the pointer without unregistering, so neither the destructor nor a later SetCachedQuery
// touches the query that has gone.
void TmiLookupCombo::CachedQueryGone() {
    fCachedQuery = nullptr;
    if (fCachedQueryLookup) fCachedQueryLookup->SetCachedQuery(nullptr);
    clear();
}

TcCachedQueryLookup* TmiLookupCombo::CachedQueryLookup() const {
    return fData ? fData->CachedQueryLookup() : fCachedQueryLookup.get();
}

// Null without metadataset or without a transaction in its context; the callers hand the result to
// the lookup as it is.
TcTransaction* TmiLookupCombo::Transaction() const {
    const TcMetadataset* lMDS = MetaDataset();
    return lMDS && lMDS->CT().HasTA() ? &lMDS->CT().TA() : nullptr;
}

void TmiLookupCombo::FetchValues() {
    TcCachedQueryLookup* lLookup = CachedQueryLookup();
    if (!fCacheDB || !fCachedQuery || !lLookup) return;
    lLookup->InitializeValues(Transaction());
    // The earlier state is kept and restored, so a call made while fShowing is already set does
    // not end that phase too soon.
    const bool lWasShowing = fShowing;
    fShowing = true;
    clear();
    TcCachedQueryLookupItems& lItems = lLookup->Items();
    for (int32_t i = 0; i < lItems.Count(); ++i)
        addItem(QStr(lItems.GetItem(i).DisplayText()));
    // Up to 20 entries can show without scrolling; from 21 on the list shows 10 rows and scrolls.
    setMaxVisibleItems(count() > 20 ? 10 : 20);
    if (fData && !fData->DisplayLengthOverridden()) {
        const int lWidth = CalculateDropDownWidth();
        // The width only grows here: with a combo 200 wide, a list width of 250 and a need of 300
        // it becomes 300, and a later need of 220 leaves it there. A combo that is wide enough
        // itself changes nothing.
        if (width() < lWidth && fDropDownWidth < lWidth) fDropDownWidth = lWidth;
    }
    fShowing = lWasShowing;
    // Clearing lost the selection, and Qt selects the first item when an empty combo is filled, so
    // the field's value must be shown anew. Without a field this leaves nothing selected.
    ShowFieldValue();
}

// Returns 0 without lookup or metadataset, which FetchValues takes as no need to widen.
int TmiLookupCombo::CalculateDropDownWidth() const {
    TcCachedQueryLookup* lLookup = CachedQueryLookup();
    const TcMetadataset* lMDS = MetaDataset();
    if (!lLookup || !lMDS) return 0;
    const TcStyleGuide& lSG = lMDS->Session().SG();
    return lSG.ConvertWidth(lSG.EditCharWidth(), lLookup->ComboDisplayLength(), 1);
}

int TmiLookupCombo::DropDownWidth() const {
    return fDropDownWidth;
}

void TmiLookupCombo::SetDropDownWidth(int aWidth) {
    fDropDownWidth = aWidth;
}

void TmiLookupCombo::showPopup() {
    if (fReadOnly) return;
    // With no width set (0) the list is as wide as the combo; it is never asked to be narrower.
    view()->setMinimumWidth(std::max(fDropDownWidth, width()));
    QComboBox::showPopup();
}

std::string TmiLookupCombo::AsString() const {
    TcCachedQueryLookup* lLookup = CachedQueryLookup();
    if (!lLookup || currentIndex() < 0) return {};
    return lLookup->DisplayValueToKeyValue(StdStr(currentText()));
}

// Looks up the key's display text and selects the first item with exactly that text. An empty key,
// a missing lookup or a text that is not in the list selects nothing (-1).
void TmiLookupCombo::SetAsString(const std::string& aValue) {
    TcCachedQueryLookup* lLookup = CachedQueryLookup();
    const bool lWasShowing = fShowing;
    fShowing = true;
    if (!lLookup || aValue.empty())
        setCurrentIndex(-1);
    else
        setCurrentIndex(
            findText(QStr(lLookup->KeyValueToDisplayValue(Transaction(), aValue)), Qt::MatchExactly));
    fShowing = lWasShowing;
}

// Only keeps the flag; the widget stays enabled, and showPopup, keyPressEvent and
// mouseDoubleClickEvent test it.
void TmiLookupCombo::SetReadOnly(bool aValue) {
    fReadOnly = aValue;
}

void TmiLookupCombo::ShowFieldValue() {
    if (fEntering) return;
    TField* lField = fLink.Field();
    SetAsString(lField && !lField->IsNull() ? lField->AsString() : std::string());
}

// No selection clears the field; otherwise the lookup turns the shown text into the key and stores
// it.
void TmiLookupCombo::WriteFieldValue() {
    TField* lField = fLink.Field();
    TcCachedQueryLookup* lLookup = CachedQueryLookup();
    if (!lField || !lLookup) return;
    if (currentIndex() < 0)
        lField->Clear();
    else
        lLookup->DisplayValueToField(StdStr(currentText()), *lField);
}

void TmiLookupCombo::Choose(int aIndex) {
    if (fShowing) return;
    if (fLink.Field()) {
        // The choice stands: entering edit mode must not show the old value again.
        if (!BeginUserChange()) {
            // A pick in the list has already switched the combo to the new item, so a refused
            // change must bring the field's value back.
            ShowFieldValue();
            return;
        }
    }
    fShowing = true;
    // Set again because the shown index may be the old one by now: keyPressEvent puts it back
    // before it calls here.
    setCurrentIndex(aIndex);
    fShowing = false;
    UserChanged();
}

void TmiLookupCombo::QuickFind() {
    TcCachedQueryLookup* lLookup = CachedQueryLookup();
    if (!fCachedQuery || !lLookup) return;
    std::vector<std::string> lTexts;
    // The texts go in by item order, because the dialog's result is used below as an item index
    // ("3" selects item 3).
    for (int i = 0; i < count(); ++i)
        lTexts.push_back(StdStr(itemText(i)));
    const TcMetadataset* lMDS = MetaDataset();
    TfQuickFindSelection lDialog(window(), lMDS ? &lMDS->Session() : nullptr);
    const std::string lName = fData ? fData->Name : std::string();
    if (!lDialog.Execute(lName, lName, false, lTexts)) return;
    const int lIndex = std::stoi(lDialog.SelectedValue());
    // Without a field there is no edit mode to enter: the item is set directly and fOnChange is
    // fired by hand.
    if (fIsUnboundControl || !fLink.Field()) {
        setCurrentIndex(lIndex);
        if (fOnChange) fOnChange();
        return;
    }
    if (!BeginUserChange()) return;
    const TDataSet* lDataSet = fLink.Field()->DataSet();
    if (lDataSet && (lDataSet->State() == dsEdit || lDataSet->State() == dsInsert))
        lLookup->DisplayValueToField(StdStr(itemText(lIndex)), *fLink.Field());
}

void TmiLookupCombo::keyPressEvent(QKeyEvent* aEvent) {
    // a key that fails is reported; the control stays as it was
    RunGuarded([&] {
        if (HandleKey(*aEvent)) return;
        const Qt::KeyboardModifiers lMods = aEvent->modifiers() & ~Qt::KeypadModifier;
        if ((aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) &&
            lMods == Qt::ControlModifier && fData) {
            // The column's dialog-show rule, else the quick find over the texts.
            RunGuarded([this] {
                if (!DialogShow()) QuickFind();
            });
            // The inner guard has reported any failure by now, so the key counts as handled and
            // does not reach the combo's own handling.
            return;
        }
        // This test comes after Ctrl+Enter, so the dialog-show rule also runs on a read-only
        // combo.
        if (fReadOnly) return;
        if (AllowClearKey && (aEvent->key() == Qt::Key_Delete || aEvent->key() == Qt::Key_Backspace)) {
            Choose(-1);
            return;
        }
        // Keys that move the choice go through the user's path (edit mode first).
        const int lBefore = currentIndex();
        // The base class moves the index and emits activated at once; with fShowing set, Choose
        // ignores that signal.
        fShowing = true;
        QComboBox::keyPressEvent(aEvent);
        fShowing = false;
        const int lAfter = currentIndex();
        if (lAfter != lBefore) {
            // Moving down from item 2 to 3 is first undone to 2, then Choose(3) runs, so the combo
            // does not keep the new item when edit mode is refused.
            fShowing = true;
            setCurrentIndex(lBefore);
            fShowing = false;
            Choose(lAfter);
        }
    });
}

void TmiLookupCombo::mouseDoubleClickEvent(QMouseEvent* aEvent) {
    // a key that fails is reported; the control stays as it was
    RunGuarded([&] {
        QComboBox::mouseDoubleClickEvent(aEvent);
        if (!fData || fReadOnly || count() == 0) return;
        const TDataSource* lSource = fLink.DataSource();
        const TDataSet* lDataSet = fLink.DataSet();
        const bool lEditing = lDataSet && (lDataSet->State() == dsEdit || lDataSet->State() == dsInsert);
        // The double click counts only when the dataset is already being edited or its source may
        // start editing by itself.
        if (!lEditing && (!lSource || !lSource->AutoEdit)) return;
        // Steps to the next item and wraps: with 5 items, 4 goes to 0 and 1 goes to 2; no
        // selection (-1) goes to 0.
        Choose(currentIndex() + 1 >= count() ? 0 : currentIndex() + 1);
    });
}

// ---- TmiForeignKey -------------------------------------------------------------------

TmiForeignKey::TmiForeignKey(QWidget* aOwner, TcColumnInfoWin* aData)
    : TmiEdit(aOwner, aData), fButton(new QToolButton(this)) {
    fButton->setText(QStringLiteral("..."));
    fButton->setCursor(Qt::ArrowCursor);
    fButton->setFocusPolicy(Qt::NoFocus);
    connect(fButton, &QToolButton::clicked, [this] {
        RunGuarded([this] {
            if (OnCustomDlg) OnCustomDlg(*this);
        });
    });
    const TcmCachedQuery* lQuery = aData && !aData->SuppressLookup ? aData->CachedQuery() : nullptr;
    // Read once, at construction; a query the column gets later does not change it.
    fLive = lQuery && lQuery->Type() == 'L';
    // This is Qt's own setReadOnly, which stops typing. fColumnReadOnly stays false, so Delete can
    // still clear the field of a live lookup.
    setReadOnly(fLive);
}

void TmiForeignKey::SetReadOnly(bool aValue) {
    fColumnReadOnly = aValue;
    setReadOnly(aValue || fLive);
}

void TmiForeignKey::resizeEvent(QResizeEvent* aEvent) {
    TmiEdit::resizeEvent(aEvent);
    // The search button fills the right end; the text ends 2 pixels left of it.
    const int lSide = height();
    // At width 150 and height 22 the button starts at 128 and the text ends at 126. ButtonsWidth
    // is virtual, so the variant with an add button reserves room for both.
    fButton->setGeometry(width() - lSide, 0, lSide, lSide);
    setTextMargins(0, 0, ButtonsWidth(lSide), 0);
}

void TmiForeignKey::keyPressEvent(QKeyEvent* aEvent) {
    // a key that fails is reported; the control stays as it was
    RunGuarded([&] {
        if (aEvent->key() != Qt::Key_Delete ||
            (aEvent->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            // Ctrl+Enter runs the dialog-show rule (in the edit's own handling).
            TmiEdit::keyPressEvent(aEvent);
            return;
        }
        // Tests the column's flag and not the edit's read-only state, which is also set for live
        // lookups.
        if (HandleKey(*aEvent) || fColumnReadOnly) return;
        TField* lField = fLink.Field();
        if (!lField) {
            // Without field the column's first control shows the value.
            TmiGenericEdit* lFirst = fData ? fData->FirstEdit() : nullptr;
            (lFirst ? lFirst : this)->SetAsString(std::string());
            return;
        }
        const TDataSet* lDataSet = lField->DataSet();
        // Delete does not start editing by itself; outside edit and insert state the key does
        // nothing here.
        if (lDataSet && (lDataSet->State() == dsEdit || lDataSet->State() == dsInsert)) {
            lField->Clear();
            ShowFieldValue();
        }
    });
}

// ---- TmiSearchForeignKey -------------------------------------------------------------

void TmiSearchForeignKey::keyPressEvent(QKeyEvent* aEvent) {
    // a key that fails is reported; the control stays as it was
    RunGuarded([&] {
        TmiForeignKey::keyPressEvent(aEvent);
        // clear() also works on an edit that cannot be typed in. The key in fValue stays until the
        // Delete key is released.
        if (aEvent->key() == Qt::Key_Delete && fIsUnboundControl) clear();
    });
}

void TmiSearchForeignKey::keyReleaseEvent(QKeyEvent* aEvent) {
    TmiForeignKey::keyReleaseEvent(aEvent);
    // Tests the text and not the binding, so the key is also dropped when Delete removes the last
    // typed character.
    if (aEvent->key() == Qt::Key_Delete && text().isEmpty()) fValue.clear();
}

// ---- TmiLookupComboAdd ---------------------------------------------------------------

TmiLookupComboAdd::TmiLookupComboAdd(QWidget* aOwner, TcColumnInfoWin* aData)
    : TmiLookupCombo(aOwner, aData), fAdd(*this, [this] { Add(); }) {}

void TmiLookupComboAdd::Add() {
    if (OnAddDlg) OnAddDlg(*this);
}

void TmiLookupComboAdd::keyPressEvent(QKeyEvent* aEvent) {
    // a key that fails is reported; the control stays as it was
    RunGuarded([&] {
        // Tested before the base class, which would take an event with Ctrl alone as the quick
        // find even while Shift is held. Without a handler the key goes on to the base class.
        if (TcAddButton::IsAddKey(*aEvent) && OnAddDlg) {
            RunGuarded([this] { Add(); });
            return;
        }
        TmiLookupCombo::keyPressEvent(aEvent);
    });
}

void TmiLookupComboAdd::resizeEvent(QResizeEvent* aEvent) {
    TmiLookupCombo::resizeEvent(aEvent);
    QStyleOptionComboBox lOption;
    initStyleOption(&lOption);
    const QRect lArrow =
        style()->subControlRect(QStyle::CC_ComboBox, &lOption, QStyle::SC_ComboBoxArrow, this);
    // The style decides where the arrow starts: in a combo 200 wide with the arrow at 180, 20
    // pixels count as the own button.
    fAdd.Place(width() - lArrow.left());
}

// Paints the combo itself instead of calling the base class. The clip is set after the frame and
// arrow are drawn, so it cuts only the label; in a very narrow combo its width stops at 0.
void TmiLookupComboAdd::paintEvent(QPaintEvent*) {
    QStylePainter lPainter(this);
    QStyleOptionComboBox lOption;
    initStyleOption(&lOption);
    lPainter.drawComplexControl(QStyle::CC_ComboBox, lOption);
    lPainter.setClipRect(QRect(0, 0, std::max(AddButton().x() - 2, 0), height()));
    lPainter.drawControl(QStyle::CE_ComboBoxLabel, lOption);
}

// ---- TmiForeignKeyAdd ----------------------------------------------------------------

TmiForeignKeyAdd::TmiForeignKeyAdd(QWidget* aOwner, TcColumnInfoWin* aData)
    : TmiForeignKey(aOwner, aData), fAdd(*this, [this] { Add(); }) {}

void TmiForeignKeyAdd::Add() {
    if (OnAddDlg) OnAddDlg(*this);
}

void TmiForeignKeyAdd::keyPressEvent(QKeyEvent* aEvent) {
    // a key that fails is reported; the control stays as it was
    RunGuarded([&] {
        // The base class comes first and reports its own failures, so a failing dialog there does
        // not keep Add from running.
        TmiForeignKey::keyPressEvent(aEvent);
        if ((aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) &&
            (aEvent->modifiers() & Qt::ControlModifier))
            RunGuarded([this] { Add(); });
    });
}

void TmiForeignKeyAdd::resizeEvent(QResizeEvent* aEvent) {
    TmiForeignKey::resizeEvent(aEvent);
    // The base class must have sized the search button first, since its width is used here. At
    // width 150, height 22 and an add button of 17, the add button starts at 111 and the text ends
    // at 109.
    fAdd.Place(SearchButton().width());
    setTextMargins(0, 0, ButtonsWidth(height()), 0);
}

} // namespace vor
