/*
 * Joins the page server to application sessions: a visitor's web session owns at most one
 * application session, and page scripts log in, show forms and render its screens through it. A
 * page run holds the web session's lock from start to end, so one visitor's pages run one after
 * another. A post is dispatched first by `RunOnSubmit`, which leaves the item to show in
 * `fActiveWebItem`; the `VORLANE` tag then renders that item, or dispatches the requested one
 * itself, and answers with HTML or a redirect. A login made in a script takes effect in two steps:
 * the new identifier is pending while the page runs and replaces the old one after the lock is
 * released. `RegisterWebVorClasses` installs these classes as the ones the web server creates.
 */
#include "web/app/web_vor_binding.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/ini_string_list.hpp"
#include "core/strings.hpp"
#include "core/variables.hpp"
#include "pascal/executer.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script_libraries.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/login_passwords.hpp"
#include "platform/session/style_guide.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/menu_defs.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/html.hpp"
#include "web/app/web_menu.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/web_screens.hpp"
#include "web/page_engines.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_util.hpp"

namespace vor {

namespace fs = std::filesystem;
using pascal::HostCall;

namespace {

// Bounds the walk from a screen to its opened sub-screens in `VorlaneTag`: 50 hops are allowed,
// and a screen that still has an opened one after them raises an error, so screens that open each
// other in a ring cannot hang the page.
constexpr int kMaxSubScreenSteps = 50;

// A parameter that was not sent and one sent empty both give an empty string; where the difference
// matters the callers ask `HasVariable` themselves.
std::string Param(TcWebConnection& aConnection, const char* aName) {
    const TcVariable* variable = aConnection.fParams.FindVariable(aName);
    return variable ? variable->AsString() : std::string();
}

//! Holds a web session's lock for a scope.
class TcWebSessionScope {
public:
    // A null session is accepted and makes the scope do nothing. Scopes nest on one thread
    // (`ScriptLogin` opens one while `RunLocked` holds another), so the session's lock has to be
    // re-entrant.
    explicit TcWebSessionScope(TcWebSession* aSession) : fSession(aSession) {
        if (fSession) fSession->Lock();
    }
    ~TcWebSessionScope() {
        if (fSession) fSession->Unlock();
    }
    TcWebSessionScope(const TcWebSessionScope&) = delete;
    TcWebSessionScope& operator=(const TcWebSessionScope&) = delete;

private:
    TcWebSession* fSession;
};

//! The screen URL's file name without query, "/" read as "\", for comparing with the request.
std::string DocumentName(const std::string& aURL) {
    // For example "/app/Form.html?WI=12" loses its query, becomes "\app\Form.html" and ends as
    // "form.html". Both sides of the comparison go through here, so neither letter case nor the
    // directory matters.
    std::string name = StripQuery(aURL);
    for (char& c : name)
        if (c == '/') c = '\\';
    const size_t slash = name.rfind('\\');
    return LowerCase(slash == std::string::npos ? name : name.substr(slash + 1));
}

//! An action that ends the application (the menu's Log off): "Action, CloseApplication".
bool EndsApplication(TcWebItem& aItem) {
    auto* action = dynamic_cast<TcwiAction*>(&aItem);
    return action && SameText(action->ActionDef().Type_(), "Action") &&
           SameText(action->ActionDef().Identifier(), "CloseApplication");
}

} // namespace

// ---- web session ---------------------------------------------------------------------

TcWebVorSession::TcWebVorSession(TcWebManager* aWebManager, std::string_view aClientIP,
                                 std::string_view aSessionID)
    : TcWebSession(aWebManager, aClientIP, aSessionID) {}

// `FinalizeApplication` keeps the application object, so it is dropped here explicitly, while the
// other members of the web session still exist.
TcWebVorSession::~TcWebVorSession() {
    FinalizeApplication();
    fSession.reset();
}

// Finalizes but leaves `fSession` in place; callers that want it gone reset it afterwards. An
// error is written to the application's debug log and goes no further, because this also runs in
// the destructor and is declared `noexcept`.
void TcWebVorSession::FinalizeApplication() noexcept {
    if (!fSession) return;
    try {
        if (fSession->Initialized()) fSession->Finalize();
    } catch (const std::exception& e) {
        fSession->Debug("Finalizing the application session: " + std::string(e.what()), 1);
    }
}

// The base class flushes before this method takes the lock. Without an application session nothing
// more happens; otherwise the login mark is taken back together with the application.
void TcWebVorSession::Flush() {
    TcWebSession::Flush();
    TcWebSessionScope lock(this);
    if (!fSession) return;
    FinalizeApplication();
    SetData("VorlaneLogin", "N");
    fSession.reset();
}

// The user line needs an initialized session with a user whose ID is not 0. Both names are escaped
// because the text is built as HTML.
std::string TcWebVorSession::GetSessionInfo() {
    std::string info = TcWebSession::GetSessionInfo();
    TcWebSessionScope lock(this);
    if (!fSession) return info;
    info += "Webvor session information:<br>";
    if (fSession->Initialized() && fSession->User().ID != 0)
        info += Format("User: %s (%s)<br>",
                       {HTMLEscape(fSession->User().Username), HTMLEscape(fSession->User().Name)});
    return info;
}

// Takes no lock itself. A caller outside a page run has to hold it, as `WebVorLoggedIn` does,
// since a login or logoff on another thread replaces or drops `fSession`.
bool TcWebVorSession::LoggedIn() const {
    return fSession && fSession->LoggedIn();
}

// Kept here as well as in the application session, so that a root set before the login is handed
// on when `Login` succeeds.
void TcWebVorSession::SetStaticRoot(const std::string& aRoot) {
    fStaticRoot = aRoot;
    if (fSession) fSession->StaticRoot = aRoot;
}

// Builds the new application session in a local variable and moves it into `fSession` as the last
// step. The former application is gone by then, so a failed login leaves the visitor with no
// application session at all. Failures are reported as false, and a standard exception is logged
// instead of passed on.
bool TcWebVorSession::Login(TcWebConnection& aConnection, const std::string& aConfigFileName,
                            const std::string& aDatabaseName, const std::string& aUserName,
                            const std::string& aPassword, const std::string& aRole) {
    FinalizeApplication();
    fSession.reset();
    std::unique_ptr<TcBaseWebSession> session;
    try {
        session = std::make_unique<TcBaseWebSession>(&aConnection, aConfigFileName);
        if (!aDatabaseName.empty()) session->SetActiveDatabaseName(aDatabaseName);
        // a database that checks no password needs the project's verifier of it
        TcIniStringList ini;
        ini.LoadFromFile(aConfigFileName);
        std::string verifiers = ini.ReadString("WebServer", "LoginPasswordFile", "");
        // A relative file name counts from the directory of the configuration file, not from the
        // working directory: "users.txt" named in "/srv/app/vor.ini" is read as
        // "/srv/app/users.txt".
        if (!verifiers.empty() && fs::path(verifiers).is_relative())
            verifiers = (fs::path(aConfigFileName).parent_path() / verifiers).string();
        // The check runs when a verifier file is configured, whatever the database, and for an
        // embedded database even without one. It stands before `ConnectToDatabase`, so a refused
        // password does not get as far as a connection.
        if (!verifiers.empty() || IsEmbeddedDatabase(session->ActiveDatabaseURL())) {
            if (!CheckLoginPassword(verifiers, aUserName, aPassword)) {
                if (verifiers.empty())
                    aConnection.AddErrorLog("Login of %s refused: the database checks no passwords and the "
                                            "configuration names no LoginPasswordFile.",
                                            {UpperCase(aUserName)});
                return false;
            }
        }
        // the configured role; a role asked for by the login form only where the
        // configuration lets its visitors choose (a hidden field is the visitor's to change)
        const bool postedRole = ini.ReadBool("WebServer", "LoginRoleFromPost", false);
        // With `LoginRoleFromPost` absent, which reads as false, a posted "ADMIN" is ignored and
        // `PreferredRole` is used. With it set to true the posted role wins, unless it is empty.
        const std::string role = aRole.empty() || !postedRole ? session->PreferredRole : aRole;
        session->ConnectToDatabase(aUserName, aPassword, role);
        // The database accepting the connection is not enough: the application's own user has to
        // validate too. From here on each failure must disconnect before it returns.
        if (!session->User().Validate(aUserName, aPassword)) {
            session->DisconnectFromDatabase();
            return false;
        }
        try {
            session->Initialize();
        } catch (const std::exception& e) {
            aConnection.AddErrorLog("%s", {std::string(e.what())});
            session->DisconnectFromDatabase();
            return false;
        }
    } catch (const std::exception& e) {
        // The exception may come from the constructor, in which case there is no session to
        // disconnect. An error while disconnecting is swallowed so that the log line below still
        // reports the first cause.
        if (session) {
            try {
                session->DisconnectFromDatabase();
            } catch (const std::exception&) {
                // the login failed already
            }
        }
        aConnection.AddNotificationLog("Login of %s failed: %s",
                                       {UpperCase(aUserName), std::string(e.what())});
        return false;
    }
    session->StaticRoot = fStaticRoot;
    fSession = std::move(session);
    return true;
}

// Finalizes the application but keeps its object, marked as logged off. `VorlaneTag` relies on
// this: it still finds the session, sees that it is not logged in, and then ends it and sends the
// visitor to the login page.
void TcWebVorSession::Logoff() {
    TcWebSessionScope lock(this);
    if (LoggedIn()) {
        FinalizeApplication();
        fSession->SetLoggedIn(false);
    }
    SetData("VorlaneLogin", "N");
}

// Commits first, since finalizing and dropping the session come right after and leave nothing to
// commit on. A failed commit is logged and the application ends all the same. Pointers to the
// application session or its web items are invalid after this call.
void TcWebVorSession::EndApplication() {
    TcWebSessionScope lock(this);
    if (!fSession) return;
    try {
        if (fSession->Initialized()) fSession->Commit();
    } catch (const std::exception& e) {
        fSession->Debug("Committing at the end of the application: " + std::string(e.what()), 1);
    }
    FinalizeApplication();
    fSession.reset();
    SetData("VorlaneLogin", "N");
}

bool TcWebVorSession::LoginIsFor(const TcWebConnection& aConnection) const {
    // a page preview has no identifiers; a server that finds sessions by the client
    // address alone (its setting) binds a login to the address, not to an identifier
    if (!aConnection.HasWebManager() || aConnection.WebManager().MatchSessionUsingIPOnly()) return true;
    // While a login is pending, the new identifier alone counts, so a request that waited for the
    // lock with the old one is turned away. Once the identifier has been renewed, the session's
    // current one is compared. The cookie is looked at first, then the "session" parameter of a
    // link.
    const std::string& id = fPendingLoginID.empty() ? SessionID() : fPendingLoginID;
    if (const auto cookie = aConnection.CookieIn(aConnection.WebManager().CookieSessionName());
        cookie && SameText(*cookie, id))
        return true;
    const TcVariable* link = aConnection.fParams.FindVariable("session");
    return link && SameText(link->AsString(), id);
}

// Remembers which menu item a link asked for, so that it can be opened after the login. A request
// without "Item" leaves an earlier one stored, which is how it survives the pages in between.
void TcWebVorSession::StoreAutoOpenFormURL(TcWebConnection& aConnection) {
    if (!aConnection.fParams.HasVariable("Item")) return;
    fStoredAutoOpenFormItem = Param(aConnection, "Item");
    fStoredAutoOpenFormKeyValue = Param(aConnection, "keyvalue");
}

// Gives the URL of the stored menu item, or an empty string when there is none. The stored values
// are cleared before the search, so an item that cannot be found is not tried again on the next
// visit to the menu.
std::string TcWebVorSession::OpenStoredAutoOpenFormURL() {
    const std::string item = fStoredAutoOpenFormItem;
    const std::string key = fStoredAutoOpenFormKeyValue;
    fStoredAutoOpenFormItem.clear();
    fStoredAutoOpenFormKeyValue.clear();
    if (!fSession || !fSession->MenuDef() || item.empty()) return {};
    // Goes through the menu depth first and takes the first action whose caption matches, ignoring
    // case. It is a `std::function` because the lambda has to call itself for submenus.
    std::function<std::string(TcMenuDef&)> walk = [&](TcMenuDef& aMenu) -> std::string {
        for (TcDef* def : aMenu.Items()) {
            if (auto* sub = dynamic_cast<TcMenuDef*>(def)) {
                if (std::string found = walk(*sub); !found.empty()) return found;
                continue;
            }
            auto* action = dynamic_cast<TcActionDef*>(def);
            if (!action || !SameText(action->Caption(), item)) continue;
            // The cast relies on the linked object of an action being a web item or null. An
            // action without a web action behind it is passed over and the search goes on.
            auto* web = static_cast<TcWebItem*>(action->LinkedObject());
            auto* webAction = dynamic_cast<TcwiAction*>(web);
            if (!webAction) continue;
            return Format("%s?WI=%s%s", {webAction->GetFileName(), webAction->WebIdentifier(),
                                         key.empty() ? std::string() : "&keyvalue=" + URLEncode(key)});
        }
        return {};
    };
    return walk(*fSession->MenuDef());
}

// ---- scripter ------------------------------------------------------------------------

TcWebVorSession* TcWebVorScripter::VorSession() const {
    // Null when the connection has no session or one of another class, so each caller has to test
    // the result.
    return dynamic_cast<TcWebVorSession*>(Connection().Session());
}

namespace {

// Totals over all page runs: the number of runs, and the nanoseconds the lock was held and waited
// for.
std::atomic<int64_t> gLockRuns{0}, gLockHeld{0}, gLockWaited{0};

//! The connection of the page that runs on this thread (for the debug log of its application session).
thread_local TcWebConnection* tRunningConnection = nullptr;

class TcRunningConnectionScope {
public:
    // The former connection is put back at the end, so a page run nested in another on the same
    // thread does not leave the outer one without its connection.
    explicit TcRunningConnectionScope(TcWebConnection* aConnection) : fSaved(tRunningConnection) {
        tRunningConnection = aConnection;
    }
    ~TcRunningConnectionScope() { tRunningConnection = fSaved; }
    TcRunningConnectionScope(const TcRunningConnectionScope&) = delete;
    TcRunningConnectionScope& operator=(const TcRunningConnectionScope&) = delete;

private:
    TcWebConnection* fSaved;
};

} // namespace

// The three counters are read one after another while pages go on running, so they may differ by a
// run that ended in between.
TcWebVorLockStatistics WebVorLockStatistics() {
    return {gLockRuns.load(), gLockHeld.load(), gLockWaited.load()};
}

void TcWebVorScripter::InternalExecute() {
    fNewSessionID.clear();
    bool served = false;
    try {
        served = RunLocked();
    } catch (...) {
        RenewSessionAfterLogin();
        throw;
    }
    RenewSessionAfterLogin();
    if (!served) {
        // The session was logged in under another identifier than this request
        // brought (it shared the session as a first request, or came with the
        // identifier from before the login): it is not served, and nothing of the
        // session goes into its answer (no cookie, no identifier in the
        // redirect). Asked again, the visitor gets a session of his own.
        TcWebConnection& connection = Connection();
        const std::string cookieName =
            connection.HasWebManager() ? connection.WebManager().CookieSessionName() : std::string();
        std::erase_if(connection.fCookiesOut,
                      [&](const TcCookie& aCookie) { return aCookie.Name == cookieName; });
        connection.SetSession(nullptr, false);
        Redirect(PathWithoutSessionID(connection.fPath));
    }
}

// Must be called without the session's lock, because renewing works on the session lists, which
// come before that lock in the lock order. The lock is taken afterwards, just to clear the pending
// identifier. Without a login in this run `fNewSessionID` is empty and nothing happens.
void TcWebVorScripter::RenewSessionAfterLogin() {
    if (fNewSessionID.empty()) return;
    const std::string id = std::move(fNewSessionID);
    fNewSessionID.clear();
    TcWebConnection& connection = Connection();
    auto* web = dynamic_cast<TcWebVorSession*>(connection.Session());
    if (!web || !connection.HasWebManager()) return;
    // (not in the live list, closed meanwhile: the login stays with the identifier it has)
    connection.WebManager().RenewSessionID(*web, connection, id);
    TcWebSessionScope lock(web);
    web->SetPendingLoginID({});
}

// Returns false when the page was not run because the login belongs to another identifier. Any
// errors of the page pass through, with the lock released and the time counted.
bool TcWebVorScripter::RunLocked() {
    using clock = std::chrono::steady_clock;
    const auto asked = clock::now();
    // one page of a visitor at a time
    TcWebSessionScope lock(Connection().Session());
    const auto taken = clock::now();
    // Declared after the lock, so it is destroyed before it: the held time ends just before the
    // release. For a lock asked for at 0 ms, taken at 5 ms and let go at 30 ms, 5 ms count as
    // waited and 25 ms as held.
    struct TCount {
        clock::time_point Asked, Taken;
        ~TCount() {
            const auto now = clock::now();
            gLockRuns.fetch_add(1, std::memory_order_relaxed);
            gLockHeld.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(now - Taken).count(),
                                std::memory_order_relaxed);
            gLockWaited.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(Taken - Asked).count(),
                                  std::memory_order_relaxed);
        }
    } count{asked, taken};
    TcRunningConnectionScope running(&Connection());
    // Has to be asked under the lock: the session may have been logged in by another request while
    // this one was waiting.
    if (auto* web = VorSession(); web && web->LoggedIn() && !web->LoginIsFor(Connection())) return false;
    TcWebServerScripter::InternalExecute();
    return true;
}

// Page scripts share the application's transaction once it is initialized, so they see what its
// session has written there. One is started if none is active; before a login the base class
// supplies its own.
TcTransaction* TcWebVorScripter::GetTransaction() {
    TcWebVorSession* web = VorSession();
    TcBaseWebSession* app = web ? web->AppSession() : nullptr;
    if (!app || !app->Initialized()) return TcWebServerScripter::GetTransaction();
    TcTransaction& transaction = app->CT().TA();
    if (!transaction.InTransaction()) transaction.StartTransaction();
    return &transaction;
}

void TcWebVorScripter::CommitTransaction() {
    TcWebVorSession* web = VorSession();
    TcBaseWebSession* app = web ? web->AppSession() : nullptr;
    if (!app || !app->Initialized()) return TcWebServerScripter::CommitTransaction();
    // a page that wrote nothing on the session's own transaction has nothing to
    // commit there (the forms keep transactions of their own); a commit is a disk flush
    TcVorTransaction& ct = app->CT();
    if (ct.HasTA() && !ct.TA().IsDirty()) return;
    ct.Commit(true);
}

// Forgets the item of an earlier run, otherwise `VorlaneTag` would render it instead of the one
// this request asks for.
void TcWebVorScripter::RunInitialization() {
    fActiveWebItem = nullptr;
    TcWebServerScripter::RunInitialization();
}

// Dispatches a post and decides between redirecting and rendering in place. The base class runs at
// the end in every case, also when nobody is logged in or no item was named.
void TcWebVorScripter::RunOnSubmit() {
    TcWebVorSession* web = VorSession();
    TcBaseWebSession* app = web ? web->AppSession() : nullptr;
    if (app && app->LoggedIn()) {
        TcWebConnection& connection = Connection();
        // the post goes to the item the page's form names; else to the last posted name that is an item
        std::string id = Param(connection, "WI");
        if (!app->GetWebItemByWebID(id)) {
            id.clear();
            const TcVariables& params = connection.fParams;
            // Searched from the last parameter to the first. An image button posts its click
            // position as "name.x" and "name.y", so "AB12.y" is lowered and cut to "ab12" before
            // the lookup.
            for (int32_t i = params.Count() - 1; i >= 0 && id.empty(); --i) {
                std::string name = LowerCase(params.Variable(i).Name());
                if (name.size() > 2 && (EndsText(name, ".x") || EndsText(name, ".y")))
                    name.resize(name.size() - 2);
                if (app->GetWebItemByWebID(name)) id = name;
            }
        }
        if (!id.empty()) {
            TcWebItem* requesting = app->GetWebItemByWebID(id);
            TcwiScreen* requestingScreen = requesting ? requesting->GetScreen(false) : nullptr;
            // The identifier is copied because the request may destroy the screen, as when a form
            // closes itself.
            const std::string requestingScreenID = requestingScreen ? requestingScreen->WebIdentifier() : "";
            app->ForceRedirect = false;
            const TcWebDispatchResult result = app->Dispatch(connection, id);
            if (result.Status != 200) {
                connection.fStatusCode = static_cast<unsigned>(result.Status);
                Redirect(app->MenuWebItem() ? static_cast<TcwiScreen*>(app->MenuWebItem())->GetURL() : "/");
            } else if (result.Next) {
                // Leaving the item here tells `VorlaneTag` that the request has been carried out,
                // so it renders without dispatching a second time. A redirect follows when the
                // next item stands on another screen, or when something in the dispatch set
                // `ForceRedirect`.
                fActiveWebItem = result.Next;
                TcwiScreen* screen = result.Next->GetScreen(false);
                if (screen && (screen->WebIdentifier() != requestingScreenID || app->ForceRedirect))
                    Redirect(screen->GetURL());
            }
        }
    }
    TcWebServerScripter::RunOnSubmit();
}

// Logs off first, so a failed attempt also ends the login that was there before. An empty user
// name or password returns false without counting as a failed login. The reason for a lockout is
// left in the session under `kLoginMessageValue`, which each attempt clears at its start.
bool TcWebVorScripter::ScriptLogin(const std::string& aConfigFileName, const std::string& aDatabaseName) {
    TcWebVorSession* web = VorSession();
    if (!web) return false;
    TcWebSessionScope lock(web);
    web->Logoff();
    TcWebConnection& connection = Connection();
    web->SetData(kLoginMessageValue, {});
    const std::string user = Param(connection, "UserName");
    const std::string password = Param(connection, "Password");
    const std::string role = Param(connection, "Role");
    if (user.empty() || password.empty()) return false;
    web->MarkLogin();
    // failed logins of the address or the user name lock them out for a while:
    // refused at once, without a look at the password, so no thread waits
    TcLoginThrottle* throttle =
        connection.HasWebManager() ? &connection.WebManager().LoginThrottle() : nullptr;
    if (const int wait = throttle ? throttle->WaitSeconds(connection.fClientIP, user) : 0; wait > 0) {
        web->SetData(kLoginMessageValue,
                     Format(wait == 1 ? "Too many failed logins. Try again in %d second."
                                      : "Too many failed logins. Try again in %d seconds.",
                            {wait}));
        connection.AddNotificationLog("Login of %s refused for %d seconds after failed logins",
                                      {UpperCase(user), wait});
        return false;
    }
    if (!web->Login(connection, aConfigFileName, aDatabaseName, user, password, role)) {
        if (throttle) throttle->Failed(connection.fClientIP, user);
        return false;
    }
    if (throttle) throttle->Succeeded(connection.fClientIP, user);
    web->SetData("VorlaneLogin", "Y");
    // The logged-in session gets a new identifier once the page has run (the
    // session lists come before this lock): the one the visitor arrived with
    // (from a link, or shared with other first requests) no longer reaches it,
    // and requests that bring the old one meanwhile are not served as logged in.
    fNewSessionID = TcWebSession::NewSessionID();
    web->SetPendingLoginID(fNewSessionID);
    // The script's `Session` variable was set before the login and refers to the former
    // application session or to null; it is pointed to the new one so the rest of the script can
    // use it.
    if (Compiler()) SetScriptVariables(*Compiler());
    return true;
}

void TcWebVorScripter::ScriptShowForm(const std::string& aIdentifier, const TcVariables* aVariables) {
    TcWebVorSession* web = VorSession();
    if (!web || !web->LoggedIn()) return;
    TcWebSessionScope lock(web);
    TcBaseWebSession& app = *web->AppSession();
    TcVariables variables;
    // The values are copied as text into a list of this call, so the caller's list is not touched
    // by the form.
    if (aVariables)
        for (int32_t i = 0; i < aVariables->Count(); ++i)
            variables.AddOrUpdate(aVariables->Variable(i).Name(), aVariables->Variable(i).AsString());
    std::string shownID; // the screen may go with the deferred items
    {
        // The inner block ends this lock before the deferred items are freed. The screen to show
        // is read from the lock's result item while it still holds.
        TcWebSessionLock appLock(app, &Connection(), &app.RootWebItem(), &app.RootWebItem());
        if (app.Actions().ShowForm(aIdentifier, nullptr, {}, &variables, nullptr) && app.LockResultWebItem())
            shownID = app.LockResultWebItem()->WebIdentifier();
    }
    app.FreeItemsToDestroy();
    if (auto* screen = dynamic_cast<TcwiScreen*>(app.GetWebItemByWebID(shownID))) {
        fActiveWebItem = screen;
        Redirect(screen->GetURL());
    }
}

void TcWebVorScripter::DeclareWebScripterFunctions(pascal::Registry& r) {
    TcWebServerScripter::DeclareWebScripterFunctions(r);
    TcPageRunContext* ctx = RunContext();
    // The routines keep the run context instead of this scripter and ask for the running page at
    // each call, so they act on the page that calls them and not on the one that declared them.
    auto running = [ctx]() -> TcWebVorScripter& {
        auto* page = dynamic_cast<TcWebVorScripter*>(&ctx->Running());
        if (!page) RaiseDeveloperError("This page does not run in the application server");
        return *page;
    };
    r.AddRoutine("FUNCTION Vorlane_Login(aConfigFileName, aDatabaseName: String): Boolean;",
                 [running](HostCall& c) { c.ReturnBool(running().ScriptLogin(c.Str(0), c.Str(1))); });
    r.AddRoutine("FUNCTION Vorlane_LoggedIn: Boolean;", [running](HostCall& c) {
        TcWebVorSession* web = running().VorSession();
        c.ReturnBool(web && web->LoggedIn());
    });
    r.AddRoutine("PROCEDURE Vorlane_Logoff;", [running](HostCall&) {
        if (TcWebVorSession* web = running().VorSession()) web->Logoff();
    });
    r.AddRoutine("PROCEDURE Vorlane_ShowForm(aIdentifier: String; aVariables: TcVariables);",
                 [running](HostCall& c) {
                     running().ScriptShowForm(c.Str(0), static_cast<const TcVariables*>(c.Obj(1)));
                 });
    r.AddRoutine("FUNCTION StaticRoot: String;", [running](HostCall& c) {
        TcWebVorSession* web = running().VorSession();
        c.ReturnStr(web ? web->StaticRoot() : std::string("/"));
    });
    r.AddRoutine("PROCEDURE SetStaticRoot(aRoot: String)", [running](HostCall& c) {
        if (TcWebVorSession* web = running().VorSession()) web->SetStaticRoot(c.Str(0));
    });
}

// Finds the item to show, lets it handle the request unless the post did so already, and returns
// the HTML of its screen. When a redirect is the answer, the HTML stays empty. Without an
// application session the wanted menu item is remembered and the visitor goes to the login page.
std::string TcWebVorScripter::VorlaneTag(const std::string& aParameter) {
    TcWebConnection& connection = Connection();
    TcWebVorSession* web = VorSession();
    TcBaseWebSession* app = web ? web->AppSession() : nullptr;
    if (!app) {
        if (web) web->StoreAutoOpenFormURL(connection);
        Redirect("index.html");
        return {};
    }
    std::string html;
    auto menuURL = [app]() -> std::string {
        auto* menu = dynamic_cast<TcwiScreen*>(app->MenuWebItem());
        return menu ? menu->GetURL() : std::string("/");
    };
    // The order matters: the result of a post comes before the "WI" parameter, and "LI=MAIN" is
    // looked at when neither gave an item.
    TcWebItem* found = fActiveWebItem;
    if (!found) found = app->GetWebItemByWebID(Param(connection, "WI"));
    if (!found && SameText(Param(connection, "LI"), "MAIN") && app->LoggedIn()) {
        TcWebItem& root = app->RootWebItem();
        if (!root.Children().empty()) {
            found = root.Children().front();
        } else {
            found = NewWebItem<TcwiMenu>(&connection, &root, *app);
            app->SetMenuWebItem(found);
        }
        web->StoreAutoOpenFormURL(connection);
        if (web->HasStoredAutoOpenForm()) {
            // The menu is not rendered when a menu item was stored. If that item has no URL, no
            // redirect is set, and the branch for a missing item below sends the visitor to the
            // menu; the stored item is cleared by then, so this does not repeat.
            found = nullptr;
            if (const std::string url = web->OpenStoredAutoOpenFormURL(); !url.empty()) Redirect(url);
        }
    }
    if (found && app->LoggedIn()) {
        // A screen with an opened sub-screen shows that one (a dialog stands in
        // front of its form); the menu's Log off is the exception: it ends the
        // application with all its screens, so it runs whatever is open.
        for (int steps = 0; !EndsApplication(*found); ++steps) {
            auto* screen = found->GetScreen(false);
            TcwiScreen* sub = screen ? screen->OpenedSubScreen() : nullptr;
            if (!sub) break;
            if (steps >= kMaxSubScreenSteps) RaiseDeveloperError("Cannot get form.");
            found = sub;
        }
        // the found item may go during its request (a closed form): kept by identifier
        TcwiScreen* foundScreenBefore = found->GetScreen(false);
        const std::string foundScreenID = foundScreenBefore ? foundScreenBefore->WebIdentifier() : "";
        // Set when `RunOnSubmit` has dispatched the request. A second dispatch would carry out the
        // user's action twice.
        TcWebItem* render = fActiveWebItem;
        if (!render) {
            // The view's name is read before the dispatch because the form may be gone when an
            // error arrives. A message "No access" from the view "Orders" is passed on as "No
            // access in Orders".
            std::string view;
            if (auto* form = found->GetForm(); form && form->Handler().HasViewDefinition())
                view = form->Handler().ViewDefinition().Identifier();
            app->ForceRedirect = false;
            try {
                const TcWebDispatchResult result = app->Dispatch(connection, found->WebIdentifier());
                render = result.Status == 200 ? result.Next : nullptr;
            } catch (Exception& e) {
                if (!view.empty()) e.SetMessage(e.Message() + " in " + view);
                throw;
            }
        }
        fActiveWebItem = render;
        TcwiScreen* renderScreen = render ? render->GetScreen(false) : nullptr;
        // HTML is produced just when the screen to render is the one requested and the request
        // came for that screen's own document. Another screen is reached by a redirect, so the
        // browser's address fits what it shows; no screen at all leads to the root URL, or to the
        // menu if that is empty.
        if (!renderScreen) {
            Redirect(!app->RootURL().empty() ? app->RootURL() : menuURL());
        } else if (renderScreen->WebIdentifier() == foundScreenID &&
                   DocumentName(renderScreen->GetURL()) == DocumentName(connection.fDocument)) {
            renderScreen->GenerateContent(&connection, aParameter, html);
        } else {
            Redirect(renderScreen->GetURL());
        }
    } else if (connection.fRedirect.empty()) {
        Redirect(menuURL());
    }
    // Asked after the dispatch, since the request itself may have been the log off. The commit
    // comes first because `EndApplication` destroys the session; `app` and its items must not be
    // used after it. An earlier redirect is cleared because it could lead to a screen that no
    // longer exists.
    if (!app->LoggedIn()) {
        // after logoff or the application's end: back to the login page
        CommitTransaction();
        web->Close();
        web->EndApplication();
        fActiveWebItem = nullptr;
        connection.fRedirect.clear();
        Redirect("index.html");
    }
    return html;
}

// ---- page producer -------------------------------------------------------------------

std::string TcWebVorPageProducer::HandleTag(const std::string& aTagName,
                                            const std::vector<std::pair<std::string, std::string>>& aParams) {
    // Once a redirect is set the page's content is no longer wanted, so the remaining tags are not
    // run. This also keeps `VORLANE` from dispatching after `RunOnSubmit` has redirected.
    if (!fConnection.fRedirect.empty()) return {};
    if (SameText(aTagName, "VORLANE")) {
        auto* scripter = dynamic_cast<TcWebVorScripter*>(&fWebScripter);
        if (!scripter) return {};
        // Just the first parameter is passed on: the pair "Mode" and "x" becomes "Mode=x", and a
        // name without a value stands alone.
        std::string parameter;
        if (!aParams.empty())
            parameter = aParams.front().second.empty() ? aParams.front().first
                                                       : aParams.front().first + "=" + aParams.front().second;
        return scripter->VorlaneTag(parameter);
    }
    if (aTagName == "SERVERINFO" && dynamic_cast<TcWebVorScripter*>(&fWebScripter)) {
        // the server-information pages take the session lists, which come before a web
        // session's lock in the lock order: the page's lock (taken by this scripter) is let go
        // while they render
        TcWebSession* session = fConnection.Session();
        if (session) session->Unlock();
        std::string html;
        try {
            // The lock is taken again on both ways out, because the scope in `RunLocked` will
            // release it at the end of the run. Other requests of the visitor may run meanwhile,
            // so nothing read from the session before may be relied on afterwards.
            html = TcWebPageProducer::HandleTag(aTagName, aParams);
        } catch (...) {
            if (session) session->Lock();
            throw;
        }
        if (session) session->Lock();
        return html;
    }
    if (SameText(aTagName, "StaticRoot")) {
        auto* web = dynamic_cast<TcWebVorSession*>(fConnection.Session());
        return web ? HTMLAttributeEscape(web->StaticRoot()) : std::string("/");
    }
    return TcWebPageProducer::HandleTag(aTagName, aParams);
}

// ---- debug log -----------------------------------------------------------------------

void TcWebDebugLogWriter::WriteLine(std::string_view aStr, int32_t aLevel) {
    (void)aLevel;
    // Lines without a connection or a web manager are dropped. The text is passed as an argument
    // of "%s", so a percent sign in it is not read as a placeholder.
    if (fConnection && fConnection->HasWebManager())
        fConnection->AddNotificationLog("%s", {std::string(aStr)});
}

// ---- the server's own documents ------------------------------------------------------

bool SendWebVorDocument(TcWebConnection& aConnection, const std::string& aName) {
    // True means the answer is complete, including a 404 or a redirect; false leaves the request
    // to the caller. Nothing is served without a login that belongs to this request's identifier.
    auto* web = dynamic_cast<TcWebVorSession*>(aConnection.Session());
    if (!web) return false;
    TcWebSessionScope lock(web);
    TcBaseWebSession* app = web->AppSession();
    if (!app || !app->LoggedIn() || !web->LoginIsFor(aConnection)) return false;
    // A `TDateTime` counts days, so adding 7 gives the same time one week from now.
    const TDateTime week = Now() + 7;
    if (SameText(aName, "VorStyles.css")) {
        TStream& css = app->WebSG().HTMLCSSStream();
        // The stream belongs to the session and stays at its end after a read, so it is set back
        // to the start for each request.
        css.SetPosition(0);
        std::string text(static_cast<size_t>(css.Size()), '\0');
        if (!text.empty()) css.ReadBuffer(text.data(), text.size());
        aConnection.fStatusCode = 200;
        aConnection.fContentType = "text/css";
        aConnection.fContent = std::move(text);
        aConnection.fExpires = week;
        return true;
    }
    if (SameText(aName, "VorImage.bmp")) {
        const std::string name = Param(aConnection, "Name");
        std::string type;
        std::unique_ptr<TStream> data;
        // For "Logo" the configuration data "Logo" is tried first and "VOR_Logo" second; the first
        // that yields data is sent.
        for (const std::string& candidate : {name, "VOR_" + name})
            if (!candidate.empty() && app->HasConfigData(candidate)) {
                data = app->GetConfigData(candidate, type);
                if (data) break;
            }
        if (!data) {
            aConnection.fStatusCode = 404;
            return true;
        }
        std::string body(static_cast<size_t>(data->Size()), '\0');
        data->SetPosition(0);
        if (!body.empty()) data->ReadBuffer(body.data(), body.size());
        // the type code names an image format; anything else is not sent as a script-capable type
        std::string code;
        // Keeps letters and digits alone, so a type stored as ".PNG" gives "image/png". A type
        // with neither falls back to "bmp".
        for (char c : LowerCase(type))
            if (std::isalnum(static_cast<unsigned char>(c))) code += c;
        aConnection.fStatusCode = 200;
        aConnection.fContentType = "image/" + (code.empty() ? std::string("bmp") : code);
        aConnection.fContent = std::move(body);
        aConnection.fExpires = week;
        return true;
    }
    if (SameText(aName, "webvorhandler.dat")) {
        aConnection.fExpires = -1.0;
        auto menuURL = [app]() -> std::string {
            auto* menu = dynamic_cast<TcwiScreen*>(app->MenuWebItem());
            return menu ? menu->GetURL() : std::string("/");
        };
        if (aConnection.fParams.HasVariable("WI")) {
            // An identifier that no longer names an item, such as that of a closed form, leads
            // back to the menu instead of to an error.
            TcWebItem* item = app->GetWebItemByWebID(Param(aConnection, "WI"));
            if (!item) {
                aConnection.fRedirect = menuURL();
                return true;
            }
            const TcWebDispatchResult result = app->Dispatch(aConnection, item->WebIdentifier());
            if (result.Status != 200) {
                aConnection.fStatusCode = static_cast<unsigned>(result.Status);
                return true;
            }
            if (result.Next) result.Next->GenerateDownload(&aConnection);
            // The item may have produced no download, for instance when its request led to a
            // screen. The visitor is then sent to that screen, or to the menu if there is none.
            if (aConnection.fContent.empty() && aConnection.fContentStream.Size() == 0) {
                auto* screen = result.Next ? result.Next->GetScreen(false) : nullptr;
                aConnection.fRedirect = screen ? screen->GetURL() : menuURL();
            }
            return true;
        }
        return false; // the caller runs the page "<#VORLANE>"
    }
    return false;
}

// Tells whether this request may act as logged in: the session has to be logged in and the request
// has to bring the identifier the login belongs to.
bool WebVorLoggedIn(TcWebConnection& aConnection) {
    auto* web = dynamic_cast<TcWebVorSession*>(aConnection.Session());
    if (!web) return false;
    TcWebSessionScope lock(web);
    return web->LoggedIn() && web->LoginIsFor(aConnection);
}

void TcWebVorScripter::SetScriptVariables(TcScript& aScript) {
    TcWebServerScripter::SetScriptVariables(aScript);
    TcWebVorSession* web = VorSession();
    // Converted to `TcBaseSession`, the type under which the script library declares `Session`.
    // Without an application session the variable is null, and scripts have to test it.
    TcBaseSession* app = web ? static_cast<TcBaseSession*>(web->AppSession()) : nullptr;
    aScript.SetVarToInstance("Session", app);
}

namespace {

//! The platform's script classes and the variable Session in the pages of the web server.
void RegisterWebVorSessionLibrary() {
    static std::once_flag registered;
    // Registers the library once per process, however often the web classes are registered. If the
    // registration throws, `std::call_once` lets the next call try again.
    std::call_once(registered, [] {
        TcScriptLibrary* library =
            GlobalScriptLibraries().RegisterLibrary("WebVorSession", 51, [](pascal::Registry& r) {
                // The class has to be known, in this registry or in the shared platform
                // declarations, before a variable of its type can be added.
                if (!r.FindClass("TcBaseSession") &&
                    !PlatformClassDeclarations(true).FindClass("TcBaseSession"))
                    RaiseInternalError("OnCompileImport_WebVorScripter", "Error registering Session");
                r.AddVariable("Session: TcBaseSession");
            });
        library->fSharedDeclarations = &PlatformClassDeclarations(true);
        library->fOnlyForScriptersDerivedfrom = OnlyForScriptersDerivedFrom<TScriptCompilerWeb>();
    });
}

} // namespace

void RegisterWebVorClasses(TcWebManager& aWebManager) {
    RegisterWebVorSessionLibrary();
    // the application sessions' debug lines go to the notification log of the page that wrote them
    DebugLogWriterClass().ResolveClassOverride<TcWebDebugLogWriter>();
    // Sessions created through this factory are what the `dynamic_cast` in `VorSession` looks for;
    // with another session class the pages still run, but without an application behind them.
    aWebManager.SetSessionClass([](TcWebManager* aManager, std::string_view aClientIP,
                                   std::string_view aSessionID) -> std::unique_ptr<TcWebSession> {
        return std::make_unique<TcWebVorSession>(aManager, aClientIP, aSessionID);
    });
    RegisterWebScripterClass([](std::string aIdentifier, TcWebConnection& aConnection, IcDBPools* aPools) {
        return std::unique_ptr<TcWebScripterFile>(
            std::make_unique<TcWebVorScripter>(std::move(aIdentifier), aConnection, aPools));
    });
    RegisterWebPageProducerClass(
        [](TcWebScripter& aWebScripter, TcWebConnection& aConnection, std::string aHTML) {
            return std::unique_ptr<TcWebPageProducer>(
                std::make_unique<TcWebVorPageProducer>(aWebScripter, aConnection, std::move(aHTML)));
        });
}

} // namespace vor
