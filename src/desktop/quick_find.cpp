/*
 * Lets the user pick one value by searching the display texts of a list. The Execute overloads
 * fill a memory table from different sources, Prepare copies its texts into vectors and sizes the
 * dialog, and Filter hands the matching positions to the list model. Those positions link
 * everything: a listed row leads to an entry position, which indexes the text vectors and the
 * table alike. Entries therefore have to be in place before Prepare, and fDisplaysValid records
 * whether the vectors still match the table. Confirm follows the link back to the table and stores
 * the chosen value.
 */
#include "desktop/quick_find.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "core/exceptions.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "db/transaction.hpp"
#include "desktop/input_dialogs.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db.hpp"

namespace vor {

namespace {

// Column positions in the entry table. They must follow the order of the AddColumn calls in the
// constructor, and of the values in AddEntry.
enum TEntryColumn : int32_t { ecValue, ecDisplay, ecLDisplay, ecOrder };

// Pads with zeros so that text order equals number order: 42 becomes "000042" and sorts before
// "000100". A number of seven digits is left as it is.
std::string OrderText(int32_t aPosition) {
    std::string lText = std::to_string(aPosition);
    if (lText.size() < 6) lText.insert(0, 6 - lText.size(), '0');
    return lText;
}

// The widest of the listed texts: the texts of (nearly) the most characters
// are measured, not all of them, so a long list costs no font work per row.
int WidestText(const QFontMetrics& aMetrics, const std::vector<QString>& aDisplays,
               const std::vector<int32_t>& aRows) {
    qsizetype lLongest = 0;
    for (int32_t lRow : aRows)
        lLongest = std::max(lLongest, aDisplays[static_cast<size_t>(lRow)].size());
    int lWidest = 0;
    int lMeasured = 0;
    for (int32_t lRow : aRows) {
        const QString& lText = aDisplays[static_cast<size_t>(lRow)];
        // Skips texts shorter than four fifths of the longest, in whole numbers: with a longest of
        // 50 characters, 39 is skipped (195 < 200) and 40 is measured. The longest text alone
        // would not do, because in a proportional font a slightly shorter one can be wider.
        if (lText.size() * 5 < lLongest * 4) continue;
        lWidest = std::max(lWidest, aMetrics.horizontalAdvance(lText));
        // Caps the font work when very many texts have nearly the same length; the result is then
        // the widest of the first 200 candidates.
        if (++lMeasured >= 200) break;
    }
    return lWidest;
}

} // namespace

// A valid parent means a list item, and items of a flat list have no children.
int TQuickFindListModel::rowCount(const QModelIndex& aParent) const {
    return aParent.isValid() ? 0 : static_cast<int>(fRows.size());
}

// Goes from the listed row through fRows to the entry position and reads the text there. Before
// the first SetRows there are no texts, so the answer is empty.
QVariant TQuickFindListModel::data(const QModelIndex& aIndex, int aRole) const {
    if (!aIndex.isValid() || !fDisplays || aIndex.row() >= static_cast<int>(fRows.size())) return {};
    if (aRole == Qt::DisplayRole)
        return (*fDisplays)[static_cast<size_t>(fRows[static_cast<size_t>(aIndex.row())])];
    if (aRole == Qt::SizeHintRole && fItemSize.isValid()) return fItemSize;
    return {};
}

// Keeps the pointer to the texts and does not copy them, so the vector must outlive its use by the
// model and the positions in aRows must be valid in it. The reset makes attached views drop their
// current index and read the rows anew.
void TQuickFindListModel::SetRows(const std::vector<QString>* aDisplays, std::vector<int32_t> aRows,
                                  QSize aItemSize) {
    beginResetModel();
    fDisplays = aDisplays;
    fRows = std::move(aRows);
    fItemSize = aItemSize;
    endResetModel();
}

TfQuickFindSelection::TfQuickFindSelection(QWidget* aOwner, TcBaseSession* aSession)
    : QDialog(aOwner), fSession(aSession), fEntries(std::make_unique<TcmDatabase>()) {
    setObjectName(QStringLiteral("fQuickFindSelection"));
    const TLanguage lLanguage = SessionLanguage(aSession);
    fTable = fEntries->CreateTable(cTableIdentifier);
    fTable->AddColumn(mdtVarChar, "Value", 255);
    fTable->AddColumn(mdtVarChar, "Display", 255);
    fTable->AddColumn(mdtVarChar, "LDisplay", 255);
    fTable->AddColumn(mdtVarChar, "Order", 255);
    // The index bears the name of the display column but is keyed on Order, so it follows the
    // sequence in which entries were added and not the alphabet.
    fTable->AddIndex("Display", true, {ecOrder}, true);

    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(4, 4, 4, 4);
    fMain = new TmPanel(this);
    fMain->setObjectName(QStringLiteral("pnlMain"));
    fMain->SetUseRightTitle(true);
    auto* lPanelLayout = new QVBoxLayout(fMain->Client());
    lPanelLayout->setContentsMargins(4, 4, 4, 4);
    fEdit = new QLineEdit(fMain->Client());
    fEdit->setObjectName(QStringLiteral("eSelection"));
    fEdit->installEventFilter(this);
    fList = new QListView(fMain->Client());
    fList->setObjectName(QStringLiteral("lbSelection"));
    fList->setUniformItemSizes(true);
    fList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fList->setSelectionMode(QAbstractItemView::SingleSelection);
    fList->installEventFilter(this);
    fModel = new TQuickFindListModel(this);
    fList->setModel(fModel);
    lPanelLayout->addWidget(fEdit);
    lPanelLayout->addWidget(fList, 1);
    lLayout->addWidget(fMain, 1);

    auto* lButtons = new QHBoxLayout;
    lButtons->addStretch(1);
    fOK = new QPushButton(DeskText(TDeskText::qfSelect, lLanguage), this);
    fOK->setObjectName(QStringLiteral("acOK"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one.
    // Here Enter belongs to the filter edit and the list, which handle it in eventFilter.
    fOK->setAutoDefault(false);
    fCancel = new QPushButton(DeskText(TDeskText::qfCancel, lLanguage), this);
    fCancel->setObjectName(QStringLiteral("acCancel"));
    fCancel->setAutoDefault(false);
    lButtons->addWidget(fOK);
    lButtons->addWidget(fCancel);
    lLayout->addLayout(lButtons);

    QObject::connect(fOK, &QPushButton::clicked, this, [this] { Confirm(); });
    QObject::connect(fCancel, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(fList, &QListView::doubleClicked, this, [this] { Confirm(); });
    // This has to follow setModel, because the view gets a new selection model there and a
    // connection to the earlier one would stay silent.
    QObject::connect(fList->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this] { UpdateOK(); });
    // A model reset clears the current index without a currentChanged signal, so the button state
    // needs this second trigger.
    QObject::connect(fModel, &QAbstractItemModel::modelReset, this, [this] { UpdateOK(); });
    resize(320, 400);
    UpdateOK();
}

TfQuickFindSelection::~TfQuickFindSelection() {
    fTable->KillAll();
}

TcmTable& TfQuickFindSelection::EntryTable() {
    return *fTable;
}

int TfQuickFindSelection::EntryCount() const {
    return fTable->GetNrRecords();
}

// Only the table is emptied here. The text vectors keep their old content until Prepare reads the
// table again, which the cleared flag asks for.
void TfQuickFindSelection::ClearEntries() {
    fTable->KillAll();
    fDisplaysValid = false;
}

// The lower-case form is made with the same Qt conversion that Filter applies to the typed text,
// so both sides fold letters alike. The order number is the record count before the insert: the
// first entry gets "000000".
void TfQuickFindSelection::AddEntry(const std::string& aValue, const std::string& aDisplay) {
    const QString lDisplay = QStr(aDisplay);
    // the order pads to at least 6 digits, so up to 999999 entries sort as added
    fTable->Add({aValue, aDisplay, StdStr(lDisplay.toLower()), OrderText(fTable->GetNrRecords())});
    fDisplaysValid = false;
}

// Brings the text vectors in line with the table, then sets the titles and the width. With
// aShowAll false the list is not refilled until Filter runs; with true, Filter runs at once and
// still honours any text in the edit.
void TfQuickFindSelection::Prepare(const std::string& aCaption, const std::string& aTitle, bool aShowAll) {
    fDisplays.clear();
    fLowerDisplays.clear();
    const int32_t lCount = fTable->GetNrRecords();
    fDisplays.reserve(static_cast<size_t>(lCount));
    fLowerDisplays.reserve(static_cast<size_t>(lCount));
    for (int32_t i = 0; i < lCount; ++i) {
        const TcmRecord* lRecord = fTable->GetRecord(i);
        fDisplays.push_back(QStr(lRecord->GetAsString(ecDisplay)));
        fLowerDisplays.push_back(lRecord->GetAsString(ecLDisplay));
    }
    fDisplaysValid = true;

    setWindowTitle(QStr(aCaption));
    fMain->SetTitle(QStr(aTitle));
    fMain->SetTitleStrRight(QString::asprintf("(%d)", lCount));

    // Width: the mean of the display widths plus their sample standard
    // deviation; the title with "  (100) " is the lower bound; the form only grows.
    const QFontMetrics lMetrics(fList->font());
    int lWidth = 0;
    if (lCount > 0) {
        double lSum = 0, lSumSquares = 0;
        for (const QString& lText : fDisplays) {
            const double w = lMetrics.horizontalAdvance(lText);
            lSum += w;
            lSumSquares += w * w;
        }
        // The usual shortcut for the sample variance, from the sum and the sum of squares. Widths
        // 100 and 200 give a mean of 150 and (50000 - 300 * 150) / 1 = 5000, so the deviation is
        // about 71 and the width 221. The max with 0 keeps a tiny negative rounding result away
        // from the square root.
        const double lMean = lSum / lCount;
        const double lDeviation =
            lCount > 1 ? std::sqrt(std::max(0.0, (lSumSquares - lSum * lMean) / (lCount - 1))) : 0.0;
        // A single entry has no deviation, so its width is counted twice: a text 120 pixels wide
        // asks for 240.
        lWidth = static_cast<int>(std::lround(lMean + (lCount > 1 ? lDeviation : lMean)));
    }
    lWidth = std::max(lWidth,
                      QFontMetrics(fMain->TitleLabel()->font()).horizontalAdvance(QStr(aTitle) + "  (100) "));
    // The extra 40 pixels are room around the text. Since only a larger width is applied, a reused
    // dialog does not shrink.
    if (lWidth + 40 > width()) resize(lWidth + 40, height());
    if (aShowAll) Filter();
}

// Runs one pass over the lower-case texts and lists the positions that contain the typed text; an
// empty filter matches everything. When nothing matches, the list becomes empty and the focus
// stays where it is.
void TfQuickFindSelection::Filter() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Entries changed since the last Prepare, so the vectors are rebuilt under the present titles.
    // Passing false matters: with true, Prepare would call Filter again.
    if (!fDisplaysValid) Prepare(StdStr(windowTitle()), StdStr(fMain->Title()), false);
    const std::string lFilter = StdStr(fEdit->text().toLower());
    std::vector<int32_t> lRows;
    lRows.reserve(fLowerDisplays.size());
    for (size_t i = 0; i < fLowerDisplays.size(); ++i)
        if (lFilter.empty() || std::string_view(fLowerDisplays[i]).find(lFilter) != std::string_view::npos)
            lRows.push_back(static_cast<int32_t>(i));
    // Every row is as wide as the widest listed text, so long texts scroll sideways.
    const QFontMetrics lMetrics(fList->font());
    const int lEdge = fList->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const QSize lItemSize(WidestText(lMetrics, fDisplays, lRows) + 2 * lEdge, lMetrics.height() + 2);
    // The count is taken before lRows is moved into the model, as the vector can't be relied on
    // afterwards.
    const int lListed = static_cast<int>(lRows.size());
    fModel->SetRows(&fDisplays, std::move(lRows), lItemSize);
    fMain->SetTitleStrRight(QString::number(lListed));
    if (lListed > 0) {
        // The first match becomes current, so a second Enter, now in the list, confirms it. Focus
        // moves only in a visible dialog; a Filter run by Prepare before the dialog is shown
        // leaves the focus alone.
        fList->setCurrentIndex(fModel->index(0));
        if (isVisible()) fList->setFocus();
    }
    QApplication::restoreOverrideCursor();
}

void TfQuickFindSelection::UpdateOK() {
    fOK->setEnabled(fList->currentIndex().isValid());
}

// Translates the listed row to an entry position before reading the table: with matches at 2, 5
// and 9, row 1 selects entry 5. The table must not have changed since the list was filled.
void TfQuickFindSelection::Confirm() {
    const QModelIndex lCurrent = fList->currentIndex();
    if (!lCurrent.isValid()) return;
    fSelectedValue = fTable->GetRecord(fModel->EntryAt(lCurrent.row()))->GetAsString(ecValue);
    accept();
}

// Moves the focus to the list as well, so an arrow key in the edit carries on there. A step past
// either end is ignored and does not wrap.
void TfQuickFindSelection::MoveSelection(int aDelta) {
    fList->setFocus();
    const int lRows = fModel->rowCount();
    if (lRows == 0) return;
    const int lRow = fList->currentIndex().isValid() ? fList->currentIndex().row() : 0;
    const int lNext = lRow + aDelta;
    if (lNext >= 0 && lNext < lRows) fList->setCurrentIndex(fModel->index(lNext));
}

// Watches both the edit and the list. Keys handled here return true, which keeps them from the
// widget and from the dialog's own handling of Enter.
bool TfQuickFindSelection::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aEvent->type() != QEvent::KeyPress) return QDialog::eventFilter(aWatched, aEvent);
    const int lKey = static_cast<QKeyEvent*>(aEvent)->key();
    const bool lEnter = lKey == Qt::Key_Return || lKey == Qt::Key_Enter;
    if (aWatched == fEdit) {
        if (lEnter) {
            Filter();
            return true;
        }
        if (lKey == Qt::Key_Up || lKey == Qt::Key_Down) {
            MoveSelection(lKey == Qt::Key_Up ? -1 : 1);
            return true;
        }
    } else if (aWatched == fList) {
        if (lEnter) {
            Confirm();
            return true;
        }
        // Returns to the edit to change the filter; this key press itself deletes no character
        // there.
        if (lKey == Qt::Key_Backspace) {
            fEdit->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

bool TfQuickFindSelection::ExecuteShown() {
    return exec() == QDialog::Accepted;
}

bool TfQuickFindSelection::Execute(const std::string& aCaption, const std::string& aTitle, bool aShowAll,
                                   int32_t aDisplayColumn, int32_t aValueColumn, TcmTable& aTable) {
    ClearEntries();
    for (int32_t i = 0; i < aTable.GetNrRecords(); ++i) {
        const TcmRecord* lRecord = aTable.GetRecord(i);
        AddEntry(lRecord->GetAsString(aValueColumn), lRecord->GetAsString(aDisplayColumn));
    }
    Prepare(aCaption, aTitle, aShowAll);
    return ExecuteShown();
}

// The selected value is the position in aStrLst as text, so choosing the first string yields "0".
bool TfQuickFindSelection::Execute(const std::string& aCaption, const std::string& aTitle, bool aShowAll,
                                   const std::vector<std::string>& aStrLst) {
    ClearEntries();
    for (size_t i = 0; i < aStrLst.size(); ++i)
        AddEntry(std::to_string(i), aStrLst[i]);
    Prepare(aCaption, aTitle, aShowAll);
    return ExecuteShown();
}

// The result table is looked up by the query's identifier only after Fetch. Column 0 supplies the
// value and column 1 the display text.
bool TfQuickFindSelection::Execute(const std::string& aCaption, const std::string& aTitle, bool aShowAll,
                                   TcmCachedQuery& aCachedQuery) {
    aCachedQuery.Fetch(nullptr);
    TcmTable* lResult = aCachedQuery.Table()->DataBase()->TableByIdentifier(aCachedQuery.Identifier());
    if (!lResult)
        RaiseDeveloperErrorFmt("No result table of the cached query %s.", {aCachedQuery.Identifier()});
    return Execute(aCaption, aTitle, aShowAll, 1, 0, *lResult);
}

bool TfQuickFindSelection::Execute(const std::string& aCaption, const std::string& aTitle, bool aShowAll,
                                   const std::string& aSQL, IcTransaction& aTA) {
    ClearEntries();
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        TDataSetPtr lQuery;
        try {
            lQuery = aTA.OpenDS(aSQL);
        } catch (...) {
            // The wait cursor sits on Qt's override stack, so it is popped before the error
            // leaves; otherwise the application would keep showing it.
            QApplication::restoreOverrideCursor();
            throw;
        }
        for (lQuery->First(); !lQuery->Eof(); lQuery->Next())
            AddEntry(lQuery->Fields(0).AsString(),
                     lQuery->FieldCount() > 1 ? lQuery->Fields(1).AsString() : "");
        QApplication::restoreOverrideCursor();
    }
    Prepare(aCaption, aTitle, aShowAll);
    return ExecuteShown();
}

} // namespace vor
