// `TfStructureDiagram`: the window in which a developer draws entity diagrams
// of the application's tables as the session's cache database holds them
// (rows of Orv$Diagram of type "ERD"). The objects list shows the tables by
// identifier or by derived name ("Identifiers"), the platform's own tables
// only with "Metadata"; "&Missing Entities" lists the tables on no stored
// diagram. One window at a time: `ShowStructureDiagram`.
#pragma once

#include "desktop/diagrams/base_diagram_window.hpp"

class QCheckBox;
class QMdiArea;

namespace vor {

namespace cdentity {
class TcdEntityDiagram;
}

class TfStructureDiagram : public TfDiagram {
public:
    TfStructureDiagram(QWidget* aOwner, TcBaseSession& aSession);
    ~TfStructureDiagram() override;
    const char* ClassName() const override { return "TfStructureDiagram"; }

    cdentity::TcdEntityDiagram& EntityDiagram() const;
    void LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) override;
    void InitObjects() override;
    //! A table already on the diagram raises "Entity '%s' allready added to diagram".
    void AddObjectToDiagram(QListWidget* aSource, const TcObjectInfo& aObjectInfo, int32_t aX,
                            int32_t aY) override;

    void cbMetaDataClick();
    void cbIdentifiersClick();
    //! Commits the window's transaction, then shows the missing entities modally.
    void btnMissingEntitiesClick();
    //! Shows a dialog modally; tests replace it.
    std::function<void(QDialog& aDialog)> ShowModal;

    QWidget* pnlObjectButtons = nullptr;
    QCheckBox* cbMetaData = nullptr;
    QCheckBox* cbIdentifiers = nullptr;
    QPushButton* btnMissingEntities = nullptr;

    //! The open window, if any.
    static TfStructureDiagram* Instance() noexcept;
};

//! Shows the structure diagram window in the main window's area (made once).
TfStructureDiagram& ShowStructureDiagram(TcBaseSession& aSession, QMdiArea* aArea);

} // namespace vor
