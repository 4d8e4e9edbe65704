/*
 * Shows a log in a grid and runs the commands on its lines. The grid is filled from fTableData, a
 * text copy of the dataset whose rows end with the record key; that key keeps the dataset on the
 * record of the grid's current row. A command that changes the log ends in Refresh, which closes
 * and reopens the dataset: the before-close rule remembers the current key, the after-open rule
 * calls InitGrid, and InitGrid reloads the rows, picks the line to focus and calls UpdateActions.
 * fInitMode carries the wanted focus from the command to that reload and is reset afterwards.
 */
#include "desktop/frames/log_frame.hpp"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/dataset/fields.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/memo_edit_dialog.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/frames/digital_archive.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/picture_view.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// Only the first value is tied to TcBaseFrameDef; the others follow by counting (idxLogActionDone
// is the first plus 2). Inserting or moving an entry shifts the ones after it, and ActionDef is
// then asked for other attributes.
enum : int {
    idxLogNewAction = TcBaseFrameDef::idxLogNewAction,
    idxLogEditAction,
    idxLogActionDone,
    idxLogFieldNameType,
    idxLogSubLogAction,
    idxLogTypeNote,
    idxLogNewNote,
    idxLogEditNote,
    idxLogDeleteNote,
    idxLogNewFile,
    idxLogNewCallAction,
    idxLogCallAgainAction,
    idxLogBar
};

constexpr int cMaxRowHeight = 100;
// Limits the width asked for by cell texts only; a long heading can still make its column wider.
constexpr int cMaxColumnWidth = 200;

// A null date gives "-", a value below 100 gives "<onbekend>". The time is added only when hours,
// minutes or seconds are not zero, so a time stamp at midnight shows as a bare date.
std::string DateText(const TField& aField, bool aWithTime) {
    if (aField.IsNull()) return "-";
    const TDateTime lValue = aField.AsDateTime();
    if (lValue < 100) return "<onbekend>";
    int y, m, d, h, n, s, ms;
    DecodeDate(lValue, y, m, d);
    DecodeTime(lValue, h, n, s, ms);
    const QDateTime lStamp(QDate(y, m, d), QTime(h, n, s));
    const QLocale lLocale;
    std::string lText = StdStr(lLocale.toString(lStamp.date(), QLocale::ShortFormat));
    if (aWithTime && (h || n || s))
        lText += " " + StdStr(lLocale.toString(lStamp.time(), QLocale::ShortFormat));
    return lText;
}

} // namespace

// InitControls uses the actions and pmAdd made here, so they have to exist before it runs.
TfrDefaultLog::TfrDefaultLog(const TcFrameCreateArgs& aArgs) : TfrBaseDefault(aArgs) {
    auto* lLayout = new QVBoxLayout(MainArea());
    lLayout->setContentsMargins(0, 0, 0, 0);
    fGrid = new QTableWidget(MainArea());
    fGrid->setObjectName("Grid");
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    fGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    fGrid->setWordWrap(true);
    fGrid->verticalHeader()->hide();
    fGrid->horizontalHeader()->setStretchLastSection(true);
    lLayout->addWidget(fGrid);

    // Makes an action whose work runs through RunGuarded and is followed by UpdateActions, since a
    // command can change what is allowed next. The function is captured by value because it is
    // called long after this helper has returned.
    const auto lAction = [this](const char* aName, const char* aCaption, std::function<void()> aRun) {
        auto* a = new QAction(QString::fromUtf8(aCaption), this);
        a->setObjectName(QString::fromUtf8(aName));
        QObject::connect(a, &QAction::triggered, this, [this, aRun] {
            RunGuarded(aRun);
            UpdateActions();
        });
        addAction(a);
        return a;
    };
    // New lines ask for gfLast, which puts the focus on the last line after the reload, and pass
    // false so that they also run on an empty log.
    acNewNote = lAction("acNewNote", "&Notitie", [this] { RunLogAction(idxLogNewNote, gfLast, false); });
    acNewAction = lAction("acNewAction", "&Actie", [this] { RunLogAction(idxLogNewAction, gfLast, false); });
    acNewFile = lAction("acNewFile", "Bestand", [this] { RunLogAction(idxLogNewFile, gfLast, false); });
    // gfUnknown leaves fInitMode alone: the before-close rule then saves the current key, and
    // InitGrid returns to that line if it still exists, else goes to the last one.
    acNewCallAction =
        lAction("acNewCallAction", "&Bel", [this] { RunLogAction(idxLogNewCallAction, gfUnknown, false); });
    acActionDone = lAction("acActionDone", "Uitgevoerd", [this] {
        TcMetadataset* lMDS = Handler()->MDS();
        if (!lMDS || lMDS->RecordCount() == 0) return;
        TField* lDone = lMDS->FindField("DATUMTIJD_EINDEACTIE");
        // The end date is tested before the type, so a finished line gets this message whatever
        // its type is.
        if (lDone && !lDone->IsNull()) RaiseUserError("De actie is al uitgevoerd.");
        if (!CurrentIs("ACTIE")) RaiseUserError("Alleen acties kunnen als uitgevoerd gemarkeerd worden.");
        RunLogAction(idxLogActionDone, gfActive, true);
    });
    acEditNote =
        lAction("acEditNote", "Wijzig notitie", [this] { RunLogAction(idxLogEditNote, gfActive, false); });
    acEditAction =
        lAction("acEditAction", "&Wijzig actie", [this] { RunLogAction(idxLogEditAction, gfActive, true); });
    // The deleted line cannot be focused again, so the last one is asked for.
    acDeleteNote = lAction("acDeleteNote", "Verwijder notitie",
                           [this] { RunLogAction(idxLogDeleteNote, gfLast, true); });
    acDeleteAction = lAction("acDeleteAction", "&Verwijder actie", [this] {
        if (Handler()->MDS()->RecordCount() == 0) return;
        if (!Session()->MessageDialogConfirmation(
                "Weet u zeker dat u deze actie en eventuele sub-acties wilt verwijderen?"))
            return;
        LogHandler().DeleteActionWithSubActions(LineKey());
        // The key saved on closing is that of the deleted line; once the reopened dataset lacks
        // it, InitGrid falls back to the last line.
        Refresh();
    });
    acShowNote = lAction("acShowNote", "Toon notitie", [this] {
        // fMemoColumn is found by InitGrid and is -1 when the last load met no memo column. It
        // indexes FieldList, whose order the grid columns share.
        if (fMemoColumn < 0) return;
        auto* lColumn =
            dynamic_cast<TcColumnInfoWin*>(Handler()->FieldList()[static_cast<size_t>(fMemoColumn)]);
        TField* lField = lColumn ? Handler()->MDS()->FindField(lColumn->Fieldname) : nullptr;
        if (lField) EditColumnMemo(*lColumn, lField->AsString(), true);
    });
    acRefresh = lAction("acRefresh", "&Opnieuw", [this] { Refresh(); });
    acOpheffenUitstel = lAction("acOpheffenUitstel", "Opheffen uitstel", [this] {
        const int lRow = fGrid->currentRow();
        if (Handler()->MDS()->RecordCount() == 0) return;
        // The postponed flag comes from the grid row, the key from the dataset; both mean the same
        // line because a change of grid row moves the dataset.
        if (!RowPostponed(lRow)) RaiseUserError("De actie is niet uitgesteld.");
        LogHandler().LiftPostponement(LineKey());
        fInitMode = gfActive;
        Refresh();
    });
    // One button for two commands: UpdateActions decides whether the note or the action variant is
    // enabled for the current line. Both enabled at once is treated as an error, not as a choice.
    // With neither enabled, trigger() reaches a disabled action, and Qt ignores that.
    acButton_EditAction = lAction("acButton_EditAction", "Wijzigen", [this] {
        if (acEditNote->isEnabled() && acEditAction->isEnabled()) RaiseDeveloperError("Unknown ActieType.");
        (acEditNote->isEnabled() ? acEditNote : acEditAction)->trigger();
    });
    // Picks between the two delete commands in the same way as the edit button.
    acButton_DeleteAction = lAction("acButton_DeleteAction", "Verwijderen", [this] {
        if (acDeleteNote->isEnabled() && acDeleteAction->isEnabled())
            RaiseDeveloperError("Onbekend welke actietype verwijderd moet worden.");
        (acDeleteNote->isEnabled() ? acDeleteNote : acDeleteAction)->trigger();
    });
    pmAdd = new QMenu(this);
    for (QAction* a : {acNewNote, acNewAction, acNewCallAction, acNewFile})
        pmAdd->addAction(a);
    // The body is empty because the attached menu does the work.
    acMenuAdd = lAction("acMenuAdd", "Toevoegen", [] {});
    acMenuAdd->setMenu(pmAdd);
    acCallAgain = lAction("acCallAgain", "Opnieuw bellen", [this] {
        if (Handler()->MDS()->RecordCount() == 0) return;
        // Asked of the handler by key, unlike acActionDone, which reads the end date from the
        // dataset's own field.
        if (LogHandler().ActionCarriedOut(LineKey())) RaiseUserError("De actie is al uitgevoerd.");
        RunLogAction(idxLogCallAgainAction, gfActive, true);
    });
    acSubLog =
        lAction("acSubLog", "Sub logboek", [this] { RunLogAction(idxLogSubLogAction, gfUnknown, false); });
    acToggleBar = lAction("acToggleBar", "Logbalk", [this] { RunLogAction(idxLogBar, gfUnknown, false); });
    acDocument = lAction("acDocument", "Document", [this] {
        TField* lDocument = Handler()->MDS()->FindField("DOCUMENT");
        if (!lDocument || lDocument->IsNull()) return;
        // The frame keeps track of one archive window, so the previous one goes before a new one
        // is made.
        CloseArchive();
        auto* lArchive =
            new TfDigitalArchive(nullptr, *Session(), &Handler()->Owner(), nullptr, lDocument->AsInteger());
        fArchive = lArchive;
        if (QMdiArea* lArea = MainMdiArea())
            ShowAsMDIChild(*lArea, *lArchive);
        else {
            lArchive->setAttribute(Qt::WA_DeleteOnClose);
            lArchive->show();
        }
    });
    acVerleenUitstel = lAction("acVerleenUitstel", "Actie &uitstellen", [this] { Postpone(); });
    acSearch = lAction("acSearch", "&Zoeken", [this] {
        TcMetadataset* lMaster = Handler()->MDS()->MasterDataset();
        TcColumnInfo* lKey = lMaster ? lMaster->KeyColumn() : nullptr;
        // Without a master dataset or key column there is nothing to search on, and the command
        // ends silently.
        if (!lKey) return;
        std::string lValue;
        if (!InputQuery(Format("Logboek %s", {LowerCase(lMaster->MainTableName())}), lKey->Name, lValue,
                        lKey->EditFormat))
            return;
        fFocussedKey.clear();
        lMaster->OpenKey(Trim(lValue));
    });
    // The keys are only stored here; ActivateFrame assigns them and DeactivateFrame takes them
    // away, so an inactive log frame does not claim F2 or F5 from another frame.
    const std::pair<QAction*, QKeySequence> kShortcuts[] = {{acActionDone, QKeySequence(Qt::Key_F3)},
                                                            {acShowNote, QKeySequence(Qt::CTRL | Qt::Key_N)},
                                                            {acCallAgain, QKeySequence(Qt::CTRL | Qt::Key_B)},
                                                            {acSubLog, QKeySequence(Qt::CTRL | Qt::Key_L)},
                                                            {acMenuAdd, QKeySequence(Qt::Key_F9)},
                                                            {acButton_EditAction, QKeySequence(Qt::Key_F2)},
                                                            {acDocument, QKeySequence(Qt::CTRL | Qt::Key_D)},
                                                            {acSearch, QKeySequence(Qt::Key_F5)},
                                                            {acToggleBar, QKeySequence(Qt::Key_F8)}};
    for (const auto& [lShortcutAction, lKey] : kShortcuts) {
        fShortcuts.emplace_back(lShortcutAction, lKey);
        // The keys work only while the focus is in this frame or one of its children.
        lShortcutAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }

    QObject::connect(fGrid, &QTableWidget::currentCellChanged, this, [this](int aRow, int, int, int) {
        RunGuarded([this, aRow] {
            // fFilling shuts out the signals sent while InitGrid rebuilds the grid. The upper
            // bound matters too: an empty log still shows one blank row, which has no entry in
            // fTableData.
            if (fFilling || aRow < 0 || aRow >= static_cast<int>(fTableData.size())) return;
            // The last cell of each stored row is the record key, not a visible column.
            const std::string& lKey = fTableData[static_cast<size_t>(aRow)].back();
            if (TcMetadataset* lMDS = Handler()->MDS(); lMDS && lMDS->KeyValue() != lKey)
                lMDS->LocateKey(lKey);
        });
        UpdateActions();
    });
    // Goes through trigger(), so a double click does nothing while acShowNote is disabled.
    QObject::connect(fGrid, &QTableWidget::cellDoubleClicked, acShowNote, [this] { acShowNote->trigger(); });
    QObject::connect(fGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                     [this](int aColumn) { RunGuarded([this, aColumn] { HeaderClick(aColumn); }); });
    fGrid->horizontalHeader()->setSectionsClickable(true);

    // The rules below are held by the dataset and the form's handler and can be called after the
    // frame is gone; the QPointer then reads null.
    QPointer<TfrDefaultLog> lSelf(this);
    if (TcMetadataset* lMDS = Handler()->MDS()) {
        // Remembers the current line before the records go away. With gfLast nothing is saved,
        // because InitGrid would prefer a saved key over the last line.
        lMDS->Rules().Add(drBeforeClose, rpLow, TcEmptyMethod([lSelf] {
                              if (!lSelf || lSelf->fInitMode == gfLast) return;
                              TcMetadataset* lData = lSelf->Handler()->MDS();
                              if (lData->RecordCount() > 0) lSelf->fFocussedKey = lData->KeyValue();
                          }));
        // Any mode but gfActive becomes gfLast, since InitGrid accepts only these two. fInitMode
        // is reset after the load, so a command's choice of focus holds for one reload.
        lMDS->Rules().Add(drAfterOpen, rpLow, TcEmptyMethod([lSelf] {
                              if (!lSelf) return;
                              // Finalize switches this off; a new open allows filling again.
                              lSelf->fAllowInitGrid = true;
                              lSelf->InitGrid(lSelf->fInitMode == gfActive ? gfActive : gfLast);
                              lSelf->fInitMode = gfUnknown;
                              lSelf->fInitialized = true;
                          }));
    }
    Handler()->Owner().Rules().Add(rAction, "UITSTELOPHEFFEN", rpNormal, TcEmptyMethod([lSelf] {
                                       if (lSelf) lSelf->acOpheffenUitstel->trigger();
                                   }));
    Handler()->Owner().Rules().Add(rAction, "SEARCH", rpNormal, TcEmptyMethod([lSelf] {
                                       if (lSelf) lSelf->acSearch->trigger();
                                   }));
    Handler()->Owner().Rules().Add(rAction, "VERLEENUITSEL", rpNormal, TcEmptyMethod([lSelf] {
                                       // the action is never enabled: the script reaches it here only
                                       if (lSelf) lSelf->Postpone();
                                   }));
    fRequestedHeight = std::max(fRequestedHeight, 200);
    fRequestedWidth = std::max(fRequestedWidth, 400);
    FinishConstruction();
}

TfrDefaultLog::~TfrDefaultLog() {
    CloseArchive();
}

void TfrDefaultLog::CloseArchive() {
    // the archive works with the form's handler: it goes before the handler does
    if (!fArchive) return;
    // As an MDI child the archive sits inside a sub-window; deleting that parent removes both and
    // leaves no empty window behind. A free window has no parent and is deleted itself.
    QWidget* lWindow = fArchive->parentWidget() ? fArchive->parentWidget() : fArchive.data();
    // Cleared before the delete, so a call that comes back here meanwhile finds nothing to close.
    fArchive = nullptr;
    delete lWindow;
}

// Raises an internal error for a wrong handler type, so callers can use the reference without a
// check.
TcLogFrameHandler& TfrDefaultLog::LogHandler() const {
    auto* lHandler = dynamic_cast<TcLogFrameHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfrDefaultLog.Handler", "Log frame handler expected.");
    return *lHandler;
}

// Builds a tool button for each of nine actions and moves aLeft past them before the base adds its
// own controls. fButtons pairs each button with its action, and UpdateActions uses it to copy the
// enabled state.
void TfrDefaultLog::InitControls(int& aLeft) {
    pnlButtons = new QWidget(ButtonRow());
    pnlButtons->setObjectName("pnlButtons");
    auto* lButtons = new QHBoxLayout(pnlButtons);
    lButtons->setContentsMargins(0, 0, 0, 0);
    lButtons->setSpacing(2);
    const bool lDutch = Session() && Session()->Language() == lNL;
    const auto lButton = [&](const char* aName, const char* aGlyph, const char* aPicture, QAction* aAction,
                             const char* aHint) {
        auto* b = new QToolButton(pnlButtons);
        b->setObjectName(QString::fromUtf8(aName));
        QImage lImage;
        // The glyph is the fallback for a session or configuration that does not provide the
        // picture.
        if (Session() && LoadImageFromConfig(*Session(), aPicture, lImage))
            b->setIcon(QPixmap::fromImage(lImage));
        else
            b->setText(QString::fromUtf8(aGlyph));
        // The given hint is used only in a Dutch session. Otherwise the caption serves without its
        // mnemonic mark, so "&Opnieuw bellen" would read "Opnieuw bellen".
        b->setToolTip(lDutch && *aHint ? QString::fromUtf8(aHint) : aAction->text().remove(u'&'));
        QObject::connect(b, &QToolButton::clicked, aAction, &QAction::trigger);
        fButtons.emplace_back(b, aAction);
        b->setFixedSize(25, 25);
        lButtons->addWidget(b);
        return b;
    };
    QToolButton* lBar = lButton("btnToggleBar", "B", "BMP_LOG_BAR", acToggleBar, "");
    lButton("btnEdit", "E", "BMP_NAVIGATOR_EDIT", acButton_EditAction, "Wijzigen");
    lButton("btnDone", "\u2713", "BMP_NAVIGATOR_POST", acActionDone, "Uitgevoerd");
    QToolButton* lAdd = lButton("btnAdd", "+", "BMP_NAVIGATOR_ADD", acMenuAdd, "Toevoegen");
    lAdd->setMenu(pmAdd);
    // With InstantPopup a press opens the menu at once.
    lAdd->setPopupMode(QToolButton::InstantPopup);
    lButton("btnDelete", "\u2212", "BMP_NAVIGATOR_DELETE", acButton_DeleteAction, "Verwijderen");
    lButton("btnPhone", "T", "BMP_LOG_PHONE", acCallAgain, "");
    lButton("btnNote", "N", "BMP_LOG_NOTE", acShowNote, "Toon notitie");
    lButton("btnSub", "S", "BMP_LOG_SUB", acSubLog, "Sub logboek");
    lButton("btnDocument", "D", "BMP_LOG_DOCUMENT", acDocument, "");
    // without a log bar its button goes and the others close up
    lBar->setVisible(LogHandler().ActionDef(idxLogBar) != nullptr);
    // Measured after the visibility of the log bar button is settled, because a hidden button
    // takes no room in the layout and the width goes into aLeft.
    pnlButtons->adjustSize();
    pnlButtons->move(aLeft, 4);
    aLeft = pnlButtons->x() + pnlButtons->width();
    TfrBaseDefault::InitControls(aLeft);
    ButtonRow()->show();
}

void TfrDefaultLog::ActivateFrame() {
    TfrBaseDefault::ActivateFrame();
    for (const auto& [lAction, lKey] : fShortcuts)
        lAction->setShortcut(lKey);
    UpdateActions();
}

void TfrDefaultLog::DeactivateFrame(TcBaseFrameHandler* aNewFrameHandler) {
    TfrBaseDefault::DeactivateFrame(aNewFrameHandler);
    // An empty key sequence frees the key; the original stays in fShortcuts for the next
    // activation.
    for (const auto& lShortcut : fShortcuts)
        lShortcut.first->setShortcut(QKeySequence());
}

void TfrDefaultLog::resizeEvent(QResizeEvent* aEvent) {
    TfrBaseDefault::resizeEvent(aEvent);
    // the rows' heights follow the new width, at most once a second
    const QDateTime lNow = QDateTime::currentDateTime();
    // The refresh reopens the dataset, so it is held back until the first load is done and then
    // limited in rate. After a refresh at 0 ms, a resize at 400 ms is skipped and one at 1200 ms
    // refreshes again.
    if (!fInitialized || (fLastResize.isValid() && fLastResize.msecsTo(lNow) <= 1000)) return;
    fLastResize = lNow;
    RunGuarded([this] { acRefresh->trigger(); });
}

void TfrDefaultLog::Postpone() {
    if (Handler()->MDS()->RecordCount() == 0) return;
    if (LogHandler().ActionCarriedOut(LineKey())) RaiseUserError("De actie is al uitgevoerd.");
    fInitMode = gfActive;
    Refresh();
}

// Sorts by the clicked column. The order is given as a field number counted from 1: the first
// click on the field with index 3 sets "4 ASC", a second click "4 DESC", and a click on another
// column starts ascending again. Blob columns and columns without a field are ignored.
void TfrDefaultLog::HeaderClick(int aColumn) {
    const std::vector<TcColumnInfo*>& lColumns = Handler()->FieldList();
    TcMetadataset* lMDS = Handler()->MDS();
    if (!lMDS || aColumn < 0 || aColumn >= static_cast<int>(lColumns.size()) || !lColumns[size_t(aColumn)])
        return;
    TcColumnInfo& lColumn = *lColumns[static_cast<size_t>(aColumn)];
    if (lColumn.Datatype == ldBlob) return;
    TField* lField = lMDS->FindField(lColumn.Fieldname);
    if (!lField) return;
    const int lFieldNo = lField->Index() + 1;
    fOrderByAsc = lFieldNo == fOrderByFieldNo ? !fOrderByAsc : true;
    fOrderByFieldNo = lFieldNo;
    lMDS->SetBaseOrderBy(std::to_string(lFieldNo) + (fOrderByAsc ? " ASC" : " DESC"));
    // The new order is set before the SQL is made and the dataset opened. The close and open rules
    // run here too, so the grid is refilled and the current line found again by key.
    lMDS->Close();
    lMDS->DefaultSQL();
    lMDS->Open(false);
}

void TfrDefaultLog::MetaDatasetRefresh() {
    Refresh();
}

void TfrDefaultLog::Finalize() {
    CloseArchive();
    // With both flags down, neither InitGrid nor a resize touches the dataset until it has been
    // opened again.
    fAllowInitGrid = false;
    fInitialized = false;
    TfrBaseDefault::Finalize();
}

QWidget* TfrDefaultLog::GetFirstControl() {
    return fGrid;
}

// The bounds cover row -1, when no cell is current, and the blank row of an empty log.
bool TfrDefaultLog::RowPostponed(int aRow) const {
    return aRow >= 0 && static_cast<size_t>(aRow) < fRowUitstel.size() &&
           fRowUitstel[static_cast<size_t>(aRow)];
}

// Taken from the dataset's current record, so it is the right line only while dataset and grid are
// in step.
std::string TfrDefaultLog::LineKey() const {
    return Handler()->MDS()->KeyValue();
}

// Tests the dataset's current record; the type is trimmed first, and a missing type field matches
// nothing.
bool TfrDefaultLog::CurrentIs(const char* aType) const {
    TField* lType = LogHandler().TypeField();
    return lType && SameText(Trim(lType->AsString()), aType);
}

// True when there is a line to work on and the master record is not being edited.
bool TfrDefaultLog::Free() const {
    TcMetadataset* lMDS = Handler()->MDS();
    if (!lMDS || !lMDS->Active() || lMDS->RecordCount() == 0) return false;
    TcMetadataset* lMaster = lMDS->MasterDataset();
    return !lMaster || !lMaster->InEditMode();
}

// Derives the state of the commands from the current record, the dataset and the actions defined
// for the frame. The order counts: acNewCallAction reads acNewNote, the combined edit, delete and
// add actions read the single ones, and the tool buttons copy the outcome last. Call it after the
// dataset has moved to another record.
void TfrDefaultLog::UpdateActions() {
    TcMetadataset* lMDS = Handler()->MDS();
    TcLogFrameHandler& lHandler = LogHandler();
    const bool lFree = Free();
    const bool lReadOnly = !lMDS || lMDS->Readonly();
    // A current line of type BELPOGING turns off the new, edit, delete and show commands for notes
    // and actions alike.
    const bool lCall = CurrentIs("BELPOGING");
    const bool lAction = CurrentIs("ACTIE");
    const bool lOpen = lMDS && lMDS->Active();
    TcMetadataset* lMaster = lMDS ? lMDS->MasterDataset() : nullptr;
    const bool lMasterOk = !lMaster || lMaster->RecordCount() > 0;
    const auto lDefined = [&lHandler](int aAttribute) { return lHandler.ActionDef(aAttribute) != nullptr; };
    acActionDone->setEnabled(lFree && lAction && !lCall && !lReadOnly && lDefined(idxLogActionDone));
    acEditAction->setEnabled(lFree && lAction && !lCall && !lReadOnly && lDefined(idxLogEditAction));
    acDeleteAction->setEnabled(lFree && lAction && !lCall && !lReadOnly);
    // Asks for an open dataset instead of lFree, so that an empty log can get its first line. A
    // master without records still blocks it, as there is nothing to attach the line to.
    const bool lNewBase = !lCall && !lReadOnly && lOpen && lMasterOk;
    acNewAction->setEnabled(lNewBase && lDefined(idxLogNewAction));
    acNewNote->setEnabled(lNewBase && lDefined(idxLogNewNote));
    acNewFile->setEnabled(lNewBase && lDefined(idxLogNewFile));
    acNewCallAction->setEnabled(acNewNote->isEnabled() && lDefined(idxLogNewCallAction));
    // Hidden as well as disabled, so the add menu lists it only when it can be used.
    acNewCallAction->setVisible(acNewCallAction->isEnabled());
    acEditNote->setEnabled(lFree && lHandler.CanEditNote() && !lCall && !lReadOnly &&
                           lDefined(idxLogEditNote));
    acDeleteNote->setEnabled(lFree && lHandler.CanEditNote() && !lCall && !lReadOnly &&
                             lDefined(idxLogDeleteNote));
    acShowNote->setEnabled(lFree && !lCall && fMemoColumn >= 0);
    acCallAgain->setEnabled(lFree && lAction && !lCall && lDefined(idxLogCallAgainAction) && !lReadOnly);
    acSubLog->setEnabled(lFree && !lCall && lDefined(idxLogSubLogAction));
    acToggleBar->setEnabled(lFree && !lCall && lDefined(idxLogBar));
    TField* lDocument = lMDS ? lMDS->FindField("DOCUMENT") : nullptr;
    acDocument->setEnabled(lFree && !lCall && lDocument && !lDocument->IsNull());
    // A modal form does not get the search.
    acSearch->setEnabled(!Form() || !Form()->isModal());
    acVerleenUitstel->setEnabled(false);
    acButton_EditAction->setEnabled(acEditNote->isEnabled() || acEditAction->isEnabled());
    acButton_DeleteAction->setEnabled(acDeleteNote->isEnabled() || acDeleteAction->isEnabled());
    acMenuAdd->setEnabled(!lReadOnly && (acNewNote->isEnabled() || acNewAction->isEnabled() ||
                                         acNewCallAction->isEnabled() || acNewFile->isEnabled()));
    for (const auto& [lButton, lAction] : fButtons)
        lButton->setEnabled(lAction->isEnabled());
}

// The common path of the commands that have an action definition. With aRowOnly an empty log ends
// it quietly, as does a frame without a definition for the attribute.
void TfrDefaultLog::RunLogAction(int aAttribute, TGridFocusOption aFocus, bool aRowOnly) {
    TcMetadataset* lMDS = Handler()->MDS();
    if (aRowOnly && (!lMDS || lMDS->RecordCount() == 0)) return;
    TcActionDef* lDef = LogHandler().ActionDef(aAttribute);
    if (!lDef) return;
    // Takes the focus off the grid before the action runs and the rows are rebuilt.
    if (fGrid->hasFocus()) ButtonRow()->setFocus();
    ExecuteAction(*lDef);
    // Set only after the action has run: if it throws, the earlier mode stays and no reload
    // follows.
    if (aFocus != gfUnknown) fInitMode = aFocus;
    Refresh();
}

// Does not touch the grid itself: the rules on close and open save the line, refill the rows and
// restore the focus. With auto-commit the pending work is committed before the dataset is read
// again.
void TfrDefaultLog::Refresh() {
    TcMetadataset* lMDS = Handler()->MDS();
    if (!lMDS) return;
    if (Handler()->Owner().AutoCommit()) Handler()->Owner().CommitRetaining();
    lMDS->Close();
    // the grid's load places the dataset on the line to focus
    lMDS->Open(false);
}

// Works in a fixed order: read all records into fTableData, rebuild the cells, set widths, then
// heights, choose the row, and put the dataset on its record. Accepts gfLast and gfActive; another
// mode raises an error unless the saved key is found, which turns it into gfActive.
void TfrDefaultLog::InitGrid(TGridFocusOption aInitMode) {
    if (!fAllowInitGrid) return;
    TcMetadataset* lMDS = Handler()->MDS();
    if (!lMDS || !lMDS->Active()) return;
    // Qt stacks override cursors, so each way out below has to restore this one exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fFilling = true;
    try {
        const std::vector<TcColumnInfo*>& lColumns = Handler()->FieldList();
        fTableData.clear();
        fRowUitstel.clear();
        fMemoColumn = -1;
        int lFocusRow = -1;
        const TDateTime lNow = Now();
        TField* lUitstel = lMDS->FindField("DATUMTIJD_UITSTEL");
        TField* lAnnulering = lMDS->FindField("DATUMTIJD_ANNULERING");
        for (lMDS->First(); !lMDS->Eof(); lMDS->Next()) {
            std::vector<std::string> lRow;
            for (size_t c = 0; c < lColumns.size(); ++c) {
                TcColumnInfo* lColumn = lColumns[c];
                if (!lColumn) RaiseDeveloperErrorFmt("Unknown column %s.", {std::to_string(c + 1)});
                TField* lField = lMDS->FindField(lColumn->Fieldname);
                std::string lText;
                if (lField) {
                    if (lColumn->Datatype == ldMemo) {
                        lText = lField->AsString();
                        // With several memo columns the last one wins, and acShowNote opens that
                        // one.
                        fMemoColumn = static_cast<int>(c);
                    } else if (lColumn->Datatype == ldDate || lColumn->Datatype == ldTimeStamp) {
                        lText = DateText(*lField, lColumn->Datatype == ldTimeStamp);
                    } else {
                        lText = lField->DisplayText();
                    }
                }
                // The cast is needed because isspace is undefined for negative char values, which
                // UTF-8 bytes can be.
                while (!lText.empty() && std::isspace(static_cast<unsigned char>(lText.back())))
                    lText.pop_back();
                // A column without a field still adds an empty text, so that cell positions keep
                // matching FieldList.
                lRow.push_back(lText);
            }
            const std::string lKey = lMDS->KeyValue();
            // One cell more than there are columns. The grid loops stop at the column count, so
            // the key is never shown and back() finds it.
            lRow.push_back(lKey);
            // A found key overrides the requested mode, and clearing it keeps it from steering a
            // later load.
            if (!fFocussedKey.empty() && lKey == fFocussedKey) {
                fFocussedKey.clear();
                lFocusRow = static_cast<int>(fTableData.size());
                aInitMode = gfActive;
            }
            // Postponed means a date still in the future and no cancellation. lNow is taken once,
            // so all rows are judged at the same moment.
            fRowUitstel.push_back(lUitstel && !lUitstel->IsNull() && lUitstel->AsDateTime() > lNow &&
                                  (!lAnnulering || lAnnulering->IsNull()));
            fTableData.push_back(std::move(lRow));
        }
        // clear() also drops the headings, so the labels are set after it.
        fGrid->clear();
        fGrid->setColumnCount(static_cast<int>(lColumns.size()));
        QStringList lHeaders;
        for (TcColumnInfo* lColumn : lColumns)
            lHeaders << QStr(lColumn->ShortName.empty() ? lColumn->Name : lColumn->ShortName);
        fGrid->setHorizontalHeaderLabels(lHeaders);
        // Keeps one blank row for an empty log; code that turns a row into a key must check
        // against fTableData.
        fGrid->setRowCount(std::max<int>(1, static_cast<int>(fTableData.size())));
        const QFontMetrics lMetrics(fGrid->font());
        for (size_t r = 0; r < fTableData.size(); ++r)
            for (size_t c = 0; c < lColumns.size(); ++c) {
                auto* lItem = new QTableWidgetItem(QStr(fTableData[r][c]));
                if (fRowUitstel[r]) lItem->setForeground(Qt::gray);
                fGrid->setItem(static_cast<int>(r), static_cast<int>(c), lItem);
            }
        for (int c = 0; c < fGrid->columnCount(); ++c) {
            // The heading needs its text plus 16, a cell its text plus 8 but at most 200. A
            // heading of 60 with a cell of 300 gives 200; a heading of 250 gives 266. The memo
            // column ignores its texts and gets at least 200.
            int lWidth = lMetrics.horizontalAdvance(lHeaders[c]) + 16;
            if (c != fMemoColumn)
                for (const auto& lRow : fTableData)
                    lWidth =
                        std::max(lWidth, std::min(cMaxColumnWidth,
                                                  lMetrics.horizontalAdvance(QStr(lRow[size_t(c)])) + 8));
            else
                lWidth = std::max(200, lWidth);
            fGrid->setColumnWidth(c, lWidth);
        }
        // Comes after the widths, because the height of wrapped text depends on them.
        for (int r = 0; r < static_cast<int>(fTableData.size()); ++r) {
            fGrid->resizeRowToContents(r);
            fGrid->setRowHeight(r, std::min(cMaxRowHeight, fGrid->rowHeight(r)));
        }
        // In a descending order the last line stands at the top, so gfLast then means row 0.
        const bool lDescending = UpperCase(lMDS->BaseOrderBy()).find(" DESC") != std::string::npos;
        if (aInitMode == gfLast)
            lFocusRow = lDescending ? 0 : static_cast<int>(fTableData.size()) - 1;
        else if (aInitMode == gfActive && lFocusRow < 0)
            lFocusRow = 0;
        else if (aInitMode != gfActive)
            RaiseInternalError("TfrDefaultLog.InitGrid", "Unsupported focus option.");
        // Lowered before the cell is chosen, so the selection handler works again for the signal
        // that follows.
        fFilling = false;
        // An empty log leaves no valid row here: gfLast gives -1 or 0, gfActive gives 0, and there
        // is no key to locate.
        if (lFocusRow >= 0 && lFocusRow < static_cast<int>(fTableData.size())) {
            fGrid->setCurrentCell(lFocusRow, 0);
            fGrid->scrollToItem(fGrid->item(lFocusRow, 0));
            // The reading loop left the dataset at its end; this puts it on the focused line even
            // if no cell change is signalled.
            lMDS->LocateKey(fTableData[static_cast<size_t>(lFocusRow)].back());
        }
    } catch (...) {
        // A flag left up would make the grid ignore every later change of row.
        fFilling = false;
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Comes last because the states depend on the record just located.
    UpdateActions();
}

} // namespace vor
