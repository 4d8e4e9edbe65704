// `TfBaseDiagram`: the window every diagram editor is built on: the stored
// diagrams of one diagram type in a list, the model objects that can be
// dragged onto the diagram, the diagram in its scroll box with a zoom and a
// page-scale box, and the "Tasks" menu with printing and exporting. One
// diagram is active (loaded into the canvas) at a time; activating another
// one, refilling the list, printing or exporting all and closing write the
// active one back first, and every store ends with a commit of the window's
// handler. `TfDiagram` keeps the diagrams in Orv$Diagram. The subclass
// makes the diagram component and fills the objects list.
//
// The window asks its questions through `Dialogs` (prompts, messages, file
// and folder dialogs, the print dialog), which tests replace.
#pragma once

#include <QListWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/base_windows.hpp"
#include "diagram_session/diagram_storage.hpp"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;

namespace vor {

class TcdDiagram;
class TcdScrollBox;
class TcdStyle;
class TmPanel;

//! One entry of the objects list: a model row that can be placed.
struct TcObjectInfo {
    int32_t ID = 0;
    std::string Name;
    std::string Type;
    int32_t ImageIndex = -1;
};

struct TcDiagramWindowDialogs {
    std::function<bool(const std::string& aCaption, const std::string& aPrompt, std::string& aValue)>
        InputQuery;
    //! A Yes/No warning; true for Yes.
    std::function<bool(const std::string& aText)> ConfirmWarning;
    //! An OK/Cancel question; true for OK.
    std::function<bool(const std::string& aText)> Confirm;
    std::function<void(const std::string& aText)> Message;
    std::function<bool(const std::string& aTitle, const std::string& aDefaultExt, const std::string& aFilter,
                       std::string& aFileName)>
        SaveFile;
    std::function<bool(const std::string& aTitle, const std::string& aDefaultExt, const std::string& aFilter,
                       std::string& aFileName)>
        OpenFile;
    std::function<bool(const std::string& aCaption, std::string& aFolder)> Folder;
    //! The print dialog on the diagram printer; true for OK.
    std::function<bool()> PrintDialog;
    //! Picks one of the items (aIndex: the preselected one, then the chosen one); false when cancelled.
    std::function<bool(const std::string& aCaption, const std::string& aPrompt,
                       const std::vector<std::string>& aItems, int& aIndex)>
        Choose;
};

class TfBaseDiagram : public TfBaseDB {
public:
    //! An unregistered style raises the internal error "Invalid diagram style '%s'".
    TfBaseDiagram(QWidget* aOwner, TcBaseSession& aSession, const std::string& aDiagramType,
                  const std::string& aStylename);
    //! Stores the active diagram (a failure is reported) before the window goes.
    ~TfBaseDiagram() override;
    const char* ClassName() const override { return "TfBaseDiagram"; }

    int32_t ActiveDiagram() const noexcept { return fActiveDiagram; }
    //! Stores the active diagram and loads the given one (-1: an empty canvas).
    void SetActiveDiagram(int32_t aID);
    TcdDiagram* Diagram() const noexcept { return fDiagram; }
    TcdScrollBox* ScrollBox() const noexcept { return fScrollBox; }
    const std::string& DiagramType() const noexcept { return fDiagramType; }
    TcdStyle* Style() const noexcept { return fStyle; }
    int32_t SelectedDiagramID() const;
    std::string SelectedDiagramName() const;
    TcBaseDiagramStorage& Storage() const;

    // The virtual operations of the diagram windows.
    virtual bool IsObjectListBox(QListWidget* aListBox) const { return aListBox == lbObjects; }
    virtual void NewDiagram(const std::string& aName);
    virtual void LoadDiagram(int32_t aID, TcdStyle* aForcedStyle);
    virtual void DiagramStored(bool aModified) { (void)aModified; }
    virtual void DiagramLoaded(TcQuery& aQuery, bool aNew) {
        (void)aQuery;
        (void)aNew;
    }
    virtual void DiagramRenamed(const std::string& aOldName, const std::string& aNewName) {
        (void)aOldName;
        (void)aNewName;
    }
    virtual void DiagramDeleted(const std::string& aName) { (void)aName; }
    virtual void PrintDiagram(const std::string& aJobTitle);
    virtual void ApplyStyle(TcdStyle* aStyle);
    virtual void LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle);
    virtual void SaveToStream(TStream& aStream);
    virtual void AddObjectToDiagram(QListWidget* aSource, const TcObjectInfo& aObjectInfo, int32_t aX,
                                    int32_t aY) = 0;
    virtual bool CanCreateDiagram() { return true; }
    virtual void BeforeLoadDiagram() {}
    //! InitDiagrams, then InitObjects.
    virtual void Init();
    virtual void InitDiagrams();
    virtual void InitObjects() {}

    void lbObjects_Clear();
    void lbObjects_Add(int32_t aID, const std::string& aName, const std::string& aType);
    const std::vector<TcObjectInfo>& Objects() const noexcept { return fObjects; }
    void RegisterObjectType(const std::string& aType, const std::string& aBitmapName);
    void SelectDiagramByName(const std::string& aName);
    //! Writes the active diagram back and empties the canvas.
    void StoreDiagram();
    virtual const TcObjectInfo* GetDraggedObjectInfo(QListWidget* aListBox) const;
    bool AskScalePercentage(int32_t& aPercentage);

    // The window's actions, as its menus and buttons run them.
    void lbDiagramsClick();
    void cbZoomChange();
    void cbPageZoomChange();
    void acPrintExecute();
    void acPrintAllExecute();
    void acRefreshExecute();
    void acSaveToFileExecute();
    void acLoadFromFileExecute();
    void acSelectPrinterExecute();
    void acExportWMFExecute();
    void acExportPNGExecute();
    void acExportAllToWMFExecute();
    void acExportAllToPNGExecute();
    void acDiagramNewExecute();
    void acDiagramRenameExecute();
    void acDiagramDeleteExecute();
    //! Enables the actions that need an active diagram.
    void acDiagramActiveUpdate();
    //! Accepts a drop of the source's selected object at a point of the scroll box.
    bool HandleScrollBoxDragOver(QListWidget* aSource) const;
    void HandleScrollBoxDragDrop(QListWidget* aSource, int32_t aX, int32_t aY);

    void HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t aMessage, bool& aHandled,
                             int32_t& aReply) override;

    QListWidget* lbDiagrams = nullptr;
    QListWidget* lbObjects = nullptr;
    QComboBox* cbZoom = nullptr;
    QComboBox* cbPageZoom = nullptr;
    QPushButton* btnTasks = nullptr;
    QMenu* pmTasks = nullptr;
    TmPanel* pnlDiagrams = nullptr;
    TmPanel* pnlObjects = nullptr;
    QWidget* pnlLeft = nullptr;
    QAction *acRefresh = nullptr, *acSelectPrinter = nullptr, *acPrint = nullptr, *acPrintAll = nullptr,
            *acExportWMF = nullptr, *acExportAllToWMF = nullptr, *acExportPNG = nullptr,
            *acExportAllToPNG = nullptr, *acSaveToFile = nullptr, *acLoadFromFile = nullptr,
            *acCheckCompleteness = nullptr, *acDiagramNew = nullptr, *acDiagramRename = nullptr,
            *acDiagramDelete = nullptr;
    TcDiagramWindowDialogs Dialogs;

protected:
    //! The subclass's diagram (owned by the scroll box's window; freed with it).
    void SetDiagram(std::unique_ptr<TcdDiagram> aDiagram);
    void SetStorage(std::unique_ptr<TcBaseDiagramStorage> aStorage);
    void InitAfterShow() override;
    void keyReleaseEvent(QKeyEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    QWidget* DiagramPanel() const noexcept { return fDiagramPanel; }

private:
    void BuildWindow();
    void ZoomChange(QComboBox& aBox, bool aPrint);
    void ExportAll(bool aWmf);
    void ExportOne(bool aWmf);
    //! The diagrams to go over: the selected ones when two or more are selected, else all.
    std::vector<TcDiagramEntry> Entries(bool aSelectedOnly) const;

    int32_t fActiveDiagram = -1;
    std::unique_ptr<TcdDiagram> fOwnedDiagram;
    TcdDiagram* fDiagram = nullptr;
    TcdScrollBox* fScrollBox = nullptr;
    std::string fDiagramType;
    TcdStyle* fStyle = nullptr;
    std::unique_ptr<TcBaseDiagramStorage> fStorage;
    std::vector<TcObjectInfo> fObjects;
    std::vector<std::pair<std::string, int32_t>> fObjectTypes;
    std::vector<QPixmap> fImages;
    QWidget* fDiagramPanel = nullptr;
};

//! The diagram windows on Orv$Diagram.
class TfDiagram : public TfBaseDiagram {
public:
    TfDiagram(QWidget* aOwner, TcBaseSession& aSession, const std::string& aDiagramType,
              const std::string& aStylename);
    const char* ClassName() const override { return "TfDiagram"; }
};

//! An action of a diagram window whose handler runs guarded.
QAction* NewAction(QWidget& aOwner, const char* aCaption, std::function<void()> aHandler);

//! The printer of the desktop's diagram windows (the platform's printer),
//! installed as the diagram printer when none is.
void InstallDesktopDiagramPrinter();

//! Shows the single window of a kind: aExisting when open, else the one
//! aMake makes, inside aArea when given (else on its own), brought forward.
template <class TWindow, class TMake>
TWindow& ShowSingleWindow(TWindow* aExisting, QMdiArea* aArea, TMake aMake) {
    TWindow* window = aExisting;
    if (!window) {
        window = aMake();
        if (aArea) ShowAsMDIChild(*aArea, *window);
    }
    if (!aArea) window->show();
    window->raise();
    return *window;
}

} // namespace vor
