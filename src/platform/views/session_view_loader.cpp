/*
 * Loads and parses view definitions on behalf of a logged-in session. An adapter presents the
 * session through the interface the view definitions ask for defines, permissions, language and
 * the transaction. The adapter and the view catalog are made together on first use and then shared
 * by every later load or parse, so each public entry point runs `Prepare` before it touches them.
 */
#include "platform/views/session_view_loader.hpp"

#include "core/strings.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/permission_expression.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/cache_db_view_catalog.hpp"
#include "platform/views/database_view_catalog.hpp"
#include "platform/views/view_loading.hpp"
#include "platform/views/view_parser.hpp"

namespace vor {

namespace {

//! The logged-in session as the view definitions see it.
class TcSessionViewSession : public IViewSession {
public:
    // Keeps a reference to the session and no copy, so answers follow the session's present state
    // and the session must outlive this object.
    explicit TcSessionViewSession(TcBaseSession& aSession) : fSession(aSession) {}
    bool HasDefine(std::string_view aName) const override {
        // A linear search through the session's defines; the first match ends it, and an empty
        // list gives false.
        for (const auto& item : fSession.CompilerDefines)
            if (SameText(item.Str, aName)) return true;
        return false;
    }
    bool DevelopmentMode() const override { return fSession.InDevelopmentMode(); }
    bool UserHasPermission(std::string_view aPermission) override {
        // The text is evaluated as an expression over the user's permissions, so it may be more
        // than one plain permission name.
        return EvaluatePermissionExpression(aPermission, fSession.User().Permissions);
    }
    bool UserIsSuperUser() override { return fSession.User().IsSuperUser(); }
    bool UserHasPermissionID(int aID) override { return fSession.User().HasPermissionID(aID); }
    TLanguage Language() const override { return fSession.Language(); }
    int MetaVersion() const override { return fSession.MetaVersion(); }
    bool HasConfigData(std::string_view aIdentifier) override {
        return fSession.HasConfigData(std::string(aIdentifier));
    }
    // Fetched from the session again on each call, not stored here.
    TcTransaction* Transaction() override { return &fSession.CT().TA(); }
    // The catalog handed to the loader reads the cache database already
    // and lives as long as the views: the loader must not make its own.
    TcCacheDB* CacheDB() override { return nullptr; }
    std::string ApplicationIdentifier() const override { return fSession.ApplicationIdentifier(); }

private:
    TcBaseSession& fSession;
};

} // namespace

TcSessionViewLoader::TcSessionViewLoader(TcBaseSession& aSession) : fSession(aSession) {}

TcSessionViewLoader::~TcSessionViewLoader() = default;

// The view session doubles as the mark that the preparation is done, so the catalog choice is made
// once: a change of the session's cache database after the first call has no effect on this
// loader.
void TcSessionViewLoader::Prepare() {
    if (!fViewSession) {
        fViewSession = std::make_unique<TcSessionViewSession>(fSession);
        // The cast also gives nullptr when the session has no cache database at all, so that case
        // reads from the database like any cache of another class.
        if (auto* cached = dynamic_cast<TcSessionCacheDB*>(fSession.CacheDB()))
            fCatalog = std::make_unique<TcCacheDBViewCatalog>(cached->CacheDatabase(), &fSession.CT().TA());
        else
            fCatalog = std::make_unique<TcDatabaseViewCatalog>(fSession.CT().TA());
    }
}

std::unique_ptr<TcViewDef> TcSessionViewLoader::Load(const std::string& aViewType,
                                                     const std::string& aIdentifier,
                                                     const TcVariables* aVariables) {
    Prepare();
    return LoadViewDef(*fViewSession, *fCatalog, aViewType, aIdentifier, aVariables);
}

std::unique_ptr<TcViewDef> TcSessionViewLoader::Parse(const std::string& aScript,
                                                      const std::string& aIdentifier) {
    Prepare();
    std::unique_ptr<TcViewDef> def;
    // Receives the view type from the parser; vtMenu is a mere starting value and the result is
    // dropped, as callers get the definition alone.
    TViewType type = vtMenu;
    // The identifier serves as the name too, and -1 stands in for the view ID, which this caller
    // does not have. `ParseView` makes the same call with a separate name and a real ID.
    ParseViewScript(fViewSession.get(), fCatalog.get(), aScript, def, false, true, type, true, aIdentifier,
                    aIdentifier, -1);
    return def;
}

std::unique_ptr<TcViewDef> TcSessionViewLoader::ParseView(const std::string& aScript,
                                                          const std::string& aName,
                                                          const std::string& aIdentifier, int aViewID) {
    Prepare();
    std::unique_ptr<TcViewDef> def;
    TViewType type = vtMenu;
    ParseViewScript(fViewSession.get(), fCatalog.get(), aScript, def, false, true, type, true, aName,
                    aIdentifier, aViewID);
    return def;
}

IViewSession& TcSessionViewLoader::ViewSession() {
    // Prepares first, so the reference is valid even before anything was loaded; the loader keeps
    // ownership.
    Prepare();
    return *fViewSession;
}

} // namespace vor
