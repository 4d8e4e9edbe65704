/*
 * Shows one memo in a modal window, in one of two ways: bound to a column's field through the
 * metadataset's data source, or free-standing on a plain text that is returned. Each Execute sets
 * fReadOnly, creates its memo and hands it to PlaceMemo before the modal loop starts; FormShow
 * then fits the buttons to the flag. The column way also records the field's null state and text,
 * from which acCancelExecute restores it. Buttons, shortcuts and reject all lead to acOKExecute or
 * acCancelExecute.
 */
#include "desktop/controls/memo_edit_dialog.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "db/dataset/data_set.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/panel.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

bool Editing(const TcMetadataset& aMDS) {
    return aMDS.InEditMode();
}

// The role depends on the widget: a text edit paints its area with Base, a plain panel with
// Window. The panel paints its colour only because auto-fill is switched on.
void SetBackground(QWidget& aWidget, TColor aColor, QPalette::ColorRole aRole) {
    QPalette lPalette = aWidget.palette();
    lPalette.setColor(aRole, DesktopColor(aColor));
    aWidget.setPalette(lPalette);
    aWidget.setAutoFillBackground(true);
}

} // namespace

TfMemoEditDialog::TfMemoEditDialog(QWidget* aOwner, TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                                   TcVorTransaction* aParentCT)
    : TfBaseDB(aOwner, aSession, aParentHandler, aParentCT) {
    setObjectName(QStringLiteral("fMemoEditDialog"));
    setWindowTitle(QStringLiteral("Memo"));
    // CustomizeWindowHint switches off the default title-bar buttons, so only the title is left.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    fSetPositionToOwnerFormCenter = true;
    resize(548, 341);
    const bool lDutch = Language() == lNL;

    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(0, 0, 0, 0);
    pnlMain = new TmPanel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->SetUseTitle(false);
    lLayout->addWidget(pnlMain, 1);
    auto* lMainLayout = new QVBoxLayout(pnlMain->Client());
    lMainLayout->setContentsMargins(0, 0, 0, 0);
    pnlSpacer = new QWidget(pnlMain->Client());
    pnlSpacer->setObjectName(QStringLiteral("pnlSpacer"));
    auto* lSpacerLayout = new QVBoxLayout(pnlSpacer);
    // Keeps the text 2 pixels off the edge; PlaceMemo gives this border the memo's own colour.
    lSpacerLayout->setContentsMargins(2, 2, 2, 2);
    lMainLayout->addWidget(pnlSpacer);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* lButtons = new QHBoxLayout(pnlBottom);
    lButtons->addStretch(1);
    fOK = new QPushButton(QStringLiteral("&OK"), pnlBottom);
    fOK->setObjectName(QStringLiteral("btnOK"));
    fCancel = new QPushButton(lDutch ? QStringLiteral("&Annuleren") : QStringLiteral("&Cancel"), pnlBottom);
    fCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* lButton : {fOK, fCancel}) {
        lButton->setFixedSize(75, 25);
        // In a dialog an auto-default button would react to Enter.
        lButton->setAutoDefault(false);
        lButtons->addWidget(lButton);
    }
    lLayout->addWidget(pnlBottom);

    // Makes a window-wide shortcut that calls the given method.
    auto lAction = [this](const char* aName, const QString& aText, const QKeySequence& aKey,
                          void (TfMemoEditDialog::*aHandler)()) {
        auto* lAct = new QAction(aText, this);
        lAct->setObjectName(QString::fromLatin1(aName));
        lAct->setShortcut(aKey);
        lAct->setShortcutContext(Qt::WindowShortcut);
        connect(lAct, &QAction::triggered, this, [this, aHandler] { (this->*aHandler)(); });
        // An action's shortcut works only once the action belongs to a widget; no menu or toolbar
        // holds these.
        addAction(lAct);
        return lAct;
    };
    acOK = lAction("acOK", QStringLiteral("&OK"), QKeySequence(Qt::Key_F3), &TfMemoEditDialog::acOKExecute);
    acCancel = lAction("acCancel", fCancel->text(), QKeySequence(Qt::Key_Escape),
                       &TfMemoEditDialog::acCancelExecute);
    acCancelF4 =
        lAction("acCancelF4", QString(), QKeySequence(Qt::Key_F4), &TfMemoEditDialog::acCancelExecute);
    acMemoSelectAll = lAction("acMemoSelectAll", QString(), QKeySequence(Qt::CTRL | Qt::Key_A),
                              &TfMemoEditDialog::acMemoSelectAllExecute);
    connect(fOK, &QPushButton::clicked, this, [this] { acOKExecute(); });
    connect(fCancel, &QPushButton::clicked, this, [this] { acCancelExecute(); });
}

TfMemoEditDialog::~TfMemoEditDialog() {
    // The bound memo leaves its field before the window goes.
    if (fColumnMemo) fColumnMemo->SetDataSource(nullptr);
}

// Needs fReadOnly set beforehand. The layout makes the memo a child of the spacer panel, which
// then owns it.
void TfMemoEditDialog::PlaceMemo(QPlainTextEdit& aMemo, int aMaxLength) {
    aMemo.setObjectName(QStringLiteral("eMemo"));
    aMemo.setFrameShape(QFrame::NoFrame);
    aMemo.setReadOnly(fReadOnly);
    aMemo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    if (TcBaseSession* lSession = Session()) {
        const TcStyleGuide& lSG = lSession->SG();
        aMemo.setFont(DesktopFont(lSG.MemoFont()));
        SetBackground(aMemo, lSG.FieldNormalColor(), QPalette::Base);
        SetBackground(*pnlSpacer, lSG.FieldNormalColor(), QPalette::Window);
    }
    (void)aMaxLength;
    pnlSpacer->layout()->addWidget(&aMemo);
    fMemo = &aMemo;
    // First in the tab order, and the active control.
    setTabOrder(&aMemo, fOK);
    // Continues the chain from the call above, giving the order memo, OK, Cancel.
    setTabOrder(fOK, fCancel);
    aMemo.setFocus();
}

int TfMemoEditDialog::Execute(TcColumnInfo& aColumnInfo) {
    auto* lColumn = dynamic_cast<TcColumnInfoWin*>(&aColumnInfo);
    TcMetadataset* lMDS = lColumn ? lColumn->MetaDataset() : nullptr;
    TField* lField = lMDS ? lMDS->ColumnField(aColumnInfo) : nullptr;
    // Reached for a column of another class, without metadataset or without field; it raises
    // before any memo is made.
    if (!lField) RaiseInternalError("TfMemoEditDialog.Execute", "The column has no field.");
    fColumnInfo = &aColumnInfo;
    // Starts editing only where the metadataset may be changed and its source allows automatic
    // editing.
    if (!Editing(*lMDS) && !lMDS->Readonly() && lMDS->DataSource().AutoEdit) lMDS->Edit();
    // Taken after the attempt to edit: when automatic editing is off and nobody was editing, the
    // window opens read-only.
    fReadOnly = !Editing(*lMDS) || aColumnInfo.Readonly();
    // Recorded before the memo is bound, so these are the values from before any typing. Null is
    // kept apart because the text alone would not tell it from an empty one.
    fFieldNullBeforeEdit = lField->IsNull();
    fFieldValueBeforeEdit = lField->Text();
    // The data-aware memo has no column of its own: its keys open no
    // second editor.
    fColumnMemo = new TmiMemo(pnlSpacer, nullptr);
    // A negative length becomes 0.
    fColumnMemo->MaxLength = std::max(aColumnInfo.Length, 0);
    fColumnMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    fColumnMemo->SetDataField(aColumnInfo.Fieldname);
    fColumnMemo->SetDataSource(&lMDS->DataSource());
    PlaceMemo(*fColumnMemo, aColumnInfo.Length);
    // PlaceMemo knows only a QPlainTextEdit and set Qt's flag; the memo's own SetReadOnly is
    // called here as well.
    fColumnMemo->SetReadOnly(fReadOnly);
    // A table "Orders" and a column "Remark" give the title "Orders - Remark"; without main table
    // the part before the dash is empty.
    const std::string lTable = lMDS->MainTable() ? lMDS->MainTable()->Name : std::string();
    setWindowTitle(QStr(lTable + " - " + aColumnInfo.Name));
    return TfBase::Execute();
}

std::string TfMemoEditDialog::Execute(const std::string& aCaption, const std::string& aText, bool aReadOnly,
                                      int aMaxLength) {
    fReadOnly = aReadOnly;
    // fColumnMemo and fColumnInfo are not set here, so OK writes to no field and cancel restores
    // none.
    auto* lMemo = new TmiMemoNDB(pnlSpacer, nullptr);
    lMemo->MaxLength = std::max(aMaxLength, 0);
    lMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lMemo->SetAsString(aText);
    PlaceMemo(*lMemo, aMaxLength);
    lMemo->moveCursor(QTextCursor::End);
    setWindowTitle(QStr(aCaption));
    if (TfBase::Execute() != mrOk) return aText;
    // The memo belongs to the spacer panel and outlives the modal loop, so its text can still be
    // read after closing.
    return StdStr(lMemo->toPlainText());
}

void TfMemoEditDialog::acOKExecute() {
    // The focus leaves the memo before its text is written.
    fOK->setFocus();
    // Comes before done(): if writing raises an exception, the window is not closed and the text
    // remains in the memo.
    if (fColumnMemo && !fReadOnly) fColumnMemo->WriteToField();
    done(mrOk);
}

// Closes first and restores afterwards. Only the one field goes back to its old value; edit mode
// is not ended here, even when Execute started it.
void TfMemoEditDialog::acCancelExecute() {
    if (fReadOnly) {
        done(mrCancel);
        return;
    }
    fCancel->setFocus();
    done(mrCancel);
    // A plain text has no column and is finished here; so is a window whose result is not Cancel.
    if (!fColumnInfo || ModalResult() != mrCancel) return;
    auto* lColumn = dynamic_cast<TcColumnInfoWin*>(fColumnInfo);
    TcMetadataset* lMDS = lColumn ? lColumn->MetaDataset() : nullptr;
    TField* lField = lMDS ? lMDS->ColumnField(*fColumnInfo) : nullptr;
    // The field is written back only while the metadataset is still in edit mode.
    if (!lField || !Editing(*lMDS)) return;
    // The memo's pending text is dropped with it, then the field is as before.
    if (fColumnMemo) fColumnMemo->SetDataSource(nullptr);
    // (A memo field clears to an empty text; null is set as such.)
    if (fFieldNullBeforeEdit)
        lField->SetAsVariant(Variant::Null());
    else
        lField->SetText(fFieldValueBeforeEdit);
}

void TfMemoEditDialog::acMemoSelectAllExecute() {
    if (fMemo) fMemo->selectAll();
}

// The dialog's own reject would close the window without restoring the field. acCancelExecute
// closes through done(), so it does not come back here.
void TfMemoEditDialog::reject() {
    acCancelExecute();
}

// The buttons are fitted at show time because fReadOnly is set by Execute, after the constructor
// has run.
void TfMemoEditDialog::showEvent(QShowEvent* aEvent) {
    TfBaseDB::showEvent(aEvent);
    FormShow();
}

void TfMemoEditDialog::FormShow() {
    // Read-only: OK alone, where Cancel would be.
    fCancel->setVisible(!fReadOnly);
    // The keys of the window (F3, F4, Escape) reach it from the memo at once.
    activateWindow();
    // Null when the window is shown without either Execute.
    if (fMemo) fMemo->setFocus();
}

std::optional<std::string> EditColumnMemo(TcColumnInfoWin& aColumn, const std::string& aText,
                                          bool aReadOnly) {
    TcMetadataset* lMDS = aColumn.MetaDataset();
    if (!lMDS) return std::nullopt;
    // The active window can be null, and the dialog then has no owner. The dialog lives only for
    // this call, so the text is returned as a copy.
    TfMemoEditDialog lDialog(QApplication::activeWindow(), lMDS->Session(), nullptr, &lMDS->CT());
    // Takes the plain-text way although a column is given: the field is not written here, and the
    // caller gets the text to use.
    return lDialog.Execute(aColumn.Name, aText, aReadOnly, aColumn.Length);
}

} // namespace vor
