/*
 * Builds the two read-only documentation browsers, one for processes and one for workflow actions,
 * on a shared base window with a tree on the left and a stack of an HTML page and a diagram page
 * on the right. Each tree item carries a kind and an ID, and making an item current is what
 * fetches its page or loads its diagram. Printing works the same way: it makes items current one
 * after another and prints whatever is then on show. A subclass constructor registers its style,
 * calls CreateWindow and then BuildTree, and OpenRequested afterwards moves to the row asked for.
 */
#include "desktop/diagrams/browser_windows.hpp"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPrinter>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "desktop/diagrams/base_diagram_window.hpp"
#include "desktop/help_window.hpp"
#include "desktop/html_view.hpp"
#include "desktop/session/main_window.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram_session/diagram_storage.hpp"
#include "diagram_session/process_diagram.hpp"
#include "diagram_session/workflow_diagram.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/workflow/browser_pages.hpp"

namespace vor {

namespace {

// Both values sit in column 0 of a tree item: AddItem writes them, ItemKind and ItemID read them
// back.
constexpr int cKindRole = Qt::UserRole;
constexpr int cIDRole = Qt::UserRole + 1;

//! The level of an item: 0 for the top-level ones.
int Level(const QTreeWidgetItem* aItem) {
    // Counts the parents. A process in the alphabetical list is at level 1, the same process below
    // a role group at level 2.
    int level = 0;
    for (const QTreeWidgetItem* p = aItem->parent(); p; p = p->parent())
        ++level;
    return level;
}

// Prints without a dialog, on the printer QPrinter picks by default. Each call is a print job of
// its own, named after the title.
void PrintDocument(QTextDocument& aDocument, const std::string& aTitle) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(aTitle));
    aDocument.print(&printer);
}

} // namespace

// ---------------------------------------------------------------- the shared window

TfBaseBrowser::TfBaseBrowser(QWidget* aOwner, TcBaseSession& aSession, int32_t aRequestedID,
                             const TKinds& aKinds)
    : TfBaseDB(aOwner, aSession, nullptr, nullptr), fRequestedID(aRequestedID), fKinds(aKinds) {
    // OnPrintDiagram ends in TcdDiagram's own Print, so a diagram printer is put in place before
    // anything can be printed.
    InstallDesktopDiagramPrinter();
    // PrintCurrent calls this member and OnPrintDiagram without testing them, so a replacement
    // must be callable.
    OnPrintHTML = PrintDocument;
    OnPrintDiagram = [](TcdDiagram& aDiagram, const std::string& aTitle) { aDiagram.Print(aTitle); };
}

TfBaseBrowser::~TfBaseBrowser() {
    // the items' data goes with the tree; the diagram before the scroll box that shows it
    fDiagram.reset();
}

// Needs to run once, before BuildTree, which uses the tree, the pages and the diagram made here.
// The widgets belong to their Qt parents; only the diagram is held by fDiagram.
void TfBaseBrowser::CreateWindow(const TMakeDiagram& aMakeDiagram, const QString& aCaption) {
    setWindowTitle(aCaption);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fSplitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(fSplitter);

    pnlTree = new QWidget(fSplitter);
    pnlTree->setObjectName("mTree");
    auto* treeLayout = new QVBoxLayout(pnlTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    TreeView = new QTreeWidget(pnlTree);
    TreeView->setObjectName("TreeView");
    TreeView->setHeaderHidden(true);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    treeLayout->addWidget(TreeView);

    nb = new QStackedWidget(fSplitter);
    nb->setObjectName("nb");
    HTML = new TcHTMLView(nb);
    HTML->setObjectName("HTML");
    HTML->document()->setDefaultFont(QFont(QStringLiteral("Tahoma")));
    HTML->setContextMenuPolicy(Qt::CustomContextMenu);
    // The order of the two addWidget calls on nb matters: TreeViewChange and PrintCurrent take
    // index 0 for the HTML page and index 1 for the diagram page.
    nb->addWidget(HTML);
    auto* diagramPage = new QWidget(nb);
    diagramPage->setObjectName("DIAGRAM");
    auto* diagramLayout = new QVBoxLayout(diagramPage);
    diagramLayout->setContentsMargins(0, 0, 0, 0);
    diagramLayout->setSpacing(0);
    auto* bar = new QWidget(diagramPage);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->addWidget(new QLabel(QStringLiteral("Zoom"), bar));
    cbZoom = new QComboBox(bar);
    cbZoom->setObjectName("cbZoom");
    cbZoom->setEditable(true);
    cbZoom->addItems({"50", "80", "100", "110", "120", "150", "175", "200", "300"});
    cbZoom->setEditText("100");
    barLayout->addWidget(cbZoom);
    barLayout->addStretch(1);
    diagramLayout->addWidget(bar);
    fScrollBox = new TcdScrollBox(diagramPage);
    fScrollBox->setObjectName("ScrollBox");
    fScrollBox->setFrameShape(QFrame::NoFrame);
    fScrollBox->setContextMenuPolicy(Qt::CustomContextMenu);
    diagramLayout->addWidget(fScrollBox, 1);
    nb->addWidget(diagramPage);
    // Only the right-hand side takes up extra width when the window is resized; the tree keeps its
    // own.
    fSplitter->setStretchFactor(1, 1);
    fSplitter->setSizes({220, 700});

    acPrint = NewAction(*this, "&Print", [this] { acPrintExecute(); });
    acPrintAll = NewAction(*this, "Print all", [this] { acPrintAllExecute(); });
    acPrintSelected = NewAction(*this, "Print selected", [this] { acPrintSelectedExecute(); });
    pm = new QMenu(this);
    pm->addActions({acPrint, acPrintAll});
    pmTree = new QMenu(this);
    pmTree->addActions({acPrintSelected, acPrintAll});
    // The page and the diagram share one menu, since printing the current item means the same on
    // both. The actions are refreshed just before the menu opens.
    for (QWidget* w : {static_cast<QWidget*>(HTML), static_cast<QWidget*>(fScrollBox)})
        QObject::connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& aAt) {
            acPrintUpdate();
            pm->popup(w->mapToGlobal(aAt));
        });
    // a right-button press selects the item under the mouse before the menu
    QObject::connect(TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& aAt) {
        if (QTreeWidgetItem* item = TreeView->itemAt(aAt)) TreeView->setCurrentItem(item);
        acPrintUpdate();
        pmTree->popup(TreeView->viewport()->mapToGlobal(aAt));
    });
    // Selection by mouse, by keyboard and by code all arrive here, and the handler has finished
    // when setCurrentItem returns. ShowAndPrint depends on that.
    QObject::connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* aItem) {
        RunGuarded([&] { TreeViewChange(aItem); });
        acPrintUpdate();
    });
    // Connected after the box has received its list and the text 100: cbZoomChange uses fDiagram,
    // which is not made until the next step.
    QObject::connect(cbZoom, &QComboBox::currentTextChanged, this,
                     [this] { RunGuarded([this] { cbZoomChange(); }); });

    // The diagram comes last because it is built on the scroll box. The subclass supplies the
    // maker, so this code needs no knowledge of the diagram class.
    fDiagram = aMakeDiagram(fScrollBox);
    fDiagram->SetReadOnly(true);
    // The hidden tree is still filled and still holds the current item, because pages are shown
    // through it in this mode too.
    if (fRequestedID > 0) {
        // one page: no tree, no printing of all
        pnlTree->hide();
        // Handle 1 is the bar between the two panes; Qt keeps handle 0 hidden by itself.
        fSplitter->handle(1)->hide();
        // Both menus hold this same action, so hiding it once removes it from each.
        acPrintAll->setVisible(false);
    }
    acPrintUpdate();
}

// Gives 0 for no item and for an item without a stored kind, such as a role group. Kind 0
// therefore means "has no page", and TreeViewChange and PrintNodes pass over it.
int TfBaseBrowser::ItemKind(const QTreeWidgetItem* aItem) {
    return aItem ? aItem->data(0, cKindRole).toInt() : 0;
}

int32_t TfBaseBrowser::ItemID(const QTreeWidgetItem* aItem) {
    return aItem ? aItem->data(0, cIDRole).toInt() : 0;
}

bool TfBaseBrowser::Dutch() const {
    return Session() && Session()->Language() == lNL;
}

// Made on first use and then kept, so the language and the permission are those of the first call;
// a later change of either does not reach an existing object.
TcBrowserPages& TfBaseBrowser::Pages() {
    if (!fPages)
        fPages = std::make_unique<TcBrowserPages>(
            CT(), Dutch(), Session() && Session()->User().HasPermission("VIEW_EXTRA_PROCESS_INFO"));
    return *fPages;
}

// Without a parent the item becomes a top-level one. The tree owns it either way, so callers must
// not delete the result.
QTreeWidgetItem* TfBaseBrowser::AddItem(QTreeWidgetItem* aParent, const std::string& aText, int aKind,
                                        int32_t aID) {
    auto* item = aParent ? new QTreeWidgetItem(aParent) : new QTreeWidgetItem(TreeView);
    item->setText(0, QString::fromStdString(aText));
    item->setData(0, cKindRole, aKind);
    item->setData(0, cIDRole, aID);
    return item;
}

// The query must return ID and Name. The row whose ID equals the requested one is remembered for
// OpenRequested.
void TfBaseBrowser::AddChildren(QTreeWidgetItem* aParent, const std::string& aSQL, int aKind) {
    for (auto q = CT().ExecQry(aSQL); !q->Eof(); q->Next()) {
        const int32_t id = q->FieldByName("ID").AsInteger();
        QTreeWidgetItem* item = AddItem(aParent, q->FieldByName("Name").AsString(), aKind, id);
        if (id == fRequestedID) fRequestedNode = item;
    }
}

// The rows come sorted by name and not by role, so the group is looked up by its text for every
// row and made when a role first turns up. Rows A/Clerk, B/Manager, C/Clerk give Clerk with A and
// C, and Manager with B. An entry with two roles appears in both groups.
void TfBaseBrowser::AddRoleGroups(QTreeWidgetItem* aParent, const std::string& aSQL, int aKind) {
    for (auto q = CT().ExecQry(aSQL); !q->Eof(); q->Next()) {
        const QString role = QString::fromStdString(q->FieldByName("Role_").AsString());
        QTreeWidgetItem* group = nullptr;
        for (int i = 0; i < aParent->childCount() && !group; ++i)
            if (aParent->child(i)->text(0) == role) group = aParent->child(i);
        if (!group) {
            // Made without AddItem and so without a kind: selecting a group leaves the page on
            // show as it is.
            group = new QTreeWidgetItem(aParent);
            group->setText(0, role);
        }
        AddItem(group, q->FieldByName("Name").AsString(), aKind, q->FieldByName("ID").AsInteger());
    }
}

void TfBaseBrowser::BuildTree() {
    TWaitCursor wait;
    TreeView->setUpdatesEnabled(false);
    // Stays in force to the end of the method, so neither clearing and filling the tree nor
    // setting the first current item runs the change handler. That is why TreeViewChange and
    // acPrintUpdate are called by hand below.
    const QSignalBlocker block(TreeView);
    try {
        TreeView->clear();
        // The old items are gone after clear(), so the pointer must not outlive them.
        fRequestedNode = nullptr;
        FillTree();
    } catch (...) {
        // Without this a failing query would leave the tree unpainted for good.
        TreeView->setUpdatesEnabled(true);
        throw;
    }
    TreeView->setUpdatesEnabled(true);
    if (TreeView->topLevelItemCount() > 0) {
        TreeView->setCurrentItem(TreeView->topLevelItem(0));
        TreeViewChange(TreeView->topLevelItem(0));
    }
    acPrintUpdate();
}

// Runs with signals on, so setting the item also shows its page. When no row matched, the first
// item's page stays.
void TfBaseBrowser::OpenRequested() {
    if (fRequestedNode) TreeView->setCurrentItem(fRequestedNode);
}

// A missing row or a null Data field loads nothing; the canvas then stays empty, as TreeViewChange
// cleared it beforehand. The field holds the packed form, which must go through Unpack before the
// diagram can read it.
void TfBaseBrowser::LoadDiagramData(TcQuery& aQuery) {
    if (aQuery.Eof() || aQuery.FieldByName("Data").IsNull()) return;
    TMemoryStream packed;
    aQuery.FieldByName("Data").SaveToStream(packed);
    TMemoryStream stream(TcBaseDiagramStorage::Unpack(packed.ToString()));
    fDiagram->LoadFromStream(stream);
}

// Shows what belongs to an item. PageText supplies the text for kinds that are not diagrams. The
// "Diagrams" heading only turns to the diagram page, which keeps the diagram loaded last.
void TfBaseBrowser::TreeViewChange(QTreeWidgetItem* aItem) {
    const int kind = ItemKind(aItem);
    if (kind == 0) return;
    const bool diagramKind = kind == fKinds.Diagrams || kind == fKinds.Diagram;
    nb->setCurrentIndex(diagramKind ? 1 : 0);
    std::string page;
    if (!diagramKind) page = PageText(kind, ItemID(aItem));
    // The diagram already loaded is not fetched again, so going to a text page and back keeps its
    // zoom.
    if (kind == fKinds.Diagram && ItemID(aItem) != fActiveDiagram) {
        TWaitCursor wait;
        fDiagram->Clear();
        // Reset before the load and set after it: if loading throws, no diagram counts as active
        // and selecting the item again makes a new attempt.
        fActiveDiagram = -1;
        LoadStoredDiagram(ItemID(aItem));
        ++fDiagramLoads;
        fActiveDiagram = ItemID(aItem);
        // The box only copies the scale the diagram now has; blocking keeps this from being
        // handled as a zoom typed by the user.
        const QSignalBlocker block(cbZoom);
        cbZoom->setEditText(QString::number(fDiagram->ScalePercentage()));
    }
    // Also done for diagrams, with an empty body, because PrintCurrent takes the job title from
    // this document. The name is escaped so that a character such as an ampersand in it is not
    // read as markup.
    HTML->SetHTML("<TITLE>" + HtmlEscape(aItem->text(0).toStdString()) + "</TITLE>" + page);
}

// Runs at every change of the text, not only when a list entry is picked: typing 120 into an empty
// box passes on 1, 12 and 120 in turn. Text that is no number becomes -1 and is ignored, as is 0,
// so a half-typed value does no harm to the scale.
void TfBaseBrowser::cbZoomChange() {
    const int32_t value = StrToIntDef(Trim(cbZoom->currentText().toStdString()), -1);
    if (value > 0 && value != fDiagram->ScalePercentage()) fDiagram->SetScalePercentage(value);
}

void TfBaseBrowser::PrintCurrent() {
    // The title comes from the HTML document even when the diagram page is on show; TreeViewChange
    // sets it for both.
    const std::string title = HTML->document()->metaInformation(QTextDocument::DocumentTitle).toStdString();
    if (nb->currentIndex() != 0)
        OnPrintDiagram(*fDiagram, title);
    else
        OnPrintHTML(*HTML->document(), title);
}

void TfBaseBrowser::acPrintExecute() {
    PrintCurrent();
}

// Setting the current item loads its page through the change handler before PrintCurrent runs. An
// item that is already current sends no signal, and what is on show is printed.
void TfBaseBrowser::ShowAndPrint(QTreeWidgetItem* aItem) {
    TreeView->setCurrentItem(aItem);
    PrintCurrent();
}

// The kind decides what an item prints. The alphabetical list prints its own page and one for each
// child, so three processes give four jobs. A kind in the page range prints just its own page,
// which keeps the entries below the role groups from being printed a second time. The "Diagrams"
// heading prints its children but nothing for itself.
void TfBaseBrowser::PrintNodes(const std::vector<QTreeWidgetItem*>& aItems) {
    TWaitCursor wait;
    QTreeWidgetItem* before = TreeView->currentItem();
    // Keeps the window from repainting for each item it passes through.
    setUpdatesEnabled(false);
    // Needed on both ways out. The earlier item is made current again before painting resumes, so
    // the user finds the page they left.
    auto restore = [&] {
        if (before) TreeView->setCurrentItem(before);
        setUpdatesEnabled(true);
    };
    try {
        for (QTreeWidgetItem* item : aItems) {
            const int kind = ItemKind(item);
            if (kind == 0) continue;
            if (kind == fKinds.List) {
                ShowAndPrint(item);
                for (int i = 0; i < item->childCount(); ++i)
                    ShowAndPrint(item->child(i));
            } else if (kind >= fKinds.FirstPagePrinted && kind <= fKinds.LastPagePrinted) {
                ShowAndPrint(item);
            } else if (kind == fKinds.Diagrams) {
                for (int i = 0; i < item->childCount(); ++i)
                    ShowAndPrint(item->child(i));
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Hands over the top-level items only; PrintNodes goes down into those whose children need
// printing.
void TfBaseBrowser::acPrintAllExecute() {
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i)
        items.push_back(TreeView->topLevelItem(i));
    PrintNodes(items);
}

void TfBaseBrowser::acPrintSelectedExecute() {
    QTreeWidgetItem* item = TreeView->currentItem();
    if (!item) return;
    // A single entry is already on show, so it is printed directly. PrintNodes would print nothing
    // for one process or action, as their kinds lie just past the page range.
    if (Level(item) == 1)
        acPrintExecute();
    else
        PrintNodes({item});
}

void TfBaseBrowser::acPrintUpdate() {
    QTreeWidgetItem* item = TreeView ? TreeView->currentItem() : nullptr;
    if (acPrint) acPrint->setEnabled(item != nullptr);
    // Entries below a role group are at level 2 and cannot be printed through this action; the
    // plain print action stays available for them.
    if (acPrintSelected) acPrintSelected->setEnabled(item && Level(item) <= 1);
}

void TfBaseBrowser::keyPressEvent(QKeyEvent* aEvent) {
    // Handled here and not passed on, so the base class does not see the key that closes the
    // window.
    if (aEvent->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TfBaseDB::keyPressEvent(aEvent);
}

void TfBaseBrowser::InitAfterShow() {
    TfBaseDB::InitAfterShow();
    // Comes after the base class's own work. With the focus on the page the keyboard scrolls it at
    // once, also when the tree is hidden.
    HTML->setFocus();
}

// ---------------------------------------------------------------- the process browser

namespace {

// The last two values bound the kinds that print only their own page. The range ends one before
// nkProcess, so it follows the order of the enumerators: a new kind placed between the bounds is
// printed by "Print all" as well.
TfBaseBrowser::TKinds ProcessKinds() {
    using K = TfProcessBrowser;
    return {K::nkAlphabeticalListOfProcesses, K::nkDiagrams, K::nkDiagram, K::nkRolesWithProcesses,
            K::nkProcess - 1};
}

// The same layout as ProcessKinds, with the page range ending one before nkAction.
TfBaseBrowser::TKinds WorkflowKinds() {
    using K = TfWorkflowBrowser;
    return {K::nkAlphabeticalListOfActions, K::nkDiagrams, K::nkDiagram, K::nkRolesWithActions,
            K::nkAction - 1};
}

} // namespace

// CreateWindow and BuildTree are called from this constructor and not from the base class's,
// because FillTree, PageText and LoadStoredDiagram must resolve to this class, which they do not
// while the base is being constructed.
TfProcessBrowser::TfProcessBrowser(QWidget* aOwner, int32_t aProcessID, TcBaseSession& aSession)
    : TfBaseBrowser(aOwner, aSession, aProcessID, ProcessKinds()) {
    setObjectName(QStringLiteral("TfProcessBrowser"));
    RegisterProcessStyle();
    CreateWindow(
        [this](TcdScrollBox* aScrollBox) {
            auto diagram = std::make_unique<TcdProcessDiagram>(aScrollBox, "Process");
            diagram->Init(CT());
            return diagram;
        },
        QString::fromUtf8(Text("Werkinstructies", "Instructions")));
    BuildTree();
}

// BuildTree opens the first top-level item, so the alphabetical list has to stay first to be the
// start page.
void TfProcessBrowser::FillTree() {
    QTreeWidgetItem* list =
        AddItem(nullptr, Text("Werkinstructies", "Instructions"), nkAlphabeticalListOfProcesses, 0);
    AddChildren(list, "SELECT ID, Name FROM Orv$Process ORDER BY Name", nkProcess);
    QTreeWidgetItem* roles =
        AddItem(nullptr, Text("Werkinstructies per functie", "Function related instructions"),
                nkRolesWithProcesses, 0);
    // The joins return a process once for each of its roles, and leave out processes without a
    // role; those appear in the alphabetical list only.
    AddRoleGroups(roles,
                  "SELECT    P.ID, P.Name, R.Name Role_ FROM    Orv$Process P    JOIN Orv$ProcessRole PR ON "
                  "(PR.Orv$Process=P.ID)    JOIN Orv$Role R ON (PR.Orv$Role=R.ID) ORDER BY    P.Name",
                  nkProcess);
    AddItem(nullptr, Text("Documenten", "Documents"), nkDocuments, 0);
    // The check page is for the DEVELOPMENT role and the users page for a permission; without a
    // session neither is added.
    if (Session() && Session()->User().HasRole("DEVELOPMENT"))
        AddItem(nullptr, Text("Workflow controle", "Workflow check"), nkUnknownFlow, 0);
    if (Session() && Session()->User().HasPermission("VIEW_EXTRA_PROCESS_INFO"))
        AddItem(nullptr, Text("Gebruikers en functies", "Users and functions"), nkUsersAndRoles, 0);
    QTreeWidgetItem* diagrams = AddItem(nullptr, Text("Diagrammen", "Diagrams"), nkDiagrams, 0);
    AddChildren(diagrams, "SELECT ID, Name FROM Orv$Diagram WHERE Orv$DiagramType='PRO'", nkDiagram);
}

// aID matters for a single process only; the other pages cover everything. A kind without a text
// page gives an empty one.
std::string TfProcessBrowser::PageText(int aKind, int32_t aID) {
    switch (aKind) {
    case nkAlphabeticalListOfProcesses:
        return Pages().ProcessList();
    case nkRolesWithProcesses:
        return Pages().ProcessRoles();
    case nkDocuments:
        return Pages().ProcessDocuments();
    case nkUsersAndRoles:
        return Pages().ProcessUsers();
    case nkUnknownFlow:
        return Pages().ProcessCheck();
    case nkProcess:
        return Pages().ProcessPage(aID);
    default:
        return "";
    }
}

void TfProcessBrowser::LoadStoredDiagram(int32_t aID) {
    auto q = CT().ExecQry("SELECT Data FROM Orv$Diagram WHERE ID=%d", {aID});
    LoadDiagramData(*q);
}

// ---------------------------------------------------------------- the workflow browser

TfWorkflowBrowser::TfWorkflowBrowser(QWidget* aOwner, int32_t aActionID, TcBaseSession& aSession)
    : TfBaseBrowser(aOwner, aSession, aActionID, WorkflowKinds()) {
    // This constructor keeps the order of the process browser's: style, window, tree. Its diagram
    // is initialised with the handler itself, so Handler() must not be null here.
    setObjectName(QStringLiteral("TfWorkflowBrowser"));
    RegisterWorkflowStyle();
    CreateWindow(
        [this](TcdScrollBox* aScrollBox) {
            auto diagram = std::make_unique<TcdWorkflowDiagram>(aScrollBox, "Workflow");
            diagram->Init(*Handler());
            return diagram;
        },
        QString::fromUtf8(Text("Proces Documentatie", "Workflow Documentation")));
    BuildTree();
}

void TfWorkflowBrowser::FillTree() {
    QTreeWidgetItem* list = AddItem(nullptr, Text("Taken", "Tasks"), nkAlphabeticalListOfActions, 0);
    // The condition on Type_ is repeated in the role query below; the two must stay equal for both
    // lists to draw on the same nodes.
    AddChildren(list, "SELECT ID, Name, Parent FROM Orv$AC_Node WHERE Type_=2 ORDER BY Name", nkAction);
    QTreeWidgetItem* roles =
        AddItem(nullptr, Text("Taken per functie", "Tasks per Function"), nkRolesWithActions, 0);
    AddRoleGroups(
        roles,
        "SELECT    N.ID, N.Name, R.Name Role_ FROM    Orv$AC_Node N    JOIN Orv$AC_NodeRole NR ON "
        "(NR.Node=N.ID)    JOIN Orv$Role R ON (NR.Role_=R.ID) WHERE    N.Type_=2 ORDER BY    N.Name",
        nkAction);
    AddItem(nullptr, Text("Documenten", "Documents"), nkDocuments, 0);
    if (Session() && Session()->User().HasPermission("VIEW_EXTRA_PROCESS_INFO"))
        AddItem(nullptr, Text("Gebruikers en functies", "Users and functions"), nkUsersAndRoles, 0);
    QTreeWidgetItem* diagrams = AddItem(nullptr, Text("Diagrammen", "Diagrams"), nkDiagrams, 0);
    AddChildren(diagrams, "SELECT ID, Name, AC_Node FROM Orv$Diagram WHERE Orv$DiagramType='WFL'", nkDiagram);
}

std::string TfWorkflowBrowser::PageText(int aKind, int32_t aID) {
    switch (aKind) {
    case nkAlphabeticalListOfActions:
        return Pages().TaskList();
    case nkRolesWithActions:
        return Pages().TasksPerRole();
    case nkDocuments:
        return Pages().DocumentTypes();
    case nkUsersAndRoles:
        return Pages().WorkflowUsers();
    case nkAction:
        return Pages().ActionPage(aID);
    default:
        return "";
    }
}

void TfWorkflowBrowser::LoadStoredDiagram(int32_t aID) {
    auto q = CT().ExecQry("SELECT Data, AC_Node FROM Orv$Diagram WHERE ID=%d", {aID});
    // Tested here as well as in LoadDiagramData, because AC_Node is read from the row first.
    if (q->Eof()) return;
    // The cast holds because the constructor's maker creates a TcdWorkflowDiagram. The workflow is
    // set before the stored data is loaded into the diagram.
    static_cast<TcdWorkflowDiagram&>(*Diagram()).SetWorkflow(q->FieldByName("AC_Node").AsInteger());
    LoadDiagramData(*q);
}

// ---------------------------------------------------------------- opening them

namespace {

// Makes a new window at each call; one already open for the same ID is not looked for.
template <typename TWindow> TWindow& ShowBrowser(TcBaseSession& aSession, int32_t aID) {
    TfBaseMain* main = TfBaseMain::Current();
    auto* window = new TWindow(nullptr, aID, aSession);
    if (main) {
        ShowAsMDIChild(main->MdiArea(), *window);
    } else {
        // Without a main window the browser has no parent to delete it, so it deletes itself when
        // closed. The returned reference is then no longer valid.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
    // Called once the window has been shown; until then BuildTree's first item is the current one.
    window->OpenRequested();
    return *window;
}

} // namespace

TfProcessBrowser& ShowProcessBrowser(TcBaseSession& aSession, int32_t aProcessID) {
    return ShowBrowser<TfProcessBrowser>(aSession, aProcessID);
}

TfWorkflowBrowser& ShowWorkflowBrowser(TcBaseSession& aSession, int32_t aActionID) {
    return ShowBrowser<TfWorkflowBrowser>(aSession, aActionID);
}

// Installs one callback for both browsers. aWorkflow picks the window, and aID is accordingly an
// action's or a process's ID; a value above 0 opens that one page without the tree, 0 the full
// browser.
void RegisterBrowserWindows() {
    SetProcessBrowserShow([](TcBaseSession& aSession, bool aWorkflow, int32_t aID) {
        if (aWorkflow)
            ShowWorkflowBrowser(aSession, aID);
        else
            ShowProcessBrowser(aSession, aID);
    });
}

} // namespace vor
