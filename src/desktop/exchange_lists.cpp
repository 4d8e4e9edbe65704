/*
 * Lets the user split items between two linked lists. A list box hands whole item objects, each
 * carrying a pointer as item data, to its partner on a button click, double click or drop;
 * UpdateButtons then enables the linked buttons from the selection, the current row and the item
 * count. The panel creates two list boxes, makes them partners, links each to its buttons and
 * computes the geometry itself. The dialog fills the panel from two string lists, shows it modally
 * and reads the lists back only on OK. Without a partner the transfer methods do nothing.
 */
#include "desktop/exchange_lists.hpp"

#include <QDropEvent>
#include <QScrollBar>

#include "core/exceptions.hpp"
#include "desktop/input_dialogs.hpp"

namespace vor {

namespace {

constexpr int cObjectRole = Qt::UserRole + 1;

// The pointer is stored as a plain integer, so the item does not own the object and deleting the
// item leaves it alone. The caller has to insert the new item into a list, which then owns it.
QListWidgetItem* NewItem(const QString& aText, void* aObject) {
    auto* lItem = new QListWidgetItem(aText);
    lItem->setData(cObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(aObject)));
    return lItem;
}

// An item without this data yields 0 and so a null pointer.
void* ObjectOf(const QListWidgetItem& aItem) {
    return reinterpret_cast<void*>(aItem.data(cObjectRole).value<quintptr>());
}

} // namespace

// Inserting at one fixed position from the last item to the first keeps the order between two
// lists: A and C going to position 1 of X, Y give X, C, Y and then X, A, C, Y.
void MoveSelectedItems(QListWidget& aFrom, QListWidget& aTo, int aPosition) {
    if (aPosition < 0 || aPosition > aTo.count()) aPosition = aTo.count();
    for (int i = aFrom.count() - 1; i >= 0; --i) {
        if (!aFrom.item(i)->isSelected()) continue;
        // takeItem releases the item from its list and insertItem gives it to the other; the
        // object itself is kept, and with it the text and the stored pointer.
        QListWidgetItem* lItem = aFrom.takeItem(i);
        // within one list, taking an item above the target shifts the target up
        if (&aFrom == &aTo && i < aPosition) --aPosition;
        lItem->setSelected(false);
        aTo.insertItem(aPosition, lItem);
    }
}

// ---------------------------------------------------------------- TmExchangeListBox

TmExchangeListBox::TmExchangeListBox(QWidget* aParent) : QListWidget(aParent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // A double click transfers the whole selection, not just the item under the mouse.
    QObject::connect(this, &QListWidget::itemDoubleClicked, this, [this] { TransferSelected(); });
    QObject::connect(this, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    QObject::connect(this, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // Adding or removing rows need not change the selection, yet it decides whether "transfer all"
    // and the move buttons are enabled; the model reports these changes.
    QAbstractItemModel* lModel = model();
    QObject::connect(lModel, &QAbstractItemModel::rowsInserted, this, [this] { UpdateButtons(); });
    QObject::connect(lModel, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateButtons(); });
    QObject::connect(lModel, &QAbstractItemModel::modelReset, this, [this] { UpdateButtons(); });
}

TmExchangeListBox::~TmExchangeListBox() {
    fDestroying = true;
    // the list widget's own destructor still changes the rows: nothing of
    // this class may run from then on
    QObject::disconnect(model(), nullptr, this, nullptr);
    QObject::disconnect(this, nullptr, this, nullptr);
    // The destroyed handlers write into the link members, which are gone once this destructor
    // ends, while Qt drops the connections by itself only later, in the QObject destructor. A
    // button that outlives the list must not reach them.
    for (TButtonLink* lLink : {&fTransferSelected, &fTransferAll, &fMoveUp, &fMoveDown}) {
        QObject::disconnect(lLink->fClicked);
        QObject::disconnect(lLink->fDestroyed);
    }
}

// Passing null unlinks the button. The destroyed handler keeps a reference to aLink, so aLink has
// to be a member of this list box and not a temporary.
void TmExchangeListBox::Link(TButtonLink& aLink, QPushButton* aButton, void (TmExchangeListBox::*aAction)()) {
    // The old button is cut off first, or its clicks would still trigger the action. On a link
    // never used, disconnecting has no effect.
    QObject::disconnect(aLink.fClicked);
    QObject::disconnect(aLink.fDestroyed);
    aLink.fButton = aButton;
    if (aButton) {
        aLink.fClicked =
            QObject::connect(aButton, &QPushButton::clicked, this, [this, aAction] { (this->*aAction)(); });
        // a removed button is forgotten
        aLink.fDestroyed =
            QObject::connect(aButton, &QObject::destroyed, this, [&aLink] { aLink.fButton = nullptr; });
    }
    // A newly linked button gets its right enabled state at once, without waiting for the next
    // change in the list.
    UpdateButtons();
}

void TmExchangeListBox::SetButtonTransferSelected(QPushButton* aButton) {
    Link(fTransferSelected, aButton, &TmExchangeListBox::TransferSelected);
}
void TmExchangeListBox::SetButtonTransferAll(QPushButton* aButton) {
    Link(fTransferAll, aButton, &TmExchangeListBox::TransferAll);
}
void TmExchangeListBox::SetButtonMoveUp(QPushButton* aButton) {
    Link(fMoveUp, aButton, &TmExchangeListBox::MoveUp);
}
void TmExchangeListBox::SetButtonMoveDown(QPushButton* aButton) {
    Link(fMoveDown, aButton, &TmExchangeListBox::MoveDown);
}

void TmExchangeListBox::TransferSelected() {
    if (!fOther) return;
    const int lPosition = fOther->count();
    MoveSelectedItems(*this, *fOther, lPosition);
    // The moved items stand at the end, so the last of them gets selected: two items added to
    // three make index 4 current.
    fOther->SelectItem(fOther->count() - 1);
    UpdateButtons();
    fOther->UpdateButtons();
}

void TmExchangeListBox::TransferAll() {
    if (!fOther) return;
    // Taking row 0 each time and appending it keeps the order; the partner's existing items stay
    // in front.
    while (count() > 0)
        fOther->addItem(takeItem(0));
    UpdateButtons();
    fOther->UpdateButtons();
}

// Moves the current row alone, even if several items are selected.
void TmExchangeListBox::MoveUp() {
    const int lRow = currentRow();
    // Covers both the top row, 0, and no current row, -1.
    if (lRow <= 0) return;
    insertItem(lRow - 1, takeItem(lRow));
    // The selection does not follow a taken item, so the item is selected again at its new place;
    // repeated clicks then keep moving the same one.
    SelectItem(lRow - 1);
}

void TmExchangeListBox::MoveDown() {
    const int lRow = currentRow();
    if (lRow < 0 || lRow >= count() - 1) return;
    // The item is taken before the insertion runs: with row 2 taken, the old row 3 becomes row 2,
    // and inserting at 3 puts the item right behind it.
    insertItem(lRow + 1, takeItem(lRow));
    SelectItem(lRow + 1);
}

void TmExchangeListBox::DropSelected(TmExchangeListBox& aSource, int aPosition) {
    if (aPosition < 0 || aPosition > count()) aPosition = count();
    // the drop position counted after the items that leave from above it
    int lTarget = aPosition;
    // Has to be counted before the move, while the items are still selected in their old places.
    // In A, B, C, D with A dropped on row 3, the target becomes 2 and the list B, C, A, D.
    if (&aSource == this)
        for (int i = 0; i < aPosition && i < count(); ++i)
            if (item(i)->isSelected()) --lTarget;
    // Gets the uncorrected position, because MoveSelectedItems makes the same correction itself;
    // passing lTarget would apply it twice.
    MoveSelectedItems(aSource, *this, aPosition);
    SelectItem(lTarget);
    UpdateButtons();
    if (&aSource != this) aSource.UpdateButtons();
}

void TmExchangeListBox::SelectItem(int aIndex) {
    clearSelection();
    // Without items the clamp below would have an upper bound of -1, under its lower bound of 0.
    if (count() == 0) {
        UpdateButtons();
        return;
    }
    aIndex = std::clamp(aIndex, 0, count() - 1);
    setCurrentRow(aIndex, QItemSelectionModel::ClearAndSelect);
    // Where the list scrolls by whole items, index 10 makes row 6 the top one. The first five rows
    // are simply scrolled into view.
    if (aIndex > 4)
        verticalScrollBar()->setValue(aIndex - 4);
    else
        scrollToItem(item(aIndex));
    UpdateButtons();
    // The focus follows the selected item, but a hidden or disabled list does not claim it.
    if (isVisible() && isEnabled()) setFocus();
}

void TmExchangeListBox::UpdateButtons() {
    // Guards against late calls during destruction, when the buttons and the hook may no longer be
    // usable.
    if (fDestroying) return;
    const bool lAnySelected = !selectedItems().isEmpty();
    const int lRow = currentRow();
    if (fTransferSelected.fButton) fTransferSelected.fButton->setEnabled(lAnySelected);
    if (fTransferAll.fButton) fTransferAll.fButton->setEnabled(count() > 0);
    // Moving works on the current row, so a selection alone is not enough. With three items and
    // row 2 current, up is enabled and down is not, since 2 < 2 fails.
    if (fMoveUp.fButton) fMoveUp.fButton->setEnabled(lAnySelected && lRow > 0);
    if (fMoveDown.fButton) fMoveDown.fButton->setEnabled(lAnySelected && lRow >= 0 && lRow < count() - 1);
    // Called last, so the hook sees the final button states and can override them.
    if (OnUpdateButtons) OnUpdateButtons(*this);
}

TStringList TmExchangeListBox::Items() const {
    TStringList lItems;
    for (int i = 0; i < count(); ++i)
        lItems.AddObject(StdStr(item(i)->text()), ObjectOf(*item(i)));
    return lItems;
}

void TmExchangeListBox::SetItems(const TStringList& aItems) {
    // Deletes the old list items but not the objects their pointers refer to.
    clear();
    for (const TStringList::Item& lItem : aItems.Items())
        AddItem(lItem.Str, lItem.Obj);
}

void TmExchangeListBox::AddItem(const std::string& aText, void* aObject) {
    addItem(NewItem(QStr(aText), aObject));
}

// The source is null for a drag from another application; the test of fOther keeps that null from
// matching a missing partner.
bool TmExchangeListBox::AcceptsSource(const QObject* aSource) const {
    return aSource == this || (fOther && aSource == fOther);
}

void TmExchangeListBox::dragEnterEvent(QDragEnterEvent* aEvent) {
    if (AcceptsSource(aEvent->source()))
        aEvent->acceptProposedAction();
    else
        aEvent->ignore();
}

void TmExchangeListBox::dragMoveEvent(QDragMoveEvent* aEvent) {
    if (AcceptsSource(aEvent->source()))
        aEvent->acceptProposedAction();
    else
        aEvent->ignore();
}

void TmExchangeListBox::dropEvent(QDropEvent* aEvent) {
    // Gives null for a missing source and for a widget of another type, and both are refused.
    auto* lSource = dynamic_cast<TmExchangeListBox*>(aEvent->source());
    if (!lSource || !AcceptsSource(lSource)) {
        aEvent->ignore();
        return;
    }
    // An item under the mouse means inserting in front of it; the empty area below the items means
    // the end.
    const QModelIndex lUnder = indexAt(aEvent->position().toPoint());
    DropSelected(*lSource, lUnder.isValid() ? lUnder.row() : count());
    // the items are moved already: the drag must not remove anything more
    aEvent->setDropAction(Qt::CopyAction);
    aEvent->accept();
}

// ---------------------------------------------------------------- TmExchangePanel

TmExchangePanel::TmExchangePanel(QWidget* aParent) : QFrame(aParent) {
    setFrameStyle(QFrame::NoFrame);
    lbAvailable = new TmExchangeListBox(this);
    lbAvailable->setObjectName(QStringLiteral("lbAvailable"));
    lbUsed = new TmExchangeListBox(this);
    lbUsed->setObjectName(QStringLiteral("lbUsed"));
    // The link has to go both ways: each list transfers to its partner and accepts drops from it.
    lbAvailable->SetOtherListBox(lbUsed);
    lbUsed->SetOtherListBox(lbAvailable);
    lAvailable = new QLabel(this);
    lAvailable->setObjectName(QStringLiteral("lAvailable"));
    lUsed = new QLabel(this);
    lUsed->setObjectName(QStringLiteral("lUsed"));
    auto lButton = [this](const char* aName, const char* aCaption, int aWidth) {
        auto* lButton = new QPushButton(QString::fromUtf8(aCaption), this);
        lButton->setObjectName(QString::fromUtf8(aName));
        // Keeps the focus on one of these buttons from making it the default button of a
        // surrounding dialog.
        lButton->setAutoDefault(false);
        lButton->resize(aWidth, 25);
        return lButton;
    };
    btnUp = lButton("btnUp", "Up", 34);
    btnDown = lButton("btnDown", "Dn", 34);
    btnRemoveItem = lButton("btnRemoveItem", "<", 25);
    btnRemoveAll = lButton("btnRemoveAll", "<<", 25);
    btnAddItem = lButton("btnAddItem", ">", 25);
    btnAddAll = lButton("btnAddAll", ">>", 25);
    // Each transfer button belongs to the list that gives items away: "<" and "<<" to the used
    // list, ">" and ">>" to the available one. Up and down act on the used list only.
    lbUsed->SetButtonMoveDown(btnDown);
    lbUsed->SetButtonMoveUp(btnUp);
    lbUsed->SetButtonTransferAll(btnRemoveAll);
    lbUsed->SetButtonTransferSelected(btnRemoveItem);
    lbAvailable->SetButtonTransferAll(btnAddAll);
    lbAvailable->SetButtonTransferSelected(btnAddItem);
    // A click on the item already selected changes no selection, so it is handled separately here
    // and still reaches the hook.
    QObject::connect(lbUsed, &QListWidget::itemClicked, this, [this] {
        lbUsed->UpdateButtons();
        if (OnUsedClick) OnUsedClick();
    });
    QObject::connect(lbAvailable, &QListWidget::itemClicked, this, [this] {
        lbAvailable->UpdateButtons();
        if (OnAvailableClick) OnAvailableClick();
    });
    resize(340, 160);
    // A hidden widget gets its resize event only when shown, so the first layout is made directly.
    LayOut();
}

void TmExchangePanel::SetHasUpDown(bool aValue) {
    fHasUpDown = aValue;
    btnUp->setVisible(aValue);
    btnDown->setVisible(aValue);
    // The lists take over the height of the hidden button row, or give it back.
    LayOut();
}

void TmExchangePanel::SetHasTransfer(bool aValue) {
    fHasTransfer = aValue;
    for (QPushButton* lButton : {btnRemoveItem, btnRemoveAll, btnAddItem, btnAddAll})
        lButton->setVisible(aValue);
    LayOut();
}

// Any index other than 0 and 1 throws EInternal, for reading and for setting alike.
TmExchangeListBox* TmExchangePanel::ListOf(int aIndex) const {
    if (aIndex == 0) return lbUsed;
    if (aIndex == 1) return lbAvailable;
    throw EInternal("Undefined index TmExchangePanel.GetItems");
}

TStringList TmExchangePanel::GetItems(int aIndex) const {
    return ListOf(aIndex)->Items();
}
void TmExchangePanel::SetItems(int aIndex, const TStringList& aItems) {
    ListOf(aIndex)->SetItems(aItems);
}

void TmExchangePanel::resizeEvent(QResizeEvent* aEvent) {
    QFrame::resizeEvent(aEvent);
    LayOut();
}

void TmExchangePanel::LayOut() {
    const int b = frameWidth();
    const int lLabelHeight = lUsed->sizeHint().height();
    lAvailable->move(b, b);
    lUsed->move(b, b);
    const int lListTop = b + lLabelHeight + 3;
    int lListHeight = height() - lListTop - 2 * b;
    // The row under the lists takes the button height of 25 plus a gap of 8, that is 33 pixels.
    if (fHasUpDown) lListHeight -= btnUp->height() + 8;
    lListHeight = std::max(0, lListHeight);
    // The 41 pixels are the middle column: a button of 25 with 8 on either side. A panel 340 wide
    // without a frame gives lists of (340 - 41) / 2 = 149, or 170 when the transfer buttons are
    // hidden.
    const int lListWidth = std::max(0, (width() - 2 * b - 41 + (fHasTransfer ? 0 : 41)) / 2);
    lbAvailable->setGeometry(b, lListTop, lListWidth, lListHeight);
    lbUsed->setGeometry(width() - lListWidth - b, lListTop, lListWidth, lListHeight);
    const int lButtonsTop = lListTop + lListHeight + 8;
    const int lUsedRight = lbUsed->x() + lListWidth;
    btnDown->move(lUsedRight - btnDown->width(), lButtonsTop);
    btnUp->move(btnDown->x() - 7 - btnUp->width(), lButtonsTop);
    const int lColumnLeft = b + lListWidth + 8;
    // The 124 is the height of the button column, four times 25 plus three gaps of 8, centred
    // beside the lists.
    int lTop = lListTop + (lListHeight - 124) / 2;
    for (QPushButton* lButton : {btnRemoveItem, btnRemoveAll, btnAddItem, btnAddAll}) {
        lButton->move(lColumnLeft, lTop);
        lTop += lButton->height() + 8;
    }
    // At least as wide as its text, so a narrow list does not cut its caption.
    lAvailable->resize(std::max(lAvailable->sizeHint().width(), lListWidth), lLabelHeight);
    lUsed->move(lbUsed->x(), b);
    lUsed->resize(std::max(lUsed->sizeHint().width(), lListWidth), lLabelHeight);
}

// ---------------------------------------------------------------- TfExchangePanelDialog

TfExchangePanelDialog::TfExchangePanelDialog(QWidget* aOwner, TcBaseSession* aSession)
    : TfBaseDialogBox(aOwner, aSession) {
    setObjectName(QStringLiteral("fExchangePanelDialog"));
    fHTML = new THtmlView(pnlMain()->Client());
    fHTML->setObjectName(QStringLiteral("HTML"));
    fPanel = new TmExchangePanel(pnlMain()->Client());
    fPanel->setObjectName(QStringLiteral("ExchangePanel"));
    resize(440, height());
}

void TfExchangePanelDialog::Prepare(const std::string& aCaption, const std::string& aQuestion,
                                    const TStringList& aOptions, const TStringList& aSelected) {
    // Makes the buttons first; this may also widen the dialog before its contents are laid out.
    Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baCenter);
    setWindowTitle(QStr(aCaption));
    fPanel->SetAvailableItems(aOptions);
    fPanel->SetUsedItems(aSelected);
    fPanel->SetCaptionUsed(DeskText(TDeskText::exSelected, Language()));
    fPanel->SetCaptionAvailable(DeskText(TDeskText::exAvailable, Language()));
    fHTML->setHtml(QStr(aQuestion));
    fPanel->resize(fPanel->width(), 200);
    // Comes last, once the question text and the panel height of 200 are set.
    LayOutHtmlAndControl(*this, *fHTML, *fPanel);
}

bool TfExchangePanelDialog::Finish(int aModalResult, TStringList& aOptions, TStringList& aSelected) {
    // Escape and closing the window end with mrCancel and so take the path below.
    if (aModalResult == mrOk) {
        aSelected = fPanel->UsedItems();
        aOptions = fPanel->AvailableItems();
        return true;
    }
    // The arguments still hold what the caller passed in, so the user's moves are dropped: options
    // a, b and selected c end as all three in options and an empty selection.
    aOptions.AddStrings(aSelected);
    aSelected.Clear();
    return false;
}

bool TfExchangePanelDialog::Execute(const std::string& aCaption, const std::string& aQuestion,
                                    TStringList& aOptions, TStringList& aSelected) {
    Prepare(aCaption, aQuestion, aOptions, aSelected);
    // The class name is needed because the four-argument Execute hides the base class's version
    // without arguments.
    return Finish(TfBaseDialogBox::Execute(), aOptions, aSelected);
}

bool InputExchangeList(const std::string& aCaption, const std::string& aQuestion, TStringList& aOptions,
                       TStringList& aSelected) {
    // The dialog lives on the stack and has no owner, so it is gone when this returns; the result
    // remains in the two lists.
    TfExchangePanelDialog lDialog(nullptr, MainWindowSession());
    return lDialog.Execute(aCaption, aQuestion, aOptions, aSelected);
}

} // namespace vor
