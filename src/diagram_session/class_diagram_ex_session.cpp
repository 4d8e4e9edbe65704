/*
 * Ties a class diagram to the session of a window: the model commands run in the transaction of a
 * session-bound helper diagram, which also opens the forms. Init must run before the commands,
 * because the transaction comes from the handler bound there. Edit and delete commands receive a
 * SyncID while the forms and the deletion want a row ID, so ReadID translates within the diagram's
 * layer. A deletion is fenced by two commits and then announced to the cache and the modelers.
 */
#include "diagram_session/class_diagram_ex_session.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/variables.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "drv/drv_model_reader.hpp"
#include "drv/drv_repository.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

TcdSessionClassDiagramEx::TSessionDiagram::TSessionDiagram(cdclassex::TcdClassDiagramEx& aDiagram)
    : TcdVorDiagram(nullptr, "Default"), fClassDiagram(aDiagram) {}

void TcdSessionClassDiagramEx::TSessionDiagram::RefreshFromData() {
    fClassDiagram.RefreshFromData();
}

TcdSessionClassDiagramEx::TcdSessionClassDiagramEx(TcdScrollBox* aScrollBox, const std::string& aDiagramName,
                                                   const std::string& aDiagramType,
                                                   const std::string& aStylename, int32_t aLaagID,
                                                   bool aViewOnly)
    : cdclassex::TcdClassDiagramEx(aScrollBox, aDiagramName, aDiagramType, aStylename, aLaagID, aViewOnly),
      fSessionDiagram(*this) {
    // The base diagram reaches the commands, the question and the variables of this class through
    // Host.
    Host = this;
}

TcdSessionClassDiagramEx::~TcdSessionClassDiagramEx() = default;

void TcdSessionClassDiagramEx::Init(TcBaseDBHandler& aParentHandler) {
    cdclassex::TcdClassDiagramEx::Init();
    // Must come first, as CT() below belongs to the handler bound here.
    fSessionDiagram.Init(aParentHandler);
    TcVorTransaction& ct = fSessionDiagram.CT();
    SetModules(drv::ReadModules(ct));
    SetTransaction(&ct, drv::HasHistoriePatroonField(ct));
    // Captures this, so it may not be called once this object is gone. It asks for CT() at each
    // refresh instead of keeping the local reference.
    OnRefreshFromData = [this](cdclassex::TcdClassDiagramEx& aDiagram) {
        cdclassex::RefreshFromRepository(aDiagram, fSessionDiagram.CT(), HasHistoriePatroonField());
    };
}

TcBaseSession& TcdSessionClassDiagramEx::Session() const {
    return fSessionDiagram.CT().Session();
}

// The view name goes into the SQL text because an identifier cannot be a bound parameter; the
// callers here pass fixed names. Without a matching row the result is 0, so a form opened for an
// unknown SyncID gets "KeyValue=0".
int32_t TcdSessionClassDiagramEx::ReadID(const char* aView, int32_t aSyncID) {
    auto query = fSessionDiagram.CT().CreateQry(
        Format("SELECT ID FROM %s WHERE Laag = :LaagID AND SyncID = :SyncID", {std::string(aView)}));
    query->ParamByName("LaagID").SetAsInteger(LaagID());
    query->ParamByName("SyncID").SetAsInteger(aSyncID);
    query->Open();
    return query->Eof() ? 0 : query->Fields(0).AsInteger();
}

void TcdSessionClassDiagramEx::EditComplexClass(int32_t aClassSyncID) {
    fSessionDiagram.LaunchSubForm("sub_Objecttype", false,
                                  Format("KeyValue=%d", {ReadID("Objecttype", aClassSyncID)}));
}

void TcdSessionClassDiagramEx::EditSimpleClass(int32_t aClassSyncID) {
    fSessionDiagram.LaunchSubForm("sub_Attribuuttype", false,
                                  Format("KeyValue=%d", {ReadID("Attribuuttype", aClassSyncID)}));
}

// The form hands back a row ID, which is looked up in Element to return the SyncID that the other
// commands take. The callback runs after the form closes even when nothing was inserted and key is
// still -1.
int32_t TcdSessionClassDiagramEx::NewComplexClass() {
    int32_t key = -1;
    fSessionDiagram.LaunchSubForm("sub_Objecttype", "AutoInsert=Y", true, key);
    if (OnNewComplexClass) OnNewComplexClass();
    if (key <= 0) return -1;
    auto query = fSessionDiagram.CT().ExecQry(Format("SELECT SyncID FROM Element WHERE ID = %d", {key}));
    if (query->Eof()) RaiseUserError("Element niet gevonden.");
    return query->Fields(0).AsInteger();
}

// Returns the form's key untranslated: an ID, not the SyncID that DeleteSimpleClass and
// EditSimpleClass expect.
int32_t TcdSessionClassDiagramEx::NewSimpleClass() {
    int32_t key = -1;
    fSessionDiagram.LaunchSubForm("sub_Attribuuttype", "AutoInsert=Y", true, key);
    return key;
}

void TcdSessionClassDiagramEx::DeleteElementOf(const char* aView, int32_t aSyncID, const char* aMessage,
                                               const char* aVariable) {
    TcVorTransaction& ct = fSessionDiagram.CT();
    try {
        // Closes off earlier work first, so that the rollback below can undo no more than the
        // deletion itself.
        ct.Commit(true);
        const int32_t id = ReadID(aView, aSyncID);
        drv::DeleteElement(ct, id); // a "no" ends the cascade: what went before is kept
        ct.Commit(true);
        fSessionDiagram.CacheTableChanged("Element");
        fSessionDiagram.InvalidateModeler();
    } catch (const std::exception&) {
        ct.Rollback(true);
        // The message needs one %s, filled from the session variable and not from the row. With
        // "Modeler.ComplexClass.Name" set to Klant the user reads "Objecttype 'Klant' kan niet
        // verwijderd worden."; an unset variable leaves the quotes empty.
        RaiseUserErrorFmt(aMessage, {SessionVariable(aVariable)});
    }
}

void TcdSessionClassDiagramEx::DeleteComplexClass(int32_t aClassSyncID) {
    DeleteElementOf("Objecttype", aClassSyncID, "Objecttype '%s' kan niet verwijderd worden.",
                    "Modeler.ComplexClass.Name");
}

void TcdSessionClassDiagramEx::DeleteSimpleClass(int32_t aClassSyncID) {
    DeleteElementOf("Attribuuttype", aClassSyncID, "Attribuuttype '%s' kan niet verwijderd worden.",
                    "Modeler.SimpleClass.Name");
}

bool TcdSessionClassDiagramEx::Confirm(const std::string& aQuestion) {
    return Session().MessageDialogConfirmation(aQuestion);
}

// A session without variables and an unknown name both give an empty string, so callers cannot
// tell them from an empty value.
std::string TcdSessionClassDiagramEx::SessionVariable(const std::string& aName) const {
    const TcVariables* variables = Session().Variables();
    const TcVariable* variable = variables ? variables->FindVariable(aName) : nullptr;
    return variable ? variable->AsString() : std::string();
}

} // namespace vor
