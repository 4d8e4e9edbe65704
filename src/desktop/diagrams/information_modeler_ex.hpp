// `TfInformationModelerEx`: the second-generation information modeler, in
// which a developer draws class diagrams of one layer of the outside model
// repository ("Logisch Model" editable, any other layer read-only). It lists
// the layer's object types and attribute types, stores its diagrams in the
// repository's Diagram table, places object types by dragging them from the
// list, and opens the repository's forms that edit, make and delete them.
// One window per diagram type ("LGM", "OGM"): `ShowInformationModelerEx`.
#pragma once

#include "desktop/diagrams/repository_diagram_window.hpp"

class QMdiArea;

namespace vor {

class TcdSessionClassDiagramEx;

class TfInformationModelerEx : public TfDiagramEx {
public:
    TfInformationModelerEx(QWidget* aOwner, TcBaseSession& aSession, const std::string& aLaagIdentifier,
                           const std::string& aDiagramType);
    ~TfInformationModelerEx() override;
    const char* ClassName() const override { return "TfInformationModelerEx"; }

    TcdSessionClassDiagramEx& ClassDiagram() const;
    bool ViewOnly() const noexcept { return fViewOnly; }
    int32_t Model() const noexcept { return fModel; }
    void SetModel(int32_t aValue);
    //! The attribute types of the list, as the objects list keeps the object types.
    const std::vector<TcObjectInfo>& SimpleClasses() const noexcept { return fSimpleClasses; }

    void InitObjects() override;
    void NewDiagram(const std::string& aName) override;
    void LoadDiagram(int32_t aID, TcdStyle* aForcedStyle) override;
    void DiagramLoaded(TcQuery& aQuery, bool aNew) override;
    void ApplyStyle(TcdStyle* aStyle) override;
    void LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) override;
    void DiagramRenamed(const std::string& aOldName, const std::string& aNewName) override;
    //! An object type already placed asks first; a drop from the simple classes places nothing.
    void AddObjectToDiagram(QListWidget* aSource, const TcObjectInfo& aObjectInfo, int32_t aX,
                            int32_t aY) override;
    std::vector<TcPlacedClass> CollectComplexClasses() override;

    void acObjectsNewExecute();
    void acObjectsEditExecute();
    void acObjectsDeleteExecute();
    void acSimpleClassesNewExecute();
    void acSimpleClassesEditExecute();
    void acSimpleClassesDeleteExecute();

    TmPanel* pnlSimpleClasses = nullptr;
    QListWidget* lbSimpleClasses = nullptr;
    QMenu *pmObjects = nullptr, *pmSimpleClasses = nullptr;
    QAction *acObjectsNew = nullptr, *acObjectsEdit = nullptr, *acObjectsDelete = nullptr;
    QAction *acSimpleClassesNew = nullptr, *acSimpleClassesEdit = nullptr, *acSimpleClassesDelete = nullptr;

    //! The open window of the diagram type, if any.
    static TfInformationModelerEx* Instance(const std::string& aDiagramType) noexcept;

private:
    void BuildLists();
    //! The lists' titles and the session's "Modeler.…" variables from the style's names.
    void ApplyStyleNames(TcdStyle* aStyle);
    void UpdateActions();
    //! The `SyncID` of the list's selected entry, −1 when none.
    int32_t SelectedSyncID(QListWidget* aList) const;

    bool fViewOnly = false;
    int32_t fModel = 0;
    std::vector<TcObjectInfo> fSimpleClasses;
};

//! Shows the modeler of the layer in the main window's area (one per diagram type).
TfInformationModelerEx& ShowInformationModelerEx(TcBaseSession& aSession, const std::string& aLaagIdentifier,
                                                 const std::string& aDiagramType, QMdiArea* aArea);

} // namespace vor
