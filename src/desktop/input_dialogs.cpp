/*
 * Asks the user for a text line, a choice from a list, a date or a longer text, each in a modal
 * dialog with an HTML prompt above one input control. The dialog classes build and size their
 * controls and keep the OK button in step with the input. The free functions at the end create
 * such a dialog on the stack with the main window's session, run it and turn its result into an
 * in/out argument and a bool. The list variants differ in where their options come from: a vector,
 * an SQL query or a cached query.
 */
#include "desktop/input_dialogs.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTextBlock>
#include <algorithm>
#include <cmath>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "db/transaction.hpp"
#include "desktop/quick_find.hpp"
#include "memdb/memory_table.hpp"
#include "memdb/table_view.hpp"
#include "platform/cachedb/cache_db.hpp"

namespace vor {

namespace {

// Not owned; the free functions below pass it to each dialog they create, so it has to be set
// before them if a dialog needs a session.
TcBaseSession* gMainWindowSession = nullptr;

constexpr int cMargin = 8;
constexpr int cControlGap = 6;

int ScreenWidth() {
    const QScreen* lScreen = QGuiApplication::primaryScreen();
    // Without a primary screen a width of 1024 is assumed, so the size calculations still work.
    return lScreen ? lScreen->geometry().width() : 1024;
}

QDate ToQDate(TDateTime aValue) {
    int lYear = 0, lMonth = 0, lDay = 0;
    DecodeDate(aValue, lYear, lMonth, lDay);
    return QDate(lYear, lMonth, lDay);
}

TDateTime FromQDate(const QDate& aDate) {
    return EncodeDate(aDate.year(), aDate.month(), aDate.day());
}

} // namespace

TcBaseSession* MainWindowSession() {
    return gMainWindowSession;
}
void SetMainWindowSession(TcBaseSession* aSession) {
    gMainWindowSession = aSession;
}

// Translates character by character into Qt's mask language. For example 00/00/0000;1;_ becomes
// 99/99/9999;_ because the digit codes swap their meaning and the slash passes through. The middle
// part, about saving literals, is not used. An empty mask gives an empty string, which for
// QLineEdit means no mask.
QString ConvertEditMask(const QString& aEditMask) {
    if (aEditMask.isEmpty()) return {};
    // mask;save literals;blank character
    const QStringList lParts = aEditMask.split(QLatin1Char(';'));
    const QString& lMask = lParts.front();
    // The blank is the first character of the third part; a missing or empty third part gives an
    // underscore.
    QString lBlank = lParts.size() >= 3 && !lParts[2].isEmpty() ? lParts[2].left(1) : QStringLiteral("_");
    QString lResult;
    for (qsizetype i = 0; i < lMask.size(); ++i) {
        const QChar c = lMask[i];
        switch (c.unicode()) {
        case '\\':
            // The escaped character is copied along with its backslash and skipped, otherwise the
            // next round would translate it: an escaped 0 has to stay a literal 0.
            lResult += QLatin1Char('\\');
            if (i + 1 < lMask.size()) lResult += lMask[++i];
            break;
        // 0 and 9 are exchanged, since in Qt 9 is the required digit and 0 the optional one.
        case '0':
            lResult += QLatin1Char('9');
            break; // digit required
        case '9':
            lResult += QLatin1Char('0');
            break; // digit optional
        case '#':
            lResult += QLatin1Char('#');
            break; // digit or sign, optional
        case 'L':
            lResult += QLatin1Char('A');
            break; // letter required
        case 'l':
            lResult += QLatin1Char('a');
            break; // letter optional
        case 'A':
            lResult += QLatin1Char('N');
            break; // letter or digit required
        case 'a':
            lResult += QLatin1Char('n');
            break; // letter or digit optional
        case 'C':
            lResult += QLatin1Char('X');
            break; // any character required
        case 'c':
            lResult += QLatin1Char('x');
            break; // any character optional
        // Copying it would change the meaning, as Qt reads an exclamation mark as the end of case
        // conversion.
        case '!':
            break; // leading blanks dropped: no Qt counterpart needed
        case '<':
            // The pair <> ends case conversion, which Qt writes as an exclamation mark. The second
            // character is consumed here, or it would switch on upper case in the next round.
            if (i + 1 < lMask.size() && lMask[i + 1] == QLatin1Char('>')) {
                lResult += QLatin1Char('!');
                ++i;
            } else {
                lResult += QLatin1Char('<');
            }
            break;
        case '>':
            lResult += QLatin1Char('>');
            break;
        case '_':
            lResult += QLatin1Char(' ');
            break;
        // Codes with a case of their own never arrive here, so the escape matters for letters such
        // as H, D, N or X: a literal H becomes \H instead of a hexadecimal digit.
        default:
            // Qt reads these letters as mask characters: escape them as literals
            if (QStringLiteral("AaNnXx90Dd#HhBb").contains(c) || c == QLatin1Char(';'))
                lResult += QLatin1Char('\\');
            lResult += c;
        }
    }
    return lResult + QLatin1Char(';') + lBlank;
}

// Puts the HTML at the top and the control below it, both as wide as the dialog less its margins,
// then fits the dialog's height to them. The control keeps its height, so callers set that first.
// With an HTML height of 40, a control of 24 and a button panel of 40, the control starts at 8 +
// 40 + 6 = 54 and the dialog becomes 54 + 24 + 40 + 6 = 124 high.
void LayOutHtmlAndControl(TfBaseDialogBox& aDialog, THtmlView& aHtml, QWidget& aControl) {
    QWidget* lClient = aDialog.pnlMain()->Client();
    const int lWidth = std::max(10, aDialog.width() - 2 * cMargin);
    // The final width is set before the height is asked for, because the text's line breaks, and
    // so its height, depend on the width.
    aHtml.setGeometry(cMargin, cMargin, lWidth, 10);
    const int lHtmlHeight = std::max(1, aHtml.ContentHeight());
    aHtml.setGeometry(cMargin, cMargin, lWidth, lHtmlHeight);
    const int lControlTop = cMargin + lHtmlHeight + cControlGap;
    aControl.setGeometry(cMargin, lControlTop, lWidth, aControl.height());
    (void)lClient;
    aDialog.resize(aDialog.width(),
                   lControlTop + aControl.height() + aDialog.pnlButtons()->height() + cControlGap);
}

// ---------------------------------------------------------------- TfInputQuery

TfInputQuery::TfInputQuery(QWidget* aOwner, TcBaseSession* aSession) : TfBaseDialogBox(aOwner, aSession) {
    setObjectName(QStringLiteral("fInputQuery"));
    fHTML = new THtmlView(pnlMain()->Client());
    fHTML->setObjectName(QStringLiteral("HTML"));
    fInput = new QLineEdit(pnlMain()->Client());
    fInput->setObjectName(QStringLiteral("eInput"));
    // The layout routine keeps this height and replaces only the width.
    fInput->resize(fInput->width(), fInput->sizeHint().height());
}

void TfInputQuery::Prepare(const std::string& aCaption, const std::string& aQuestion,
                           const std::string& aStart, const std::string& aEditMask, bool aIsPassword) {
    Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baCenter);
    setWindowTitle(QStr(aCaption));
    // The mask comes before the text, so that setText fits the start value into it.
    fInput->setInputMask(ConvertEditMask(QStr(aEditMask)));
    fInput->setText(QStr(aStart));
    fInput->setEchoMode(aIsPassword ? QLineEdit::Password : QLineEdit::Normal);
    fHTML->setHtml(QStr(aQuestion));
    LayOutHtmlAndControl(*this, *fHTML, *fInput);
    fInput->setFocus();
}

// lResult goes in as the start text and comes out as the answer. Cancelling clears it, so only the
// return value tells a cancelled dialog from an empty answer that was confirmed.
bool TfInputQuery::Execute(const std::string& aCaption, const std::string& aQuestion, std::string& lResult,
                           const std::string& aEditMask, bool aIsPassword) {
    Prepare(aCaption, aQuestion, lResult, aEditMask, aIsPassword);
    if (TfBaseDialogBox::Execute() == mrOk) {
        // With a mask, text() keeps the literals and drops the blanks: 12/__/____ comes back as
        // 12//.
        lResult = StdStr(fInput->text());
        return true;
    }
    lResult.clear();
    return false;
}

// ---------------------------------------------------------------- TfAskCombo

TfAskCombo::TfAskCombo(QWidget* aOwner, TcBaseSession* aSession, const std::string& aCaption,
                       const std::string& aTitle, bool aOptionRequired,
                       const std::vector<std::string>& aOptions)
    : TfBaseDialogBox(aOwner, aSession), fOptionRequired(aOptionRequired) {
    setObjectName(QStringLiteral("fAskCombo"));
    setWindowTitle(QStr(aCaption));
    fHTML = new THtmlView(pnlMain()->Client());
    fHTML->setObjectName(QStringLiteral("HTML"));
    fCombo = new QComboBox(pnlMain()->Client());
    fCombo->setObjectName(QStringLiteral("eCombo"));
    fCombo->setEditable(false);
    // Lets eventFilter see the keys before the combo box handles them.
    fCombo->installEventFilter(this);
    for (const std::string& lOption : aOptions)
        fCombo->addItem(QStr(lOption));
    // A combo box selects its first item when filled, so the selection is taken back here. The
    // signal is connected afterwards, which keeps this setup from calling UpdateOKButton.
    fCombo->setCurrentIndex(-1);
    fCombo->resize(fCombo->width(), fCombo->sizeHint().height());
    QObject::connect(fCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateOKButton(); });

    // Width: the widest option, at most three quarters of the screen, plus 32, at least 150.
    const QFontMetrics lMetrics(fCombo->font());
    int lWidest = 0;
    for (int i = 0; i < fCombo->count(); ++i)
        lWidest = std::max(lWidest, lMetrics.horizontalAdvance(fCombo->itemText(i)));
    const int lMaxWidth = ScreenWidth() / 4 * 3;
    // On a 1920 pixel screen the limit is 1440: a widest option of 600 gives 632, and an empty
    // list gives 150 rather than 32. The dialog is made wider by both margins, which the layout
    // takes off again.
    int lListWidth = std::max(150, std::min(lWidest, lMaxWidth) + 32);
    resize(lListWidth + 2 * cMargin, height());
    fHTML->setHtml(QStr(aTitle));
    LayOutHtmlAndControl(*this, *fHTML, *fCombo);
    // A title that is much higher than the list widens the dialog, up to
    // three quarters of the screen.
    while (fHTML->height() > 2 * fCombo->height() && lListWidth < lMaxWidth) {
        // Grows by a quarter each round, for example 150, 188, 235, 294. The cap at lMaxWidth ends
        // the loop even when the title stays high.
        lListWidth = std::min(lMaxWidth, static_cast<int>(std::lround(lListWidth * 1.25)));
        resize(lListWidth + 2 * cMargin, height());
        // The loop condition reads the HTML height, so the new width has to be laid out before the
        // next test.
        LayOutHtmlAndControl(*this, *fHTML, *fCombo);
    }
}

void TfAskCombo::Initialize(TMsgDlgButtons aButtons, TButtonAlignment aAlignment) {
    TfBaseDialogBox::Initialize(aButtons, aAlignment);
    // Runs after the base class has set up the buttons, as the initial state can only be applied
    // to an existing OK button.
    UpdateOKButton();
}

void TfAskCombo::UpdateOKButton() {
    QPushButton* lOK = Button(mbOK);
    // The selection can change when there is no OK button to update.
    if (!lOK) return;
    const int lIndex = fCombo->currentIndex();
    if (fOptionRequired)
        lOK->setEnabled(lIndex >= 0 && lIndex < fCombo->count());
    else
        lOK->setEnabled(true);
}

// Applies the rule of the OK button to the modal result. When no option is required, OK without a
// selection is valid too, so callers have to expect an item index of -1.
bool TfAskCombo::ValidChoice(int aModalResult) const {
    if (aModalResult != mrOk) return false;
    const int lIndex = fCombo->currentIndex();
    return !fOptionRequired || (lIndex >= 0 && lIndex < fCombo->count());
}

bool TfAskCombo::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == fCombo && aEvent->type() == QEvent::KeyPress) {
        auto* lKey = static_cast<QKeyEvent*>(aEvent);
        if ((lKey->key() == Qt::Key_Delete || lKey->key() == Qt::Key_Backspace) &&
            lKey->modifiers() == Qt::NoModifier) {
            // The index change also triggers UpdateOKButton, which disables OK when an option is
            // required.
            fCombo->setCurrentIndex(-1); // the clear key
            return true;
        }
        // Tests the control bit alone instead of comparing all modifiers, because Enter on the
        // numeric keypad carries a keypad modifier as well.
        if ((lKey->key() == Qt::Key_Return || lKey->key() == Qt::Key_Enter) &&
            (lKey->modifiers() & Qt::ControlModifier)) {
            TfQuickFindSelection lFind(this, Session());
            std::vector<std::string> lItems;
            for (int i = 0; i < fCombo->count(); ++i)
                lItems.push_back(StdStr(fCombo->itemText(i)));
            const std::string lCaption = StdStr(windowTitle());
            // The selected value is read as a decimal index into lItems, which has the order of
            // the combo box. The test for empty has to come first, since std::stoi throws on an
            // empty string.
            if (lFind.Execute(lCaption, lCaption, true, lItems) && !lFind.SelectedValue().empty())
                fCombo->setCurrentIndex(std::stoi(lFind.SelectedValue()));
            // The key is consumed even if the search was cancelled, so it does not go on to the
            // combo box.
            return true;
        }
    }
    return TfBaseDialogBox::eventFilter(aWatched, aEvent);
}

// ---------------------------------------------------------------- TfAskDate

TfAskDate::TfAskDate(QWidget* aOwner, TcBaseSession* aSession) : TfBaseDialogBox(aOwner, aSession) {
    setObjectName(QStringLiteral("fAskDate"));
    fHTML = new THtmlView(pnlMain()->Client());
    fHTML->setObjectName(QStringLiteral("HTML"));
    fCalendar = new QCalendarWidget(pnlMain()->Client());
    fCalendar->setObjectName(QStringLiteral("eCalendar"));
    fCalendar->setGridVisible(true);
    // Prepare derives the dialog's size from the calendar's, so the calendar needs its size now.
    fCalendar->resize(fCalendar->sizeHint());
    // Qt emits this on a double click or Enter on a date, which therefore confirms the dialog like
    // OK.
    QObject::connect(fCalendar, &QCalendarWidget::activated, this, [this] { done(mrOk); });
}

void TfAskDate::Prepare(const std::string& aCaption, const std::string& aDescription, TDateTime aDate) {
    Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baCenter);
    setWindowTitle(QStr(aCaption));
    // Zero or a negative value stands for no date and starts the calendar at today.
    fCalendar->setSelectedDate(ToQDate(aDate <= 0 ? Date() : aDate));
    fHTML->setHtml(QStr(aDescription));
    // The calendar is centred under the HTML content; the form is at least as
    // wide as the calendar.
    const int lWidth = std::max(width(), fCalendar->width() + 2 * cMargin);
    resize(lWidth, height());
    // The shared layout routine would stretch the calendar to the full width, so the same two-step
    // measuring is done here.
    fHTML->setGeometry(cMargin, cMargin, lWidth - 2 * cMargin, 10);
    const int lHtmlHeight = std::max(1, fHTML->ContentHeight());
    fHTML->setGeometry(cMargin, cMargin, lWidth - 2 * cMargin, lHtmlHeight);
    const int lTop = cMargin + lHtmlHeight + cControlGap;
    // In a dialog 400 wide, a calendar of 300 starts at x = 50.
    fCalendar->move((lWidth - fCalendar->width()) / 2, lTop);
    resize(lWidth, lTop + fCalendar->height() + pnlButtons()->height() + cControlGap);
}

bool TfAskDate::Execute(const std::string& aCaption, const std::string& aDescription, TDateTime& aDate) {
    Prepare(aCaption, aDescription, aDate);
    const bool lOK = TfBaseDialogBox::Execute() == mrOk;
    if (lOK) aDate = FromQDate(fCalendar->selectedDate());
    // Runs after a cancel as well: the caller then keeps the old date but loses its time of day.
    aDate = DateOf(aDate);
    return lOK;
}

// ---------------------------------------------------------------- TfAskMemo

TfAskMemo::TfAskMemo(QWidget* aOwner, TcBaseSession* aSession, const std::string& aCaption,
                     const std::string& aTitle, const std::string& aText, bool aTextRequired, int aMaxLength)
    : TfBaseDialogBox(aOwner, aSession), fTextRequired(aTextRequired), fMaxLength(aMaxLength) {
    setObjectName(QStringLiteral("fAskMemo"));
    setWindowTitle(QStr(aCaption));
    fHTML = new THtmlView(pnlMain()->Client());
    fHTML->setObjectName(QStringLiteral("HTML"));
    fMemo = new QPlainTextEdit(pnlMain()->Client());
    fMemo->setObjectName(QStringLiteral("Memo"));
    fMemo->setPlainText(QStr(aText));
    fMemo->resize(fMemo->width(), 120);
    QObject::connect(fMemo, &QPlainTextEdit::textChanged, this, [this] {
        // A maximum of 0 or less means no limit. The length counts UTF-16 units, so a character
        // outside the basic plane counts as two.
        if (fMaxLength > 0 && fMemo->toPlainText().size() > fMaxLength) {
            // a paste past the maximum length is cut back to it
            QString lText = fMemo->toPlainText().left(fMaxLength);
            // setPlainText would emit textChanged again and re-enter this handler.
            const QSignalBlocker lBlock(fMemo);
            fMemo->setPlainText(lText);
            // Replacing the text puts the cursor at the start, where further typing would land in
            // front of the text.
            fMemo->moveCursor(QTextCursor::End);
        }
        UpdateOKButton();
    });
    // Screens narrower than 604 give three quarters of their width: 603 / 4 * 3 is 450 in integer
    // arithmetic, which meets the fixed width without a jump.
    const int lMemoWidth = ScreenWidth() < 604 ? ScreenWidth() / 4 * 3 : 450;
    resize(lMemoWidth + 2 * cMargin, height());
    fHTML->setHtml(QStr(aTitle));
    LayOutHtmlAndControl(*this, *fHTML, *fMemo);
}

void TfAskMemo::Initialize(TMsgDlgButtons aButtons, TButtonAlignment aAlignment) {
    TfBaseDialogBox::Initialize(aButtons, aAlignment);
    UpdateOKButton();
}

void TfAskMemo::UpdateOKButton() {
    // Spaces and line breaks count as text here.
    if (QPushButton* lOK = Button(mbOK)) lOK->setEnabled(!fTextRequired || !fMemo->toPlainText().isEmpty());
}

void TfAskMemo::keyPressEvent(QKeyEvent* aEvent) {
    if (aEvent->key() == Qt::Key_F3) {
        // Going through the button respects its state, so F3 cannot confirm a required text that
        // is still empty; the key is consumed either way.
        if (QPushButton* lOK = Button(mbOK); lOK && lOK->isEnabled()) lOK->click();
        return;
    }
    if (aEvent->key() == Qt::Key_F4) {
        done(mrCancel);
        return;
    }
    TfBaseDialogBox::keyPressEvent(aEvent);
}

// ---------------------------------------------------------------- routines

bool InputQuery(const std::string& aCaption, const std::string& aQuestion, std::string& lResult,
                const std::string& aEditMask, bool aPassword) {
    TfInputQuery lDialog(nullptr, MainWindowSession());
    return lDialog.Execute(aCaption, aQuestion, lResult, aEditMask, aPassword);
}

bool InputComboQuery(const std::string& aCaption, const std::string& aTitle,
                     const std::vector<std::string>& aOptions, int& aOption, bool aOptionRequired) {
    TfAskCombo lDialog(nullptr, MainWindowSession(), aCaption, aTitle, aOptionRequired, aOptions);
    lDialog.Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baCenter);
    // A start index outside the options opens the dialog without a selection.
    lDialog.SetItemIndex(aOption >= 0 && aOption < static_cast<int>(aOptions.size()) ? aOption : -1);
    const bool lOK = lDialog.ValidChoice(lDialog.Execute());
    aOption = lDialog.ItemIndex();
    // Cancelling gives -1 and false, whereas OK without a selection, if allowed, gives -1 and
    // true.
    if (!lOK || aOption >= static_cast<int>(aOptions.size())) aOption = -1;
    return lOK;
}

// The first column is the key and the second, if there is one, the text shown. aOption carries a
// key in and out; it is cleared, with false returned, on cancel and also when OK is pressed
// without a selection.
bool InputComboQuerySQL(const std::string& aCaption, const std::string& aTitle, const std::string& aSQL,
                        std::string& aOption, bool aOptionRequired, IcTransaction& aTA) {
    TDataSetPtr lQuery = aTA.OpenDS(aSQL);
    struct TRow {
        std::string fShown, fKey;
        int fRecNo;
    };
    std::vector<TRow> lRows;
    const int lShownColumn = lQuery->FieldCount() >= 2 ? 1 : 0;
    int lStartRecNo = -1;
    for (lQuery->First(); !lQuery->Eof(); lQuery->Next()) {
        TRow lRow{lQuery->Fields(lShownColumn).AsString(), lQuery->Fields(0).AsString(), lQuery->RecNo()};
        // If several rows have the same key, the last one becomes the start row.
        if (lRow.fKey == aOption) lStartRecNo = lRow.fRecNo;
        lRows.push_back(std::move(lRow));
    }
    // Sorts by the shown text without regard to case; rows that compare equal stay in the order of
    // the query.
    std::stable_sort(lRows.begin(), lRows.end(), [](const TRow& a, const TRow& b) {
        return QStr(a.fShown).compare(QStr(b.fShown), Qt::CaseInsensitive) < 0;
    });
    std::vector<std::string> lShown;
    int lStartIndex = -1;
    for (const TRow& lRow : lRows) {
        // Sorting moves the rows, so the start row is found again by its record number. With the
        // rows 7 Pear and 3 apple as records 1 and 2 and aOption 7, apple sorts first and Pear
        // gets start index 1.
        if (lRow.fRecNo == lStartRecNo) lStartIndex = static_cast<int>(lShown.size());
        lShown.push_back(lRow.fShown);
    }
    TfAskCombo lDialog(nullptr, MainWindowSession(), aCaption, aTitle, aOptionRequired, lShown);
    lDialog.Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baRight);
    lDialog.SetItemIndex(lStartIndex);
    const bool lOK = lDialog.ValidChoice(lDialog.Execute());
    const int lIndex = lDialog.ItemIndex();
    if (lOK && lIndex >= 0 && lIndex < static_cast<int>(lRows.size())) {
        // The list index refers to the sorted rows, so the data set is moved to that row's own
        // record before the key is read.
        lQuery->SetRecNo(lRows[static_cast<size_t>(lIndex)].fRecNo);
        aOption = lQuery->Fields(0).AsString();
        return true;
    }
    aOption.clear();
    return false;
}

// Appends to both vectors in step, in the order of the view, so that one index finds the text and
// the key of the same record.
void CachedQueryOptions(TcmTable& aTable, std::vector<std::string>& aShown, std::vector<std::string>& aKeys) {
    bool lCustomOrder = false;
    std::unique_ptr<TcmTableView> lView = CreateCachedQueryTableView(aTable, lCustomOrder);
    // The second column is shown unless it is the ORV$CUSTOMORDER column; then, or when there is
    // no second column, the key itself is shown.
    const bool lSecond =
        aTable.GetNrColumns() > 1 && !SameText(aTable.GetColumn(1)->Identifier, "ORV$CUSTOMORDER");
    const int32_t lShownColumn = lSecond ? 1 : 0;
    for (int32_t i = 0; i < lView->GetNrRecords(); ++i) {
        const TcmRecord* lRecord = lView->GetRecord(i);
        aShown.push_back(lRecord->GetAsString(lShownColumn));
        aKeys.push_back(lRecord->GetAsString(0));
    }
}

bool InputComboQueryCC(const std::string& aCaption, const std::string& aTitle, TcmCachedQuery& aCachedQuery,
                       std::string& aOption, bool aOptionRequired) {
    // Fetched first, since the result table is looked up by the query's identifier right after.
    aCachedQuery.Fetch(nullptr);
    TcmTable* lTable = aCachedQuery.Table()->DataBase()->TableByIdentifier(aCachedQuery.Identifier());
    if (!lTable)
        RaiseDeveloperErrorFmt("No result table of the cached query %s.", {aCachedQuery.Identifier()});
    std::vector<std::string> lShown, lKeys;
    CachedQueryOptions(*lTable, lShown, lKeys);
    const auto lStart = std::find(lKeys.begin(), lKeys.end(), aOption);
    TfAskCombo lDialog(nullptr, MainWindowSession(), aCaption, aTitle, aOptionRequired, lShown);
    lDialog.Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baRight);
    // The first matching key gives the start index, and an unknown key gives no selection. The
    // options are not sorted again, so the combo box index is also the index into lKeys.
    lDialog.SetItemIndex(lStart == lKeys.end() ? -1 : static_cast<int>(lStart - lKeys.begin()));
    const bool lOK = lDialog.ValidChoice(lDialog.Execute());
    const int lIndex = lDialog.ItemIndex();
    if (lOK && lIndex >= 0 && lIndex < static_cast<int>(lKeys.size())) {
        aOption = lKeys[static_cast<size_t>(lIndex)];
        return true;
    }
    aOption.clear();
    return false;
}

bool InputDate(const std::string& aCaption, const std::string& aDescription, TDateTime& aDate) {
    TfAskDate lDialog(nullptr, MainWindowSession());
    return lDialog.Execute(aCaption, aDescription, aDate);
}

bool InputMemo(const std::string& aCaption, const std::string& aDescription, std::string& aText,
               bool aTextRequired, int aMaxLength) {
    TfAskMemo lDialog(nullptr, MainWindowSession(), aCaption, aDescription, aText, aTextRequired, aMaxLength);
    lDialog.Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baCenter);
    // Cancelling leaves aText as it was, unlike InputQuery, which clears its result.
    if (lDialog.Execute() != mrOk) return false;
    aText = StdStr(lDialog.Memo()->toPlainText());
    return true;
}

} // namespace vor
