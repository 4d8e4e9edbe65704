/*
 * Shows the class diagram of one repository layer beside two lists, the layer's object types and
 * its attribute types. Making or loading a diagram goes through `SetModel`, which passes the model
 * number to the diagram and refills both lists. A list item carries an index into a vector of
 * entries, not an ID, so items and vectors have to be refilled together. Applying a style carries
 * its names into the panel titles and the session variables, and the delete questions read two of
 * those variables back. A static map from diagram type to open window lets
 * `ShowInformationModelerEx` find a window that exists already.
 */
#include "desktop/diagrams/information_modeler_ex.hpp"

#include <QAction>
#include <QIcon>
#include <QMdiArea>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>
#include <map>

#include "classdiagramex/class_style_ex.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/variables.hpp"
#include "desktop/config_pictures.hpp"
#include "desktop/panel.hpp"
#include "diagram/selection.hpp"
#include "diagram_session/class_diagram_ex_session.hpp"
#include "drv/drv_model_reader.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

// The map does not own its windows: the constructor adds a window and the destructor takes it out.
// As a static inside the function it is made at first use, whatever the order in which source
// files are initialised.
std::map<std::string, TfInformationModelerEx*>& Windows() {
    static std::map<std::string, TfInformationModelerEx*> windows;
    return windows;
}

// The styles are registered before the name is handed out, because the constructor passes this
// name to its base class before its own body runs. The string is static, so the returned reference
// stays valid.
const std::string& DRVStyle() {
    cdclassex::RegisterClassStylesEx();
    static const std::string name = "DRV";
    return name;
}

//! Fills a list with the entries, selecting the one with aSelectSyncID.
void FillList(QListWidget& aList, const std::vector<TcObjectInfo>& aEntries, int32_t aSelectSyncID) {
    // Painting is suspended so that the list is redrawn once. Each item stores its position in
    // aEntries, so the caller must keep that vector unchanged until the next fill: an entry with
    // ID 42 at position 3 gets an item holding 3.
    aList.setUpdatesEnabled(false);
    aList.clear();
    for (size_t i = 0; i < aEntries.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(aEntries[i].Name), &aList);
        item->setData(Qt::UserRole, static_cast<int>(i));
        if (aEntries[i].ID == aSelectSyncID) {
            // The item is made current and selected, because `SelectedSyncID` accepts it only when
            // it is both.
            aList.setCurrentItem(item);
            item->setSelected(true);
        }
    }
    aList.setUpdatesEnabled(true);
}

// The action has the window as parent, so it goes when the window goes; a menu does not take
// ownership of an action added to it. The window is also the context of the connection, which ends
// with it, so aRun may capture the window.
QAction* AddAction(QWidget* aOwner, QMenu* aMenu, const char* aText, const char* aName,
                   std::function<void()> aRun) {
    auto* action = new QAction(QString::fromUtf8(aText), aOwner);
    action->setObjectName(QString::fromUtf8(aName));
    QObject::connect(action, &QAction::triggered, aOwner, [run = std::move(aRun)] { RunGuarded(run); });
    aMenu->addAction(action);
    return action;
}

} // namespace

TfInformationModelerEx::TfInformationModelerEx(QWidget* aOwner, TcBaseSession& aSession,
                                               const std::string& aLaagIdentifier,
                                               const std::string& aDiagramType)
    : TfDiagramEx(aOwner, aSession, aDiagramType, DRVStyle()) {
    setObjectName(QStringLiteral("TfInformationModelerEx"));
    // This has to be known before the diagram is made and before `BuildLists` runs, since both use
    // it. An identifier that does not match gives a window without New, Edit and Delete.
    fViewOnly = !SameText(aLaagIdentifier, "Logisch model");
    fLaagID = drv::FindLayerID(CT(), aLaagIdentifier);
    auto diagram = std::make_unique<TcdSessionClassDiagramEx>(ScrollBox(), "<unknown>", aDiagramType, "DRV",
                                                              fLaagID, fViewOnly);
    // The unique pointer is empty after the move into `SetDiagram`, so the callback further on is
    // set through this plain pointer.
    TcdSessionClassDiagramEx* d = diagram.get();
    acRefresh->setVisible(false);
    setWindowTitle(QString::fromStdString(aLaagIdentifier));
    // The lists must exist before the first diagram is made or loaded, because `SetModel` calls
    // `InitObjects`, which uses them without a null check.
    BuildLists();
    d->Init(*Handler());
    SetDiagram(std::move(diagram));
    pnlLeft->resize(180, pnlLeft->height());
    Init();
    d->OnNewComplexClass = [this] { InitObjects(); };
    // A layer without stored diagrams starts with a new one. This also fills the lists, because
    // `NewDiagram` sets the model first.
    if (lbDiagrams->count() == 0) NewDiagram("Nieuw diagram");
    QPixmap icon;
    if (LoadPixmapFromConfig(aSession, "VOR_ICON_INFORMATIONMODELER", icon)) setWindowIcon(QIcon(icon));
    // Registering is the last step: when something above throws, the destructor does not run, and
    // the map would otherwise keep a pointer to a window that no longer exists. A later window of
    // the same type replaces the entry.
    Windows()[aDiagramType] = this;
}

// The entry is removed only when it points to this window. With two windows of one type the entry
// belongs to the one made last, and closing the first must leave it in place.
TfInformationModelerEx::~TfInformationModelerEx() {
    auto it = Windows().find(DiagramType());
    if (it != Windows().end() && it->second == this) Windows().erase(it);
    fSimpleClasses.clear();
}

// A lookup with `find` adds nothing to the map; the index operator would insert a null window for
// an unknown type.
TfInformationModelerEx* TfInformationModelerEx::Instance(const std::string& aDiagramType) noexcept {
    auto it = Windows().find(aDiagramType);
    return it == Windows().end() ? nullptr : it->second;
}

// The cast is unchecked. It holds because the constructor puts in this type of diagram, and it may
// be called only after that has happened.
TcdSessionClassDiagramEx& TfInformationModelerEx::ClassDiagram() const {
    return static_cast<TcdSessionClassDiagramEx&>(*Diagram());
}

void TfInformationModelerEx::BuildLists() {
    // the simple classes below the objects, with a splitter between
    auto* left = static_cast<QVBoxLayout*>(pnlLeft->layout());
    // The objects panel moves out of the column's layout into a splitter, which becomes its
    // parent. The splitter then takes the free space of the column, so the user can divide the
    // height between the two lists.
    left->removeWidget(pnlObjects);
    auto* splitter = new QSplitter(Qt::Vertical, pnlLeft);
    splitter->setObjectName(QStringLiteral("SplitterH2"));
    splitter->addWidget(pnlObjects);
    pnlSimpleClasses = new TmPanel(splitter);
    pnlSimpleClasses->setObjectName(QStringLiteral("pnlSimpleClasses"));
    pnlSimpleClasses->SetTitle(QStringLiteral("Simple Classes"));
    lbSimpleClasses = new QListWidget(pnlSimpleClasses->Client());
    lbSimpleClasses->setObjectName(QStringLiteral("lbSimpleClasses"));
    lbSimpleClasses->setDragEnabled(true);
    lbSimpleClasses->setDragDropMode(QAbstractItemView::DragOnly);
    auto* sl = new QVBoxLayout(pnlSimpleClasses->Client());
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(lbSimpleClasses);
    splitter->addWidget(pnlSimpleClasses);
    left->addWidget(splitter, 1);

    pmObjects = new QMenu(this);
    pmObjects->setObjectName(QStringLiteral("pmObjects"));
    acObjectsNew = AddAction(this, pmObjects, "New", "acObjectsNew", [this] { acObjectsNewExecute(); });
    acObjectsEdit = AddAction(this, pmObjects, "Edit", "acObjectsEdit", [this] { acObjectsEditExecute(); });
    acObjectsDelete =
        AddAction(this, pmObjects, "Delete", "acObjectsDelete", [this] { acObjectsDeleteExecute(); });
    pmSimpleClasses = new QMenu(this);
    pmSimpleClasses->setObjectName(QStringLiteral("pmSimpleClasses"));
    acSimpleClassesNew = AddAction(this, pmSimpleClasses, "New", "acSimpleClassesNew",
                                   [this] { acSimpleClassesNewExecute(); });
    acSimpleClassesEdit = AddAction(this, pmSimpleClasses, "Edit", "acSimpleClassesEdit",
                                    [this] { acSimpleClassesEditExecute(); });
    acSimpleClassesDelete = AddAction(this, pmSimpleClasses, "Delete", "acSimpleClassesDelete",
                                      [this] { acSimpleClassesDeleteExecute(); });
    // The actions are brought up to date just before the menu opens, so they follow the selection
    // of that moment. The position of the request is in the coordinates of the viewport, so it is
    // the viewport that maps it to the screen.
    for (auto [list, menu] : {std::pair{lbObjects, pmObjects}, std::pair{lbSimpleClasses, pmSimpleClasses}}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list, &QWidget::customContextMenuRequested, this,
                         [this, list, menu](const QPoint& p) {
                             UpdateActions();
                             menu->popup(list->viewport()->mapToGlobal(p));
                         });
    }
    // A double click goes through the action instead of calling the method, so it obeys the same
    // enabled state as the menu. In a view-only window the action is disabled and nothing happens.
    QObject::connect(lbObjects, &QListWidget::itemDoubleClicked, this, [this] {
        UpdateActions();
        if (acObjectsEdit->isEnabled()) acObjectsEdit->trigger();
    });
    QObject::connect(lbSimpleClasses, &QListWidget::itemDoubleClicked, this, [this] {
        UpdateActions();
        if (acSimpleClassesEdit->isEnabled()) acSimpleClassesEdit->trigger();
    });
    // This is done once and lasts, because `UpdateActions` returns at once in a view-only window
    // and so cannot enable them again.
    if (fViewOnly)
        for (QAction* a : {acObjectsNew, acObjectsEdit, acObjectsDelete, acSimpleClassesNew,
                           acSimpleClassesEdit, acSimpleClassesDelete}) {
            a->setEnabled(false);
            a->setVisible(false);
        }
}

// New needs an active diagram; Edit and Delete need a diagram selected in the list and a selected
// entry. An ID of 0 or higher counts as present, −1 as none.
void TfInformationModelerEx::UpdateActions() {
    if (fViewOnly) return;
    const bool active = ActiveDiagram() >= 0;
    const bool diagramSelected = SelectedDiagramID() >= 0;
    acObjectsNew->setEnabled(active);
    acSimpleClassesNew->setEnabled(active);
    acObjectsEdit->setEnabled(diagramSelected && SelectedSyncID(lbObjects) >= 0);
    acObjectsDelete->setEnabled(acObjectsEdit->isEnabled());
    acSimpleClassesEdit->setEnabled(diagramSelected && SelectedSyncID(lbSimpleClasses) >= 0);
    acSimpleClassesDelete->setEnabled(acSimpleClassesEdit->isEnabled());
}

// The current item may be unselected, for instance after the selection was cleared, so both are
// tested. The stored index is checked against the vector: index 2 gives the third entry's ID when
// there are three entries and −1 when there are two. A list other than `lbObjects` is looked up in
// the attribute types.
int32_t TfInformationModelerEx::SelectedSyncID(QListWidget* aList) const {
    QListWidgetItem* item = aList->currentItem();
    if (!item || !item->isSelected()) return -1;
    const int index = item->data(Qt::UserRole).toInt();
    const std::vector<TcObjectInfo>& entries = aList == lbObjects ? Objects() : fSimpleClasses;
    return index >= 0 && static_cast<size_t>(index) < entries.size() ? entries[static_cast<size_t>(index)].ID
                                                                     : -1;
}

// The selection is remembered by SyncID because positions change when entries come or go. Both IDs
// must be read before anything is cleared; afterwards the indexes lead nowhere. An entry that has
// disappeared simply ends up unselected.
void TfInformationModelerEx::InitObjects() {
    const int32_t selectedObject = SelectedSyncID(lbObjects);
    const int32_t selectedSimple = SelectedSyncID(lbSimpleClasses);
    lbObjects_Clear();
    lbObjects->setUpdatesEnabled(false);
    for (const drv::TDRVListEntry& e : drv::ReadObjectTypes(CT(), fLaagID))
        lbObjects_Add(e.SyncID, e.Name, "");
    for (int i = 0; i < lbObjects->count(); ++i)
        if (Objects()[static_cast<size_t>(lbObjects->item(i)->data(Qt::UserRole).toInt())].ID ==
            selectedObject) {
            lbObjects->setCurrentRow(i);
            lbObjects->item(i)->setSelected(true);
        }
    lbObjects->setUpdatesEnabled(true);
    // The vector is filled completely before `FillList` runs, since the items will hold positions
    // in it.
    fSimpleClasses.clear();
    for (const drv::TDRVListEntry& e : drv::ReadAttributeTypes(CT(), fLaagID))
        fSimpleClasses.push_back({e.SyncID, e.Name, "", -1});
    FillList(*lbSimpleClasses, fSimpleClasses, selectedSimple);
}

// The lists are read by layer and not by model number, so setting the same value again still
// serves to reload them.
void TfInformationModelerEx::SetModel(int32_t aValue) {
    fModel = aValue;
    ClassDiagram().SetModel(aValue);
    InitObjects();
}

void TfInformationModelerEx::NewDiagram(const std::string& aName) {
    SetModel(1);
    TfDiagramEx::NewDiagram(aName);
}

// Only the names are applied afterwards, without the base class's `ApplyStyle`. The model is set
// first, because the names go to the session together with the model number.
void TfInformationModelerEx::LoadDiagram(int32_t aID, TcdStyle* aForcedStyle) {
    SetModel(1);
    TfDiagramEx::LoadDiagram(aID, aForcedStyle);
    // a diagram made here carries no stream that applies the style's names
    ApplyStyleNames(&ClassDiagram().ClassStyle());
}

void TfInformationModelerEx::DiagramLoaded(TcQuery& aQuery, bool aNew) {
    TfDiagramEx::DiagramLoaded(aQuery, aNew);
    // a diagram made here takes the row's name; a stored one carries its own
    if (aNew) ClassDiagram().SetDiagramName(DiagramName());
}

void TfInformationModelerEx::ApplyStyle(TcdStyle* aStyle) {
    TfDiagramEx::ApplyStyle(aStyle);
    ApplyStyleNames(aStyle);
}

// A null pointer or a style of another kind fails the cast and leaves titles and variables as they
// were. Without session variables the titles still change.
void TfInformationModelerEx::ApplyStyleNames(TcdStyle* aStyle) {
    auto* style = dynamic_cast<cdclassex::TcdClassStyleEx*>(aStyle);
    if (!style) return;
    pnlObjects->SetTitle(QString::fromStdString(style->ComplexClass_PluralName));
    pnlSimpleClasses->SetTitle(QString::fromStdString(style->SimpleClass_PluralName));
    TcVariables* variables = Session() ? Session()->Variables() : nullptr;
    if (!variables) return;
    variables->AddOrUpdate("Modeler.Model", std::to_string(fModel));
    variables->AddOrUpdate("Modeler.SimpleClass.Name", style->SimpleClass_Name);
    variables->AddOrUpdate("Modeler.SimpleClass.PluralName", style->SimpleClass_PluralName);
    variables->AddOrUpdate("Modeler.ComplexClass.Name", style->ComplexClass_Name);
    variables->AddOrUpdate("Modeler.ComplexClass.PluralName", style->ComplexClass_PluralName);
    variables->AddOrUpdate("Modeler.Attribute.Name", style->Attribute_Name);
    variables->AddOrUpdate("Modeler.Attribute.PluralName", style->Attribute_PluralName);
}

// The names come from the style the diagram has after reading, not from aForcedStyle, which may be
// null.
void TfInformationModelerEx::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    TfDiagramEx::LoadFromStream(aStream, aForcedStyle);
    ApplyStyle(&ClassDiagram().ClassStyle());
}

void TfInformationModelerEx::DiagramRenamed(const std::string& aOldName, const std::string& aNewName) {
    TfDiagramEx::DiagramRenamed(aOldName, aNewName);
    ClassDiagram().SetDiagramName(aNewName);
}

void TfInformationModelerEx::AddObjectToDiagram(QListWidget* aSource, const TcObjectInfo& aObjectInfo,
                                                int32_t aX, int32_t aY) {
    TcdSessionClassDiagramEx& d = ClassDiagram();
    if (d.FindSyncID(aObjectInfo.ID) &&
        !d.Confirm(Format("Objecttype '%s' is al op het diagram aanwezig, doorgaan?", {aObjectInfo.Name})))
        return;
    if (aSource != lbObjects) return;
    // Until `Add` the new class belongs to this method, so it is deleted when its data cannot be
    // read and the error goes on to the caller. Loading before adding keeps a half-read class off
    // the diagram; linking comes last, when the class has its data and its place.
    auto* c = new cdclassex::TcdComplexClass(&d, d.GetNewInstanceID());
    try {
        c->LoadFromData(aObjectInfo.ID);
    } catch (...) {
        delete c;
        throw;
    }
    d.Add(c, aX, aY, true);
    c->Link();
}

// Each entry carries a function that makes its class the only selected one. It holds plain
// pointers to the class and the diagram, so it may be called only while both exist. Classes that
// are being destroyed are left out for that reason.
std::vector<TfDiagramEx::TcPlacedClass> TfInformationModelerEx::CollectComplexClasses() {
    std::vector<TcPlacedClass> placed;
    TcdSessionClassDiagramEx& d = ClassDiagram();
    for (TcdObject* o : d.Components())
        if (auto* c = dynamic_cast<cdclassex::TcdComplexClass*>(o); c && !c->fDestroying)
            placed.push_back({c->SyncID(), c->Collapsed(), [&d, c] {
                                  d.Selection().Clear();
                                  d.Selection().Add(c);
                              }});
    return placed;
}

void TfInformationModelerEx::acObjectsNewExecute() {
    ClassDiagram().NewComplexClass();
}

void TfInformationModelerEx::acSimpleClassesNewExecute() {
    ClassDiagram().NewSimpleClass();
}

// In the menu and on a double click `UpdateActions` has run first, so the action is enabled only
// with an entry selected and the ID is not −1.
void TfInformationModelerEx::acObjectsEditExecute() {
    ClassDiagram().EditComplexClass(SelectedSyncID(lbObjects));
}

void TfInformationModelerEx::acSimpleClassesEditExecute() {
    ClassDiagram().EditSimpleClass(SelectedSyncID(lbSimpleClasses));
}

// The ID is read before the question, so the answer concerns the entry that was selected when the
// command began. The word in the question is the style's own name for the class, put in the
// session by `ApplyStyleNames`.
void TfInformationModelerEx::acObjectsDeleteExecute() {
    TcdSessionClassDiagramEx& d = ClassDiagram();
    const int32_t id = SelectedSyncID(lbObjects);
    if (id < 0) return;
    if (d.Confirm(Format("Weet u zeker dat u het objecttype '%s' wenst te verwijderen?",
                         {d.SessionVariable("Modeler.ComplexClass.Name")})))
        d.DeleteComplexClass(id);
}

void TfInformationModelerEx::acSimpleClassesDeleteExecute() {
    TcdSessionClassDiagramEx& d = ClassDiagram();
    const int32_t id = SelectedSyncID(lbSimpleClasses);
    if (id < 0) return;
    if (d.Confirm(Format("Weet u zeker dat u het attribuuttype '%s' wenst te verwijderen?",
                         {d.SessionVariable("Modeler.SimpleClass.Name")})))
        d.DeleteSimpleClass(id);
}

// The layer is used only when a window is made. A window already open for the diagram type is
// found by that type alone, so callers should keep to one layer per type.
TfInformationModelerEx& ShowInformationModelerEx(TcBaseSession& aSession, const std::string& aLaagIdentifier,
                                                 const std::string& aDiagramType, QMdiArea* aArea) {
    return ShowSingleWindow(TfInformationModelerEx::Instance(aDiagramType), aArea, [&] {
        return new TfInformationModelerEx(nullptr, aSession, aLaagIdentifier, aDiagramType);
    });
}

} // namespace vor
