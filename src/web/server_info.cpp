// The server-information pages: a small administration site the web
// manager renders into a page's SERVERINFO tag.
//
// They answer only the configured administrator (HTTP authentication with
// the account of `SetServerInfoAccount`; without a password they refuse
// everyone). Actions that change something come as POST from the pages'
// own forms with the administrator's per-session token; a link or a
// forged request without it is refused. Everything the pages show that
// came from outside (agents, referers, paths, session data, log lines,
// cache values) is HTML-escaped.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "platform/scripts/script_libraries.hpp"
#include "web/page_engines.hpp"
#include "web/page_script_api.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"
#include "web/web_util.hpp"

namespace vor {

namespace {

// A log page shows at most this many of the newest lines, and opening the page also cuts the
// stored log to that number.
constexpr size_t kShownLogLines = 49900;
// Sent along with the 401 answer; a browser shows the login prompt for this realm and repeats the
// login for it on later requests.
constexpr const char* kRealm = "Access to serverinfo";

// Short name for the escape that text from outside has to pass on its way into the HTML. It is
// also handed to LogLineHtml as a function, so its signature matters there.
std::string Esc(std::string_view aText) {
    return HTMLEncode(aText);
}

//! Equal texts, compared in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b) {
    // Unequal lengths are marked before the loop. Without this, "ab" against "abc" would count as
    // equal, because the loop runs over the first text and finds no difference in its two
    // characters.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    // The loop has no early exit: each differing bit is gathered with OR. Where the second text is
    // shorter, the missing characters count as 0, so the index never runs past its end.
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return difference == 0;
}

// Reads a request parameter as text. The result is raw visitor input: escape it with Esc before it
// goes into HTML and with ParamsEncode before it goes into a query string.
std::string Param(TcWebScripter& s, const char* aName) {
    return s.Connection().fParams.ByName(aName).AsString();
}

// In this format "nn" stands for the minutes, since "mm" is taken by the month.
std::string LongTime(TDateTime aValue) {
    return FormatFixedDateTime("dd/mm/yyyy hh:nn:ss", aValue);
}

//! The cache table of a cache (sessions, sites, site settings, the server).
void CacheTable(TcWebScripter& s, TcCache& aCache) {
    s.Echo("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" class=\"SmallBody\">");
    s.Echo("<tr><td><b>Cache</b></td>");
    s.Echo("<td><b>Key</b></td>");
    s.Echo("<td><b>Value</b></td></tr>");
    // The cache stays locked while its items are written out, so they can't change under the
    // loops. Lock and Unlock are plain calls without a guard object, hence the catch below that
    // unlocks and passes the exception on.
    aCache.Lock();
    try {
        for (const auto& [name, item] : aCache.Items()) {
            // An item gets a row with just its name, and its entries follow in rows with an empty
            // first cell. Identifier, key and value are all escaped, as they may hold visitor
            // data.
            s.Echo(Format("<tr><td>%s</td><td>&nbsp;</td><td>&nbsp;</td></tr>", {Esc(item->Identifier())}));
            for (const auto& [key, entry] : item->Items())
                s.Echo(Format("<tr><td>&nbsp;</td><td>%s</td><td>%s</td></tr>",
                              {Esc(entry.Key()), Esc(entry.Value())}));
        }
    } catch (...) {
        aCache.Unlock();
        throw;
    }
    aCache.Unlock();
    s.Echo("</table>");
}

//! A settings list as it is typed in the form: one entry per line.
TStringList Lines(const std::string& aText) {
    // SetText splits the text at its line ends; the second list takes the trimmed lines and drops
    // blank ones. So " a ", an empty line and "b" give the two entries "a" and "b", and a trailing
    // line end adds nothing.
    TStringList list;
    list.SetText(aText);
    TStringList result;
    for (int i = 0; i < list.Count(); ++i)
        if (!Trim(list[i]).empty()) result.Add(Trim(list[i]));
    return result;
}

// Text that is no whole number, an empty field included, gives the default. The range isn't
// checked here: callers for which a negative number makes no sense limit the result themselves.
int32_t IntOr(const std::string& aText, int32_t aDefault) {
    return StrToIntDef(Trim(aText), aDefault);
}

} // namespace

// ---- account, token and the page frame ----------------------------------------------------

void TcWebManager::SetServerInfoAccount(std::string aUser, std::string aPassword) {
    // Name and password change together under the lock, so a request that copies both under the
    // same lock never sees the new name with the old password.
    std::lock_guard lock(fSettingsLock);
    // An empty name becomes "default", so the stored name is never empty here. An empty password
    // is kept as it is, and ServerInfo then answers everyone with 403.
    fServerInfoUser = aUser.empty() ? std::string("default") : std::move(aUser);
    fServerInfoPassword = std::move(aPassword);
}

// Returns a copy made under the lock, so the caller can use it while the account is being changed.
std::string TcWebManager::ServerInfoUser() const {
    std::lock_guard lock(fSettingsLock);
    return fServerInfoUser;
}

// Gives the token that the forms carry and ServerInfoActionAllowed compares. It is made on first
// use for a session identifier and kept under that identifier, so a session whose identifier is
// renewed gets a new token. Without a session, or with the one for blocked access, the result is
// empty and no action is allowed.
std::string TcWebManager::ServerInfoToken(const TcWebConnection& aConnection) {
    TcWebSession* session = aConnection.Session();
    if (!session || session->IsBlockedAccessSession()) return {};
    std::lock_guard lock(fSettingsLock);
    // operator[] adds an empty token for an identifier not seen before, which the next line fills.
    // The reference points into the shared map, so it is used only under the lock; the return
    // copies the text before the lock is released.
    std::string& token = fServerInfoTokens[session->SessionID()];
    if (token.empty()) token = TcWebSession::NewSessionID();
    return token;
}

// Builds a one-button form, used in place of a link because actions that change something need a
// post with the token. The address carries the action and its parameters, the hidden field the
// token. It takes fSettingsLock by way of ServerInfoToken.
std::string TcWebManager::ServerInfoForm(TcWebScripter& aWebScripter, const std::string& aQuery,
                                         const std::string& aLabel) {
    // Query and label go into the markup unchanged, so the caller has to pass them ready for an
    // HTML attribute: "&amp;" between parameters, and values through ParamsEncode and Esc.
    return "<form method=\"post\" action=\"?" + aQuery + "\" style=\"display:inline\">" +
           "<input type=\"hidden\" name=\"Token\" value=\"" + ServerInfoToken(aWebScripter.Connection()) +
           "\"><input type=\"submit\" value=\"" + aLabel + "\"></form>";
}

// The gate in front of the changing actions. On refusal it has already set status 403 and written
// the message, so the caller just returns without doing or writing anything more.
bool TcWebManager::ServerInfoActionAllowed(TcWebScripter& aWebScripter) {
    TcWebConnection& c = aWebScripter.Connection();
    std::string token = ServerInfoToken(c);
    // The test for an empty token is needed: without a session ServerInfoToken gives "", and a
    // form with an empty Token field would otherwise compare equal to it.
    if (c.fFormSubmitted && !token.empty() && SameSecret(Param(aWebScripter, "Token"), token)) return true;
    c.fStatusCode = 403;
    aWebScripter.Echo(
        "<p class=\"header1_highlight\">This action is only taken from the forms of these pages.</p>");
    return false;
}

void TcWebManager::RegisterServerInfoMethod(std::string aIdentifier, TServerInfoMethod aMethod) {
    // Identifiers are stored in upper case, and ServerInfo converts the Action parameter the same
    // way, so "?action=poolsflush" finds "PoolsFlush". The search stops at the first match, so of
    // two entries with one identifier the earlier one runs.
    fServerinfoMethods.push_back({UpperCase(aIdentifier), std::move(aMethod)});
}

// Entry point of the pages. The steps depend on their order: is a password set, does the login
// fit, does the session have its new identifier, are the actions registered. Only then is the page
// frame written and the requested action run inside it.
void TcWebManager::ServerInfo(TcWebScripter& aWebScripter) {
    TcWebConnection& c = aWebScripter.Connection();
    aWebScripter.SetStatsPageHitName("ServerInfo");
    std::string user, password;
    {
        // The account is copied in a short locked block. The lock has to be free again further
        // down, where the token map is read under the same lock.
        std::lock_guard lock(fSettingsLock);
        user = fServerInfoUser;
        password = fServerInfoPassword;
    }
    // Checked before the login is compared: with an empty password configured, a request that
    // sends the right name and no password would otherwise be let in.
    if (password.empty()) {
        c.fStatusCode = 403;
        aWebScripter.Echo("<html><body><p>The server information is not available: no administrator password "
                          "is configured.</p></body></html>");
        return;
    }
    // The user name is compared without regard to case, the password exactly and through
    // SameSecret.
    if (!SameText(c.fAuthUserName, user) || !SameSecret(c.fAuthPassword, password)) {
        // a wrong password costs the address a point; asking without one does not
        if (!c.fAuthUserName.empty() || !c.fAuthPassword.empty())
            AddInvalidAccess(c.fClientIP, 1, c.Session() ? std::string_view(c.Session()->SessionID()) : "");
        // Status 401 together with a realm makes the browser ask for name and password and send
        // the request again with them.
        c.fStatusCode = 401;
        c.fAuthRealm = kRealm;
        aWebScripter.Echo("<html><body><h1>Unauthorized</h1></body></html>");
        return;
    }
    // the administrator's login gives the session a new identifier (and the
    // pages' token is made for that one): an identifier known before it, from
    // a link or another person, never reaches the administrator's session
    if (TcWebSession* session = c.Session(); session && !session->IsBlockedAccessSession()) {
        // A token stored for the present identifier shows that this session has been on the pages
        // before. Example: a login arrives with identifier A, which has no token, so the session
        // is renewed to B; the forms of the page store a token for B, and the next request finds
        // it and keeps B.
        bool known;
        {
            std::lock_guard lock(fSettingsLock);
            known = fServerInfoTokens.count(session->SessionID()) > 0;
        }
        // Called after the lock above has been let go, so the renewal runs without fSettingsLock
        // held.
        if (!known) RenewSessionID(*session, c);
    }
    // registered once, by the first request that gets here; the others wait for it
    std::call_once(fServerInfoMethodsRegistered, [this] { RegisterServerInfoMethods(); });

    // Each row holds class name, font size, weight and colour. The loop below turns it into one
    // CSS rule, so a new text style needs just one more row here.
    static const char* kClasses[][4] = {
        {"Header1", "20px", "bold", "#660099"}, {"Header2", "16px", "bold", "#660099"},
        {"Header3", "14px", "bold", "#660099"}, {"Header1_HighLight", "20px", "bold", "#990000"},
        {"Body", "13px", "normal", "#660099"},  {"SmallBody", "11px", "normal", "#660099"}};
    std::string head = "<html><head><style type=\"text/css\">";
    for (const auto& cls : kClasses)
        head += Format("\r\n.%s { font-family: Arial, Helvetica, sans-serif; font-size: %s; font-weight: %s; "
                       "color: %s }",
                       {std::string(cls[0]), std::string(cls[1]), std::string(cls[2]), std::string(cls[3])});
    aWebScripter.Echo(head + "\r\n</style>");
    aWebScripter.Echo("<body class=\"body\"></head>");
    // Changing actions end with a redirect that carries their result in this parameter, and the
    // page reached by it shows the text. It comes from the address, so anyone can write it into a
    // link; hence the escape.
    std::string message = Param(aWebScripter, "Message");
    if (!message.empty()) aWebScripter.Echo("<p class=\"header1_highlight\">" + Esc(message) + "</p>");
    // The comparison is made in upper case because the identifiers are stored that way. An empty
    // action matches the entry registered under "", the index page.
    std::string action = UpperCase(Param(aWebScripter, "Action"));
    // An identifier that isn't in the list runs nothing: the visitor then gets the frame with the
    // link back to the index.
    for (const TServerInfoItem& item : fServerinfoMethods)
        if (item.Identifier == action) {
            item.Method(aWebScripter);
            break;
        }
    aWebScripter.Echo("<br>");
    aWebScripter.Echo("<span class=\"body\">Back to the <a href=?>index</a>.</span>");
    aWebScripter.Echo("</body></html>");
}

// ---- the actions ------------------------------------------------------------------------

void TcWebManager::RegisterServerInfoMethods() {
    // Ends an action by sending the browser to a page that shows the message. The prefix is used
    // unchanged and has to end with "Message="; only the message is encoded, so "Hits reset."
    // becomes "?Message=Hits+reset.".
    auto redirect = [](TcWebScripter& s, const std::string& aPrefix, const std::string& aMessage) {
        s.Redirect(aPrefix + ParamsEncode(aMessage));
    };
    // Wraps an action so that it runs only after ServerInfoActionAllowed has agreed. A new action
    // that changes something belongs in this wrapper; the log and library pages, which both show
    // and change, make the same check themselves in their changing branch.
    auto changing = [this](std::function<void(TcWebScripter&)> aMethod) {
        // The method is captured by value because the returned function lives on in the list long
        // after the parameter is gone.
        return [this, aMethod](TcWebScripter& s) {
            if (ServerInfoActionAllowed(s)) aMethod(s);
        };
    };
    // The empty identifier is the index, reached by a plain "?" or by an address without an
    // action.
    RegisterServerInfoMethod("", [this](TcWebScripter& s) { ServerInfoOverview(s); });
    RegisterServerInfoMethod("FlushAccessLists", changing([this, redirect](TcWebScripter& s) {
                                 fSites.FlushAccessLists();
                                 redirect(s, "?Message=", "Access lists flushed.");
                             }));
    RegisterServerInfoMethod("FlushScriptCache", changing([this, redirect](TcWebScripter& s) {
                                 FlushScriptCache();
                                 redirect(s, "?Message=", "Script cache flushed.");
                             }));
    RegisterServerInfoMethod("FlushSession", changing([this, redirect](TcWebScripter& s) {
                                 // Type "a" searches the active sessions, and anything else the
                                 // flushed ones. ServerInfoSession puts the list in which it found
                                 // the session into the form, so the search here goes to the same
                                 // list.
                                 TcWebSession* session = FindSession(Param(s, "ID"), Param(s, "Type") != "a");
                                 if (!session) return redirect(s, "?Message=", "Session not found.");
                                 session->Close();
                                 // A flush may free the closed session, so the pointer isn't used
                                 // after this call.
                                 FlushSessions(false);
                                 redirect(s, "?Message=", "Session flushed.");
                             }));
    RegisterServerInfoMethod("ResetHits", changing([this, redirect](TcWebScripter& s) {
                                 fScriptHits = 0;
                                 fFileHits = 0;
                                 fConnectionHits = 0;
                                 // 1/86400 of a day is one second. Setting the start back by it
                                 // keeps the elapsed time above zero for the hits-per-minute
                                 // figures right after a reset.
                                 fNrOfHitsStart = Now() - 1.0 / 86400.0;
                                 fSites.ClearDataTransferTotalBytes();
                                 redirect(s, "?Message=", "Hits reset.");
                             }));
    RegisterServerInfoMethod("SiteSessions", [this](TcWebScripter& s) { ServerInfoSiteSessions(s); });
    // Holds what differs between the three log pages; they share one handler. The texts are
    // literals, so copying the struct copies just pointers that stay valid.
    struct TcLogPage {
        const char* Action;
        TWebLog Log;
        const char* Heading;
        const char* Cleared;
    };
    for (TcLogPage page : {TcLogPage{"Log", TWebLog::wlError, "Logs", "Logs cleared."},
                           TcLogPage{"404Log", TWebLog::wl404, "404 Logs", "404 Logs cleared."},
                           TcLogPage{"NotificationLog", TWebLog::wlNotification, "Notification Logs",
                                     "Notification Logs cleared."}}) {
        // The page is captured by value: the loop variable is gone by the time a request runs the
        // handler.
        RegisterServerInfoMethod(page.Action, [this, page, redirect](TcWebScripter& s) {
            std::string action = LowerCase(page.Action);
            // Viewing the log needs no token, clearing it does. So the check stands in this branch
            // and not in the wrapper around the entire page.
            if (Param(s, "Clear") == "Y") {
                if (!ServerInfoActionAllowed(s)) return;
                {
                    // The inner block ends the lock before the redirect is written, so threads
                    // that log something wait only for the clearing itself.
                    std::lock_guard lock(fLogLock);
                    fLogs[static_cast<size_t>(page.Log)].Assign({});
                }
                return redirect(s, "?action=" + action + "&Message=", page.Cleared);
            }
            s.Echo(Format("<p class=\"header1_highlight\">%s</p><p>", {std::string(page.Heading)}));
            s.Echo("<p>" + ServerInfoForm(s, "action=" + action + "&amp;clear=Y", "Clear log") + "<p>");
            if (page.Log == TWebLog::wl404)
                s.Echo(Format("Ignored 404's: %d</p><p>", {fIgnored404Count.load()}));
            // The lines are copied under the lock and written out after it, so a long page doesn't
            // hold up threads that want to log.
            std::vector<std::string> lines;
            {
                std::lock_guard lock(fLogLock);
                lines = fLogs[static_cast<size_t>(page.Log)].Lines();
                // Shortens the copy and the log alike. With 50000 lines the oldest 100 are erased
                // and 49900 stay. Reading, cutting and writing back happen under one lock; a line
                // logged in between would otherwise be lost when the log is replaced.
                if (lines.size() > kShownLogLines) {
                    lines.erase(lines.begin(),
                                lines.begin() + static_cast<std::ptrdiff_t>(lines.size() - kShownLogLines));
                    fLogs[static_cast<size_t>(page.Log)].Assign(lines);
                }
            }
            // LogLineHtml gets Esc as its second argument and its result is written as markup, so
            // escaping the result again here would spoil the tags.
            for (const std::string& line : lines)
                s.Echo(LogLineHtml(line, Esc) + "<br>");
            s.Echo("</p>");
        });
    }
    RegisterServerInfoMethod("Session", [this](TcWebScripter& s) { ServerInfoSession(s); });
    RegisterServerInfoMethod("Pools", [this](TcWebScripter& s) {
        s.Echo("<p class=\"Header1\">Database Pools</p>");
        // Without a pool list the page shows just its heading and the flush form.
        if (fPools) {
            // The reference leads into the shared list, so it is used only between LockList and
            // UnlockList. An exception from a pool or from Echo has to unlock too, or the list
            // would stay locked for other threads; the catch sees to that.
            const auto& pools = fPools->LockList();
            try {
                for (const auto& pool : pools) {
                    TStringList stats;
                    pool->GetStats(stats);
                    s.Echo(Format("<b>Pool %s</b>", {Esc(pool->Name())}));
                    s.Echo("<pre>");
                    for (int i = 0; i < stats.Count(); ++i)
                        s.Echo(Esc(stats[i]));
                    s.Echo("</pre>");
                }
            } catch (...) {
                fPools->UnlockList();
                throw;
            }
            fPools->UnlockList();
        }
        s.Echo("Force a pool flush " + ServerInfoForm(s, "Action=poolsflush", "here") +
               ". This will disconnect all pools. Can be done safely.<br>");
        s.Echo("<br>");
    });
    RegisterServerInfoMethod("PoolsFlush", changing([this, redirect](TcWebScripter& s) {
                                 // The argument true forces the flush; without a pool list there
                                 // is nothing to do.
                                 if (fPools) fPools->CheckFlush(true);
                                 redirect(s, "?action=pools&Message=", "Pools flushed.");
                             }));
    RegisterServerInfoMethod("SettingsStore", changing([this](TcWebScripter& s) {
                                 // The form's values are taken over first, so that SaveSettings
                                 // already works with the new ones. The redirect at the end keeps
                                 // a reload of the page from posting the form again.
                                 ServerInfoStoreSettings(s);
                                 SaveSettings();
                                 s.Redirect("?action=settings");
                             }));
    RegisterServerInfoMethod("Settings", [this](TcWebScripter& s) { ServerInfoSettings(s); });
    RegisterServerInfoMethod("FlushSessions", changing([this, redirect](TcWebScripter& s) {
                                 // Only "a" means the active sessions; a missing or different type
                                 // picks the flushed ones.
                                 bool flushed = Param(s, "type") != "a";
                                 // The session of this request is left out below, so that the
                                 // administrator's own login isn't timed out by the action.
                                 TcWebSession* own = s.Connection().Session();
                                 {
                                     // Only the timeouts are set under the lock. It ends with the
                                     // inner block, before the redirect and FlushSessions.
                                     std::lock_guard lock(fSessionsLock);
                                     if (flushed) {
                                         // 0 is the zero point of TDateTime and lies far in the
                                         // past, so the session counts as timed out. It isn't
                                         // removed here; that is left to a flush, as the message
                                         // says.
                                         for (auto& session : fFlushedSessions)
                                             if (session.get() != own) session->SetTimeOutDateTime(0);
                                     } else {
                                         for (auto& [id, session] : fSessions)
                                             if (session.get() != own) session->SetTimeOutDateTime(0);
                                     }
                                 }
                                 redirect(s, "?Message=", "Session timeout set, wait for flush.");
                                 FlushSessions(false);
                             }));
    RegisterServerInfoMethod("MaintenanceStore", changing([this, redirect](TcWebScripter& s) {
                                 // A browser sends the name of a submit button only when that
                                 // button was pressed, so a Cancel value means that the
                                 // maintenance is called off. The window is then cleared and the
                                 // state goes back to running.
                                 if (!Param(s, "Cancel").empty()) {
                                     SetMaintenanceWindow(0, 0);
                                     SetState(TcServerState::ssRunning);
                                 } else {
                                     // Starts from the present window, so an empty field keeps its
                                     // value. While maintenance is announced the form has no field
                                     // for the start, and submitting it moves just the end.
                                     TDateTime start = MaintenanceStart(), end = MaintenanceEnd();
                                     std::string startMinutes = Trim(Param(s, "MaintenanceStartMinutes"));
                                     std::string endMinutes = Trim(Param(s, "MaintenanceEndMinutes"));
                                     if (!startMinutes.empty())
                                         start = Now() + StrToInt(startMinutes) / 1440.0;
                                     // The end counts from the start of the maintenance and not
                                     // from now. At 10:00, with 5 and 15 minutes, the window runs
                                     // from 10:05 to 10:20. A minute is 1/1440 of a day.
                                     if (!endMinutes.empty()) end = start + StrToInt(endMinutes) / 1440.0;
                                     SetMaintenanceWindow(start, end);
                                     // New sessions are turned away from this moment on and not
                                     // just from the start of the window, so the number of
                                     // visitors can shrink before it begins.
                                     SetState(TcServerState::ssDenyNewSessions);
                                 }
                                 // Runs for both branches, so a cancelled window is saved just
                                 // like a new one.
                                 SaveSettings();
                                 redirect(s, "?Action=Maintenance&Message=", "Saved.");
                             }));
    RegisterServerInfoMethod("Maintenance", [this](TcWebScripter& s) {
        s.Echo(
            "<p class=\"Header1\">Maintenance</p><form method=\"post\" action=\"?Action=MaintenanceStore\">");
        // Written by hand because this form has fields of its own, which the one-button form of
        // ServerInfoForm can't hold. Without the field, ServerInfoActionAllowed would refuse the
        // post.
        s.Echo("<input type=\"hidden\" name=\"Token\" value=\"" + ServerInfoToken(s.Connection()) + "\">");
        // The state decides which form appears: with maintenance announced, its times, a field for
        // the length and Cancel; otherwise the fields for a new window. The field names have to
        // match those that MaintenanceStore reads.
        if (fState == TcServerState::ssDenyNewSessions) {
            TDateTime start = MaintenanceStart(), end = MaintenanceEnd();
            s.Echo(
                Format("<p>Maintenance starts at: %s</p>", {FormatFixedDateTime("dd/mm/yyyy hh:nn", start)}));
            s.Echo(Format("<p>Maintenance ends at: %s</p>", {FormatFixedDateTime("dd/mm/yyyy hh:nn", end)}));
            // Shows the length of the window, the same measure that MaintenanceStore adds to the
            // start. Rounding matters because times are fractions of a day: 15 minutes may come
            // back as 14.9999 and would be cut to 14.
            s.Echo(Format(
                "<p>Ends after <input type=\"text\" name=\"MaintenanceEndMinutes\" value=\"%d\">minutes</p>",
                {static_cast<int64_t>(std::llround((end - start) * 1440.0))}));
            s.Echo("<input type=\"submit\" value=\"Cancel\" name=\"Cancel\">");
        } else {
            s.Echo("<p>Maintenance starts in:<input type=\"text\" name=\"MaintenanceStartMinutes\" "
                   "value=\"5\">minutes</p>");
            s.Echo("<p>Maintenance ends after :<input type=\"text\" name=\"MaintenanceEndMinutes\" "
                   "value=\"15\">minutes</p>");
        }
        s.Echo("<input type=\"submit\" value=\"Submit\">");
        s.Echo("</form>");
    });
    RegisterServerInfoMethod("Sites", [this](TcWebScripter& s) { ServerInfoSites(s); });
    RegisterServerInfoMethod("SaveSessions", changing([this, redirect](TcWebScripter& s) {
                                 // Settings are saved as well, ahead of the sessions.
                                 SaveSettings();
                                 SaveSessions();
                                 redirect(s, "?Message=", "Sessions saved.");
                             }));
    RegisterServerInfoMethod(
        "ClearSiteCache", changing([this, redirect](TcWebScripter& s) {
            std::string identifier = Param(s, "Identifier");
            TcWebSite* site = fSites.FindIdentifier(identifier);
            // An unknown identifier changes nothing and gives no message; the visitor sees just
            // the page frame.
            if (!site) return;
            site->Cache().Clear();
            // The identifier is percent-encoded so that a "&" or blank in it can't end or change
            // the parameter. It goes into a redirect address and not into markup, so Esc isn't
            // applied here.
            redirect(s, "?action=SiteInformation&identifier=" + ParamsEncode(identifier) + "&Message=",
                     "Cache cleared.");
        }));
    RegisterServerInfoMethod(
        "ReinitializeSite", changing([this, redirect](TcWebScripter& s) {
            std::string identifier = Param(s, "Identifier");
            TcWebSite* site = fSites.FindIdentifier(identifier);
            if (!site) return;
            // The site gets this manager again as its argument and is initialized in place, so
            // pointers to it stay valid.
            site->Initialize(*this);
            redirect(s, "?action=SiteInformation&identifier=" + ParamsEncode(identifier) + "&Message=",
                     "Site reinitialized.");
        }));
    RegisterServerInfoMethod("SiteInformation", [this](TcWebScripter& s) {
        std::string identifier = Param(s, "Identifier");
        TcWebSite* site = fSites.FindIdentifier(identifier);
        if (!site) return;
        // Encoded twice for two readers: ParamsEncode for the query string, Esc for the HTML
        // attribute around it. An identifier "a&b" becomes "a%26b" and comes back whole as one
        // parameter.
        std::string query = "identifier=" + Esc(ParamsEncode(identifier));
        s.Echo(Format("<p class=\"Header1\">%s</p>", {Esc(site->Identifier())}));
        // The first table shows the site's settings and the second its cache; both have the same
        // type, so CacheTable serves for both. Clearing below touches only the second.
        CacheTable(s, site->Settings());
        s.Echo("<p class=\"Header3\">Cache:</p>");
        CacheTable(s, site->Cache());
        s.Echo("<p>Clear " + ServerInfoForm(s, "action=clearsitecache&amp;" + query, "this") + " cache.<br>");
        s.Echo("<p>Reinitialize " + ServerInfoForm(s, "action=reinitializesite&amp;" + query, "this") +
               " site.<br>");
    });
    RegisterServerInfoMethod("BlockedIPs", [this](TcWebScripter& s) { ServerInfoBlockedIPs(s); });
    RegisterServerInfoMethod("BlockedIPUpdate", changing([this, redirect](TcWebScripter& s) {
                                 // The address is trimmed because it is the key of the map: with a
                                 // stray blank the entry would be stored under another key, and a
                                 // later delete of the plain address would miss it.
                                 std::string type = Param(s, "type"), ip = Trim(Param(s, "IP"));
                                 // Just "delete" and "add" do something, and "add" needs an
                                 // address. In other cases nothing is changed and no message
                                 // appears.
                                 if (type == "delete") {
                                     {
                                         std::lock_guard lock(fAddressLock);
                                         fBlockedIPs.erase(ip);
                                     }
                                     redirect(s, "?action=blockedips&Message=", "IP deleted.");
                                 } else if (type == "add" && !ip.empty()) {
                                     {
                                         std::lock_guard lock(fAddressLock);
                                         // operator[] creates the entry or finds the present one.
                                         // Adding an address that is already listed therefore
                                         // renews its start and description and makes it
                                         // persistent, but keeps its hit count and session
                                         // identifier.
                                         TcBlockedIPEntry& entry = fBlockedIPs[ip];
                                         entry.fIP = ip;
                                         entry.fStart = Now();
                                         entry.fPersistent = true;
                                         entry.fDescription = Param(s, "Description");
                                     }
                                     redirect(s, "?action=blockedips&Message=", "Entry added.");
                                 }
                             }));
    RegisterServerInfoMethod("LoadedLibraries", [this, redirect](TcWebScripter& s) {
        // Gives the module handle as a decimal number. The page puts it into the form, and the
        // unload branch uses it to find the library again.
        auto handleOf = [](const TcScriptLibrary& aLibrary) {
            return std::to_string(reinterpret_cast<uintptr_t>(aLibrary.fModuleHandle));
        };
        // As with the logs, the list is shown without a token, while the unload makes the check
        // itself.
        if (Param(s, "type") == "unload") {
            if (!ServerInfoActionAllowed(s)) return;
            std::string name, handle = Param(s, "handle");
            // The number from the request is never turned back into a pointer. It is compared as
            // text with the handles of the libraries now loaded, so a stale or made-up number
            // finds nothing. The first match sets the name, and later ones are skipped.
            GlobalScriptLibraries().ForEach([&](const TcScriptLibrary& aLibrary) {
                if (name.empty() && aLibrary.fModuleHandle && handleOf(aLibrary) == handle)
                    name = aLibrary.Name();
            });
            // page runs of other threads may be using it: it goes when they have ended
            if (!name.empty()) UnloadLibraryAfterPageRuns(name);
            return redirect(s, "?action=loadedlibraries&Message=", "Library unloaded.");
        }
        s.Echo("<p class=\"Header1\">Loaded libraries</p>");
        // Names and handles are copied first, so the page is written after ForEach has ended and
        // not from inside its callback. An empty handle marks a library without a loaded module.
        std::vector<std::pair<std::string, std::string>> libraries;
        GlobalScriptLibraries().ForEach([&](const TcScriptLibrary& aLibrary) {
            libraries.emplace_back(aLibrary.Name(),
                                   aLibrary.fModuleHandle ? handleOf(aLibrary) : std::string());
        });
        // A library without a module handle gets just its name, as there is nothing to unload; the
        // others get a button that carries their handle.
        for (const auto& [name, handle] : libraries)
            s.Echo(handle.empty()
                       ? Format("Library %s<br>", {Esc(name)})
                       : Format("Library %s ", {Esc(name)}) +
                             ServerInfoForm(s, "action=loadedlibraries&amp;type=unload&amp;handle=" + handle,
                                            "Unload") +
                             "<br>");
    });
}

// Ends a page run and, if unloads are queued, carries them out. The calling thread must hold the
// gate shared, since that hold is given up here. With an empty queue the cost is one short lock.
void TcWebManager::EndPageRun() {
    // Has to come first: the exclusive lock below waits until no thread holds the gate shared, so
    // a thread still holding it itself would wait forever.
    fPageRunGate.unlock_shared();
    std::vector<std::string> names;
    {
        std::lock_guard lock(fUnloadLock);
        // Swapping takes the entire queue at once, so each queued name is handled by a single
        // thread, and fUnloadLock isn't held during the wait at the gate. Example: run A queues a
        // library while run B still runs; A ends, takes the name and waits here until B has ended
        // too.
        names.swap(fLibrariesToUnload);
    }
    if (names.empty()) return;
    // alone at the gate: no page runs, new ones wait for the unload
    std::unique_lock gate(fPageRunGate);
    // the engines page-run threads keep may use the library: none runs again
    InvalidatePageEngines();
    // Still under the exclusive gate and after the engines have been invalidated. In another order
    // a kept engine could run code of a module that is already gone. The gate opens again when the
    // function returns.
    for (const std::string& name : names)
        GlobalScriptLibraries().DeleteLibrary(name);
}

// Only queues the name, because a page run that asks for the unload holds the gate itself. The
// next EndPageRun that finds the name does the work.
void TcWebManager::UnloadLibraryAfterPageRuns(std::string aLibraryName) {
    std::lock_guard lock(fUnloadLock);
    fLibrariesToUnload.push_back(std::move(aLibraryName));
}

void TcWebManager::ServerInfoOverview(TcWebScripter& s) {
    // Minutes since counting began, at least 1/60, which is one second, so the divisions below
    // never meet zero or a negative time. Example: 30 hits in 10 seconds are 30 / 0.1667, shown as
    // 180.00 per minute.
    TDateTime minutes = std::max((Now() - fNrOfHitsStart) * 1440.0, 1.0 / 60.0);
    s.Echo("<p class=\"header1_highlight\">Requests</p>");
    s.Echo("Webserver started at: " + FormatFixedDateTime("dd/mm/yyyy hh:nn", fServerStartedAt) + "<br>");
    s.Echo("Requests started at: " + FormatFixedDateTime("dd/mm/yyyy hh:nn", fNrOfHitsStart) + "<br>");
    // The counters are atomic and go on counting while the page is built. Count and rate are read
    // separately, so they can differ by a hit or so.
    s.Echo(
        Format("Number of script requests: %d (%8.2f/min) (", {fScriptHits.load(), fScriptHits / minutes}) +
        ServerInfoForm(s, "action=resethits", "reset") + ")<br>");
    s.Echo(Format("Number of file requests: %d (%8.2f/min) <br>", {fFileHits.load(), fFileHits / minutes}));
    s.Echo(Format("Number of connection requests: %d (%8.2f/min) <br>",
                  {fConnectionHits.load(), fConnectionHits / minutes}));
    s.Echo("<p class=\"header1_highlight\">Logs</p>");
    {
        // Held for the three counts only and released before fSessionsLock is taken further down,
        // so the two locks are never nested here.
        std::lock_guard lock(fLogLock);
        // The plain indexes have to agree with the values of TWebLog, through which the log pages
        // reach the same array: 0 is the error log, 2 the 404 log and 1 the notifications.
        s.Echo(Format("<p>Log entries: %d (<a href=\"?action=log\">information)</a><br>",
                      {static_cast<int64_t>(fLogs[0].Count())}));
        s.Echo(Format("404 entries: %d (<a href=\"?action=404log\">information)</a><br>",
                      {static_cast<int64_t>(fLogs[2].Count())}));
        s.Echo(Format("Notification entries: %d (<a href=\"?action=NotificationLog\">information)</a></p>",
                      {static_cast<int64_t>(fLogs[1].Count())}));
    }
    s.Echo("<p class=\"header1_highlight\">Settings</p><p>Click <a href=\"?action=settings\">here</a> for "
           "settings</p>");

    s.Echo("<p class=\"header1_highlight\">Last sessions</p><p><table class=\"body\">");
    s.Echo("<th>From</th><th>Last site</th><th>Last action</th><th>SE</th><th>Hits</th><th>User agent</th>");
    std::vector<TcWebSession*> last;
    // Held to the end of the method, because the plain pointers in the list and the tables below
    // need the sessions to stay. The forms further down take fSettingsLock while this one is held,
    // so code that holds fSettingsLock must not wait for fSessionsLock, or the two can block each
    // other.
    std::lock_guard lock(fSessionsLock);
    for (auto& [id, session] : fSessions)
        last.push_back(session.get());
    for (auto& session : fFlushedSessions)
        last.push_back(session.get());
    // Active and flushed sessions are sorted together, latest action first. This has to precede
    // the cut to 20, which would otherwise keep arbitrary ones.
    std::sort(last.begin(), last.end(),
              [](TcWebSession* a, TcWebSession* b) { return a->LastAction() > b->LastAction(); });
    if (last.size() > 20) last.resize(20);
    for (TcWebSession* session : last) {
        TDateTime action = session->LastAction();
        // The link names no list, which is enough: ServerInfoSession looks through the active
        // sessions and then the flushed ones.
        s.Echo(Format("<tr><td><a href=\"?action=session&amp;id=%s\">%s</a></td>",
                      {Esc(session->SessionID()), Esc(session->KnownClientHost())}));
        // A session may have no last site yet; the cell then shows a dash and no null pointer is
        // followed.
        s.Echo(session->LastWebSite() ? Format("<td>%s</td>", {Esc(session->LastWebSite()->Identifier())})
                                      : std::string("<td>-</td>"));
        // Differences of times are in days, so the date is added only for an action more than 24
        // hours ago; otherwise the time of day is enough.
        s.Echo(Format("<td>%s</td><td>%s</td><td>%d</td><td>%s</td></tr>",
                      {FormatFixedDateTime(Now() - action > 1 ? "dd/mm hh:nn:ss" : "hh:nn:ss", action),
                       std::string(session->IsSearchEngine() ? "Y" : ""), session->HitCount(),
                       Esc(session->UserAgent())}));
    }
    s.Echo("</table></p>");

    s.Echo(
        Format("<p class=\"header1_highlight\">Sessions (%d)</p>", {static_cast<int64_t>(fSessions.size())}));
    s.Echo("<table class=\"body\"><th>Site</th><th>Active</th><th>Visited</th><th>Traffic (MB)</th>");
    for (int i = 0; i < fSites.Count(); ++i) {
        TcWebSite* site = fSites.Site(i);
        int active = 0, visited = 0;
        // Goes through all active sessions once per site, so the work grows with sites times
        // sessions, all of it under the lock.
        for (auto& [id, session] : fSessions) {
            // Sessions with a single hit are left out of both columns. One with five hits, first
            // on site Y and last on site X, counts as active and visited for X but only as visited
            // for Y.
            if (session->HitCount() <= 1) continue;
            if (session->LastWebSite() == site) ++active;
            if (session->HasHitOn(site)) ++visited;
        }
        // 1048576 bytes make one MB. The identifier is percent-encoded and escaped in the link but
        // only escaped in the visible text.
        s.Echo(Format("<tr><td><a href=\"?action=sitesessions&amp;type=a&amp;id=%s\">%s</a></td><td "
                      "align=\"center\">%d</td><td align=\"center\">%d</td><td>%n</td></tr>",
                      {Esc(ParamsEncode(site->Identifier())), Esc(site->Identifier()), active, visited,
                       site->DataTransferTotalBytes() / 1048576.0}));
    }
    s.Echo("</table>");
    s.Echo("<p>" + ServerInfoForm(s, "action=flushsessions&amp;type=a", "Flush all sessions") + "</p>");
    s.Echo(Format("<p class=\"header1_highlight\">Flushed sessions (%d)</p>",
                  {static_cast<int64_t>(fFlushedSessions.size())}));
    s.Echo("<table class=\"body\"><th>Site</th><th>Visited</th><th>Visited incl. one hits</th>");
    for (int i = 0; i < fSites.Count(); ++i) {
        TcWebSite* site = fSites.Site(i);
        int visited = 0, all = 0;
        // Here one-hit sessions do appear, but only in the last column. Of ten sessions that were
        // on the site, seven of them with a single hit, the row shows 3 and 10.
        for (auto& session : fFlushedSessions) {
            if (!session->HasHitOn(site)) continue;
            ++all;
            if (session->HitCount() > 1) ++visited;
        }
        s.Echo(Format("<tr><td><a href=\"?action=sitesessions&amp;type=f&amp;id=%s\">%s</a></td><td "
                      "align=\"center\">%d</td><td align=\"center\">%d</td></tr>",
                      {Esc(ParamsEncode(site->Identifier())), Esc(site->Identifier()), visited, all}));
    }
    s.Echo("</table>");
    s.Echo("<p>" + ServerInfoForm(s, "action=flushsessions&amp;type=f", "Flush all sessions") + "</p>");
    s.Echo("<p class=\"header1_highlight\">Sites</p><p>Click <a href=\"?action=sites\">here</a> for site "
           "information</p>");
    s.Echo(
        "<p class=\"header1_highlight\">Blocked IP's</p><p>Click <a href=\"?action=blockedips\">here</a> for "
        "the blocked IP's</p>");
    s.Echo("<p class=\"header1_highlight\">Pools</p><p>Click <a href=\"?action=pools\">here</a> for pool "
           "information</p>");
    // Entries that change something are buttons with the token, and those that just open a page
    // are plain links. A plain link to a changing action would be refused by
    // ServerInfoActionAllowed.
    s.Echo(
        "<p class=\"header1_highlight\">Maintenance</p><p>Click " +
        ServerInfoForm(s, "action=FlushAccessLists", "here") +
        " to flush and reload the Access Lists</p><p>Click " +
        ServerInfoForm(s, "action=FlushScriptCache", "here") +
        " to flush the script cache</p><p>Click <a href=\"?action=Maintenance\">here</a> for maintenance "
        "mode</p><p>Click " +
        ServerInfoForm(s, "action=SaveSessions", "here") +
        " to save the sessions</p><p>Click <a href=\"?action=LoadedLibraries\">here</a> to view the loaded "
        "script libraries</p>");
    s.Echo("");
}

void TcWebManager::ServerInfoSiteSessions(TcWebScripter& s) {
    // Reduced to "a" or "f", whatever the request says, so the links below can carry it without
    // escaping. A missing type means the flushed sessions.
    std::string type = Param(s, "type") == "a" ? "a" : "f";
    TcWebSite* site = fSites.FindIdentifier(Param(s, "ID"));
    if (!site) return;
    s.Echo(Format("<p class=\"header1_highlight\">Sessions %s</p>", {Esc(site->Identifier())}));
    // Held until the method ends, since the list below keeps plain pointers to sessions that a
    // flush could otherwise free.
    std::lock_guard lock(fSessionsLock);
    std::vector<TcWebSession*> list;
    if (type == "a") {
        for (auto& [id, session] : fSessions)
            if (session->HasHitOn(site)) list.push_back(session.get());
    } else {
        for (auto& session : fFlushedSessions)
            if (session->HasHitOn(site)) list.push_back(session.get());
    }
    // Newest session first, by creation time; the index page sorts by last action instead.
    std::sort(list.begin(), list.end(),
              [](TcWebSession* a, TcWebSession* b) { return a->CreatedOn() > b->CreatedOn(); });
    for (TcWebSession* session : list) {
        // Escaped once and used in the address as well as in the visible text.
        std::string id = Esc(session->SessionID());
        s.Echo(Format("ID: <a href=?action=session&amp;type=%s&amp;id=%s>%s</a><br>", {type, id, id}));
        s.Echo(Format("From: %s (%s) %s<br>",
                      {Esc(session->ClientIP()), Esc(session->KnownClientHost()),
                       std::string(session->IsSearchEngine() ? " (search engine)" : "")}));
        s.Echo(Format("Hits: %d<br>", {session->HitCount()}));
        s.Echo(Format("Last action: %s<br>", {LongTime(session->LastAction())}));
        s.Echo(Format(session->IsSearchEngine() ? "User agent (search engine): %s<br>" : "User agent: %s<br>",
                      {Esc(session->UserAgent())}));
        s.Echo(Format("Referer: %s</p><br>", {Esc(session->Referer())}));
    }
}

void TcWebManager::ServerInfoSession(TcWebScripter& s) {
    s.Echo("<p class=\"header1_highlight\">Session</p>");
    std::string id = Param(s, "ID");
    TcWebSession* session = nullptr;
    std::string type = "a";
    {
        // the session is claimed (no flush frees it) and its lock is taken
        // after the list's is let go: the list's holder never waits for a page
        std::lock_guard lock(fSessionsLock);
        // The active list comes first, and the type of the request isn't asked: a session may have
        // been flushed since the link was made. The variable type records the list where it was
        // found, for the links and the Expire form below.
        session = FindSession(id, false);
        if (!session) {
            session = FindSession(id, true);
            type = "f";
        }
        // Has to happen before the lock ends. Between the release and a later claim, a flush could
        // free the session.
        if (session) session->Claim();
    }
    // Replaces the request's own type by the list that was really searched last, so later readers
    // of the parameter see the same value.
    s.Connection().fParams.ByName("type").SetAsString(type);
    if (!session) {
        s.Echo("Session not found.<br>");
        return;
    }
    // Gives the claim back on each way out, exceptions included. It outlives the session lock on
    // purpose: the code after Unlock still reads the session's identifier and last site.
    struct TClaim {
        TcWebSession& Session;
        ~TClaim() { Session.ReleaseClaim(); }
    } claim{*session};
    // Keeps the session's data from changing while it is written out. As with the caches this is a
    // plain pair of calls, so the catch below unlocks before passing the exception on.
    session->Lock();
    try {
        TDateTime timeout = session->TimeOut();
        s.Echo(Format("ID: %s<br>", {Esc(session->SessionID())}));
        s.Echo(Format("From: %s<br>", {Esc(session->ClientIP())}));
        s.Echo(Format("Hits: %d<br>", {session->HitCount()}));
        s.Echo(Format("Created on : %s<br>", {LongTime(session->CreatedOn())}));
        s.Echo(Format("Last action: %s<br>", {LongTime(session->LastAction())}));
        // The timeout is a number of days: the whole part is shown as days and the rest as a time.
        // 1.5 gives "1 days 12:00:00".
        s.Echo(Format("Timeout: %d days %s<br>",
                      {static_cast<int64_t>(std::floor(timeout)),
                       FormatFixedDateTime("hh:nn:ss", timeout - std::floor(timeout))}));
        // 0 stands for a cookie time that isn't known; formatted as a date it would show a
        // meaningless day.
        s.Echo(session->LastTimeCookieSet() == 0
                   ? std::string("Last cookie set: unknown<br>")
                   : Format("Last cookie set: %s<br>", {LongTime(session->LastTimeCookieSet())}));
        s.Echo(Format("Data transfered: %d<br>", {session->DataTransferTotalBytes()}));
        s.Echo(Format(session->IsSearchEngine() ? "User agent (search engine): %s<br>" : "User agent: %s<br>",
                      {Esc(session->UserAgent())}));
        s.Echo(Format("Referer: %s<br>", {Esc(session->Referer())}));
        s.Echo("Data:<br>");
        TStringList data = session->DataLines();
        for (int i = 0; i < data.Count(); ++i)
            s.Echo(Esc(data[i]) + "<br>");
        s.Echo(Esc(session->GetSessionInfo()));
        s.Echo("<p class=\"Header3\">Log:</p>");
        std::vector<TcSessionPageHit> hits = session->PageHits();
        // Runs backwards through the hits, so the latest comes first. Square brackets around the
        // path mark a hit answered as not modified; the site, if known, stands before it in
        // brackets of its own.
        for (auto hit = hits.rbegin(); hit != hits.rend(); ++hit) {
            std::string line = FormatFixedDateTime("hh:nn:ss", hit->fDateTime) + " - ";
            if (hit->fWebSite) line += "[" + hit->fWebSite->Identifier() + "] ";
            line += hit->fNotModified ? "[" + hit->fPath + "]" : hit->fPath;
            // The finished line is escaped as one, which covers the site's identifier and the
            // requested path together.
            s.Echo(Esc(line) + "<br>");
        }
        s.Echo("<p class=\"Header3\">Cache:</p>");
        // Takes the cache's lock while the session's lock is held, so code elsewhere must not lock
        // the two in the opposite order.
        CacheTable(s, session->Cache());
    } catch (...) {
        session->Unlock();
        throw;
    }
    // Released before the form is built, which takes fSettingsLock; that lock is thus never waited
    // for with the session locked.
    session->Unlock();
    // Carries the list as well as the identifier, because FlushSession searches only the list
    // named by its type.
    std::string query =
        "action=flushsession&amp;type=" + type + "&amp;id=" + Esc(ParamsEncode(session->SessionID()));
    s.Echo("<br>");
    s.Echo("Expire " + ServerInfoForm(s, query, "this") + " session.<br>");
    s.Echo("<br>");
    if (TcWebSite* site = session->LastWebSite())
        s.Echo(Format("Back to the <a href=\"?action=sitesessions&amp;type=%s&amp;id=%s\">site</a>.<br>",
                      {type, Esc(ParamsEncode(site->Identifier()))}));
}

// Writes the form that ServerInfoStoreSettings reads back. The two belong together: a field's name
// and unit must be the same in both, and a new setting needs a line in each.
void TcWebManager::ServerInfoSettings(TcWebScripter& s) {
    auto heading = [&s](const char* aText) {
        s.Echo(Format("<p class=\"Header3\">%s</p>", {std::string(aText)}));
    };
    // Only the value is escaped; heading and field name come from literals in this method and go
    // into the markup as they are.
    auto text = [&](const char* aHeading, const char* aName, const std::string& aValue) {
        heading(aHeading);
        s.Echo(Format("<input type=\"text\" name=\"%s\" value=\"%s\">", {std::string(aName), Esc(aValue)}));
    };
    auto area = [&](const char* aHeading, const char* aName, const std::string& aValue) {
        heading(aHeading);
        s.Echo(Format("<textarea name=\"%s\" cols=\"100\" rows=\"10\">%s</textarea>",
                      {std::string(aName), Esc(aValue)}));
    };
    // A browser sends nothing for a box that isn't ticked. The value "Y" therefore means on, and
    // its absence is read as off when the form is stored.
    auto check = [&](const char* aLabel, const char* aName, bool aValue) {
        s.Echo(Format("<p><input type=\"checkbox\" name=\"%s\" value=\"Y\"%s>%s</p>",
                      {std::string(aName), std::string(aValue ? " checked" : ""), std::string(aLabel)}));
    };
    // One entry per line, the form that Lines splits again, so a list that is stored without a
    // change stays the same apart from outer blanks and empty lines.
    auto listText = [](const TStringList& aList) {
        std::string result;
        for (int i = 0; i < aList.Count(); ++i)
            result += aList[i] + "\r\n";
        return result;
    };
    s.Echo("<p class=\"Header1\">Settings</p><form method=\"post\" action=\"?Action=SettingsStore\">");
    s.Echo("<input type=\"hidden\" name=\"Token\" value=\"" + ServerInfoToken(s.Connection()) + "\">");
    // Timeouts are kept in days and edited in minutes. 20 minutes are 20/1440 of a day, and
    // multiplying back may give slightly less than 20, so the value is rounded and not cut.
    text("Session timeout", "SessionTimeout", std::to_string(std::llround(fDefaultSessionTimeout * 1440.0)));
    text("Flushed Session timeout", "FlushedSessionTimeout",
         std::to_string(std::llround(fDefaultFlushedSessionTimeout * 1440.0)));
    text("Script execution warning threshold", "ScriptExecuteElapsedThreshold",
         std::to_string(fScriptThreshold));
    text("Maximum number of page hits for a client before truncating", "MaxPageHitsLog",
         std::to_string(fMaxPageHitsLog));
    area("Search engine user agents", "SearchEngineUserAgents", listText(SearchEngineUserAgents()));
    area("Ignore page hit file extensions", "IgnorePageHitFileExtensions",
         listText(IgnorePageHitFileExtensions()));
    area("Ignore 404 URL's", "Ignored404URLs", listText(Ignored404URLs()));
    area("Default access (flush the access lists after changing this value)", "DefaultAccess",
         DefaultAccessText());
    area("Serverinfo access (flush the access lists after changing this value)", "ServerInfoAccessText",
         ServerInfoAccessText());
    text("Maximum active connections per session", "MaxConnectionsPerSession",
         std::to_string(fMaxConnectionsPerSession));
    text("Maximum number of bytes per second per session", "MaxBytesPerSecondPerSession",
         std::to_string(fMaxBytesPerSecondPerSession));
    text("Ignore MaxBytesPerSecondPerSession if this permission is set (Name=Value)",
         "IgnoreMaxConnectionsPerSessionPermission", IgnoreMaxConnectionsPerSessionPermission());
    text("Connection read timeout seconds", "ConnectionReadTimeoutSeconds",
         std::to_string(fConnectionReadTimeoutSeconds));
    text("Connection Keep-Alive timeout seconds (0=disable)", "ConnectionKeepAliveTimeoutSeconds",
         std::to_string(fConnectionKeepAliveTimeoutSeconds));
    check("Generate an allow all robots.txt if the robots.txt does not exist",
          "GenerateAllowAllRobotsTxtOn404", fGenerateAllowAllRobotsTxtOn404);
    check("Enable data compression (GZIP)", "EnableGZipCompression", fEnableGZipCompression);
    check("Generate an empty favicon.ico (0 bytes) if the favicon.ico does not exist",
          "GenerateEmptyFavIconIcoOn404", fGenerateEmptyFavIconIcoOn404);
    check("Log 404's generated by search engines", "LogSearchEngines404", fLogSearchEngines404);
    text("Cookie session name(empty=reset to default)", "CookieSessionName", CookieSessionName());
    s.Echo(Format("<p>Current IP: %s</p>", {Esc(ReversedProxyIP4())}));
    text("Reversed proxy IP4 hostname (proxy on local network for X-Forwarded-IP resolving) (empty=no proxy)",
         "ReversedProxyIP4Hostname", ReversedProxyIP4Hostname());
    text("Overrule system locale (e.g. en-EN, nl-NL) (empty=system default)", "LocaleOverrule",
         LocaleOverride());
    s.Echo("<input type=\"submit\" value=\"Submit\">");
    s.Echo("</form>");
}

// Takes over the posted form without saving it; the SettingsStore action calls SaveSettings
// afterwards. It has to run behind ServerInfoActionAllowed, as it makes no check of its own.
void TcWebManager::ServerInfoStoreSettings(TcWebScripter& s) {
    // The 404 patterns are put into lower case before they are set, so their spelling in the form
    // doesn't matter for the stored list.
    TStringList patterns = Lines(Param(s, "Ignored404URLs"));
    for (int i = 0; i < patterns.Count(); ++i)
        patterns.Put(i, LowerCase(patterns[i]));
    SetSearchEngineUserAgents(Lines(Param(s, "SearchEngineUserAgents")));
    SetIgnorePageHitFileExtensions(Lines(Param(s, "IgnorePageHitFileExtensions")));
    SetIgnored404URLs(patterns);
    // Minutes from the form become days: 30 is stored as 30/1440. If the field isn't a number, the
    // present timeout is turned into minutes and back, so it stays as it was to the minute.
    fDefaultSessionTimeout =
        IntOr(Param(s, "SessionTimeout"), std::llround(fDefaultSessionTimeout * 1440.0)) / 1440.0;
    fDefaultFlushedSessionTimeout =
        IntOr(Param(s, "FlushedSessionTimeout"), std::llround(fDefaultFlushedSessionTimeout * 1440.0)) /
        1440.0;
    // For this field and the next one, text that isn't a number leaves the present value in place.
    fScriptThreshold = IntOr(Param(s, "ScriptExecuteElapsedThreshold"), fScriptThreshold);
    fMaxPageHitsLog = IntOr(Param(s, "MaxPageHitsLog"), fMaxPageHitsLog);
    // Both access texts are stored as typed, without the trimming and dropping of blank lines that
    // Lines does. As the form says, they take effect only once the access lists are flushed.
    SetDefaultAccessText(Param(s, "DefaultAccess"));
    SetServerInfoAccessText(Param(s, "ServerInfoAccessText"));
    // Unlike the fields above, this one falls back to a fixed value: 5 for text that isn't a
    // number and for a negative one. A typed 0 is kept.
    int32_t connections = IntOr(Param(s, "MaxConnectionsPerSession"), 5);
    fMaxConnectionsPerSession = connections < 0 ? 5 : connections;
    // Text that isn't a number and negative numbers both end up as 0.
    fMaxBytesPerSecondPerSession = std::max(0, IntOr(Param(s, "MaxBytesPerSecondPerSession"), 0));
    SetIgnoreMaxConnectionsPerSessionPermission(Param(s, "IgnoreMaxConnectionsPerSessionPermission"));
    // An unreadable entry gives 180, a negative one 0. The keep-alive time below works alike with
    // 10, and there 0 switches keep-alive off.
    fConnectionReadTimeoutSeconds = std::max(0, IntOr(Param(s, "ConnectionReadTimeoutSeconds"), 180));
    fConnectionKeepAliveTimeoutSeconds =
        std::max(0, IntOr(Param(s, "ConnectionKeepAliveTimeoutSeconds"), 10));
    // Off unless the box was sent with "Y". A post that leaves out the four boxes switches all
    // four off, so a caller has to send the complete form.
    fGenerateAllowAllRobotsTxtOn404 = Param(s, "GenerateAllowAllRobotsTxtOn404") == "Y";
    fEnableGZipCompression = Param(s, "EnableGZipCompression") == "Y";
    fGenerateEmptyFavIconIcoOn404 = Param(s, "GenerateEmptyFavIconIcoOn404") == "Y";
    fLogSearchEngines404 = Param(s, "LogSearchEngines404") == "Y";
    // An empty name would leave the session cookie without a name, so clearing the field brings
    // back "SESSION".
    std::string cookie = Trim(Param(s, "CookieSessionName"));
    SetCookieSessionName(cookie.empty() ? "SESSION" : cookie);
    SetReversedProxyIP4Hostname(Trim(Param(s, "ReversedProxyIP4Hostname")));
    SetLocaleOverride(Trim(Param(s, "LocaleOverrule")));
}

void TcWebManager::ServerInfoSites(TcWebScripter& s) {
    s.Echo("<p class=\"Header1\">Server cache:</p>");
    CacheTable(s, fCache);
    s.Echo("<p class=\"Header1\">Sites</p>");
    s.Echo("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" class=\"SmallBody\">");
    s.Echo("<tr><td><b>Site</b></td>");
    s.Echo("<td><b>Hosts</b></td>");
    // The table is built in two passes: the first collects the sites and the names of their
    // additional information, the second writes one row per site. The columns must be known before
    // the first row is written.
    std::vector<TcWebSite*> sites;
    TStringList names;
    // Unsorted, so the columns keep the order in which the names first appear. Sites with "Owner,
    // Version" and "Version, Region" give the columns Owner, Version, Region.
    names.SetSorted(false);
    for (int i = 0; i < fSites.Count(); ++i) {
        TcWebSite* site = fSites.Site(i);
        sites.push_back(site);
        for (int k = 0; k < site->AdditionalInformation().Count(); ++k)
            if (names.IndexOf(site->AdditionalInformation().Names(k)) < 0)
                names.Add(site->AdditionalInformation().Names(k));
    }
    for (int k = 0; k < names.Count(); ++k)
        s.Echo(Format("<td><b>%s</b></td>", {Esc(names[k])}));
    s.Echo("</tr>");
    // Sorts only the local list of pointers, without regard to case; the order of fSites, which
    // other code may rely on, stays as it is.
    std::sort(sites.begin(), sites.end(), [](TcWebSite* a, TcWebSite* b) {
        return UpperCase(a->Identifier()) < UpperCase(b->Identifier());
    });
    for (TcWebSite* site : sites) {
        s.Echo(Format("<tr><td valign=\"top\"><a href=\"?action=SiteInformation&identifier=%s\">%s</a></td>",
                      {Esc(ParamsEncode(site->Identifier())), Esc(site->Identifier())}));
        std::string hosts;
        // Each host is escaped by itself and the "<br>" is put between them afterwards; escaping
        // the joined text would show the tags as text.
        for (int k = 0; k < site->Hosts().Count(); ++k)
            hosts += (k ? "<br>" : "") + Esc(LowerCase(site->Hosts()[k]));
        s.Echo(Format("<td>%s</td>", {hosts}));
        for (int k = 0; k < names.Count(); ++k) {
            // A site without this name still gets an empty cell, as the values after it would
            // otherwise slide under the wrong heading.
            int at = site->AdditionalInformation().IndexOfName(names[k]);
            s.Echo(at < 0 ? std::string("<td>&nbsp</td>")
                          : Format("<td valign=\"top\">%s</td>",
                                   {Esc(site->AdditionalInformation().ValueFromIndex(at))}));
        }
        s.Echo("</tr>");
    }
    s.Echo("</table>");
}

void TcWebManager::ServerInfoBlockedIPs(TcWebScripter& s) {
    s.Echo("<p class=\"Header1\">Blocked IP's</p>");
    s.Echo("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
           "class=\"SmallBody\"><th>IP</th><th>Start</th>"
           "<th>Hits</th><th>Persistent</th><th>Description</th><th>Action</th>");
    // The entries are copied under the lock and written after it. Requests that need the address
    // list don't wait for the page, and ServerInfoForm takes its own lock without this one held.
    std::vector<TcBlockedIPEntry> entries;
    {
        std::lock_guard lock(fAddressLock);
        for (const auto& [ip, entry] : fBlockedIPs)
            entries.push_back(entry);
    }
    for (const TcBlockedIPEntry& entry : entries) {
        s.Echo("<tr>");
        s.Echo("<td>" + Esc(entry.fIP) + "</td>");
        s.Echo("<td>" + LongTime(entry.fStart) + "</td>");
        s.Echo("<td>" + std::to_string(entry.fHits) + "</td>");
        s.Echo(std::string("<td>") + (entry.fPersistent ? "Y" : "N") + "</td>");
        s.Echo(entry.fDescription.empty() ? std::string("<td>&nbsp;</td>")
                                          : "<td>" + Esc(entry.fDescription) + "</td>");
        // Only an entry that recorded a session gets a link to it. That session may be gone by
        // now; its page then says that it wasn't found.
        std::string lookup =
            entry.fSessionID.empty()
                ? std::string()
                : "<a href=\"?action=session&id=" + Esc(ParamsEncode(entry.fSessionID)) + "\">Lookup</a> ";
        // The address to delete travels in the form's query, encoded for the query and then for
        // the attribute. An IPv6 address such as "::1" becomes "%3A%3A1".
        s.Echo("<td>" + lookup +
               ServerInfoForm(s,
                              "action=blockedipupdate&amp;type=delete&amp;ip=" + Esc(ParamsEncode(entry.fIP)),
                              "Delete") +
               "</td>");
        s.Echo("</tr>");
    }
    s.Echo("</table>");
    // The type stands in the address while IP and description come as fields of the form;
    // BlockedIPUpdate reads both kinds through the same parameters.
    s.Echo("<form method=\"post\" action=\"?Action=blockedipupdate&type=add\">");
    s.Echo("<input type=\"hidden\" name=\"Token\" value=\"" + ServerInfoToken(s.Connection()) + "\">");
    s.Echo("<p>IP :<input type=\"text\" name=\"IP\"></p>");
    s.Echo("<p>Description:<input type=\"text\" name=\"Description\"></p>");
    s.Echo("<input type=\"submit\" value=\"Add\">");
    s.Echo("</form>");
}

} // namespace vor
