// The class references of the session: which session, transaction wrapper,
// user, device, view-history item, progress display, style guide and
// workflow engine a program creates, the database class the session
// connects with, and the loaders of the cache database and the library rule
// sets. Each program fills the registry from its start-up function with
// explicit `Register…` calls; a registration of a class that is not more
// derived than the one in place is ignored, so the most derived class wins
// whatever the order of the calls. Nothing depends on static initialisation.
//
//     SessionClasses().RegisterSessionClass<TcBaseWinSession>();
//     RegisterFirebirdSession();   // the Firebird database class
#pragma once

#include "core/class_override.hpp"
#include "db/database.hpp"

namespace vor {

class TcBaseSession;
class TcVorTransaction;
class TcBaseUser;
class TcBaseDevice;
class TcBaseViewHistoryItem;
class TcProgress;
class TcStyleGuide;
class TcBaseWorkflowEngine;
class ICacheDBLoader;
class ILibraryRulesLoader;

class TcSessionClassRegistry {
public:
    using TSessionClass = TcClassOverride<TcBaseSession>;
    using TTransactionClass = TcClassOverride<TcVorTransaction, TcBaseSession&, bool>;
    using TUserClass = TcClassOverride<TcBaseUser, TcBaseSession&>;
    using TDeviceClass = TcClassOverride<TcBaseDevice>;
    using TViewHistoryItemClass = TcClassOverride<TcBaseViewHistoryItem>;
    using TProgressClass = TcClassOverride<TcProgress, TcBaseSession&>;
    using TStyleGuideClass = TcClassOverride<TcStyleGuide>;
    using TWorkflowEngineClass = TcClassOverride<TcBaseWorkflowEngine, TcBaseSession&>;

    TcSessionClassRegistry();
    ~TcSessionClassRegistry();
    TcSessionClassRegistry(const TcSessionClassRegistry&) = delete;
    TcSessionClassRegistry& operator=(const TcSessionClassRegistry&) = delete;

    TSessionClass& SessionClass() noexcept;
    TTransactionClass& TransactionClass() noexcept;
    TUserClass& UserClass() noexcept;
    TDeviceClass& DeviceClass() noexcept;
    TViewHistoryItemClass& ViewHistoryItemClass() noexcept;
    TProgressClass& ProgressClass() noexcept;
    TStyleGuideClass& StyleGuideClass() noexcept;
    TWorkflowEngineClass& WorkflowEngineClass() noexcept;

    template <class C> void RegisterSessionClass() { SessionClass().template ResolveClassOverride<C>(); }
    template <class C> void RegisterTransactionClass() {
        TransactionClass().template ResolveClassOverride<C>();
    }
    template <class C> void RegisterUserClass() { UserClass().template ResolveClassOverride<C>(); }
    template <class C> void RegisterDeviceClass() { DeviceClass().template ResolveClassOverride<C>(); }
    template <class C> void RegisterViewHistoryItemClass() {
        ViewHistoryItemClass().template ResolveClassOverride<C>();
    }
    template <class C> void RegisterProgressClass() { ProgressClass().template ResolveClassOverride<C>(); }
    template <class C> void RegisterStyleGuideClass() {
        StyleGuideClass().template ResolveClassOverride<C>();
    }
    template <class C> void RegisterWorkflowEngineClass() {
        WorkflowEngineClass().template ResolveClassOverride<C>();
    }

    //! The database class the session creates `DB` from (no default).
    TcDatabaseClass DatabaseClass() const noexcept { return fDatabaseClass; }
    void RegisterDatabaseClass(TcDatabaseClass aClass) noexcept { fDatabaseClass = aClass; }

    //! The cache database's loader (not owned); null: no cache database.
    ICacheDBLoader* CacheDBLoader() const noexcept { return fCacheDBLoader; }
    void RegisterCacheDBLoader(ICacheDBLoader* aLoader) noexcept { fCacheDBLoader = aLoader; }
    //! The library rules' loader (not owned); null: no library rule sets.
    ILibraryRulesLoader* LibraryRulesLoader() const noexcept { return fLibraryRulesLoader; }
    void RegisterLibraryRulesLoader(ILibraryRulesLoader* aLoader) noexcept { fLibraryRulesLoader = aLoader; }

private:
    struct Classes;
    Classes* fClasses;
    TcDatabaseClass fDatabaseClass = nullptr;
    ICacheDBLoader* fCacheDBLoader = nullptr;
    ILibraryRulesLoader* fLibraryRulesLoader = nullptr;
};

//! The process's registry.
TcSessionClassRegistry& SessionClasses();

//! Registers the platform's Firebird database class (and its data-set layer)
//! as the session's database class.
void RegisterFirebirdSession();

} // namespace vor
