/*
 * Adapts the diagram window to the outside repository, keeps a picture in step with each diagram
 * and compares the diagrams with the object types of one layer. The base window reports storing,
 * loading, renaming and deleting through the `Diagram...` overrides, which pass the change on to
 * the picture in `StorageEx`. The two search actions walk the diagram list, make each diagram
 * active in turn and read its classes from `CollectComplexClasses`, so they change the diagram the
 * user sees.
 */
#include "desktop/diagrams/repository_diagram_window.hpp"

#include <QAction>
#include <QMenu>
#include <set>

#include "core/format.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "desktop/input_dialogs.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

TfDiagramEx::TfDiagramEx(QWidget* aOwner, TcBaseSession& aSession, const std::string& aDiagramType,
                         const std::string& aStylename)
    : TfBaseDiagram(aOwner, aSession, aDiagramType, aStylename) {
    // `StorageEx` casts the storage without a check and relies on this replacement.
    SetStorage(std::make_unique<TcDiagramStorageEx>(CT(), aDiagramType));
    acCheckCompleteness->setVisible(true);
    QObject::connect(acCheckCompleteness, &QAction::triggered, this,
                     [this] { RunGuarded([this] { acCheckCompletenessExecute(); }); });
    acLocateObjectType = new QAction(QStringLiteral("Locate object type"), this);
    QObject::connect(acLocateObjectType, &QAction::triggered, this,
                     [this] { RunGuarded([this] { acLocateObjectTypeExecute(); }); });
    pmTasks->addAction(acLocateObjectType);
    // The action works on the diagram list, so it is enabled afresh each time the menu opens.
    QObject::connect(pmTasks, &QMenu::aboutToShow, this,
                     [this] { acLocateObjectType->setEnabled(ActiveDiagram() >= 0); });
    PickObjectType = [this](const std::string& aSQL, std::string& aKey) {
        return InputComboQuerySQL("Objecttype", "Geef het objecttype wat gezocht moet worden", aSQL, aKey,
                                  true, CT());
    };
    ShowMissing = [](const std::string& aCaption, const std::string& aDescription, const std::string& aText) {
        std::string text = aText;
        InputMemo(aCaption, aDescription, text, false, 0);
    };
}

TcDiagramStorageEx& TfDiagramEx::StorageEx() const {
    return static_cast<TcDiagramStorageEx&>(Storage());
}

std::string TfDiagramEx::DiagramTypePNG() const {
    return StorageEx().DiagramTypePNG();
}

void TfDiagramEx::StorePicture() {
    // The picture is filed under `fDiagramName`, which must therefore follow every load and
    // rename.
    StorageEx().StorePicture(*Diagram(), fDiagramName);
    Handler()->Commit();
}

void TfDiagramEx::DiagramStored(bool aModified) {
    // the picture is made before the canvas is cleared
    if (aModified) StorePicture();
}

void TfDiagramEx::DiagramLoaded(TcQuery& aQuery, bool) {
    fDiagramName = aQuery.Eof() ? std::string("<unknown>") : aQuery.FieldByName("Naam").AsString();
}

void TfDiagramEx::DiagramRenamed(const std::string& aOldName, const std::string& aNewName) {
    StorageEx().RenamePicture(aOldName, aNewName);
    // Only the open diagram's name is kept here; renaming another one changes just its picture.
    if (fDiagramName == aOldName) fDiagramName = aNewName;
}

void TfDiagramEx::DiagramDeleted(const std::string& aName) {
    StorageEx().DeletePicture(aName);
}

void TfDiagramEx::PrintDiagram(const std::string& aJobTitle) {
    TfBaseDiagram::PrintDiagram(aJobTitle);
    StorePicture();
}

void TfDiagramEx::acLocateObjectTypeExecute() {
    std::string key;
    if (!PickObjectType(Format("SELECT SyncID, Naam FROM ObjectType WHERE Laag=%d", {fLaagID}), key)) return;
    TWaitCursor wait;
    // With a selection only the selected diagrams are searched, without one all of them.
    const bool selectedOnly = lbDiagrams->selectedItems().size() > 0;
    for (int i = 0; i < lbDiagrams->count(); ++i) {
        QListWidgetItem* item = lbDiagrams->item(i);
        if (selectedOnly && !item->isSelected()) continue;
        SetActiveDiagram(item->data(Qt::UserRole).toInt());
        // The pick list returns its key as text, so SyncID 42 is compared as "42". Collapsed
        // classes do not count as a find. The search stops at the first hit and leaves that
        // diagram open.
        for (const TcPlacedClass& placed : CollectComplexClasses())
            if (!placed.Collapsed && std::to_string(placed.SyncID) == key) {
                if (placed.Select) placed.Select();
                return;
            }
    }
    Dialogs.Message("Objecttype niet gevonden.");
}

void TfDiagramEx::acCheckCompletenessExecute() {
    TWaitCursor wait;
    // SyncIDs as text, to match the `AsString` value of the query below.
    std::set<std::string> placed;
    const bool selectedOnly = lbDiagrams->selectedItems().size() > 0;
    for (int i = 0; i < lbDiagrams->count(); ++i) {
        QListWidgetItem* item = lbDiagrams->item(i);
        if (selectedOnly && !item->isSelected()) continue;
        SetActiveDiagram(item->data(Qt::UserRole).toInt());
        for (const TcPlacedClass& c : CollectComplexClasses())
            if (!c.Collapsed) placed.insert(std::to_string(c.SyncID));
    }
    // The set sorts the names and holds equal names once, so the count in the message is of
    // distinct names.
    std::set<std::string> missing;
    std::unique_ptr<TcQuery> query = CT().ExecQry(
        Format("SELECT SyncID, Naam FROM Objecttype WHERE Laag=%d AND (Concept IS NULL OR Concept = 'N')",
               {fLaagID}));
    for (; !query->Eof(); query->Next())
        if (!placed.count(query->Fields(0).AsString())) missing.insert(query->Fields(1).AsString());
    query.reset();
    // The loop above left the last diagram it visited open; the window ends on the first of the
    // list.
    if (lbDiagrams->count() > 0) SetActiveDiagram(lbDiagrams->item(0)->data(Qt::UserRole).toInt());
    if (missing.empty()) {
        Dialogs.Message("Alle objecttypen zijn geplaatst.");
        return;
    }
    std::string text;
    for (const std::string& name : missing)
        text += name + "\n";
    ShowMissing("Ontbrekende Objecttypen",
                Format("%d ontbrekende Objecttypen", {static_cast<int>(missing.size())}), text);
}

} // namespace vor
