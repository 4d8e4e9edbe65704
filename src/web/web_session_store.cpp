// The web manager's session store: finding or creating the session of a
// request, the session cookie, expiry, and the saved-session file.
#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>

#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"

namespace vor {

namespace {

void WriteLines(TStream& aStream, const std::vector<std::string>& aLines) {
    aStream.WriteInt32(static_cast<int32_t>(aLines.size()));
    for (const auto& line : aLines)
        WriteStringToStream(aStream, line);
}

std::vector<std::string> ReadLines(TStream& aStream) {
    int32_t count = aStream.ReadInt32();
    if (count < 0 || int64_t(count) * 4 > aStream.Remaining()) RaiseUserError("Error reading stream");
    std::vector<std::string> lines;
    for (int32_t i = 0; i < count; ++i)
        lines.push_back(ReadStringFromStream(aStream));
    return lines;
}

int32_t ReadCount(TStream& aStream, int aMinimumRecord) {
    int32_t count = aStream.ReadInt32();
    if (count < 0 || int64_t(count) * aMinimumRecord > aStream.Remaining())
        RaiseUserError("Error reading stream");
    return count;
}

} // namespace

std::unique_ptr<TcWebSession> TcWebManager::NewSession(std::string_view aClientIP, std::string_view aID) {
    if (fSessionClass) return fSessionClass(this, aClientIP, aID);
    return std::make_unique<TcWebSession>(this, aClientIP, aID);
}

bool TcWebManager::SiteRule(TcWebSession& aSession, TcWebConnection& aConnection) const {
    TcWebSite* site = aConnection.WebSite();
    return (site && site->AcceptSessionFromOtherSite()) || !aSession.LastWebSite() ||
           aSession.LastWebSite() == site;
}

TcWebSession* TcWebManager::FindByUserAgent(const std::string& aAgent, TcWebConnection& aConnection) {
    // only a search engine's session can have a search engine's agent: the
    // others are passed by their mark, without their lock
    for (auto& [id, session] : fSessions)
        if (session->IsSearchEngine() && !session->IsBlockedAccessSession() &&
            session->HasUserAgent(aAgent) && SiteRule(*session, aConnection))
            return session.get();
    return nullptr;
}

namespace {

constexpr TDateTime kFirstRequestWindow = 10.0 / 86400.0;

//! A session identifier as this server makes them: 32 hexadecimal digits.
//! Anything else in a link (a URL, a script) is no identifier and is ignored.
bool IsSessionID(std::string_view aText) {
    if (aText.size() != 32) return false;
    for (char c : aText)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

TcWebSession* TcWebManager::FindFirstRequestSession(TcWebConnection& aConnection) {
    // Parallel first requests of one browser (its cookie not back yet) share
    // the session the first of them made. Only a session nobody has used yet
    // is shared this way: not confirmed by its cookie, not reached by a link,
    // made for this very address and agent less than 10 s ago, holding no
    // values and never logged in (a login renews the identifier as well, so a
    // session that mattered is never found under the old one).
    const TDateTime now = Now();
    auto ids = fUnconfirmed.find(aConnection.fClientIP);
    if (ids == fUnconfirmed.end()) return nullptr;
    for (auto it = ids->second.rbegin(); it != ids->second.rend(); ++it) {
        if (now - it->CreatedOn >= kFirstRequestWindow) break; // older ones come after
        // the agent it was made for, kept beside its identifier: the sessions of
        // other agents of the address are passed without a look in the list
        if (it->UserAgent != aConnection.fUserAgent) continue;
        auto found = fSessions.find(it->ID);
        if (found == fSessions.end()) continue;
        TcWebSession& session = *found->second;
        if (session.CookieState() != TcSessionCookieState::scsCookieInit || session.Closed() ||
            session.HadLogin() || session.ClientIP() != aConnection.fClientIP)
            continue;
        if (session.HasUserAgent(aConnection.fUserAgent) && !session.HasValues() &&
            SiteRule(session, aConnection))
            return &session;
    }
    return nullptr;
}

TcWebSession* TcWebManager::NewestSessionByIPAndData(std::string_view aIP, std::string_view aDataName,
                                                     std::string_view aDataValue) {
    TcWebSession* found = nullptr;
    TDateTime latest = 0;
    // the newest such session of the address (the list is sorted by identifier)
    for (auto& [key, session] : fSessions)
        if (session->ClientIP() == aIP && session->CreatedOn() >= latest &&
            SameText(session->GetData(aDataName), aDataValue)) {
            found = session.get();
            latest = session->CreatedOn();
        }
    if (found) found->Touch();
    return found;
}

TcWebSession* TcWebManager::FindSessionByIPAndData(std::string_view aIP, std::string_view aDataName,
                                                   std::string_view aDataValue) {
    TcWebSession* found = nullptr;
    {
        std::lock_guard lock(fSessionsLock);
        found = NewestSessionByIPAndData(aIP, aDataName, aDataValue);
        // claimed, it stays while its lock is waited for without the list's
        if (found) found->Claim();
    }
    if (!found) return nullptr;
    found->Lock();
    // locked, no flush takes it
    found->ReleaseClaim();
    return found;
}

std::optional<std::pair<std::string, int>> TcWebManager::MappedPortTargetOf(const std::string& aClientIP) {
    // only values are read: no wait for a page of the session
    std::lock_guard lock(fSessionsLock);
    TcWebSession* session = NewestSessionByIPAndData(aClientIP, "MappedPortRedirectEnabled", "Y");
    if (!session) return std::nullopt;
    std::string host = session->GetData("MappedPortRedirectHost");
    const int port = StrToIntDef(session->GetData("MappedPortRedirectPort"), 0);
    if (host.empty() || port <= 0) return std::nullopt;
    return std::make_pair(std::move(host), port);
}

void TcWebManager::MappedPortHit(const std::string& aClientIP, const std::string& aLine) {
    std::lock_guard lock(fSessionsLock);
    if (TcWebSession* session = NewestSessionByIPAndData(aClientIP, "MappedPortRedirectEnabled", "Y"))
        session->Hit(nullptr, aLine);
}

namespace {

//! A visitor's session that no cookie came back to, no link reached and
//! that holds no values. Clients that never keep their cookie make one every
//! request (or every first-request window); such sessions are dropped first,
//! neither kept for the statistics once expired nor saved for a restart.
//! A search engine's shared session never gets a cookie and is kept.
bool IsUnconfirmed(const TcWebSession& aSession) {
    return aSession.CookieState() == TcSessionCookieState::scsCookieInit && !aSession.IsSearchEngine() &&
           !aSession.IsBlockedAccessSession() && !aSession.HasValues();
}

} // namespace

void TcWebManager::DropUnconfirmedSession(const std::string& aID, TDroppedSessions& aDropped) {
    auto found = fSessions.find(aID);
    if (found == fSessions.end()) return;
    TcWebSession& session = *found->second;
    if (!session.InUse() && &session != fBlockedAccessSession && IsUnconfirmed(session)) {
        aDropped.push_back(std::move(found->second));
        fSessions.erase(found);
    }
}

void TcWebManager::NoteUnconfirmed(const TcWebSession& aSession, TDroppedSessions& aDropped) {
    const std::string& clientIP = aSession.ClientIP();
    std::deque<TUnconfirmedSession>& ids = fUnconfirmed[clientIP];
    ids.push_back({aSession.SessionID(), aSession.UserAgent(), aSession.CreatedOn()});
    fUnconfirmedOrder.emplace_back(clientIP, aSession.SessionID());
    // A client that never brings its cookie back makes a session per request
    // (past the first-request window): an address keeps at most so many of
    // them; the oldest that was never used again goes.
    while (ids.size() > kMaxUnconfirmedSessionsPerAddress) {
        const std::string oldest = std::move(ids.front().ID);
        ids.pop_front();
        DropUnconfirmedSession(oldest, aDropped);
    }
    // and so do all addresses together (clients on many addresses)
    while (fUnconfirmedOrder.size() > kMaxUnconfirmedSessions) {
        auto [ip, id] = std::move(fUnconfirmedOrder.front());
        fUnconfirmedOrder.pop_front();
        if (auto entry = fUnconfirmed.find(ip); entry != fUnconfirmed.end()) {
            std::erase_if(entry->second, [&](const TUnconfirmedSession& aEntry) { return aEntry.ID == id; });
            if (entry->second.empty()) fUnconfirmed.erase(entry);
        }
        DropUnconfirmedSession(id, aDropped);
    }
}

std::string TcWebManager::SessionInitializationScript(TcWebSite* aSite) {
    if (!aSite) return {};
    std::string script = aSite->RootFolder() + "/System/SessionInitialization.hpas";
    std::error_code error;
    return std::filesystem::is_regular_file(script, error) ? script : std::string();
}

TcWebSession* TcWebManager::GetSession(TcWebConnection& aConnection) {
    TcWebSession* result = nullptr;
    bool searchEngine = IsSearchEngine(aConnection.fUserAgent);
    const std::string cookieName = CookieSessionName();
    std::optional<std::string> cookie = aConnection.CookieIn(cookieName);
    std::string id;
    bool fromLink = false;
    // Freed once the list is let go: sessions dropped past the bounds, and the
    // new session made beforehand when it is not needed after all.
    TDroppedSessions dropped;
    // A request without a cookie and without an identifier in its link is most
    // likely a new visitor: its session (the identifier from the random source,
    // the object) and the look for the site's initialisation script are made
    // before the list is locked, so that the requests that queue for the list do
    // not wait for that work as well.
    std::unique_ptr<TcWebSession> prepared;
    std::optional<std::string> initializationScript;
    if (!cookie && !searchEngine && !aConnection.fParams.HasVariable("session")) {
        prepared = NewSession(aConnection.fClientIP, TcWebSession::NewSessionID());
        initializationScript = SessionInitializationScript(aConnection.WebSite());
    }
    std::unique_ptr<TcStatsPageHit> lookup; // the new session's host name, asked after the list is let go
    {
        std::lock_guard lock(fSessionsLock);
        if (fState == TcServerState::ssInMaintenance) return nullptr;
        bool fromCookie = false;
        bool recentlyMatched = false;
        if (cookie && fSessions.count(LowerCase(*cookie))) {
            id = *cookie;
            fromCookie = true;
        } else if (TcVariable* param = aConnection.fParams.FindVariable("session")) {
            // a malformed identifier (a cross-site link can put anything here) is
            // ignored: it costs the address nothing, so no other site can lock a visitor out
            if (IsSessionID(param->AsString())) {
                id = param->AsString();
                fromLink = true;
            }
        }
        if (id.empty()) {
            if (searchEngine) {
                result = FindByUserAgent(aConnection.fUserAgent, aConnection);
            } else if (TcWebSession* first = FindFirstRequestSession(aConnection)) {
                id = first->SessionID();
                recentlyMatched = true;
            }
        }
        if (!id.empty() && !result) {
            auto found = fSessions.find(LowerCase(id));
            if (found != fSessions.end()) {
                TcWebSession& session = *found->second;
                // A session that came back with its cookie is never taken over by an
                // identifier in a link, and a link reaches a session only from the
                // client it was made for (its address and agent).
                bool usable = fromCookie || recentlyMatched ||
                              (session.CookieState() != TcSessionCookieState::scsCookiesActive &&
                               session.UserAgent() == aConnection.fUserAgent &&
                               (!fMatchSessionClientIP || session.ClientIP() == aConnection.fClientIP));
                if (usable &&
                    session.Matches(fMatchSessionClientIP ? aConnection.fClientIP : std::string(), id) &&
                    !session.Closed() && SiteRule(session, aConnection)) {
                    result = &session;
                    if (!recentlyMatched)
                        session.SetCookieState(fromCookie ? TcSessionCookieState::scsCookiesActive
                                                          : TcSessionCookieState::scsCookiesDisabled);
                }
            }
            if (!result && searchEngine) result = FindByUserAgent(aConnection.fUserAgent, aConnection);
        }
        if (!result) fromLink = false;
        if (!result && fMatchSessionUsingIPOnly)
            for (auto& [key, session] : fSessions)
                if (session->ClientIP() == aConnection.fClientIP && !session->Closed()) {
                    result = session.get();
                    break;
                }
        if (!result) {
            if (fState == TcServerState::ssDenyNewSessions) return nullptr;
            bool blocked = IsAddressBlocked(aConnection.fClientIP);
            if (blocked && fBlockedAccessSession) result = fBlockedAccessSession;
            // an address that starts too many sessions is blocked from its next request on
            if (!result && !blocked && !fIPAddressConnections.CanStartNewSession(aConnection.fClientIP))
                AddInvalidAccess(aConnection.fClientIP, 100);
            if (!result) {
                std::unique_ptr<TcWebSession> created =
                    prepared ? std::move(prepared)
                             : NewSession(aConnection.fClientIP, TcWebSession::NewSessionID());
                const std::string newID = created->SessionID();
                result = created.get();
                fSessions[newID] = std::move(created);
                result->SetReferer(aConnection.fReferer);
                if (blocked) {
                    result->SetUserAgent("Blocked Access Session");
                    result->SetClientIP({});
                    result->SetBlockedAccessSession(true);
                    fBlockedAccessSession = result;
                } else {
                    // the agent now, so that the first-request matching finds it
                    result->SetUserAgent(aConnection.fUserAgent);
                    if (!searchEngine) NoteUnconfirmed(*result, dropped);
                    // the host name is looked up in the background
                    lookup = std::make_unique<TcStatsPageHit>();
                    lookup->RemoteAddress = aConnection.fClientIP;
                    lookup->SessionID = newID;
                }
                if (TcWebSite* site = blocked ? nullptr : aConnection.WebSite()) {
                    if (!initializationScript) initializationScript = SessionInitializationScript(site);
                    if (const std::string& script = *initializationScript; !script.empty()) {
                        auto scripter =
                            CreateWebScripter(site->Identifier() + "_InitSession", aConnection, fPools);
                        scripter->Init(script);
                        scripter->SetScriptText(LoadFileToString(script));
                        aConnection.SetSession(result, false);
                        scripter->InternalExecute();
                        aConnection.fRedirect.clear();
                    }
                }
            }
        }
        id = result->SessionID();
        // claimed before the list is let go: no other request frees it before this one is admitted
        aConnection.ClaimSession(result);
    }
    if (lookup) {
        // an address whose name is known already gives it at once (the session is
        // claimed, so it stays); only unknown ones wait for the resolver's thread
        if (std::optional<std::string> host = KnownHostName(lookup->RemoteAddress))
            result->SetClientHost(std::move(*host));
        else
            fPageHitDNSResolver->Add(std::move(lookup));
    }
    // The cookie: when the request had none, another one, or a third of the
    // time-out has passed. A session reached by a link gets no cookie: an
    // identifier from a link is never made a visitor's own (session fixation).
    TDateTime timeout = result->TimeOut();
    bool due = !cookie || *cookie != id || Now() - result->LastTimeCookieSet() > timeout / 3;
    if (due && !fromLink && !searchEngine && !result->IsBlockedAccessSession())
        SetSessionCookie(*result, aConnection);
    if (!result->IsBlockedAccessSession()) result->SetUserAgent(aConnection.fUserAgent);
    result->Touch();
    return result;
}

void TcWebManager::SetSessionCookie(TcWebSession& aSession, TcWebConnection& aConnection) {
    TcCookie c;
    c.Name = CookieSessionName();
    c.Value = aSession.SessionID();
    TcWebSite* site = aConnection.WebSite();
    c.Path = site && !site->BaseURL().empty() ? site->BaseURL() : "/";
    const TDateTime timeout = aSession.TimeOut();
    c.Expires = Now() + timeout + timeout / 3;
    // one session cookie a response: a later one (a renewed identifier) stands in
    // for the earlier, changed in place (scripts may hold references to the cookies)
    auto same = std::find_if(aConnection.fCookiesOut.begin(), aConnection.fCookiesOut.end(),
                             [&](const TcCookie& aCookie) { return aCookie.Name == c.Name; });
    if (same != aConnection.fCookiesOut.end())
        *same = c;
    else
        aConnection.fCookiesOut.push_back(c);
    aSession.SetLastTimeCookieSet(Now());
}

bool TcWebManager::RenewSessionID(TcWebSession& aSession, TcWebConnection& aConnection, std::string aNewID) {
    std::string newID = aNewID.empty() ? TcWebSession::NewSessionID() : std::move(aNewID);
    {
        std::lock_guard lock(fSessionsLock);
        auto found = fSessions.find(aSession.SessionID());
        if (found == fSessions.end() || found->second.get() != &aSession) return false;
        std::unique_ptr<TcWebSession> moved = std::move(found->second);
        fSessions.erase(found);
        moved->RenewID(newID);
        fSessions[newID] = std::move(moved);
    }
    SetSessionCookie(aSession, aConnection);
    return true;
}

TcWebSession* TcWebManager::FindSession(std::string_view aID, bool aFlushed) {
    std::lock_guard lock(fSessionsLock);
    if (!aFlushed) {
        auto found = fSessions.find(LowerCase(aID));
        return found == fSessions.end() ? nullptr : found->second.get();
    }
    for (auto& s : fFlushedSessions)
        if (s->SessionID() == aID) return s.get();
    return nullptr;
}

int TcWebManager::SessionCount() const {
    std::lock_guard lock(fSessionsLock);
    return static_cast<int>(fSessions.size());
}

int TcWebManager::FlushedSessionCount() const {
    std::lock_guard lock(fSessionsLock);
    return static_cast<int>(fFlushedSessions.size());
}

void TcWebManager::FlushSessions(bool aTruncatePageHits) {
    // Expired sessions leave the live list under its lock, which never waits
    // for a session's lock (a session a page holds is busy, not idle). Their
    // Flush (an application session is finalised there, with its database
    // work) and the freeing of old flushed ones run once the list is let go,
    // so that no request waits for them.
    TDroppedSessions expired, freed;
    const auto bound = [this, &freed] {
        // the flushed list is bounded: past it the oldest go first
        while (fFlushedSessions.size() > kMaxFlushedSessions) {
            freed.push_back(std::move(fFlushedSessions.front()));
            fFlushedSessions.erase(fFlushedSessions.begin());
        }
    };
    {
        std::lock_guard lock(fSessionsLock);
        for (auto it = fSessions.begin(); it != fSessions.end();) {
            TcWebSession& session = *it->second;
            if (!session.InUse() && session.CanFlush()) {
                session.Unlock();
                expired.push_back(std::move(it->second));
                it = fSessions.erase(it);
                continue;
            }
            if (aTruncatePageHits) session.TruncatePageHits(fMaxPageHitsLog);
            ++it;
        }
        for (auto it = fFlushedSessions.begin(); it != fFlushedSessions.end();) {
            if (!(*it)->InUse() && (*it)->CanFlush()) {
                (*it)->Unlock();
                freed.push_back(std::move(*it));
                it = fFlushedSessions.erase(it);
            } else {
                ++it;
            }
        }
        bound();
        // the first-request index forgets what is gone or confirmed
        const auto settled = [this](const std::string& aID) {
            auto found = fSessions.find(aID);
            return found == fSessions.end() ||
                   found->second->CookieState() != TcSessionCookieState::scsCookieInit;
        };
        for (auto entry = fUnconfirmed.begin(); entry != fUnconfirmed.end();) {
            std::erase_if(entry->second,
                          [&](const TUnconfirmedSession& aEntry) { return settled(aEntry.ID); });
            entry = entry->second.empty() ? fUnconfirmed.erase(entry) : std::next(entry);
        }
        std::erase_if(fUnconfirmedOrder, [&](const auto& aEntry) { return settled(aEntry.second); });
    }
    if (expired.empty()) return;
    std::exception_ptr failure;
    for (auto& session : expired) {
        session->SetTimeOutDateTime(fDefaultFlushedSessionTimeout);
        try {
            session->Flush();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    {
        std::lock_guard lock(fSessionsLock);
        for (auto& session : expired)
            if (!IsUnconfirmed(*session))
                fFlushedSessions.push_back(std::move(session)); // kept for the statistics
        bound();
    }
    if (failure) std::rethrow_exception(failure);
}

std::string TcWebManager::SavedSessionFileName() const {
    if (fCacheFolder.empty()) return {};
    std::string name = fProgramName;
    while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
        name.pop_back();
    return fCacheFolder + "/" + name + ".ses";
}

void TcWebManager::SaveToStream(TStream& aStream) {
    aStream.WriteInt32(kSavedSessionVersion);
    aStream.WriteDouble(fNrOfHitsStart);
    aStream.WriteInt32(static_cast<int32_t>(fScriptHits.load()));
    {
        std::lock_guard lock(fSessionsLock);
        // an unconfirmed session is not worth a restart: its client gets a
        // new one should it come back
        std::vector<TcWebSession*> kept;
        for (auto& [id, session] : fSessions)
            if (!IsUnconfirmed(*session)) kept.push_back(session.get());
        aStream.WriteInt32(static_cast<int32_t>(kept.size()));
        for (TcWebSession* session : kept)
            session->SaveToStream(aStream);
        aStream.WriteInt32(static_cast<int32_t>(fFlushedSessions.size()));
        for (auto& session : fFlushedSessions)
            session->SaveToStream(aStream);
    }
    for (TWebLog log : {TWebLog::wlError, TWebLog::wl404, TWebLog::wlNotification})
        WriteLines(aStream, LogLines(log));
    aStream.WriteInt32(fSites.Count());
    for (int i = 0; i < fSites.Count(); ++i) {
        WriteStringToStream(aStream, fSites.Site(i)->Identifier());
        aStream.WriteInt32(fSites.Site(i)->DataTransferTotalBytes());
    }
    {
        std::lock_guard lock(fAddressLock);
        aStream.WriteInt32(static_cast<int32_t>(fBlockedIPs.size()));
        for (const auto& [ip, entry] : fBlockedIPs)
            entry.SaveToStream(aStream);
    }
    aStream.WriteInt32(static_cast<int32_t>(fFileHits.load()));
    aStream.WriteInt32(static_cast<int32_t>(fConnectionHits.load()));
}

void TcWebManager::LoadFromStream(TStream& aStream) {
    int32_t version = aStream.ReadInt32();
    if (version < 1 || version > kSavedSessionVersion)
        RaiseUserErrorFmt("Unknown saved-session version %d.", {version});
    if (version >= 9) {
        fNrOfHitsStart = aStream.ReadDouble();
        fScriptHits = static_cast<uint32_t>(aStream.ReadInt32());
    }
    auto readSessions = [&](bool aFlushed) {
        int32_t count = ReadCount(aStream, 36);
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<TcWebSession> session = NewSession({}, {});
            session->LoadFromStream(aStream, &fSites, version);
            std::lock_guard lock(fSessionsLock);
            if (aFlushed)
                fFlushedSessions.push_back(std::move(session));
            else {
                std::string key = LowerCase(session->SessionID());
                fSessions[key] = std::move(session);
            }
        }
    };
    readSessions(false);
    if (version >= 2) readSessions(true);
    std::vector<std::string> logs[3];
    if (version >= 2) logs[0] = ReadLines(aStream);
    if (version >= 10) {
        logs[2] = ReadLines(aStream);
        logs[1] = ReadLines(aStream);
    }
    {
        std::lock_guard lock(fLogLock);
        fLogs[static_cast<size_t>(TWebLog::wlError)].Assign(std::move(logs[0]));
        fLogs[static_cast<size_t>(TWebLog::wl404)].Assign(std::move(logs[2]));
        fLogs[static_cast<size_t>(TWebLog::wlNotification)].Assign(std::move(logs[1]));
    }
    if (version >= 11) {
        int32_t sites = ReadCount(aStream, 8);
        for (int32_t i = 0; i < sites; ++i) {
            std::string identifier = ReadStringFromStream(aStream);
            int32_t bytes = aStream.ReadInt32();
            if (TcWebSite* site = fSites.FindIdentifier(identifier)) site->SetDataTransferTotalBytes(bytes);
        }
    }
    if (version >= 12) {
        int32_t entries = ReadCount(aStream, 21);
        for (int32_t i = 0; i < entries; ++i) {
            TcBlockedIPEntry entry;
            entry.LoadFromStream(aStream, version);
            std::lock_guard lock(fAddressLock);
            fBlockedIPs[entry.fIP] = entry;
        }
    }
    if (version >= 14) {
        fFileHits = static_cast<uint32_t>(aStream.ReadInt32());
        fConnectionHits = static_cast<uint32_t>(aStream.ReadInt32());
    }
}

void TcWebManager::SaveSessions() {
    std::string file = SavedSessionFileName();
    if (file.empty()) return;
    try {
        TMemoryStream stream;
        SaveToStream(stream);
        // the visitors' session values are for the server's user alone
        SavePrivateFile(file, stream.ToString());
    } catch (const std::exception&) {
        // A failed save leaves the previous file.
    }
}

void TcWebManager::LoadSavedSessions() {
    std::string file = SavedSessionFileName();
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) return;
    try {
        TMemoryStream stream(LoadFileToString(file));
        LoadFromStream(stream);
    } catch (const std::exception& e) {
        AddLog(TWebLog::wlError, Format("Saved sessions not read completely: %s", {std::string(e.what())}));
    }
    FlushSessions(false);
    // Compiled code of an earlier run is not trusted after a restart.
    if (!fCacheFolder.empty())
        for (const auto& entry : std::filesystem::directory_iterator(fCacheFolder, error))
            if (entry.path().extension() == ".bin") std::filesystem::remove(entry.path(), error);
}

} // namespace vor
