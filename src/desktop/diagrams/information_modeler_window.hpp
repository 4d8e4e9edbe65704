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
// The window hands its transformation runs to `Commands` (the transformation
// window by default) and makes its spreadsheet transformations through
// `Spreadsheets`, one function per action, which the client connects.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/diagrams/base_diagram_window.hpp"
#include "desktop/transformation_window.hpp"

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
class TcBaseTransformation;
class TcTransaction;

//! What the modeler's commands do; an unset one tells the user it is missing.
struct TcInformationModelerCommands {
    //! The forward transformation (conceptual model to database script).
    std::function<void(bool aSketchMode)> ForwardEngineering;
    //! Reverse engineering of the whole database (not the system tables only).
    std::function<void()> ReverseEngineering;
    //! The physical model cleared and the script that clears the database.
    std::function<void()> ClearCSM_CSM2DB;
    //! One run of the transformation window for the spreadsheet actions: the
    //! action, the caller's transformation (or null), close on finish and
    //! suppress the cache rebuild.
    std::function<void(TTransformationType aAction, TcBaseTransformation* aTransformation,
                       bool aCloseOnFinish, bool aSuppressCreateCache)>
        ShowTransformations;
    //! Closes every other open window before a transformation.
    std::function<void(TfInformationModeler& aWindow)> CloseOtherWindows;
    //! The experimental-feature notice; false when the user cancels.
    std::function<bool(const std::string& aIdentifier, const std::string& aCaption, const std::string& aText)>
        ExperimentalFeature;
};

//! The spreadsheet transformations of the model the actions "Import from
//! Excel" and "Export to Excel" run in the transformation window, one
//! function each; the window makes the workbook import and export, and an
//! unset one tells the user the command is missing.
struct TcModelerSpreadsheets {
    //! The import of the workbooks on the window's transaction, one phase per
    //! `Execute`: tables, data, (structure and data only) the model's names.
    std::function<std::unique_ptr<TcBaseTransformation>(TcTransaction& aTA, bool aDataOnly, bool aPrepared,
                                                        const std::vector<std::string>& aFileNames)>
        CreateImport;
    //! The export of the application's tables into the workbook.
    std::function<std::unique_ptr<TcBaseTransformation>(TcTransaction& aTA, const std::string& aFileName)>
        CreateExport;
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
    TcModelerSpreadsheets Spreadsheets;

private:
    void BuildModelerParts();
    void SetSessionVariables(const cdclass::TcdClassStyle& aStyle);
    //! The selected entry of a list, null when none.
    const TcObjectInfo* SelectedEntry(QListWidget* aListBox) const;
    //! Asks the experimental-feature notice; false when cancelled.
    bool Experimental(const std::string& aIdentifier, const std::string& aCaption, const std::string& aText);
    void CloseOtherWindows();
    void DeleteEntry(QListWidget* aListBox, bool aComplex);
    void RunTransformation(TTransformationType aAction, TcBaseTransformation* aTransformation,
                           bool aCloseOnFinish, bool aSuppressCreateCache);
    //! The Identifier of a class of the model, empty when none.
    std::string ClassIdentifier(int32_t aSyncID);
    //! The SyncID and type of the class with that Identifier; false when none.
    bool ClassByIdentifier(const std::string& aIdentifier, int32_t& aSyncID, std::string& aType);

    int32_t fModel = 1;
    std::vector<TcObjectInfo> fSimpleClasses;
};

//! The modeler window in the main window's area (made once).
TfInformationModeler& ShowInformationModeler(TcBaseSession& aSession, QMdiArea* aArea);

} // namespace vor
