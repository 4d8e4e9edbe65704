/*
 * Serves a class diagram that knows nothing of the session: its requests arrive at the host, which
 * passes them to a session-bound helper diagram or to the session behind that helper's
 * transaction. Refreshes travel the other way, from the helper back to the class diagram. The host
 * has to be bound to the window's handler before it can answer, since nearly everything it does
 * starts from CT().
 */
#include "diagram_session/class_diagram_session.hpp"

#include "diagram_session/class_diagram_ex_session.hpp"

#include "core/strings.hpp"
#include "core/variables.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_hooks.hpp"
#include "platform/session/vor_config.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

TcdClassDiagramSessionHost::TSessionDiagram::TSessionDiagram(cdclass::TcdClassDiagram& aDiagram)
    : TcdVorDiagram(nullptr, "Default"), fClassDiagram(aDiagram) {}

// A refresh asked of the helper, for instance after a form, lands here and is passed on, as the
// helper has no drawing of its own.
void TcdClassDiagramSessionHost::TSessionDiagram::RefreshFromData() {
    fClassDiagram.RefreshFromData();
}

TcdClassDiagramSessionHost::TcdClassDiagramSessionHost(cdclass::TcdClassDiagram& aDiagram)
    : fSessionDiagram(aDiagram) {}

TcdClassDiagramSessionHost::~TcdClassDiagramSessionHost() = default;

void TcdClassDiagramSessionHost::Init(TcBaseDBHandler& aParentHandler) {
    fSessionDiagram.Init(aParentHandler);
}

// Reached through the transaction, so it works only after Init.
TcBaseSession& TcdClassDiagramSessionHost::Session() const {
    return fSessionDiagram.CT().Session();
}

IcTransaction& TcdClassDiagramSessionHost::CT() {
    return fSessionDiagram.CT();
}

void TcdClassDiagramSessionHost::Commit(bool aStartNew) {
    fSessionDiagram.CT().Commit(aStartNew);
}

void TcdClassDiagramSessionHost::Rollback(bool aStartNew) {
    fSessionDiagram.CT().Rollback(aStartNew);
}

int32_t TcdClassDiagramSessionHost::MetaVersion() const {
    return Session().MetaVersion();
}

std::string TcdClassDiagramSessionHost::SessionVariable(const std::string& aName) const {
    const TcVariables* variables = Session().Variables();
    const TcVariable* variable = variables ? variables->FindVariable(aName) : nullptr;
    return variable ? variable->AsString() : std::string();
}

bool TcdClassDiagramSessionHost::MessageDialogConfirmation(const std::string& aText) {
    return Session().MessageDialogConfirmation(aText);
}

bool TcdClassDiagramSessionHost::ModelerSketchmode() const {
    return Session().Config().ModelerSketchmode();
}

void TcdClassDiagramSessionHost::TableChanged(const std::string& aTableIdentifier) {
    fSessionDiagram.CacheTableChanged(aTableIdentifier);
}

void TcdClassDiagramSessionHost::InvalidateModeler() {
    fSessionDiagram.InvalidateModeler();
}

// Only a modal form can yield a key, because the call then waits for it; a form on its own returns
// -1 at once. The two LaunchSubForm overloads of the helper take the variables and the modal flag
// in opposite order.
int32_t TcdClassDiagramSessionHost::LaunchSubForm(const std::string& aView, bool aModal,
                                                  const std::string& aVariables) {
    if (!aModal) {
        // a form on its own reports its close (dispatch event 9) to the window
        fSessionDiagram.LaunchSubForm(aView, false, aVariables);
        return -1;
    }
    // Stays -1 when the form reports no key.
    int32_t key = -1;
    fSessionDiagram.LaunchSubForm(aView, aVariables, true, key);
    return key;
}

// Goes straight to the session's form presenter, past the helper diagram, with an empty variable
// set that lives only until this method returns.
void TcdClassDiagramSessionHost::ShowForm(const std::string& aIdentifier) {
    TcVariables variables;
    DiagramFormPresenter()(aIdentifier, nullptr, variables, nullptr);
}

// The base is built before fSessionHost and destroyed after it, so the base's destructor must not
// call the host.
TcdSessionClassDiagram::TcdSessionClassDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename)
    : cdclass::TcdClassDiagram(aScrollBox, aStylename), fSessionHost(*this) {}

TcdSessionClassDiagram::~TcdSessionClassDiagram() = default;

void TcdSessionClassDiagram::Init(TcBaseDBHandler& aParentHandler) {
    // The host is bound before the class diagram receives it, so that a request made during the
    // diagram's own Init already finds a transaction.
    fSessionHost.Init(aParentHandler);
    cdclass::TcdClassDiagram::Init(fSessionHost);
}

} // namespace vor
