/*
 * Runs a diagram window: stored diagrams and draggable objects are listed on the left, and the
 * canvas with its zoom boxes and Tasks menu stands on the right. One diagram is on the canvas at a
 * time; fActiveDiagram holds its ID, or -1 for none. Switching first writes the canvas back
 * through Storage() and commits, then loads the next one. User prompts go through the replaceable
 * functions in Dialogs. The base constructor supplies neither diagram nor storage, so SetStorage()
 * and SetDiagram() have to be called before diagrams are listed or loaded.
 */
#include "desktop/diagrams/base_diagram_window.hpp"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "desktop/config_pictures.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/panel.hpp"
#include "diagram/diagram.hpp"
#include "diagram/page_size.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"
#include "diagram/style.hpp"
#include "diagram_session/vor_diagram.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

//! The platform's printer as the diagram printer.
class TcdDesktopPrinter : public TcdPrinter {
public:
    TcdDesktopPrinter() : fPrinter(QPrinter::HighResolution) {}
    QPagedPaintDevice& Device() override { return fPrinter; }
    void SetJobTitle(const std::string& aTitle) override {
        fPrinter.setDocName(QString::fromStdString(aTitle));
    }
    std::string JobTitle() const override { return fPrinter.docName().toStdString(); }
    QPrinter& Printer() { return fPrinter; }

private:
    QPrinter fPrinter;
};

// Built on first use and not at program start, because a QPrinter needs the application object to
// exist. All windows share this one printer, so what is chosen in the print dialog also holds for
// the next window.
TcdDesktopPrinter& DesktopPrinter() {
    static TcdDesktopPrinter printer;
    return printer;
}

// The standard set of prompts, made of real dialogs. The Message function keeps a reference to the
// session, so the session has to outlive the returned set and its copies.
TcDiagramWindowDialogs DefaultDialogs(TcBaseSession& aSession) {
    TcDiagramWindowDialogs d;
    d.InputQuery = [](const std::string& aCaption, const std::string& aPrompt, std::string& aValue) {
        return vor::InputQuery(aCaption, aPrompt, aValue);
    };
    d.ConfirmWarning = [](const std::string& aText) {
        // Anything other than Yes counts as a refusal, including closing the box.
        return QMessageBox::warning(nullptr, QString(), QString::fromStdString(aText),
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    d.Confirm = [](const std::string& aText) {
        return QMessageBox::question(nullptr, QString(), QString::fromStdString(aText),
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    d.Message = [&aSession](const std::string& aText) { aSession.ShowMessage(aText); };
    d.SaveFile = [](const std::string& aTitle, const std::string& aExt, const std::string& aFilter,
                    std::string& aFileName) {
        return PromptForSaveFileName(aTitle, aExt, "", aFilter, aFileName);
    };
    d.OpenFile = [](const std::string& aTitle, const std::string& aExt, const std::string& aFilter,
                    std::string& aFileName) {
        return PromptForOpenFileName(aTitle, aExt, "", aFilter, aFileName);
    };
    d.Folder = [](const std::string& aCaption, std::string& aFolder) {
        return PromptForFolder(aCaption, aFolder);
    };
    d.Choose = [](const std::string& aCaption, const std::string& aPrompt,
                  const std::vector<std::string>& aItems,
                  int& aIndex) { return InputComboQuery(aCaption, aPrompt, aItems, aIndex, true); };
    d.PrintDialog = [] {
        // If another printer has been installed there is no dialog to show for it: the answer is
        // then true at once, or false when no printer is set at all.
        if (DiagramPrinter() != &DesktopPrinter()) return DiagramPrinter() != nullptr;
        QPrintDialog dialog(&DesktopPrinter().Printer());
        return dialog.exec() == QDialog::Accepted;
    };
    return d;
}

} // namespace

// The action is a child of aOwner and is deleted with it. aOwner is also the context of the
// connection, so the handler, which usually captures the window, cannot run after the window is
// gone.
QAction* NewAction(QWidget& aOwner, const char* aCaption, std::function<void()> aHandler) {
    auto* action = new QAction(QString::fromUtf8(aCaption), &aOwner);
    QObject::connect(action, &QAction::triggered, &aOwner,
                     [handler = std::move(aHandler)] { RunGuarded(handler); });
    return action;
}

// Called by each window that is constructed; a printer that is already set is left in place, so a
// different one can be installed beforehand.
void InstallDesktopDiagramPrinter() {
    if (!DiagramPrinter()) SetDiagramPrinter(&DesktopPrinter());
}

TfBaseDiagram::TfBaseDiagram(QWidget* aOwner, TcBaseSession& aSession, const std::string& aDiagramType,
                             const std::string& aStylename)
    : TfBaseDB(aOwner, aSession, nullptr, nullptr), fDiagramType(aDiagramType) {
    fExecuteInitAfterShow = true;
    fStyle = DiagramStyles().GetStyle(aStylename);
    // An unknown style name stops the construction before any widget has been made.
    if (!fStyle) RaiseInternalErrorFmt("TfBaseDiagram.Create", "Invalid diagram style '%s'", {aStylename});
    Dialogs = DefaultDialogs(aSession);
    InstallDesktopDiagramPrinter();
    BuildWindow();
}

// Saves the diagram that is still open. The derived parts of the object are already destroyed at
// this point, so virtual calls made from here end in this class and not in an override.
TfBaseDiagram::~TfBaseDiagram() {
    lbObjects_Clear();
    // An exception that left a destructor would end the program, so a failed save is reported here
    // and the teardown goes on.
    try {
        StoreDiagram();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    // the diagram goes before the scroll box that shows it
    fDiagram = nullptr;
    // The raw pointer is already null by now, so code that runs during the deletion and tests
    // fDiagram finds no diagram.
    fOwnedDiagram.reset();
}

// Creates the widgets, then the actions, then the menus and connections that use them. The diagram
// does not exist yet, so nothing in here may use fDiagram without testing it.
void TfBaseDiagram::BuildWindow() {
    setObjectName(QStringLiteral("TfBaseDiagram"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);

    pnlLeft = new QWidget(splitter);
    pnlLeft->setObjectName("pnlLeft");
    auto* left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    pnlDiagrams = new TmPanel(pnlLeft);
    pnlDiagrams->SetTitle(QStringLiteral("Diagrams"));
    pnlDiagrams->setFixedHeight(142);
    lbDiagrams = new QListWidget(pnlDiagrams->Client());
    lbDiagrams->setObjectName("lbDiagrams");
    // Several rows can be selected at once; Entries() uses this to limit Print All to a selection.
    lbDiagrams->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* dl = new QVBoxLayout(pnlDiagrams->Client());
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(lbDiagrams);
    left->addWidget(pnlDiagrams);
    pnlObjects = new TmPanel(pnlLeft);
    pnlObjects->SetTitle(QStringLiteral("Objects"));
    lbObjects = new QListWidget(pnlObjects->Client());
    lbObjects->setObjectName("lbObjects");
    lbObjects->setDragEnabled(true);
    // The list is only a source of drags; the drop arrives at the viewport of the scroll box and
    // is handled in eventFilter().
    lbObjects->setDragDropMode(QAbstractItemView::DragOnly);
    auto* ol = new QVBoxLayout(pnlObjects->Client());
    ol->setContentsMargins(0, 0, 0, 0);
    ol->addWidget(lbObjects);
    // The diagrams panel has a fixed height, so the stretch gives the remaining height to the
    // objects.
    left->addWidget(pnlObjects, 1);
    pnlLeft->resize(185, pnlLeft->height());

    fDiagramPanel = new QWidget(splitter);
    fDiagramPanel->setObjectName("pnlDiagram");
    auto* right = new QVBoxLayout(fDiagramPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* bar = new QWidget(fDiagramPanel);
    bar->setObjectName("ControlBar");
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->addWidget(new QLabel(QStringLiteral("Zoom:"), bar));
    cbZoom = new QComboBox(bar);
    cbZoom->setObjectName("cbZoom");
    // Editable, so percentages outside the list can be typed; ZoomChange() reads the text and not
    // the chosen index.
    cbZoom->setEditable(true);
    cbZoom->addItems({"20%", "50%", "80%", "100%", "120%", "160%", "200%"});
    cbZoom->setEditText("100%");
    barLayout->addWidget(cbZoom);
    barLayout->addWidget(new QLabel(QStringLiteral("Page scale:"), bar));
    cbPageZoom = new QComboBox(bar);
    cbPageZoom->setObjectName("cbPageZoom");
    cbPageZoom->setEditable(true);
    cbPageZoom->addItems({"25%", "50%", "80%", "100%", "120%", "150%"});
    cbPageZoom->setEditText("100%");
    barLayout->addWidget(cbPageZoom);
    barLayout->addStretch(1);
    btnTasks = new QPushButton(QStringLiteral("Tasks"), bar);
    btnTasks->setObjectName("btnTasks");
    barLayout->addWidget(btnTasks);
    right->addWidget(bar);
    fScrollBox = new TcdScrollBox(fDiagramPanel);
    fScrollBox->setObjectName("ScrollBox");
    fScrollBox->setFrameShape(QFrame::NoFrame);
    // Qt delivers drag and drop events of a scroll area to its viewport, so both the accept flag
    // and the filter have to be set there and not on the scroll box itself.
    fScrollBox->viewport()->setAcceptDrops(true);
    fScrollBox->viewport()->installEventFilter(this);
    right->addWidget(fScrollBox, 1);
    // Extra width goes to the canvas when the window grows, while the lists keep theirs.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({185, 800});

    acRefresh = NewAction(*this, "Refresh", [this] { acRefreshExecute(); });
    acSelectPrinter = NewAction(*this, "Select printer", [this] { acSelectPrinterExecute(); });
    acPrint = NewAction(*this, "Print", [this] { acPrintExecute(); });
    acPrintAll = NewAction(*this, "Print All", [this] { acPrintAllExecute(); });
    acExportWMF = NewAction(*this, "Export to WMF", [this] { acExportWMFExecute(); });
    acExportAllToWMF = NewAction(*this, "Export all to WMF", [this] { acExportAllToWMFExecute(); });
    acExportPNG = NewAction(*this, "Export to PNG", [this] { acExportPNGExecute(); });
    acExportAllToPNG = NewAction(*this, "Export all to PNG", [this] { acExportAllToPNGExecute(); });
    acSaveToFile = NewAction(*this, "Save to File", [this] { acSaveToFileExecute(); });
    acLoadFromFile = NewAction(*this, "Load from File", [this] { acLoadFromFileExecute(); });
    acCheckCompleteness = NewAction(*this, "Check completeness", [] {});
    acCheckCompleteness->setVisible(false);
    acDiagramNew = NewAction(*this, "New", [this] { acDiagramNewExecute(); });
    acDiagramRename = NewAction(*this, "Rename", [this] { acDiagramRenameExecute(); });
    acDiagramDelete = NewAction(*this, "Delete", [this] { acDiagramDeleteExecute(); });

    pmTasks = new QMenu(this);
    pmTasks->addAction(acRefresh);
    QMenu* printing = pmTasks->addMenu(QStringLiteral("Printing"));
    printing->addActions({acSelectPrinter, acPrint, acPrintAll});
    QMenu* exporting = pmTasks->addMenu(QStringLiteral("Exporting"));
    exporting->addActions({acExportWMF, acExportAllToWMF, acExportPNG, acExportAllToPNG});
    exporting->addSeparator();
    exporting->addActions({acSaveToFile, acLoadFromFile});
    pmTasks->addAction(acCheckCompleteness);
    InitPopupButton(*btnTasks, *pmTasks, Session());
    QObject::connect(pmTasks, &QMenu::aboutToShow, this, [this] { acDiagramActiveUpdate(); });

    // With this policy the list shows its own actions as the context menu, so no separate menu is
    // built for them.
    lbDiagrams->setContextMenuPolicy(Qt::ActionsContextMenu);
    lbDiagrams->addActions({acDiagramNew, acDiagramRename, acDiagramDelete});
    QObject::connect(lbDiagrams, &QListWidget::itemClicked, this,
                     [this] { RunGuarded([this] { lbDiagramsClick(); }); });
    // Links a box to ZoomChange(); aPrint selects the page scale instead of the screen zoom. The
    // signal comes for a chosen entry and also for every typed character, so ZoomChange() has to
    // cope with half-typed numbers.
    auto zoom = [this](QComboBox* aBox, bool aPrint) {
        QObject::connect(aBox, &QComboBox::currentTextChanged, this,
                         [this, aBox, aPrint] { RunGuarded([&] { ZoomChange(*aBox, aPrint); }); });
    };
    zoom(cbZoom, false);
    zoom(cbPageZoom, true);
    acDiagramActiveUpdate();
}

// Takes ownership; fDiagram is a plain pointer to the same object for daily use. aDiagram must not
// be null, as it is used at once.
void TfBaseDiagram::SetDiagram(std::unique_ptr<TcdDiagram> aDiagram) {
    fOwnedDiagram = std::move(aDiagram);
    fDiagram = fOwnedDiagram.get();
    fDiagram->SetShowPage(true);
}

void TfBaseDiagram::SetStorage(std::unique_ptr<TcBaseDiagramStorage> aStorage) {
    fStorage = std::move(aStorage);
}

// Raises when no storage has been set, so callers can use the reference without a test.
TcBaseDiagramStorage& TfBaseDiagram::Storage() const {
    if (!fStorage) RaiseInternalError("TfBaseDiagram.Storage", "The window has no diagram storage.");
    return *fStorage;
}

// Returns -1 when nothing is selected. With several rows selected, the current row wins if it is
// itself selected; otherwise the first selected row is taken.
int32_t TfBaseDiagram::SelectedDiagramID() const {
    const QList<QListWidgetItem*> selected = lbDiagrams->selectedItems();
    if (selected.isEmpty()) return -1;
    // Current and selected are separate in Qt: a Ctrl+click that deselects a row still leaves it
    // current, so the current row alone is not a reliable answer.
    QListWidgetItem* item = lbDiagrams->currentItem() && lbDiagrams->currentItem()->isSelected()
                                ? lbDiagrams->currentItem()
                                : selected.front();
    return item->data(Qt::UserRole).toInt();
}

// Goes through SelectedDiagramID() so that name and ID belong to the same row; the result is empty
// when nothing is selected.
std::string TfBaseDiagram::SelectedDiagramName() const {
    const int32_t id = SelectedDiagramID();
    for (int i = 0; i < lbDiagrams->count(); ++i)
        if (lbDiagrams->item(i)->data(Qt::UserRole).toInt() == id && id >= 0)
            return lbDiagrams->item(i)->text().toStdString();
    return {};
}

void TfBaseDiagram::Init() {
    InitDiagrams();
    InitObjects();
}

// Rebuilds the list from storage. It leaves no row selected and no diagram active, so callers that
// want one open select it afterwards.
void TfBaseDiagram::InitDiagrams() {
    // The open diagram has to be stored while its ID is still known; clearing the list also drops
    // its selection.
    StoreDiagram();
    lbDiagrams->clear();
    for (const TcDiagramEntry& entry : Storage().ListDiagrams()) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry.Name), lbDiagrams);
        item->setData(Qt::UserRole, entry.ID);
    }
}

// A window with exactly one diagram opens it straight away; with none or several the user chooses.
void TfBaseDiagram::InitAfterShow() {
    TfBaseDB::InitAfterShow();
    FillMDIArea(*this);
    if (lbDiagrams->count() == 1) {
        lbDiagrams->item(0)->setSelected(true);
        lbDiagrams->setCurrentRow(0);
        // Selecting a row from code does not emit itemClicked, so the diagram has to be loaded
        // explicitly.
        SetActiveDiagram(lbDiagrams->item(0)->data(Qt::UserRole).toInt());
    }
}

// Store comes first, because loading replaces the canvas without saving it. With -1 the old
// diagram is closed and none becomes active, which is how deletion uses it.
void TfBaseDiagram::SetActiveDiagram(int32_t aID) {
    StoreDiagram();
    LoadDiagram(aID, nullptr);
}

// Writes the active diagram back, empties the canvas and leaves no diagram active. Without an
// active diagram it only clears the canvas, so a second call in a row writes nothing. If storing
// raises, the canvas and fActiveDiagram stay as they were.
void TfBaseDiagram::StoreDiagram() {
    if (!fDiagram) return;
    if (fActiveDiagram == -1) {
        fDiagram->Clear();
        return;
    }
    TWaitCursor wait;
    // Read before the storage call, so that DiagramStored() hears the state from before it,
    // whatever storing does to the flag. The diagram is stored whether or not it was modified.
    const bool modified = fDiagram->Modified();
    Storage().StoreDiagram(fActiveDiagram, *fDiagram);
    // Comes before the commit, so database work that this hook does through the same handler is
    // committed together with the diagram.
    DiagramStored(modified);
    fDiagram->Clear();
    Handler()->Commit();
    fActiveDiagram = -1;
    acDiagramActiveUpdate();
}

// Callers run StoreDiagram() first: this method does not save the old contents, and its error path
// counts on fActiveDiagram being -1 already.
void TfBaseDiagram::LoadDiagram(int32_t aID, TcdStyle* aForcedStyle) {
    BeforeLoadDiagram();
    TWaitCursor wait;
    fDiagram->BeginChange();
    bool stored = false;
    try {
        stored = Storage().LoadDiagram(aID, *fDiagram, aForcedStyle,
                                       [this](TcQuery& aQuery, bool aNew) { DiagramLoaded(aQuery, aNew); });
    } catch (...) {
        // a stream that cannot be read leaves an empty canvas and no active
        // diagram: nothing is written back over the stored row
        fDiagram->EndChange();
        // The change is ended first, so the begin and end calls stay paired on this path too; the
        // exception then goes on to the caller.
        fDiagram->NewDiagram();
        acDiagramActiveUpdate();
        throw;
    }
    fDiagram->EndChange();
    // a fresh diagram is not a change of its own
    if (!stored) fDiagram->NewDiagram();
    // The boxes follow the loaded diagram here; the blockers keep the new texts from coming back
    // through ZoomChange().
    const QSignalBlocker b1(cbZoom), b2(cbPageZoom);
    cbZoom->setEditText(QString::number(fDiagram->ScalePercentage()) + "%");
    cbPageZoom->setEditText(QString::number(fDiagram->ScalePercentagePrint()) + "%");
    // Set only after the load has succeeded, since from here on StoreDiagram() will write the
    // canvas to this ID.
    fActiveDiagram = aID;
    acDiagramActiveUpdate();
}

// The row is inserted and committed before the list is read again, so that the new name can be
// found there. Selecting it also makes it the active diagram.
void TfBaseDiagram::NewDiagram(const std::string& aName) {
    Storage().InsertDiagram(aName);
    Handler()->Commit();
    InitDiagrams();
    SelectDiagramByName(aName);
}

// Opens the first row whose name is exactly equal. If there is none, selection and canvas stay as
// they are.
void TfBaseDiagram::SelectDiagramByName(const std::string& aName) {
    for (int i = 0; i < lbDiagrams->count(); ++i) {
        QListWidgetItem* item = lbDiagrams->item(i);
        if (item->text().toStdString() != aName) continue;
        lbDiagrams->clearSelection();
        item->setSelected(true);
        lbDiagrams->setCurrentItem(item);
        SetActiveDiagram(item->data(Qt::UserRole).toInt());
        return;
    }
}

void TfBaseDiagram::PrintDiagram(const std::string& aJobTitle) {
    fDiagram->Print(aJobTitle);
}

// Reloads the active diagram with aStyle forced on it, so unsaved changes are stored on the way.
// Does nothing while the diagram is in the middle of a change. aStyle must not be null.
void TfBaseDiagram::ApplyStyle(TcdStyle* aStyle) {
    if (fDiagram->IsChanging()) return;
    // Kept aside because StoreDiagram() resets fActiveDiagram to -1.
    const int32_t id = fActiveDiagram;
    StoreDiagram();
    LoadDiagram(id, aStyle);
    pnlObjects->SetTitle(QString::fromStdString(aStyle->PluralNameOfObjects()));
}

void TfBaseDiagram::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    fDiagram->LoadFromStream(aStream, aForcedStyle);
}

void TfBaseDiagram::SaveToStream(TStream& aStream) {
    fDiagram->SaveToStream(aStream);
}

// The rows hold indexes into fObjects, so both are emptied together.
void TfBaseDiagram::lbObjects_Clear() {
    fObjects.clear();
    if (lbObjects) lbObjects->clear();
}

void TfBaseDiagram::lbObjects_Add(int32_t aID, const std::string& aName, const std::string& aType) {
    TcObjectInfo info{aID, aName, aType, -1};
    // The loop does not stop at a match, so a type registered twice gets the picture of its last
    // registration. An unregistered type keeps -1 and has no icon.
    for (const auto& [type, index] : fObjectTypes)
        if (type == aType) info.ImageIndex = index;
    auto* item = new QListWidgetItem(QString::fromStdString(aName), lbObjects);
    // The row remembers the index that the push_back below will give the object: with two objects
    // present the size is 2, and the new one lands at index 2. The push therefore has to follow in
    // the same call.
    item->setData(Qt::UserRole, static_cast<int>(fObjects.size()));
    if (info.ImageIndex >= 0) item->setIcon(QIcon(fImages[static_cast<size_t>(info.ImageIndex)]));
    fObjects.push_back(std::move(info));
}

// Types have to be registered before their objects are added, because lbObjects_Add() looks up the
// picture only once. A picture that cannot be loaded still registers the type, with index -1.
void TfBaseDiagram::RegisterObjectType(const std::string& aType, const std::string& aBitmapName) {
    int32_t index = -1;
    QPixmap picture;
    if (Session() && LoadPixmapFromConfig(*Session(), aBitmapName, picture)) {
        fImages.push_back(picture);
        index = static_cast<int32_t>(fImages.size() - 1);
    }
    fObjectTypes.emplace_back(aType, index);
}

// Returns null for any other list and when the current row is not selected. The result points into
// fObjects, so it holds only until objects are added or cleared.
const TcObjectInfo* TfBaseDiagram::GetDraggedObjectInfo(QListWidget* aListBox) const {
    if (!aListBox || aListBox != lbObjects) return nullptr;
    QListWidgetItem* item = aListBox->currentItem();
    if (!item || !item->isSelected()) return nullptr;
    const int index = item->data(Qt::UserRole).toInt();
    return index >= 0 && static_cast<size_t>(index) < fObjects.size() ? &fObjects[static_cast<size_t>(index)]
                                                                      : nullptr;
}

// Returns false on cancel and on a bad value, and aPercentage is then unchanged.
bool TfBaseDiagram::AskScalePercentage(int32_t& aPercentage) {
    std::string value = std::to_string(aPercentage);
    if (!Dialogs.InputQuery("Scale percentage", "Factor (in %)", value)) return false;
    // Text that is not a number becomes -1 and so fails the same range test as 0 or 201.
    const int32_t p = StrToIntDef(Trim(value), -1);
    if (p < 1 || p > 200) {
        Dialogs.Message("Factor should be between 1 and 200.");
        return false;
    }
    aPercentage = p;
    return true;
}

// An empty selection closes the open diagram, a click on another row switches to it, and a click
// on the active row closes it.
void TfBaseDiagram::lbDiagramsClick() {
    const QList<QListWidgetItem*> selected = lbDiagrams->selectedItems();
    if (selected.isEmpty()) {
        StoreDiagram();
        return;
    }
    const int32_t id = SelectedDiagramID();
    if (id == fActiveDiagram) {
        // While several rows are being selected the active diagram stays open, so a selection can
        // be built up around it.
        if (selected.size() > 1) return;
        // a second click on the active diagram closes it
        lbDiagrams->clearSelection();
        StoreDiagram();
        return;
    }
    SetActiveDiagram(id);
}

// Applies the text of a zoom box: "120%" loses its sign and gives 120. Text without a number
// becomes -1 and is ignored, as is everything up to 10, so the first digit of a longer number does
// not shrink the canvas.
void TfBaseDiagram::ZoomChange(QComboBox& aBox, bool aPrint) {
    if (!fDiagram) return;
    std::string text = Trim(aBox.currentText().toStdString());
    if (!text.empty() && text.back() == '%') text.pop_back();
    const int32_t value = StrToIntDef(Trim(text), -1);
    const int32_t current = aPrint ? fDiagram->ScalePercentagePrint() : fDiagram->ScalePercentage();
    if (value == current || value <= 10) return;
    if (aPrint)
        fDiagram->SetScalePercentagePrint(value);
    else
        fDiagram->SetScalePercentage(value);
    // Without the blocker, setting the text would call this method again from within itself.
    const QSignalBlocker block(aBox);
    aBox.setEditText(QString::number(value) + "%");
    // Puts the cursor before the percent sign so that typing can go on. After "12" the box reads
    // "12%" with the cursor at 2, and a following 0 makes it "120%".
    if (QLineEdit* edit = aBox.lineEdit()) edit->setCursorPosition(edit->text().size() - 1);
}

void TfBaseDiagram::cbZoomChange() {
    ZoomChange(*cbZoom, false);
}

void TfBaseDiagram::cbPageZoomChange() {
    ZoomChange(*cbPageZoom, true);
}

std::vector<TcDiagramEntry> TfBaseDiagram::Entries(bool aSelectedOnly) const {
    std::vector<TcDiagramEntry> entries;
    // A selection counts from two rows on. With one row selected, which is normally just the open
    // diagram, all entries are returned even if aSelectedOnly is set.
    const bool onlySelected = aSelectedOnly && lbDiagrams->selectedItems().size() >= 2;
    for (int i = 0; i < lbDiagrams->count(); ++i) {
        QListWidgetItem* item = lbDiagrams->item(i);
        if (onlySelected && !item->isSelected()) continue;
        entries.push_back({item->data(Qt::UserRole).toInt(), item->text().toStdString()});
    }
    return entries;
}

// The page measures may depend on the printer, so they are renewed before the fit is tested. If
// the page does not fit at the print scale, the paper of the printer is changed and not the
// diagram.
void TfBaseDiagram::acSelectPrinterExecute() {
    if (!Dialogs.PrintDialog()) return;
    fDiagram->PageSize().Invalidate();
    fDiagram->PageSize().Recalculate();
    if (!fDiagram->PageFitsOnPrinter(fDiagram->ScalePercentagePrint()))
        fDiagram->ChangePrinterPaperToPageSize(fDiagram->ScalePercentagePrint());
}

void TfBaseDiagram::acPrintExecute() {
    // The active diagram is tested first, so no dialog appears when there is nothing to print.
    if (fActiveDiagram < 0 || !Dialogs.PrintDialog()) return;
    PrintDiagram(SelectedDiagramName());
}

void TfBaseDiagram::acPrintAllExecute() {
    if (!Dialogs.PrintDialog()) return;
    for (const TcDiagramEntry& entry : Entries(true)) {
        // Printing works on the canvas, so each diagram is loaded in turn after the previous one
        // has been stored and committed. The last one printed stays open.
        StoreDiagram();
        LoadDiagram(entry.ID, nullptr);
        PrintDiagram(entry.Name);
    }
    Dialogs.Message("Printen gereed.");
}

void TfBaseDiagram::acRefreshExecute() {
    if (fActiveDiagram >= 0) fDiagram->RefreshFromData();
}

// Exports the canvas after asking for a file and a scale; cancelling either prompt ends the export
// before anything is written.
void TfBaseDiagram::ExportOne(bool aWmf) {
    if (fActiveDiagram < 0) return;
    std::string file = SelectedDiagramName() + (aWmf ? ".wmf" : ".png");
    if (!Dialogs.SaveFile(aWmf ? "Export diagram as WMF" : "Export diagram as PNG", aWmf ? ".wmf" : ".png",
                          aWmf ? "WMF files|*.wmf|All files|*.*" : "PNG files|*.png|All files|*.*", file))
        return;
    int32_t percentage = 100;
    if (!AskScalePercentage(percentage)) return;
    if (aWmf)
        fDiagram->ExportToWMF(file, percentage);
    else
        fDiagram->ExportToPng(file, percentage);
    Dialogs.Message("Export done.");
}

void TfBaseDiagram::acExportWMFExecute() {
    ExportOne(true);
}

void TfBaseDiagram::acExportPNGExecute() {
    ExportOne(false);
}

void TfBaseDiagram::ExportAll(bool aWmf) {
    std::string folder;
    if (!Dialogs.Folder(aWmf ? "Select destionation" : "Select destination", folder)) return;
    int32_t percentage = 100;
    if (!AskScalePercentage(percentage)) return;
    // Takes every diagram in the list, whatever the selection.
    const std::vector<TcDiagramEntry> entries = Entries(false);
    for (const TcDiagramEntry& entry : entries) {
        // The export works on the canvas, so each diagram becomes the active one for a moment;
        // every switch also stores and commits the one before it.
        SetActiveDiagram(entry.ID);
        const std::string file = folder + "/" + ConvertToFilename(entry.Name) + (aWmf ? ".wmf" : ".png");
        if (aWmf)
            fDiagram->ExportToWMF(file, percentage);
        else
            fDiagram->ExportToPng(file, percentage);
    }
    // Ends with the first diagram of the list open, not with the one that was open before the
    // export.
    if (!entries.empty()) SetActiveDiagram(entries.front().ID);
    Dialogs.Message("Export done.");
}

void TfBaseDiagram::acExportAllToWMFExecute() {
    ExportAll(true);
}

void TfBaseDiagram::acExportAllToPNGExecute() {
    ExportAll(false);
}

void TfBaseDiagram::acSaveToFileExecute() {
    if (fActiveDiagram < 0) return;
    std::string file = SelectedDiagramName();
    if (!Dialogs.SaveFile("Save as", "dat", "All files|*.*", file)) return;
    TFileStream stream(file, TFileStream::TMode::fmCreate);
    // Writes what is on the canvas now, including changes that have not been stored yet.
    SaveToStream(stream);
}

void TfBaseDiagram::acLoadFromFileExecute() {
    if (fActiveDiagram < 0) return;
    std::string file;
    if (!Dialogs.OpenFile("Load", ".dat", "All files|*.*", file)) return;
    if (!Dialogs.Confirm("Overwrite the contents of the diagram with the selected file?")) return;
    TWaitCursor wait;
    TFileStream stream(file, TFileStream::TMode::fmOpenRead);
    // The canvas is emptied first, so the contents of the file replace the diagram. fActiveDiagram
    // stays the same, so the next StoreDiagram() writes them to the row of the open diagram.
    fDiagram->Clear();
    LoadFromStream(stream, nullptr);
    fDiagram->BeginChange();
    fDiagram->EndChange();
}

void TfBaseDiagram::acDiagramNewExecute() {
    // Asked again here, because the enabled state of the action dates from the last
    // acDiagramActiveUpdate().
    if (!CanCreateDiagram()) return;
    std::string name;
    if (!Dialogs.InputQuery("New diagram", "Name", name)) return;
    NewDiagram(name);
}

void TfBaseDiagram::acDiagramRenameExecute() {
    const int32_t id = SelectedDiagramID();
    if (id < 0) return;
    const std::string oldName = SelectedDiagramName();
    std::string name = oldName;
    if (!Dialogs.InputQuery("Rename diagram", "New name", name)) return;
    Storage().RenameDiagram(id, name);
    // The hook gets both names and runs before the commit, so its database work through this
    // handler is committed with the new name.
    DiagramRenamed(oldName, name);
    Handler()->Commit();
    // Rebuilding the list closes the diagram, so it is opened again under its new name.
    InitDiagrams();
    SelectDiagramByName(name);
}

void TfBaseDiagram::acDiagramDeleteExecute() {
    const int32_t id = SelectedDiagramID();
    if (id < 0) return;
    // Fetched now, because the hook below needs the name after the row has been deleted.
    const std::string name = SelectedDiagramName();
    if (!Dialogs.ConfirmWarning("Are you sure you want to remove the diagram '" + name + "'?")) return;
    // Closes the open diagram before the delete. Otherwise the StoreDiagram() inside
    // InitDiagrams() would still have an active ID and write to the row that has just been
    // removed.
    SetActiveDiagram(-1);
    Storage().DeleteDiagram(id);
    DiagramDeleted(name);
    Handler()->Commit();
    InitDiagrams();
}

// Actions for a single diagram need an active one. Print All and the two export-all actions are
// left out on purpose of this list, as they load the diagrams themselves.
void TfBaseDiagram::acDiagramActiveUpdate() {
    const bool active = fActiveDiagram >= 0;
    for (QAction* action : {acPrint, acRefresh, acDiagramRename, acDiagramDelete, acExportWMF, acExportPNG,
                            acSaveToFile, acLoadFromFile, acCheckCompleteness})
        if (action) action->setEnabled(active);
    if (acDiagramNew) acDiagramNew->setEnabled(CanCreateDiagram());
}

// Decides for both hovering and dropping. An object can only land on an open diagram, and it has
// to come from an accepted object list with a selected row.
bool TfBaseDiagram::HandleScrollBoxDragOver(QListWidget* aSource) const {
    return fActiveDiagram >= 0 && aSource && IsObjectListBox(aSource) && GetDraggedObjectInfo(aSource);
}

void TfBaseDiagram::HandleScrollBoxDragDrop(QListWidget* aSource, int32_t aX, int32_t aY) {
    if (!HandleScrollBoxDragOver(aSource)) return;
    // Copied, because the pointer leads into fObjects and would dangle if adding the object
    // rebuilt the list.
    const TcObjectInfo info = *GetDraggedObjectInfo(aSource);
    AddObjectToDiagram(aSource, info, aX, aY);
}

bool TfBaseDiagram::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (fScrollBox && aWatched == fScrollBox->viewport()) {
        // Gives null for a drag from another application or from a widget that is not a list, and
        // HandleScrollBoxDragOver() refuses null.
        auto source = [](QDropEvent* e) { return qobject_cast<QListWidget*>(e->source()); };
        switch (aEvent->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves the
            // two cases.
            auto* e = static_cast<QDropEvent*>(aEvent);
            if (HandleScrollBoxDragOver(source(e)))
                e->acceptProposedAction();
            else
                e->ignore();
            // Returning true ends the event here; the viewport does not handle it a second time.
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(aEvent);
            const QPoint p = e->position().toPoint();
            QListWidget* from = source(e);
            RunGuarded([&] { HandleScrollBoxDragDrop(from, p.x(), p.y()); });
            e->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    return TfBaseDB::eventFilter(aWatched, aEvent);
}

// Escape works in steps: it first cancels a running drag mode, and only without one does it clear
// the selection. The base class receives the key in either case.
void TfBaseDiagram::keyReleaseEvent(QKeyEvent* aEvent) {
    if (aEvent->key() == Qt::Key_Escape && fScrollBox && fDiagram) {
        if (fScrollBox->DragMode() != dmNone)
            fScrollBox->CancelDragMode();
        else if (!fDiagram->Selection().Empty())
            fDiagram->Selection().Clear();
    }
    TfBaseDB::keyReleaseEvent(aEvent);
}

void TfBaseDiagram::HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                        bool& aHandled, int32_t& aReply) {
    // a forced close inside the base's handling may free the window
    const QPointer<TfBaseDiagram> alive(this);
    TfBaseDB::HandleDispatchEvent(aSender, aDispatchEvent, aMessage, aHandled, aReply);
    // The QPointer turns null when the window is destroyed, so no member may be touched before
    // this test.
    if (!alive || !fDiagram) return;
    RunGuarded([&] {
        // Only a message that carries the identity of this window's own diagram refreshes the
        // canvas; a modeler refresh reloads the object list instead. Both happen even if the base
        // has set aHandled.
        if (aDispatchEvent == cdeRefreshViewInstance && IsDiagramIdentity(fDiagram, aMessage))
            fDiagram->RefreshFromData();
        else if (aDispatchEvent == cdeRefreshModeler)
            InitObjects();
    });
}

// Adds the storage for its diagram type to the base window. This can only happen once the base is
// constructed, and the diagram itself still has to come through SetDiagram().
TfDiagram::TfDiagram(QWidget* aOwner, TcBaseSession& aSession, const std::string& aDiagramType,
                     const std::string& aStylename)
    : TfBaseDiagram(aOwner, aSession, aDiagramType, aStylename) {
    SetStorage(std::make_unique<TcDiagramStorage>(CT(), aDiagramType));
}

} // namespace vor
