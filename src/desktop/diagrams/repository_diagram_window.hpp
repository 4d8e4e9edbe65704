// `TfDiagramEx`: the diagram window on the outside model repository (the
// base of the second-generation information modeler): its diagrams live in
// the repository's Diagram table, each with a PNG picture beside it that is
// made again whenever a changed diagram is stored or a diagram printed, and
// it checks which object types of its layer are placed ("Check
// completeness") and finds the diagram of one ("Locate object type"). The
// classes of a diagram are what the subclass's diagram collects.
#pragma once

#include "desktop/diagrams/base_diagram_window.hpp"

namespace vor {

class TfDiagramEx : public TfBaseDiagram {
public:
    TfDiagramEx(QWidget* aOwner, TcBaseSession& aSession, const std::string& aDiagramType,
                const std::string& aStylename);
    const char* ClassName() const override { return "TfDiagramEx"; }

    //! The first two characters of the type followed by "P"; empty for an empty type.
    std::string DiagramTypePNG() const;
    TcDiagramStorageEx& StorageEx() const;
    //! The diagram's name as the diagram keeps it ("<unknown>" without a row).
    const std::string& DiagramName() const noexcept { return fDiagramName; }
    int32_t fLaagID = 0;

    //! A class placed on the active diagram: its object type and whether it is collapsed.
    struct TcPlacedClass {
        int32_t SyncID;
        bool Collapsed;
        std::function<void()> Select;
    };
    //! The complex classes of the active diagram in component order (the
    //! second-generation class diagram's); none here.
    virtual std::vector<TcPlacedClass> CollectComplexClasses() { return {}; }

    void DiagramStored(bool aModified) override;
    void DiagramLoaded(TcQuery& aQuery, bool aNew) override;
    void DiagramRenamed(const std::string& aOldName, const std::string& aNewName) override;
    void DiagramDeleted(const std::string& aName) override;
    void PrintDiagram(const std::string& aJobTitle) override;
    void StorePicture();

    void acCheckCompletenessExecute();
    void acLocateObjectTypeExecute();
    //! The pick list of the object types of the layer; tests replace it.
    std::function<bool(const std::string& aSQL, std::string& aKey)> PickObjectType;
    //! The read-only list of missing object types; tests replace it.
    std::function<void(const std::string& aCaption, const std::string& aDescription,
                       const std::string& aText)>
        ShowMissing;
    QAction* acLocateObjectType = nullptr;

private:
    std::string fDiagramName;
};

} // namespace vor
