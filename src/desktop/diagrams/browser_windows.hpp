// The two read-only documentation windows: `TfProcessBrowser` (work
// instructions per process, the process diagrams) and `TfWorkflowBrowser`
// (the tasks, i.e. workflow actions, with their use cases, and the workflow
// diagrams). Both have a tree of page kinds on the left and on the right
// either the page of the chosen item in the desktop's HTML view or a stored
// diagram with a zoom box; they print one page, the selected branch or all
// pages. The pages come from `TcBrowserPages`. Opened with an ID (a help
// page's link) the window shows that one page without the tree.
#pragma once

#include <QStackedWidget>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "desktop/base_windows.hpp"

class QAction;
class QComboBox;
class QMenu;
class QSplitter;
class QTextDocument;

namespace vor {

class TcHTMLView;
class TcdDiagram;
class TcdScrollBox;
class TcBrowserPages;

//! What the twins share; a subclass names its kinds and fills the tree.
class TfBaseBrowser : public TfBaseDB {
public:
    //! The kinds of a browser: its list (1), the diagrams group and a diagram.
    struct TKinds {
        int List, Diagrams, Diagram;
        //! The kinds whose own page "Print all" prints (besides the list's children).
        int FirstPagePrinted, LastPagePrinted;
    };
    ~TfBaseBrowser() override;
    const char* ClassName() const override { return "TfBaseBrowser"; }

    //! The kind of an item (0: no data) and its ID.
    static int ItemKind(const QTreeWidgetItem* aItem);
    static int32_t ItemID(const QTreeWidgetItem* aItem);

    //! Fills the tree (busy cursor, updates suspended) and selects its first item.
    void BuildTree();
    //! Shows the page of the item.
    void TreeViewChange(QTreeWidgetItem* aItem);
    //! The item of the requested ID (null when none matched); shows its page.
    void OpenRequested();
    void acPrintExecute();
    void acPrintAllExecute();
    void acPrintSelectedExecute();
    //! Enables the print actions by the selected item.
    void acPrintUpdate();
    //! A zoom text that is a number above 0 becomes the diagram's scale.
    void cbZoomChange();
    //! Shows and prints the pages of the items and their children by kind;
    //! the item selected before is shown again afterwards.
    void PrintNodes(const std::vector<QTreeWidgetItem*>& aItems);

    QTreeWidget* TreeView = nullptr;
    QStackedWidget* nb = nullptr;
    TcHTMLView* HTML = nullptr;
    QWidget* pnlTree = nullptr;
    QComboBox* cbZoom = nullptr;
    QAction *acPrint = nullptr, *acPrintAll = nullptr, *acPrintSelected = nullptr;
    QMenu *pm = nullptr, *pmTree = nullptr;

    TcdDiagram* Diagram() const noexcept { return fDiagram.get(); }
    TcdScrollBox* ScrollBox() const noexcept { return fScrollBox; }
    int32_t ActiveDiagram() const noexcept { return fActiveDiagram; }
    //! How many times a stored diagram was read (a diagram chosen twice is read once).
    int DiagramLoads() const noexcept { return fDiagramLoads; }
    QTreeWidgetItem* RequestedNode() const noexcept { return fRequestedNode; }

    //! Prints the HTML document (all pages) or the diagram under a job
    //! title; tests put their own in. Default: the desktop's printers.
    std::function<void(QTextDocument& aDocument, const std::string& aTitle)> OnPrintHTML;
    std::function<void(TcdDiagram& aDiagram, const std::string& aTitle)> OnPrintDiagram;

protected:
    TfBaseBrowser(QWidget* aOwner, TcBaseSession& aSession, int32_t aRequestedID, const TKinds& aKinds);
    using TMakeDiagram = std::function<std::unique_ptr<TcdDiagram>(TcdScrollBox* aScrollBox)>;
    //! Makes the layout and the read-only diagram on its scroll box; the
    //! subclass calls it from its constructor, then BuildTree.
    void CreateWindow(const TMakeDiagram& aMakeDiagram, const QString& aCaption);
    //! Adds the items below the root (the subclass's kinds).
    virtual void FillTree() = 0;
    //! The page text of an item with data.
    virtual std::string PageText(int aKind, int32_t aID) = 0;
    //! Reads the stored diagram into the diagram.
    virtual void LoadStoredDiagram(int32_t aID) = 0;

    QTreeWidgetItem* AddItem(QTreeWidgetItem* aParent, const std::string& aText, int aKind, int32_t aID);
    //! The children of aParent from a query of (ID, Name) rows; the one of
    //! the requested ID is remembered.
    void AddChildren(QTreeWidgetItem* aParent, const std::string& aSQL, int aKind);
    //! The role groups of a kind: per row (ID, Name, Role_) the item under the role's group.
    void AddRoleGroups(QTreeWidgetItem* aParent, const std::string& aSQL, int aKind);
    //! Reads the packed stream of a row's Data into the diagram.
    void LoadDiagramData(TcQuery& aQuery);
    TcBrowserPages& Pages();
    bool Dutch() const;
    const char* Text(const char* aDutch, const char* aEnglish) const { return Dutch() ? aDutch : aEnglish; }
    int32_t RequestedID() const noexcept { return fRequestedID; }

    void keyPressEvent(QKeyEvent* aEvent) override;
    void InitAfterShow() override;

private:
    void ShowAndPrint(QTreeWidgetItem* aItem);
    void PrintCurrent();

    int32_t fRequestedID;
    TKinds fKinds;
    std::unique_ptr<TcBrowserPages> fPages;
    std::unique_ptr<TcdDiagram> fDiagram;
    TcdScrollBox* fScrollBox = nullptr;
    QSplitter* fSplitter = nullptr;
    int32_t fActiveDiagram = -1;
    int fDiagramLoads = 0;
    QTreeWidgetItem* fRequestedNode = nullptr;
};

class TfProcessBrowser : public TfBaseBrowser {
public:
    enum TNodeKind {
        nkNone,
        nkAlphabeticalListOfProcesses,
        nkRolesWithProcesses,
        nkDocuments,
        nkUsersAndRoles,
        nkUnknownFlow,
        nkProcess,
        nkDiagrams,
        nkDiagram
    };
    TfProcessBrowser(QWidget* aOwner, int32_t aProcessID, TcBaseSession& aSession);
    const char* ClassName() const override { return "TfProcessBrowser"; }
    void OpenProcess() { OpenRequested(); }

protected:
    void FillTree() override;
    std::string PageText(int aKind, int32_t aID) override;
    void LoadStoredDiagram(int32_t aID) override;
};

class TfWorkflowBrowser : public TfBaseBrowser {
public:
    enum TNodeKind {
        nkNone,
        nkAlphabeticalListOfActions,
        nkRolesWithActions,
        nkDocuments,
        nkUsersAndRoles,
        nkAction,
        nkDiagrams,
        nkDiagram
    };
    TfWorkflowBrowser(QWidget* aOwner, int32_t aActionID, TcBaseSession& aSession);
    const char* ClassName() const override { return "TfWorkflowBrowser"; }
    void OpenAction() { OpenRequested(); }

protected:
    void FillTree() override;
    std::string PageText(int aKind, int32_t aID) override;
    void LoadStoredDiagram(int32_t aID) override;
};

//! Make the window for the session (in the main window's area when there
//! is one) and open the process or action; 0 or less: the first page.
TfProcessBrowser& ShowProcessBrowser(TcBaseSession& aSession, int32_t aProcessID);
TfWorkflowBrowser& ShowWorkflowBrowser(TcBaseSession& aSession, int32_t aActionID);

//! The help window's PROCESS and WORKFLOW links open the browsers.
void RegisterBrowserWindows();

} // namespace vor
