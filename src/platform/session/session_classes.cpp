/*
 * Holds the class overrides behind the session registry and the one registry of the process. The
 * accessors return references into a struct that the registry allocates and frees, so these stay
 * valid as long as the registry does. Registering and reading go through the same references.
 */
#include "platform/session/session_classes.hpp"

#include "platform/session/base_session.hpp"

namespace vor {

// The header only declares this struct, so its members can change without altering the registry's
// own layout.
struct TcSessionClassRegistry::Classes {
    TSessionClass Session;
    TTransactionClass Transaction;
    TUserClass User;
    TDeviceClass Device;
    TViewHistoryItemClass ViewHistoryItem;
    TProgressClass Progress;
    TStyleGuideClass StyleGuide;
    TWorkflowEngineClass WorkflowEngine;
};

TcSessionClassRegistry::TcSessionClassRegistry() : fClasses(new Classes) {}

TcSessionClassRegistry::~TcSessionClassRegistry() {
    // The registry owns this struct alone: copying is deleted, so it is freed once.
    delete fClasses;
}

TcSessionClassRegistry::TSessionClass& TcSessionClassRegistry::SessionClass() noexcept {
    return fClasses->Session;
}
TcSessionClassRegistry::TTransactionClass& TcSessionClassRegistry::TransactionClass() noexcept {
    return fClasses->Transaction;
}
TcSessionClassRegistry::TUserClass& TcSessionClassRegistry::UserClass() noexcept {
    return fClasses->User;
}
TcSessionClassRegistry::TDeviceClass& TcSessionClassRegistry::DeviceClass() noexcept {
    return fClasses->Device;
}
TcSessionClassRegistry::TViewHistoryItemClass& TcSessionClassRegistry::ViewHistoryItemClass() noexcept {
    return fClasses->ViewHistoryItem;
}
TcSessionClassRegistry::TProgressClass& TcSessionClassRegistry::ProgressClass() noexcept {
    return fClasses->Progress;
}
TcSessionClassRegistry::TStyleGuideClass& TcSessionClassRegistry::StyleGuideClass() noexcept {
    return fClasses->StyleGuide;
}
TcSessionClassRegistry::TWorkflowEngineClass& TcSessionClassRegistry::WorkflowEngineClass() noexcept {
    return fClasses->WorkflowEngine;
}

TcSessionClassRegistry& SessionClasses() {
    // Built at the first call, so it is ready whenever a start-up function asks; C++ runs this
    // construction once even when threads meet here.
    static TcSessionClassRegistry registry;
    return registry;
}

// Stores the creating function and opens no database. RegisterDatabaseClass simply replaces the
// pointer, so unlike the class overrides, the last call wins.
void RegisterFirebirdSession() {
    RegisterDatabaseVor();
    // The most derived database class installed in gDatabaseVorClass.
    SessionClasses().RegisterDatabaseClass(&CreateDatabaseVorObject);
}

} // namespace vor
