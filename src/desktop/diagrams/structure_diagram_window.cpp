/*
 * Runs the window for entity diagrams of the application's tables. The objects list comes from the
 * diagram's cache database and depends on two check boxes: one adds the metadata tables, the other
 * switches between identifiers and titles for the list and the diagram alike. The title setting
 * belongs to the diagram, so loading a diagram sets the check box, and a click on the box sets the
 * diagram. `gStructureDiagram` holds the one window that `ShowStructureDiagram` brings back.
 */
#include "desktop/diagrams/structure_diagram_window.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "desktop/diagrams/missing_entities_window.hpp"
#include "desktop/panel.hpp"
#include "diagram/selection.hpp"
#include "entity/entity_data.hpp"
#include "entity/entity_diagram.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {
TfStructureDiagram* gStructureDiagram = nullptr;
} // namespace

TfStructureDiagram::TfStructureDiagram(QWidget* aOwner, TcBaseSession& aSession)
    : TfDiagram(aOwner, aSession, "ERD", "Default") {
    setObjectName(QStringLiteral("TfStructureDiagram"));
    setWindowTitle(QStringLiteral("Structure Diagram"));
    auto diagram = std::make_unique<cdentity::TcdEntityDiagram>(ScrollBox(), "Default");
    diagram->Init(CT());
    // A plain pointer for the rest of the constructor, as the next line hands the ownership to the
    // window.
    cdentity::TcdEntityDiagram* d = diagram.get();
    SetDiagram(std::move(diagram));

    // below the objects list: what it shows
    pnlObjectButtons = new QWidget(pnlObjects->Client());
    pnlObjectButtons->setObjectName(QStringLiteral("pnlObjectButtons"));
    auto* bl = new QHBoxLayout(pnlObjectButtons);
    bl->setContentsMargins(4, 2, 4, 2);
    cbMetaData = new QCheckBox(QStringLiteral("Metadata"), pnlObjectButtons);
    cbMetaData->setObjectName(QStringLiteral("cbMetaData"));
    cbIdentifiers = new QCheckBox(QStringLiteral("Identifiers"), pnlObjectButtons);
    cbIdentifiers->setObjectName(QStringLiteral("cbIdentifiers"));
    // The box is the opposite of the diagram's setting: titles shown means identifiers off.
    cbIdentifiers->setChecked(!d->ShowTitles());
    bl->addWidget(cbMetaData);
    bl->addWidget(cbIdentifiers);
    bl->addStretch(1);
    static_cast<QVBoxLayout*>(pnlObjects->Client()->layout())->addWidget(pnlObjectButtons);
    QObject::connect(cbMetaData, &QCheckBox::clicked, this,
                     [this] { RunGuarded([this] { cbMetaDataClick(); }); });
    QObject::connect(cbIdentifiers, &QCheckBox::clicked, this,
                     [this] { RunGuarded([this] { cbIdentifiersClick(); }); });

    // in the diagram's controls
    btnMissingEntities = new QPushButton(QStringLiteral("&Missing Entities"), this);
    btnMissingEntities->setObjectName(QStringLiteral("btnMissingEntities"));
    // Inserted at count - 1, that is before the bar's last item: with five items the button gets
    // index 4 and the old last item moves to 5.
    if (auto* bar = findChild<QWidget*>(QStringLiteral("ControlBar")))
        static_cast<QHBoxLayout*>(bar->layout())
            ->insertWidget(bar->layout()->count() - 1, btnMissingEntities);
    QObject::connect(btnMissingEntities, &QPushButton::clicked, this,
                     [this] { RunGuarded([this] { btnMissingEntitiesClick(); }); });
    ShowModal = [](QDialog& aDialog) { aDialog.exec(); };

    pnlLeft->resize(250, pnlLeft->height());
    // Must follow the check boxes: `InitObjects` reads `cbMetaData` and `LoadFromStream` sets
    // `cbIdentifiers`.
    Init();
    gStructureDiagram = this;
}

TfStructureDiagram::~TfStructureDiagram() {
    // Another instance may be the registered one; its entry stays.
    if (gStructureDiagram == this) gStructureDiagram = nullptr;
}

TfStructureDiagram* TfStructureDiagram::Instance() noexcept {
    return gStructureDiagram;
}

cdentity::TcdEntityDiagram& TfStructureDiagram::EntityDiagram() const {
    return static_cast<cdentity::TcdEntityDiagram&>(*Diagram());
}

void TfStructureDiagram::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    TfDiagram::LoadFromStream(aStream, aForcedStyle);
    // The loaded diagram brings its own title setting. `setChecked` emits no `clicked`, so this
    // does not run `cbIdentifiersClick` and write the setting back.
    cbIdentifiers->setChecked(!EntityDiagram().ShowTitles());
}

void TfStructureDiagram::InitObjects() {
    lbObjects_Clear();
    cdentity::TcdEntityDiagram& d = EntityDiagram();
    // Without a cache database the list stays empty.
    if (!d.CacheDB()) return;
    for (const cdentity::TEntityListEntry& e :
         cdentity::StructureDiagramObjects(*d.CacheDB(), d.ShowTitles(), cbMetaData->isChecked()))
        lbObjects_Add(e.ID, e.Text, "");
}

void TfStructureDiagram::AddObjectToDiagram(QListWidget*, const TcObjectInfo& aObjectInfo, int32_t aX,
                                            int32_t aY) {
    cdentity::TcdEntityDiagram& d = EntityDiagram();
    // Tested before `AddEntity`, so a duplicate changes neither the diagram nor the selection.
    if (d.GetEntity(aObjectInfo.ID))
        RaiseUserErrorFmt("Entity '%s' allready added to diagram", {aObjectInfo.Name});
    cdentity::TcdEntity* entity = d.AddEntity(aObjectInfo.ID, aX, aY);
    // The new entity becomes the only selected one.
    d.Selection().Clear();
    d.Selection().Add(entity);
}

void TfStructureDiagram::cbMetaDataClick() {
    InitObjects();
}

void TfStructureDiagram::cbIdentifiersClick() {
    EntityDiagram().SetShowTitles(!cbIdentifiers->isChecked());
    // The list shows the same kind of name as the diagram, so it is filled again after the switch.
    InitObjects();
}

void TfStructureDiagram::btnMissingEntitiesClick() {
    Handler()->Commit();
    // The dialog lives on the stack, so `ShowModal` has to return only after the dialog is done
    // with.
    TfMissingEntities dialog(this, *Session(), CT());
    ShowModal(dialog);
}

TfStructureDiagram& ShowStructureDiagram(TcBaseSession& aSession, QMdiArea* aArea) {
    return ShowSingleWindow(TfStructureDiagram::Instance(), aArea,
                            [&aSession] { return new TfStructureDiagram(nullptr, aSession); });
}

} // namespace vor
