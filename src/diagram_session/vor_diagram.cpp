/*
 * Ties a diagram to the handler and transaction of its window, which Init must set before a method
 * that reaches the database runs. Opening a form follows one path: the variables text becomes a
 * bag, the replaceable presenter shows the form, the transaction is committed, the diagram
 * re-reads its rows and a refresh is broadcast. A number drawn from a process-wide counter lets a
 * closing form name the diagram it came from.
 */
#include "diagram_session/vor_diagram.hpp"

#include <atomic>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "core/variables.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/scripts/script_actions.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_hooks.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

// Returns the presenter by reference, so an assignment to the result replaces it for later calls
// in the whole process.
TcdShowForm& DiagramFormPresenter() {
    static TcdShowForm presenter = [](const std::string& aIdentifier, TcBaseHandler* aParentHandler,
                                      TcVariables& aVariables, TcVorTransaction* aParentCT) {
        TcSessionActions* actions = CurrentScriptActions();
        if (!actions) RaiseDeveloperErrorFmt("Definition for form %s not found.", {aIdentifier});
        actions->ShowForm(aIdentifier, aParentHandler, {}, &aVariables, aParentCT);
    };
    return presenter;
}

namespace {
// the identity of a diagram is a number of its own: the message of a
// dispatch event holds 32 bits, a pointer does not fit them
std::atomic<int32_t> gLastIdentity{0};
} // namespace

TcdVorDiagram::TcdVorDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename)
    : TcdDiagram(aScrollBox, aStylename), fIdentity(++gLastIdentity) {}

TcdVorDiagram::~TcdVorDiagram() = default;

bool IsDiagramIdentity(const TcdDiagram* aDiagram, int32_t aMessage) noexcept {
    const auto* vor = dynamic_cast<const TcdVorDiagram*>(aDiagram);
    // For a diagram served by another one, the identity of that other one is compared, even if the
    // diagram has a number itself. A null diagram gives false.
    if (const auto* bound = dynamic_cast<const IcdSessionBoundDiagram*>(aDiagram))
        vor = &bound->SessionDiagram();
    return vor && vor->Identity() == aMessage;
}

void TcdVorDiagram::Init(TcBaseDBHandler& aParentHandler) {
    TcdDiagram::Init();
    fHandler = &aParentHandler;
    fCT = &aParentHandler.CT();
}

TcVorTransaction& TcdVorDiagram::CT() const {
    if (!fCT) RaiseInternalError("TcdVorDiagram.CT", "The diagram has no transaction (Init was not called).");
    return *fCT;
}

void TcdVorDiagram::CacheTableChanged(const std::string& aTableIdentifier) {
    ISessionCacheDB* cache = CT().Session().CacheDB();
    if (!cache) return;
    // the cache database knows its tables by their numbers in Orv$Table; a
    // table without a row there has nothing cached, and the change that asks
    // has been committed already, so no error follows it
    auto query = CT().CreateQry("SELECT ID FROM Orv$Table WHERE UPPER(Identifier) = :Identifier");
    // Both sides are compared in upper case, so the caller's spelling of the table name does not
    // matter.
    query->ParamByName("Identifier").SetAsString(UpperCase(aTableIdentifier));
    query->Open();
    if (!query->Eof()) cache->TableChanged(query->Fields(0).AsInteger());
}

void TcdVorDiagram::InvalidateModeler() {
    RefreshFromData();
    CT().Session().BroadcastDelayedMessage(this, cdeRefreshModeler, 0, {});
}

namespace {

void AddVariables(TcVariables& aBag, const std::string& aVariables) {
    if (aVariables.empty()) return;
    for (const auto& item : StringToStringListTrimmed(aVariables, ","))
        aBag.AddNameIsValue(item.Str);
}

} // namespace

// A modal form shares the window's transaction and so sees its uncommitted changes; otherwise
// handler and transaction are passed as null.
void TcdVorDiagram::ShowSubForm(const std::string& aIdentifier, bool aShowModal, TcVariables& aVariables) {
    TcBaseHandler* parent = aShowModal ? dynamic_cast<TcBaseHandler*>(fHandler) : nullptr;
    DiagramFormPresenter()(aIdentifier, parent, aVariables, aShowModal ? &CT() : nullptr);
}

void TcdVorDiagram::LaunchSubForm(const std::string& aIdentifier, bool aShowModal,
                                  const std::string& aVariables) {
    TcVariables variables;
    AddVariables(variables, aVariables);
    // Set after the caller's variables, so that an entry of the same name in aVariables cannot
    // replace the identity.
    variables.AddOrUpdate("NotifyViewOnClose", std::to_string(fIdentity));
    ShowSubForm(aIdentifier, aShowModal, variables);
    CT().Commit(true);
    InvalidateModeler();
}

void TcdVorDiagram::LaunchSubForm(const std::string& aIdentifier, const std::string& aVariables,
                                  bool aShowModal, int32_t& aKeyValue) {
    TcVariables variables;
    AddVariables(variables, aVariables);
    ShowSubForm(aIdentifier, aShowModal, variables);
    // The form leaves its key in the bag it was given by reference; the workflow diagram takes a
    // negative key as no new node.
    const TcVariable* key = variables.FindVariable("LastKeyValue");
    aKeyValue = key ? key->AsInteger() : -1;
    CT().Commit(true);
    InvalidateModeler();
}

} // namespace vor
