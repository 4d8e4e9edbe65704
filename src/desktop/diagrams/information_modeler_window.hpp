// `TfInformationModeler`: the window in which a developer models the
// information model with class diagrams (type "INF" in Orv$Diagram). Beside
// the diagrams it lists the complex classes (objects) and the simple classes
// of the model, which are dragged onto the diagram; it offers the notation,
// the sketch mode, the transformation of the model into the database,
// reverse engineering and clearing of the physical model, the exchange of
// diagram layouts as XML and the spreadsheet import and export of the model.
//
// The layout XML: a root `Diagrams` with one `Diagram` (Name, Style) per
// diagram, its `Class` elements (Identifier, X, Y: the element's place in
// scroll-box pixels) and the `Line` elements (FromClass, ToClass) of lines
// the user bent, with one `Connector` (X, Y) per bend point.
//
// The window hands its transformation runs and spreadsheet actions to
// `Commands`, one function per action, so the windows that do the work stay
// apart from it; `ShowInformationModeler` fills them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "desktop/diagrams/base_diagram_window.hpp"

class QComboBox;
class QMdiArea;
class QToolButton;

namespace vor {

class TcdSessionClassDiagram;

namespace cdclass {
class TcdClassStyle;
class TcdClassDiagram;
} // namespace cdclass

class TfInformationModeler;

//! What the modeler's commands do; an unset one tells the user it is missing.
struct TcInformationModelerCommands {
    //! The forward transformation (conceptual model to database script).
    std::function<void(bool aSketchMode)> ForwardEngineering;
    //! Reverse engineering of the whole database (not the system tables only).
    std::function<void()> ReverseEngineering;
    //! The physical model cleared and the script that clears the database.
    std::function<void()> ClearCSM_CSM2DB;
    //! The spreadsheet import of the model ("Import from Excel").
    std::function<void(TfInformationModeler& aWindow)> ImportExcel;
    //! The spreadsheet export of the model ("Export to Excel").
    std::function<void(TfInformationModeler& aWindow)> ExportExcel;
    //! Closes every other open window before a transformation.
    std::function<void(TfInformationModeler& aWindow)> CloseOtherWindows;
    //! The experimental-feature notice; false when the user cancels.
    std::function<bool(const std::string& aIdentifier, const std::string& aCaption, const std::string& aText)>
        ExperimentalFeature;
};

class TfInformationModeler : public TfDiagram {
public:
    //! aEducational: opens with the notation "UML-IM" instead of "Vorlane".
    TfInformationModeler(QWidget* aOwner, TcBaseSession& aSession, bool aEducational = false);
    ~TfInformationModeler() override;
    const char* ClassName() const override { return "TfInformationModeler"; }

    int32_t Model() const noexcept { return fModel; }
    //! Stores the model in the window and the diagram, then refills the lists.
    void SetModel(int32_t aModel);
    TcdSessionClassDiagram& ClassDiagram() const;

    bool IsObjectListBox(QListWidget* aListBox) const override;
    const TcObjectInfo* GetDraggedObjectInfo(QListWidget* aListBox) const override;
    void NewDiagram(const std::string& aName) override;
    void LoadDiagram(int32_t aID, TcdStyle* aForcedStyle) override;
    void ApplyStyle(TcdStyle* aStyle) override;
    void LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) override;
    void AddObjectToDiagram(QListWidget* aSource, const TcObjectInfo& aObjectInfo, int32_t aX,
                            int32_t aY) override;
    void InitObjects() override;

    //! The layout of every diagram of the window as XML.
    void ExportDiagrams(const std::string& aFileName);
    //! Replaces the window's diagrams by those of a layout file.
    void ImportDiagrams(const std::string& aFileName);
    //! "IMPORTDIAGRAMS <file>" imports that file; other commands do nothing.
    void ExecuteMacro(const std::string& aMacro);

    // The window's actions.
    void cbStylesChange();
    void sbSketchModeClick();
    void acSynchronizeExecute();
    void acReverseEngineeringExecute();
    void acClearDatabaseExecute();
    void acDiagramExportExecute();
    void acDiagramImportExecute();
    void acImportExcelExecute();
    void acExportExcelExecute();
    //! "New Class" at a point of the scroll box.
    void NewClassAt(QPoint aPoint);
    void acObjectsNewExecute();
    void acObjectsEditExecute();
    void acObjectsDeleteExecute();
    void acSimpleClassesNewExecute();
    void acSimpleClassesEditExecute();
    void acSimpleClassesDeleteExecute();
    //! Enables Edit and Delete of both lists.
    void UpdateListActions();

    //! The notations in the list, sorted.
    std::vector<std::string> StyleNames() const;
    //! The open window, if any.
    static TfInformationModeler* Instance() noexcept;

    QListWidget* lbSimpleClasses = nullptr;
    TmPanel* pnlSimpleClasses = nullptr;
    QComboBox* cbStyles = nullptr;
    QToolButton* sbSketchMode = nullptr;
    QToolButton* sbSynchronize = nullptr;
    QAction *acSynchronize = nullptr, *acNewClassMenuItem = nullptr, *acNewClassShortCut = nullptr,
            *acDiagramImport = nullptr, *acDiagramExport = nullptr, *acReverseEngineering = nullptr,
            *acClearDatabase = nullptr, *acImportExcel = nullptr, *acExportExcel = nullptr,
            *acObjectsNew = nullptr, *acObjectsEdit = nullptr, *acObjectsDelete = nullptr,
            *acSimpleClassesNew = nullptr, *acSimpleClassesEdit = nullptr, *acSimpleClassesDelete = nullptr;
    TcInformationModelerCommands Commands;

private:
    void BuildModelerParts();
    void SetSessionVariables(const cdclass::TcdClassStyle& aStyle);
    //! The selected entry of a list, null when none.
    const TcObjectInfo* SelectedEntry(QListWidget* aListBox) const;
    //! Asks the experimental-feature notice; false when cancelled.
    bool Experimental(const std::string& aIdentifier, const std::string& aCaption, const std::string& aText);
    void CloseOtherWindows();
    void DeleteEntry(QListWidget* aListBox, bool aComplex);
    //! The Identifier of a class of the model, empty when none.
    std::string ClassIdentifier(int32_t aSyncID);
    //! The SyncID and type of the class with that Identifier; false when none.
    bool ClassByIdentifier(const std::string& aIdentifier, int32_t& aSyncID, std::string& aType);

    int32_t fModel = 1;
    std::vector<TcObjectInfo> fSimpleClasses;
};

//! The modeler window in the main window's area (made once), with its
//! commands connected to the transformation window.
TfInformationModeler& ShowInformationModeler(TcBaseSession& aSession, QMdiArea* aArea);

} // namespace vor
