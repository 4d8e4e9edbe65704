/*
 * Edits the model's classes in diagrams and starts the transformations between model, database and
 * Excel. The constructor builds the extra lists and tool bar parts, applies the start style and
 * then fills `Commands` and `Spreadsheets`, function hooks through which the long-running work is
 * started and which a caller can replace. `InitObjects` reads the classes into two lists whose
 * items hold indexes into vectors, so pointers to entries last only until the next refill. A
 * style's names go to the session variables, and the delete question takes its word from there.
 * Diagrams travel as XML in which classes are known by Identifier instead of SyncID.
 */
#include "desktop/diagrams/information_modeler_window.hpp"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/file_iterator.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "core/xml_node.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"
#include "desktop/config_pictures.hpp"
#include "desktop/panel.hpp"
#include "desktop/session/main_window.hpp"
#include "desktop/transformation_window.hpp"
#include "diagram/line.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"
#include "diagram_session/class_diagram_session.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_config.hpp"
#include "platform/session/vor_transaction.hpp"
#include "transform/base_transformation.hpp"
#include "transform/trafo_excel.hpp"

namespace vor {

using cdclass::TcdBaseClass;
using cdclass::TcdClassStyle;

namespace {

// Points to the window that `ShowInformationModeler` reuses, without owning it. It is null until a
// modeler is made and again after that modeler is destroyed.
TfInformationModeler* gInformationModeler = nullptr;

constexpr const char* kDiagramType = "INF";
constexpr const char* kXmlFilter = "XML Files|*.xml|All files|*.*";
constexpr const char* kExcelFilter = "Excel Files (*.xls)|*.xls;*.xlsx|All Files (*.*)|*.*";

// Registers the styles before giving a name, because the constructor passes the name to its base
// class before its own body runs. The names are static, so the reference stays valid.
const std::string& StartStyle(bool aEducational) {
    cdclass::RegisterClassStyles();
    static const std::string educational = "UML-IM", standard = "Vorlane";
    return aEducational ? educational : standard;
}

// Commands call this before their first question, so that on a live database nothing has been
// asked, closed or changed when the error is raised.
void ProhibitOnLiveDatabase(TcBaseSession& aSession) {
    if (aSession.IsLiveDatabase())
        RaiseUserError("This feature is not available on live databases. The 'live' setting can be found in "
                       "the Vorlane registry (Tools|Registry editor).");
}

//! The experimental-feature notice: Ok, Ok and remember (stored as the
//! user setting "EXPERIMENTAL." + identifier), Cancel.
bool AskExperimentalFeature(TcBaseSession& aSession, const std::string& aIdentifier,
                            const std::string& aCaption, const std::string& aText) {
    // The identifier is put in upper case, so "InformationModeler.Synchronize" is stored as
    // "EXPERIMENTAL.INFORMATIONMODELER.SYNCHRONIZE". A stored "Y" skips the box from then on.
    const std::string setting = "EXPERIMENTAL." + UpperCase(aIdentifier);
    if (aSession.GetUserSetting(setting, "") == "Y") return true;
    QMessageBox box(QMessageBox::Information, QString::fromStdString(aCaption),
                    QString::fromStdString(aText));
    // The notices contain line break tags, which would show up as text in a plain box.
    box.setTextFormat(Qt::RichText);
    QPushButton* ok = box.addButton(QStringLiteral("&Ok"), QMessageBox::AcceptRole);
    QPushButton* remember = box.addButton(QStringLiteral("Ok (&remember)"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("&Cancel"), QMessageBox::RejectRole);
    box.exec();
    // Both Ok buttons have the same role, so the answer is told by the button itself. Cancel, or
    // closing the box, matches neither and gives false.
    if (box.clickedButton() == remember) {
        aSession.SetUserSetting(setting, "Y");
        return true;
    }
    return box.clickedButton() == ok;
}

//! An attribute of an element, empty when it has none.
std::string Attribute(const TcXMLNode& aNode, const char* aName) {
    const int32_t index = aNode.Values().IndexOf(aName);
    return index < 0 ? std::string() : aNode.Values().GetValueByIndex(index);
}

// Lenient where `ConnectorValue` is strict: a missing attribute or a text that is not a number
// gives 0, and " 120 " gives 120.
int32_t IntValue(const TcXMLNode& aNode, const char* aName) {
    return StrToIntDef(Trim(Attribute(aNode, aName)), 0);
}

//! A connector's coordinate: a value that is not a number is a conversion error.
int32_t ConnectorValue(const TcXMLNode& aNode, const char* aName) {
    const std::string text = Trim(Attribute(aNode, aName));
    int32_t value = 0;
    if (!TryStrToInt(text, value)) RaiseUserErrorFmt("'%s' is not a valid integer value", {text});
    return value;
}

const char* kSynchronizeText =
    "This algorithm tries to transform changes in the information model into a SQL-DDL script that can be "
    "run on an existing database with data.<br><br>It is theoretically impossible to automatically transfer "
    "any change while maintaining the existing data. In such cases the script has one or more manual marks, "
    "indicating the code should be changed and executed by hand.<br><br>It is recommended to regularly "
    "update "
    "the database. This will keep the SQL-DDL script small and easier to change and execute.<br><br>Some "
    "situations are not yet detected and therefore not yet correctly supported:<br>- Changes of primary "
    "keys<br>- Changing the type of an attribute<br>- Changing the type of an attributetype";
const char* kReverseText =
    "This is an experimental feature. The feature will most probably work for simple databases. Most "
    "important issues:<br>1. Existing generators are ignored (unless the Vorlane naming convention for "
    "generators and their triggers is used).<br>2. Faulty structures, such as a double foreign key "
    "declaration on a single field, will fail.<br>";

} // namespace

// The order matters: the diagram is in place before `BuildModelerParts`, whose last step asks for
// the active and selected diagram, and the parts exist before `ApplyStyle`, which sets the title
// of the simple classes. Loading or making a diagram comes after both.
TfInformationModeler::TfInformationModeler(QWidget* aOwner, TcBaseSession& aSession, bool aEducational)
    : TfDiagram(aOwner, aSession, kDiagramType, StartStyle(aEducational)) {
    setObjectName(QStringLiteral("TfInformationModeler"));
    setWindowTitle(QStringLiteral("Information Modeler"));
    const std::string& styleName = StartStyle(aEducational);
    auto diagram = std::make_unique<TcdSessionClassDiagram>(ScrollBox(), styleName);
    diagram->Init(*Handler());
    SetDiagram(std::move(diagram));
    BuildModelerParts();
    pnlLeft->setMinimumWidth(180);
    {
        // Without the block the new text would run `cbStylesChange` and apply the style there; it
        // is applied once, explicitly, just below.
        const QSignalBlocker block(cbStyles);
        cbStyles->setCurrentText(QString::fromStdString(styleName));
    }
    ApplyStyle(DiagramStyles().GetStyle(styleName));
    Init();
    // A class made from within the diagram has to appear in the lists too. The function captures
    // this window, so the destructor takes it away again.
    ClassDiagram().OnNewClass = [this](cdclass::TcdClassDiagram&) { InitObjects(); };
    if (lbDiagrams->count() == 0) NewDiagram("New diagram");
    QPixmap icon;
    if (LoadPixmapFromConfig(aSession, "VOR_ICON_INFORMATIONMODELER", icon)) setWindowIcon(QIcon(icon));
    // These functions keep a reference to the session, so the session has to outlive the window.
    // They are defaults: a caller may put in others or empty them, and each use deals with an
    // empty one.
    Commands.ForwardEngineering = [&aSession](bool aSketchMode) {
        RunForwardEngineering(aSession, aSketchMode);
    };
    Commands.ReverseEngineering = [&aSession] { RunReverseEngineering(aSession, false); };
    Commands.ClearCSM_CSM2DB = [&aSession] { RunClearCSM_CSM2DB(aSession); };
    Commands.ShowTransformations = [&aSession](TTransformationType aAction,
                                               TcBaseTransformation* aTransformation, bool aCloseOnFinish,
                                               bool aSuppressCreateCache) {
        vor::ShowTransformations(aAction, aSession, false, aTransformation, aCloseOnFinish,
                                 aSuppressCreateCache, false);
    };
    // The window passes itself so that it stays open while the others close. Without a main window
    // there is nothing to close.
    Commands.CloseOtherWindows = [](TfInformationModeler& aWindow) {
        if (TfBaseMain* main = TfBaseMain::Current()) main->CloseForms(false, &aWindow);
    };
    Commands.ExperimentalFeature = [&aSession](const std::string& aIdentifier, const std::string& aCaption,
                                               const std::string& aText) {
        return AskExperimentalFeature(aSession, aIdentifier, aCaption, aText);
    };
    Spreadsheets.CreateImport =
        [&aSession](TcTransaction& aTA, bool aDataOnly, bool aPrepared,
                    const std::vector<std::string>& aFileNames) -> std::unique_ptr<TcBaseTransformation> {
        return std::make_unique<TcTrafoExcelImport>(
            aTA, aSession, aDataOnly ? TExcelImportType::eitData : TExcelImportType::eitStructureAndData,
            aPrepared, aFileNames);
    };
    Spreadsheets.CreateExport =
        [&aSession](TcTransaction& aTA,
                    const std::string& aFileName) -> std::unique_ptr<TcBaseTransformation> {
        return std::make_unique<TcTrafoExcelExport>(aTA, aSession, aFileName);
    };
    // a modeler of a start-up macro line comes and goes beside the one the action keeps
    if (!gInformationModeler) gInformationModeler = this;
}

// Only the registered window clears the pointer, so closing a second modeler leaves the first one
// reachable. The diagram's callback is removed because it would call `InitObjects` on lists of a
// window that is already partly destroyed.
TfInformationModeler::~TfInformationModeler() {
    if (gInformationModeler == this) gInformationModeler = nullptr;
    if (Diagram()) ClassDiagram().OnNewClass = nullptr;
}

TfInformationModeler* TfInformationModeler::Instance() noexcept {
    return gInformationModeler;
}

// The cast is unchecked and relies on the constructor having set this type of diagram.
TcdSessionClassDiagram& TfInformationModeler::ClassDiagram() const {
    return static_cast<TcdSessionClassDiagram&>(*Diagram());
}

// Adds to the base window's layout what only this modeler has. `InitObjects` and
// `UpdateListActions` test the pointers set here, so they can be called before this has run.
void TfInformationModeler::BuildModelerParts() {
    // the simple classes below the objects
    pnlSimpleClasses = new TmPanel(pnlLeft);
    pnlSimpleClasses->setObjectName("pnlSimpleClasses");
    pnlSimpleClasses->SetTitle(QStringLiteral("Simple Classes"));
    lbSimpleClasses = new QListWidget(pnlSimpleClasses->Client());
    lbSimpleClasses->setObjectName("lbSimpleClasses");
    lbSimpleClasses->setDragEnabled(true);
    lbSimpleClasses->setDragDropMode(QAbstractItemView::DragOnly);
    auto* sl = new QVBoxLayout(pnlSimpleClasses->Client());
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(lbSimpleClasses);
    static_cast<QVBoxLayout*>(pnlLeft->layout())->addWidget(pnlSimpleClasses, 1);

    // the notation, the sketch mode and the transformation on the tool bar
    auto* bar = findChild<QWidget*>(QStringLiteral("ControlBar"));
    // The bar is found by its object name, and its layout is taken to be horizontal without a
    // check, so the base window has to keep both.
    auto* barLayout = static_cast<QHBoxLayout*>(bar->layout());
    // Counting from the end keeps the new parts left of the last two items. With 6 items the label
    // goes to 4, the styles to 5, the sketch button to 6 and the synchronize button to 7, which
    // moves the last two to 8 and 9.
    int at = barLayout->count() - 2; // before the stretch and the Tasks button
    auto* lStyle = new QLabel(QStringLiteral("Style:"), bar);
    lStyle->setObjectName("lStyle");
    barLayout->insertWidget(at++, lStyle);
    cbStyles = new QComboBox(bar);
    cbStyles->setObjectName("cbStyles");
    cbStyles->setMaxVisibleItems(20);
    for (const std::string& name : StyleNames())
        cbStyles->addItem(QString::fromStdString(name));
    barLayout->insertWidget(at++, cbStyles);
    sbSketchMode = new QToolButton(bar);
    sbSketchMode->setObjectName("sbSketchMode");
    sbSketchMode->setText(QStringLiteral("Sketch"));
    sbSketchMode->setToolTip(QStringLiteral("Toggle Sketchmode"));
    sbSketchMode->setCheckable(true);
    sbSketchMode->setAutoRaise(true);
    sbSketchMode->setChecked(Session()->Config().ModelerSketchmode());
    barLayout->insertWidget(at++, sbSketchMode);
    acSynchronize = NewAction(*this, "Synchronize", [this] { acSynchronizeExecute(); });
    acSynchronize->setToolTip(QStringLiteral("Transform / Synchronize model"));
    acSynchronize->setShortcut(QKeySequence(Qt::Key_F9));
    addAction(acSynchronize);
    sbSynchronize = new QToolButton(bar);
    sbSynchronize->setObjectName("sbSynchronize");
    sbSynchronize->setDefaultAction(acSynchronize);
    sbSynchronize->setAutoRaise(true);
    barLayout->insertWidget(at++, sbSynchronize);
    // Connected only after the list is filled: the first item added becomes the current one and
    // would otherwise apply that style at once.
    QObject::connect(cbStyles, &QComboBox::currentTextChanged, this,
                     [this] { RunGuarded([this] { cbStylesChange(); }); });
    // `clicked` comes from the user and not from `setChecked`, so showing the stored setting does
    // not write it back.
    QObject::connect(sbSketchMode, &QToolButton::clicked, this,
                     [this] { RunGuarded([this] { sbSketchModeClick(); }); });

    // the canvas's "New Class" comes from the class diagram's own menu; Ctrl+N places one at the cursor
    acNewClassShortCut = NewAction(
        *this, "New Class", [this] { NewClassAt(ScrollBox()->viewport()->mapFromGlobal(QCursor::pos())); });
    acNewClassShortCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // A shortcut works only for an action that belongs to a widget. This one is put in no menu or
    // button here, so it is added to the window itself.
    addAction(acNewClassShortCut);

    // the Tasks menu
    acRefresh->setVisible(false);
    acDiagramImport = NewAction(*this, "Import Diagrams", [this] { acDiagramImportExecute(); });
    acDiagramExport = NewAction(*this, "Export Diagrams", [this] { acDiagramExportExecute(); });
    acReverseEngineering = NewAction(*this, "Reverse engineering", [this] { acReverseEngineeringExecute(); });
    acReverseEngineering->setToolTip(QStringLiteral("Sychronize the database to the PSM and the PIM."));
    acClearDatabase = NewAction(*this, "Clear PSM and database", [this] { acClearDatabaseExecute(); });
    acClearDatabase->setToolTip(QStringLiteral("Clear the PSM and the database."));
    acImportExcel = NewAction(*this, "Import from Excel", [this] { acImportExcelExecute(); });
    acImportExcel->setToolTip(QStringLiteral("Import database from an Excel sheet"));
    acExportExcel = NewAction(*this, "Export to Excel", [this] { acExportExcelExecute(); });
    acExportExcel->setToolTip(QStringLiteral("Export database to an Excel sheet"));
    // Import and export of diagrams are there only when system parts are shown; the other tasks
    // stay visible and do their own checks.
    const bool showSystem = Session()->Config().ShowSystem();
    acDiagramImport->setVisible(showSystem);
    acDiagramExport->setVisible(showSystem);
    pmTasks->addSeparator();
    pmTasks->addActions({acDiagramImport, acDiagramExport, acReverseEngineering, acClearDatabase});
    pmTasks->addSeparator();
    pmTasks->addActions({acImportExcel, acExportExcel});

    // the lists' menus; a double click edits
    acObjectsNew = NewAction(*this, "New", [this] { acObjectsNewExecute(); });
    acObjectsEdit = NewAction(*this, "Edit", [this] { acObjectsEditExecute(); });
    acObjectsDelete = NewAction(*this, "Delete", [this] { acObjectsDeleteExecute(); });
    acSimpleClassesNew = NewAction(*this, "New", [this] { acSimpleClassesNewExecute(); });
    acSimpleClassesEdit = NewAction(*this, "Edit", [this] { acSimpleClassesEditExecute(); });
    acSimpleClassesDelete = NewAction(*this, "Delete", [this] { acSimpleClassesDeleteExecute(); });
    lbObjects->setContextMenuPolicy(Qt::ActionsContextMenu);
    lbObjects->addActions({acObjectsNew, acObjectsEdit, acObjectsDelete});
    lbSimpleClasses->setContextMenuPolicy(Qt::ActionsContextMenu);
    lbSimpleClasses->addActions({acSimpleClassesNew, acSimpleClassesEdit, acSimpleClassesDelete});
    // The double click calls the method directly instead of triggering the action, so the method
    // itself checks that an entry is selected.
    QObject::connect(lbObjects, &QListWidget::itemDoubleClicked, this,
                     [this] { RunGuarded([this] { acObjectsEditExecute(); }); });
    QObject::connect(lbSimpleClasses, &QListWidget::itemDoubleClicked, this,
                     [this] { RunGuarded([this] { acSimpleClassesEditExecute(); }); });
    // With this menu policy Qt opens the menu from the list's actions by itself, without a moment
    // to update them first. Their state therefore has to be right after each change of selection.
    // The diagrams list counts too, because Edit and Delete need a selected diagram.
    for (QListWidget* list : {lbObjects, lbSimpleClasses, lbDiagrams})
        QObject::connect(list, &QListWidget::itemSelectionChanged, this, [this] { UpdateListActions(); });
    UpdateListActions();
}

// Only class styles are offered, since `ApplyStyle` raises an error on a style of another kind.
// The sort compares characters by value, so capitals come before small letters.
std::vector<std::string> TfInformationModeler::StyleNames() const {
    std::vector<std::string> names;
    for (const std::string& name : cdclass::ClassStyleNames())
        if (dynamic_cast<TcdClassStyle*>(DiagramStyles().GetStyle(name))) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// `fModel` is set before the refill because the query of `InitObjects` selects on it.
void TfInformationModeler::SetModel(int32_t aModel) {
    fModel = aModel;
    ClassDiagram().SetModel(aModel);
    InitObjects();
}

// The model is set before the base class makes the diagram, so the diagram and the lists speak of
// the same model. `LoadDiagram` keeps the same order.
void TfInformationModeler::NewDiagram(const std::string& aName) {
    SetModel(1);
    TfDiagram::NewDiagram(aName);
}

void TfInformationModeler::LoadDiagram(int32_t aID, TcdStyle* aForcedStyle) {
    SetModel(1);
    TfDiagram::LoadDiagram(aID, aForcedStyle);
}

// The model number goes along with the names, so call this after `fModel` has its value. The
// session must have its variables: they are used here without a check.
void TfInformationModeler::SetSessionVariables(const TcdClassStyle& aStyle) {
    TcVariables& v = *Session()->Variables();
    v.AddOrUpdate("Modeler.Model", std::to_string(fModel));
    v.AddOrUpdate("Modeler.SimpleClass.Name", aStyle.SimpleClass_Name);
    v.AddOrUpdate("Modeler.SimpleClass.PluralName", aStyle.SimpleClass_PluralName);
    v.AddOrUpdate("Modeler.ComplexClass.Name", aStyle.ComplexClass_Name);
    v.AddOrUpdate("Modeler.ComplexClass.PluralName", aStyle.ComplexClass_PluralName);
    v.AddOrUpdate("Modeler.Attribute.Name", aStyle.Attribute_Name);
    v.AddOrUpdate("Modeler.Attribute.PluralName", aStyle.Attribute_PluralName);
}

// The kind is checked before the base class does anything, so a wrong style, or none, raises an
// error with the diagram, the titles and the variables still as they were.
void TfInformationModeler::ApplyStyle(TcdStyle* aStyle) {
    auto* style = dynamic_cast<TcdClassStyle*>(aStyle);
    if (!style) RaiseInternalError("TfInformationModeler.ApplyStyle", "Not a class diagram style");
    TfDiagram::ApplyStyle(aStyle);
    pnlSimpleClasses->SetTitle(QString::fromStdString(style->SimpleClass_PluralName));
    SetSessionVariables(*style);
}

// The style may have changed while reading, so the box follows the diagram. Its signal is blocked,
// because the style is in use already and must not be applied again.
void TfInformationModeler::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    TfDiagram::LoadFromStream(aStream, aForcedStyle);
    const QSignalBlocker block(cbStyles);
    cbStyles->setCurrentText(QString::fromStdString(Diagram()->Style().Name()));
}

// A text that names no style changes nothing.
void TfInformationModeler::cbStylesChange() {
    TcdStyle* style = DiagramStyles().GetStyle(cbStyles->currentText().toStdString());
    if (style) ApplyStyle(style);
}

bool TfInformationModeler::IsObjectListBox(QListWidget* aListBox) const {
    return TfDiagram::IsObjectListBox(aListBox) || aListBox == lbSimpleClasses;
}

// Only the simple classes are answered here. The other lists, and a null one, are left to the base
// class.
const TcObjectInfo* TfInformationModeler::GetDraggedObjectInfo(QListWidget* aListBox) const {
    if (!aListBox || aListBox != lbSimpleClasses) return TfDiagram::GetDraggedObjectInfo(aListBox);
    return SelectedEntry(aListBox);
}

// The result points into a vector and is null without a selection. The next `InitObjects` makes it
// invalid, so callers take the ID out before they do something that may refill the lists. aListBox
// itself may not be null.
const TcObjectInfo* TfInformationModeler::SelectedEntry(QListWidget* aListBox) const {
    if (aListBox == lbObjects) return TfDiagram::GetDraggedObjectInfo(aListBox);
    QListWidgetItem* item = aListBox->currentItem();
    if (!item || !item->isSelected()) return nullptr;
    const int index = item->data(Qt::UserRole).toInt();
    return index >= 0 && static_cast<size_t>(index) < fSimpleClasses.size()
               ? &fSimpleClasses[static_cast<size_t>(index)]
               : nullptr;
}

// Does nothing until the list of simple classes exists, because the rest uses both lists.
void TfInformationModeler::InitObjects() {
    if (!lbSimpleClasses) return;
    // The selection is kept as SyncIDs, since the rows are sorted by name and shift. When class 57
    // is selected in row 2 and a new class sorts before it, it comes back in row 3 and is found by
    // its ID. More than one selected item is restored.
    auto selected = [](QListWidget* aList, const std::function<const TcObjectInfo*(int)>& aEntry) {
        std::vector<int32_t> ids;
        for (QListWidgetItem* item : aList->selectedItems())
            if (const TcObjectInfo* info = aEntry(item->data(Qt::UserRole).toInt())) ids.push_back(info->ID);
        return ids;
    };
    const std::vector<int32_t> objects = selected(lbObjects, [this](int i) {
        return i >= 0 && static_cast<size_t>(i) < Objects().size() ? &Objects()[static_cast<size_t>(i)]
                                                                   : nullptr;
    });
    const std::vector<int32_t> simple = selected(lbSimpleClasses, [this](int i) {
        return i >= 0 && static_cast<size_t>(i) < fSimpleClasses.size()
                   ? &fSimpleClasses[static_cast<size_t>(i)]
                   : nullptr;
    });
    // Clearing and selecting would report each change, and `UpdateListActions` would then look up
    // indexes while items and vectors do not match. The signals stay off for the whole refill and
    // the actions are updated once at the end.
    const QSignalBlocker b1(lbObjects), b2(lbSimpleClasses);
    lbObjects->setUpdatesEnabled(false);
    lbSimpleClasses->setUpdatesEnabled(false);
    lbObjects_Clear();
    lbSimpleClasses->clear();
    fSimpleClasses.clear();
    // Each part ends with a blank so that the next can follow. For model 1 without system classes
    // the condition becomes "WHERE Model_ = 1 AND IsSystem = 'N' ORDER BY Name".
    const std::string sql = Format("SELECT SyncID, Name, Type_ FROM Orv$Class WHERE Model_ = %d ", {fModel}) +
                            (Session()->Config().ShowSystem() ? "" : "AND IsSystem = 'N' ") + "ORDER BY Name";
    std::unique_ptr<TcQuery> query = CT().ExecQry(sql);
    for (; !query->Eof(); query->Next()) {
        const int32_t id = query->Fields(0).AsInteger();
        const std::string name = query->Fields(1).AsString();
        // One query serves both lists: rows of type "C" go to the objects, the rest to the simple
        // classes.
        if (query->Fields(2).AsString() == "C") {
            lbObjects_Add(id, name, "");
            // The last row is the one just added, which holds as long as items are appended and
            // the list does not sort them itself.
            if (std::find(objects.begin(), objects.end(), id) != objects.end())
                lbObjects->item(lbObjects->count() - 1)->setSelected(true);
            continue;
        }
        auto* item = new QListWidgetItem(QString::fromStdString(name), lbSimpleClasses);
        // The size before the entry is added is the index it will get, so the first item holds 0.
        // This line has to stay above the `push_back`.
        item->setData(Qt::UserRole, static_cast<int>(fSimpleClasses.size()));
        fSimpleClasses.push_back({id, name, "", -1});
        if (std::find(simple.begin(), simple.end(), id) != simple.end()) item->setSelected(true);
    }
    lbObjects->setUpdatesEnabled(true);
    lbSimpleClasses->setUpdatesEnabled(true);
    UpdateListActions();
}

// A class may be on a diagram only once, so a second drop raises an error that names it. The
// source list decides whether the class is added as a complex or a simple one.
void TfInformationModeler::AddObjectToDiagram(QListWidget* aSource, const TcObjectInfo& aObjectInfo,
                                              int32_t aX, int32_t aY) {
    if (ClassDiagram().Classes().Find(aObjectInfo.ID))
        RaiseUserErrorFmt("Class '%s' already added to diagram", {aObjectInfo.Name});
    ClassDiagram().AddClass(aSource == lbObjects, aObjectInfo.ID, aX, aY, true);
}

// Without an active diagram there is nothing to place the class on. The lists are read again
// afterwards so that the new class shows up in them.
void TfInformationModeler::NewClassAt(QPoint aPoint) {
    if (ActiveDiagram() < 0) return;
    ClassDiagram().NewComplexClassAt(aPoint);
    InitObjects();
}

// The test at the top covers calls that come before the actions are made. New needs an active
// diagram only, while Edit and Delete also need a selected diagram and a selected entry.
void TfInformationModeler::UpdateListActions() {
    if (!acObjectsEdit || !acSimpleClassesEdit) return;
    const bool diagramSelected = SelectedDiagramID() >= 0;
    acObjectsEdit->setEnabled(diagramSelected && SelectedEntry(lbObjects));
    acObjectsDelete->setEnabled(diagramSelected && SelectedEntry(lbObjects));
    acSimpleClassesEdit->setEnabled(diagramSelected && SelectedEntry(lbSimpleClasses));
    acSimpleClassesDelete->setEnabled(diagramSelected && SelectedEntry(lbSimpleClasses));
    acObjectsNew->setEnabled(ActiveDiagram() >= 0);
    acSimpleClassesNew->setEnabled(ActiveDiagram() >= 0);
}

void TfInformationModeler::acObjectsNewExecute() {
    if (ActiveDiagram() >= 0) ClassDiagram().NewComplexClass();
}

void TfInformationModeler::acSimpleClassesNewExecute() {
    if (ActiveDiagram() >= 0) ClassDiagram().NewSimpleClass();
}

void TfInformationModeler::acObjectsEditExecute() {
    if (const TcObjectInfo* entry = SelectedEntry(lbObjects)) ClassDiagram().EditComplexClass(entry->ID);
}

void TfInformationModeler::acSimpleClassesEditExecute() {
    if (const TcObjectInfo* entry = SelectedEntry(lbSimpleClasses)) ClassDiagram().EditSimpleClass(entry->ID);
}

void TfInformationModeler::DeleteEntry(QListWidget* aListBox, bool aComplex) {
    const TcObjectInfo* entry = SelectedEntry(aListBox);
    if (!entry || SelectedDiagramID() < 0) return;
    // The ID is copied because the entry lies in a vector that a refill replaces, and the question
    // and the deletion below can both lead to one.
    const int32_t id = entry->ID;
    const TcVariable* variable = Session()->Variables()->FindVariable(aComplex ? "Modeler.ComplexClass.Name"
                                                                               : "Modeler.SimpleClass.Name");
    // The word follows the notation in use: a style that calls its complex class "Class" asks
    // whether to delete the Class. Without the variable the word stays empty.
    const std::string word = variable ? variable->AsString() : std::string();
    if (!Dialogs.Confirm(Format("Are you sure you want to delete the %s?", {word}))) return;
    if (aComplex)
        ClassDiagram().DeleteComplexClass(id);
    else
        ClassDiagram().DeleteSimpleClass(id);
    // The deleted class leaves the list only by reading the classes again.
    InitObjects();
}

void TfInformationModeler::acObjectsDeleteExecute() {
    DeleteEntry(lbObjects, true);
}

void TfInformationModeler::acSimpleClassesDeleteExecute() {
    DeleteEntry(lbSimpleClasses, false);
}

// The setting is kept for the next modeler, whose button starts from it. Synchronizing reads the
// button itself.
void TfInformationModeler::sbSketchModeClick() {
    Session()->Config().SetModelerSketchmode(sbSketchMode->isChecked());
}

// A client without this hook gets no notice and simply goes on, unlike the commands run by
// `RunCommand`, which raise an error when not connected.
bool TfInformationModeler::Experimental(const std::string& aIdentifier, const std::string& aCaption,
                                        const std::string& aText) {
    return !Commands.ExperimentalFeature || Commands.ExperimentalFeature(aIdentifier, aCaption, aText);
}

void TfInformationModeler::CloseOtherWindows() {
    if (Commands.CloseOtherWindows) Commands.CloseOtherWindows(*this);
}

namespace {
//! Runs a command of the window; one the client has not connected says so.
template <class F, class... A> void RunCommand(const F& aCommand, A&&... aArgs) {
    // Calling an empty function would throw `std::bad_function_call`; this check turns that into a
    // message for the user.
    if (!aCommand) RaiseUserError("This command is not available in this client.");
    aCommand(std::forward<A>(aArgs)...);
}
} // namespace

// The notice comes before the other windows are closed, so Cancel leaves everything open.
void TfInformationModeler::acSynchronizeExecute() {
    if (!Experimental("InformationModeler.Synchronize", "Synchronize", kSynchronizeText)) return;
    CloseOtherWindows();
    RunCommand(Commands.ForwardEngineering, sbSketchMode->isChecked());
}

// The checks and questions come first, and only then are windows closed and the model changed.
// Afterwards the classes may be different ones, so both the lists and the diagram are read again.
void TfInformationModeler::acReverseEngineeringExecute() {
    ProhibitOnLiveDatabase(*Session());
    if (!Experimental("InformationModeler.ReverseEngineering", "Reverse engineering", kReverseText)) return;
    if (!Dialogs.ConfirmWarning(
            "Warning: executing this option will override the existing PIM. Continue reverse engineering?"))
        return;
    CloseOtherWindows();
    RunCommand(Commands.ReverseEngineering);
    InitObjects();
    acRefreshExecute();
}

// As with reverse engineering, refusal and doubt come before the first step that has an effect:
// the live check, the warning, then the closing of windows.
void TfInformationModeler::acClearDatabaseExecute() {
    ProhibitOnLiveDatabase(*Session());
    if (!Dialogs.ConfirmWarning(
            "Warning: executing this option will clear the PSM and generate a clear script for the database. "
            "Continue?"))
        return;
    CloseOtherWindows();
    RunCommand(Commands.ClearCSM_CSM2DB);
}

void TfInformationModeler::RunTransformation(TTransformationType aAction,
                                             TcBaseTransformation* aTransformation, bool aCloseOnFinish,
                                             bool aSuppressCreateCache) {
    RunCommand(Commands.ShowTransformations, aAction, aTransformation, aCloseOnFinish, aSuppressCreateCache);
}

void TfInformationModeler::acImportExcelExecute() {
    // Tested before the questions, so that a client without Excel import does not let the user
    // answer them and clear the model first.
    if (!Spreadsheets.CreateImport) RaiseUserError("This command is not available in this client.");
    // The number goes in as the proposed choice and comes back as the chosen one: 1 is the
    // prepared sheet, 0 the standard one.
    int kind = 1;
    if (!Dialogs.Choose("Import type",
                        "Import:", {"Standard Excel sheet(s)", "Vorlane prepared Excel sheet(s)"}, kind))
        return;
    const bool prepared = kind == 1;
    // System classes do not count. In a model without classes of its own there is nothing to clear
    // or keep, so the next question is skipped and structure and data are both imported.
    const bool hasClasses = CT().GetDBInt("SELECT Count(*) Nr FROM Orv$Class WHERE IsSystem = 'N'") > 0;
    bool dataOnly = false;
    if (hasClasses) {
        std::vector<std::string> items;
        // On a live database clearing is not offered, which leaves importing data only.
        if (!Session()->IsLiveDatabase()) items.push_back("Clear the PIM and the database before importing");
        items.push_back("Import data only");
        // The last choice is proposed, and that is data only in both cases: index 1 of two items
        // or index 0 of one. Because its index differs, the answer is compared by text.
        int pick = static_cast<int>(items.size()) - 1;
        if (!Dialogs.Choose("Import type", "Import:", items, pick)) return;
        dataOnly = items[static_cast<size_t>(pick)] == "Import data only";
    }
    CloseOtherWindows();
    // the lists and the diagram follow what the runs made, also when one fails or a dialog is cancelled
    struct TReload {
        TfInformationModeler& W;
        ~TReload() {
            // This runs at each way out below, also while an exception passes through. A
            // destructor may not throw there, so the work goes through `RunGuarded`. The returns
            // above this object need no reload, since nothing has changed by then.
            RunGuarded([this] {
                W.InitObjects();
                W.acRefreshExecute();
            });
        }
    } reload{*this};
    if (hasClasses && !dataOnly) RunTransformation(taClearPIMCSMDB, nullptr, true, true);
    int source = 0;
    if (!Dialogs.Choose("Import files", "Import:", {"Single Excel file", "Folder containing Excel files"},
                        source))
        return;
    std::string chosen;
    std::vector<std::string> files;
    if (source == 0) {
        chosen = Session()->GetUserSetting("Modeler.ImportExcel.FileName", "");
        if (!Dialogs.OpenFile("Import", ".xls", kExcelFilter, chosen)) return;
        files.push_back(chosen);
    } else {
        if (!Dialogs.Folder("Select folder containing the Excel files", chosen)) return;
        // the workbook reader reads both formats
        for (const char* mask : {"*.xls", "*.xlsx"}) {
            TStringList found;
            ScanFolder(chosen, mask, found, false);
            // A name that the scan gives without a full path is joined to the chosen folder:
            // "a.xls" in "/data" becomes "/data/a.xls". Absolute names stay as they are.
            for (const auto& item : found)
                files.push_back(std::filesystem::path(item.Str).is_absolute()
                                    ? item.Str
                                    : (std::filesystem::path(chosen) / item.Str).string());
        }
        // The folder is scanned once per extension, so without sorting the .xls files would come
        // before the .xlsx ones. Now a.xls, b.xlsx and c.xls are imported in that order.
        std::sort(files.begin(), files.end());
    }
    Session()->SetUserSetting("Modeler.ImportExcel.FileName", chosen);
    // One object goes through all the phases, so what it did in the first run is at hand in the
    // next. It stays owned here and must live until the last run; the runs get a plain pointer.
    std::unique_ptr<TcBaseTransformation> import =
        Spreadsheets.CreateImport(CT().TA(), dataOnly, prepared, files);
    // the phases: the tables, then the data; with the structure the model's names follow the reverse
    // engineering
    RunTransformation(taDefault, import.get(), true, true);
    RunTransformation(taDefault, import.get(), true, true);
    if (!dataOnly) {
        RunTransformation(taReverseEngineering, nullptr, true, true);
        RunTransformation(taDefault, import.get(), true, true);
    }
    // the database brought in line with the model; the cache database is rebuilt
    RunTransformation(taForwardEngineering, nullptr, true, false);
}

// The hook is tested before the file is asked for. The chosen name is stored before the run, so it
// is proposed again even when the export fails.
void TfInformationModeler::acExportExcelExecute() {
    if (!Spreadsheets.CreateExport) RaiseUserError("This command is not available in this client.");
    std::string file = Session()->GetUserSetting("Modeler.ExportExcel.FileName", "");
    if (!Dialogs.SaveFile("Export", ".xls", kExcelFilter, file)) return;
    Session()->SetUserSetting("Modeler.ExportExcel.FileName", file);
    std::unique_ptr<TcBaseTransformation> exporter = Spreadsheets.CreateExport(CT().TA(), file);
    RunTransformation(taDefault, exporter.get(), true, true);
}

void TfInformationModeler::acDiagramExportExecute() {
    std::string file;
    if (!Dialogs.SaveFile("Export Diagram", ".xml", kXmlFilter, file)) return;
    ExportDiagrams(file);
    Dialogs.Message("Export done.");
}

// The message appears only when the import returns normally; an error leaves this method before
// it. The export does the same.
void TfInformationModeler::acDiagramImportExecute() {
    std::string file;
    if (!Dialogs.OpenFile("Import Diagram", ".xml", kXmlFilter, file)) return;
    ImportDiagrams(file);
    Dialogs.Message("Import done.");
}

// Used for writing the file, where an Identifier stands in place of the SyncID. A class that is
// not found gives an empty text.
std::string TfInformationModeler::ClassIdentifier(int32_t aSyncID) {
    std::unique_ptr<TcQuery> q = CT().CreateQry("SELECT Identifier FROM Orv$Class WHERE SyncID = :SyncID");
    q->ParamByName("SyncID").SetAsInteger(aSyncID);
    q->Open();
    return q->Eof() ? std::string() : q->Fields(0).AsString();
}

// The way back when reading the file, giving the SyncID that the class has in this database. When
// it returns false, the two results are left unchanged; otherwise they come from the first row.
bool TfInformationModeler::ClassByIdentifier(const std::string& aIdentifier, int32_t& aSyncID,
                                             std::string& aType) {
    std::unique_ptr<TcQuery> q =
        CT().CreateQry("SELECT SyncID, Type_ FROM Orv$Class WHERE Identifier = :Identifier");
    q->ParamByName("Identifier").SetAsString(aIdentifier);
    q->Open();
    if (q->Eof()) return false;
    aSyncID = q->Fields(0).AsInteger();
    aType = q->Fields(1).AsString();
    return true;
}

// The classes and lines are read from the live diagram, so each diagram is made active in turn,
// and the last one exported stays active.
void TfInformationModeler::ExportDiagrams(const std::string& aFileName) {
    TcXMLNode root("Diagrams");
    // IDs and names are copied first, so the loop does not depend on the list while it switches
    // diagrams.
    std::vector<std::pair<int32_t, std::string>> entries;
    for (int i = 0; i < lbDiagrams->count(); ++i)
        entries.emplace_back(lbDiagrams->item(i)->data(Qt::UserRole).toInt(),
                             lbDiagrams->item(i)->text().toStdString());
    for (const auto& [id, name] : entries) {
        SetActiveDiagram(id);
        TcXMLNode* diagram = root.Add(std::make_unique<TcXMLNode>("Diagram"));
        diagram->Add("Name", name);
        diagram->Add("Style", Diagram()->Style().Name());
        const std::vector<TcdBaseClass*> classes = ClassDiagram().Classes().Items();
        for (TcdBaseClass* c : classes) {
            TcXMLNode* node = diagram->Add(std::make_unique<TcXMLNode>("Class"));
            node->Add("Identifier", ClassIdentifier(c->SyncID()));
            node->Add("X", std::to_string(c->Left()));
            node->Add("Y", std::to_string(c->Top()));
        }
        for (TcdBaseClass* c : classes)
            for (TcdLine* line : c->Lines()) {
                auto* to = dynamic_cast<TcdBaseClass*>(line->ToObject());
                // A line is written only from the class where it starts, so it does not appear a
                // second time when its other end lists it as well. A line that does not end at a
                // class is left out.
                if (line->FromObject() != c || !to) continue;
                auto node = std::make_unique<TcXMLNode>("Line");
                node->Add("FromClass", ClassIdentifier(c->SyncID()));
                node->Add("ToClass", ClassIdentifier(to->SyncID()));
                for (TcdLineCon* connector : line->Connectors()) {
                    // Only connectors with a position of their own are kept; one that is placed
                    // automatically holds nothing to restore.
                    if (connector->AutoPosition()) continue;
                    TcXMLNode* point = node->Add(std::make_unique<TcXMLNode>("Connector"));
                    point->Add("X", std::to_string(connector->Left()));
                    point->Add("Y", std::to_string(connector->Top()));
                }
                // The two class names are attributes and do not count as nodes, so the count is
                // the number of connectors. A line without them is not written: the import adds no
                // lines itself but looks among those that the placed classes already have.
                if (node->NodeCount() > 0) diagram->Add(std::move(node));
            }
    }
    SaveXMLToFile(root, aFileName);
}

void TfInformationModeler::ImportDiagrams(const std::string& aFileName) {
    std::unique_ptr<TcXMLNode> document = LoadXMLFromFile(aFileName, xrmSimplifyText);
    // A file with another root changes no diagram; the method then only reads the list again and
    // opens its first diagram.
    if (document->NodeCount() == 1 && document->Nodes(0)->Name() == "Diagrams") {
        TcXMLNode& top = *document->Nodes(0);
        // The open diagram is let go before its row is deleted. The import replaces the diagrams
        // of this type instead of adding to them, and the deletion is committed before the first
        // new one is stored.
        SetActiveDiagram(-1);
        CT().ExecSQL(Format("DELETE FROM Orv$Diagram WHERE Orv$DiagramType = '%s'", {DiagramType()}));
        Handler()->Commit();
        cdclass::TcdClassDiagram& d = ClassDiagram();
        for (int i = 0; i < top.NodeCount(); ++i) {
            TcXMLNode& element = *top.Nodes(i);
            if (element.Name() != "Diagram") continue;
            const std::string name = Attribute(element, "Name");
            Storage().InsertDiagram(name);
            Handler()->Commit();
            // The new row must be in the list before `SelectDiagramByName` can find it. The
            // classes and lines that follow go to the diagram selected there.
            InitDiagrams();
            // With the grid on, the positions from the file could be moved to the nearest grid
            // point. The object below turns it on again at the end of each diagram, also when a
            // wrong coordinate raises an error.
            d.SetSnapToGrid(false);
            struct TSnapBack {
                cdclass::TcdClassDiagram& D;
                ~TSnapBack() { D.SetSnapToGrid(true); }
            } snapBack{d};
            SelectDiagramByName(name);
            // A diagram without a style, or with one that is not known here, keeps the current
            // style. The box follows with its signal blocked, so the style is applied once.
            if (element.Values().HasName("Style"))
                if (TcdStyle* style = DiagramStyles().GetStyle(Attribute(element, "Style"))) {
                    ApplyStyle(style);
                    const QSignalBlocker block(cbStyles);
                    cbStyles->setCurrentText(QString::fromStdString(style->Name()));
                }
            for (int j = 0; j < element.NodeCount(); ++j) {
                TcXMLNode& child = *element.Nodes(j);
                if (child.Name() == "Class") {
                    int32_t syncID = 0;
                    std::string type;
                    // A class that this model does not have is skipped, and its lines are skipped
                    // with it. Of a class that is listed twice the first position counts.
                    if (!ClassByIdentifier(Attribute(child, "Identifier"), syncID, type)) continue;
                    if (d.Classes().Find(syncID)) continue;
                    d.AddClass(type != "S", syncID, IntValue(child, "X"), IntValue(child, "Y"), true);
                } else if (child.Name() == "Line") {
                    // Both ends must be on the diagram already, so the lines have to come after
                    // the classes in the file, as the export writes them.
                    int32_t fromID = 0, toID = 0;
                    std::string type;
                    if (!ClassByIdentifier(Attribute(child, "FromClass"), fromID, type) ||
                        !ClassByIdentifier(Attribute(child, "ToClass"), toID, type))
                        continue;
                    TcdBaseClass* from = d.Classes().Find(fromID);
                    TcdBaseClass* to = d.Classes().Find(toID);
                    if (!from || !to) continue;
                    TcdLine* line = nullptr;
                    for (TcdLine* candidate : from->Lines()) {
                        if (candidate->FromObject() != from || candidate->ToObject() != to) continue;
                        // The line must still have the form it got when the classes were added: no
                        // parts, three for a three-part line or one for a straight line. When two
                        // lines join the same classes, the first has more parts once its
                        // connectors are in, so the next element finds the second line.
                        const size_t parts = candidate->Parts().size();
                        const bool initial = parts == 0 ||
                                             (candidate->LineType() == lt3PLine && parts == 3) ||
                                             (candidate->LineType() == ltStraightLine && parts == 1);
                        if (initial) {
                            line = candidate;
                            break;
                        }
                    }
                    if (!line) continue;
                    // the file holds the connector's top left; its centre is half the
                    // connector, click area included, further on
                    const TcdStyle& style = d.Style();
                    // With a connector 9 wide and a click area of 3 the half is 9 / 2 + 3 = 7, as
                    // the division drops the fraction, and `ieWidth` then converts the 7. The
                    // height goes the same way.
                    const int32_t halfWidth =
                        d.ieWidth(style.ConnectorWidth() / 2 + style.ConnectorClickArea());
                    const int32_t halfHeight =
                        d.ieHeight(style.ConnectorHeight() / 2 + style.ConnectorClickArea());
                    for (int k = 0; k < child.NodeCount(); ++k) {
                        TcXMLNode& connector = *child.Nodes(k);
                        const int32_t x = ConnectorValue(connector, "X") + halfWidth;
                        const int32_t y = ConnectorValue(connector, "Y") + halfHeight;
                        // The parts are looked up again for each connector, because the split
                        // before it has changed them.
                        if (line->Parts().empty()) continue;
                        const std::vector<TcdLinePart*>& parts = line->Parts();
                        // The part to split lies at the end, so the connectors keep the order of
                        // the file. A three-part line is split in its middle part, index 1 of 3;
                        // when that gives four parts, the next split takes index 2, behind the
                        // connector just made. A straight line is split in its last part.
                        TcdLinePart* part = line->LineType() == lt3PLine && parts.size() >= 2
                                                ? parts[parts.size() - 2]
                                                : parts.back();
                        line->SplitLinePart(part, x, y);
                    }
                }
            }
        }
    }
    // After the import the list is read again and its first diagram opened, whichever diagram was
    // active before. With an empty list none is opened.
    InitDiagrams();
    if (lbDiagrams->count() > 0) {
        lbDiagrams->clearSelection();
        lbDiagrams->item(0)->setSelected(true);
        lbDiagrams->setCurrentRow(0);
        SetActiveDiagram(lbDiagrams->item(0)->data(Qt::UserRole).toInt());
    }
}

// The text up to the first blank is the command, in capitals or not, and the rest is its argument.
// From importdiagrams "my file.xml" the quotes are removed, which leaves my file.xml with its
// blank. Other commands are ignored.
void TfInformationModeler::ExecuteMacro(const std::string& aMacro) {
    const size_t blank = aMacro.find(' ');
    const std::string command = UpperCase(aMacro.substr(0, blank));
    std::string argument = blank == std::string::npos ? std::string() : aMacro.substr(blank + 1);
    if (command != "IMPORTDIAGRAMS") return;
    argument.erase(std::remove(argument.begin(), argument.end(), '"'), argument.end());
    ImportDiagrams(argument);
}

// The constructor registers the window, so a second call finds the same one and only raises it.
// Only a new window is placed in the area; without an area it is shown on its own. The caller gets
// a reference and does not own the window.
TfInformationModeler& ShowInformationModeler(TcBaseSession& aSession, QMdiArea* aArea) {
    TfInformationModeler* window = TfInformationModeler::Instance();
    if (!window) {
        window = new TfInformationModeler(nullptr, aSession);
        if (aArea) ShowAsMDIChild(*aArea, *window);
    }
    if (!aArea) window->show();
    window->raise();
    return *window;
}

} // namespace vor
