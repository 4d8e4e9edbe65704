// The web manager's session store: finding or creating the session of a
// request, the session cookie, expiry, and the saved-session file.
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
    for (auto& [id, session] : fSessions)
        if (!session->IsBlockedAccessSession() && session->UserAgent() == aAgent &&
            SiteRule(*session, aConnection))
            return session.get();
    return nullptr;
}

TcWebSession* TcWebManager::GetSession(TcWebConnection& aConnection) {
    TcWebSession* result = nullptr;
    bool searchEngine = IsSearchEngine(aConnection.fUserAgent);
    const std::string cookieName = CookieSessionName();
    std::optional<std::string> cookie = aConnection.CookieIn(cookieName);
    std::string id;
    {
        std::lock_guard lock(fSessionsLock);
        if (fState == TcServerState::ssInMaintenance) return nullptr;
        bool fromCookie = false;
        if (cookie && fSessions.count(LowerCase(*cookie))) {
            id = *cookie;
            fromCookie = true;
        } else if (TcVariable* param = aConnection.fParams.FindVariable("session")) {
            id = param->AsString();
        }
        if (id.empty() && searchEngine) result = FindByUserAgent(aConnection.fUserAgent, aConnection);
        if (StartsText("http://", id)) {
            id.clear();
            AddInvalidAccess(aConnection.fClientIP, 100);
        }
        if (!id.empty() && !result) {
            auto found = fSessions.find(LowerCase(id));
            if (found != fSessions.end()) {
                TcWebSession& session = *found->second;
                // A session that came back with its cookie is never taken over by an identifier in a URL.
                bool usable = fromCookie || session.CookieState() != TcSessionCookieState::scsCookiesActive;
                if (usable &&
                    session.Matches(fMatchSessionClientIP ? aConnection.fClientIP : std::string(), id) &&
                    !session.Closed() && SiteRule(session, aConnection)) {
                    result = &session;
                    session.SetCookieState(fromCookie ? TcSessionCookieState::scsCookiesActive
                                                      : TcSessionCookieState::scsCookiesDisabled);
                }
            }
            if (!result && searchEngine) result = FindByUserAgent(aConnection.fUserAgent, aConnection);
        }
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
                std::string newID = TcWebSession::NewSessionID();
                std::unique_ptr<TcWebSession> created = NewSession(aConnection.fClientIP, newID);
                result = created.get();
                fSessions[newID] = std::move(created);
                result->SetReferer(aConnection.fReferer);
                if (blocked) {
                    result->SetUserAgent("Blocked Access Session");
                    result->SetClientIP({});
                    result->SetBlockedAccessSession(true);
                    fBlockedAccessSession = result;
                } else {
                    // the host name is looked up in the background
                    auto lookup = std::make_unique<TcStatsPageHit>();
                    lookup->RemoteAddress = aConnection.fClientIP;
                    lookup->SessionID = newID;
                    fPageHitDNSResolver->Add(std::move(lookup));
                }
                if (TcWebSite* site = blocked ? nullptr : aConnection.WebSite()) {
                    std::string script = site->RootFolder() + "/System/SessionInitialization.hpas";
                    std::error_code error;
                    if (std::filesystem::is_regular_file(script, error)) {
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
    }
    // The cookie: when the request had none, another one, or a third of the time-out has passed.
    TDateTime timeout = result->TimeOut();
    bool due = !cookie || *cookie != id || Now() - result->LastTimeCookieSet() > timeout / 3;
    if (due && !searchEngine && !result->IsBlockedAccessSession()) {
        TcCookie c;
        c.Name = cookieName;
        c.Value = id;
        TcWebSite* site = aConnection.WebSite();
        c.Path = site && !site->BaseURL().empty() ? site->BaseURL() : "/";
        c.Expires = Now() + timeout + timeout / 3;
        aConnection.fCookiesOut.push_back(c);
        result->SetLastTimeCookieSet(Now());
    }
    if (!result->IsBlockedAccessSession()) result->SetUserAgent(aConnection.fUserAgent);
    result->Touch();
    return result;
}

void TcWebManager::RenewSessionID(TcWebSession& aSession, TcWebConnection& aConnection) {
    std::string newID = TcWebSession::NewSessionID();
    {
        std::lock_guard lock(fSessionsLock);
        auto found = fSessions.find(aSession.SessionID());
        if (found == fSessions.end() || found->second.get() != &aSession) return;
        std::unique_ptr<TcWebSession> moved = std::move(found->second);
        fSessions.erase(found);
        moved->RenewID(newID);
        fSessions[newID] = std::move(moved);
    }
    TcCookie c;
    c.Name = CookieSessionName();
    c.Value = newID;
    TcWebSite* site = aConnection.WebSite();
    c.Path = site && !site->BaseURL().empty() ? site->BaseURL() : "/";
    c.Expires = Now() + aSession.TimeOut() * 4 / 3;
    aConnection.fCookiesOut.push_back(c);
    aSession.SetLastTimeCookieSet(Now());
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
    std::lock_guard lock(fSessionsLock);
    for (auto it = fSessions.begin(); it != fSessions.end();) {
        TcWebSession& session = *it->second;
        if (session.ConnectionCount() == 0 && session.CanFlush()) {
            session.Unlock();
            std::unique_ptr<TcWebSession> moved = std::move(it->second);
            it = fSessions.erase(it);
            moved->SetTimeOutDateTime(fDefaultFlushedSessionTimeout);
            moved->Flush();
            fFlushedSessions.push_back(std::move(moved));
            continue;
        }
        if (aTruncatePageHits) session.TruncatePageHits(fMaxPageHitsLog);
        ++it;
    }
    for (auto it = fFlushedSessions.begin(); it != fFlushedSessions.end();) {
        if ((*it)->CanFlush()) {
            (*it)->Unlock();
            it = fFlushedSessions.erase(it);
        } else {
            ++it;
        }
    }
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
        aStream.WriteInt32(static_cast<int32_t>(fSessions.size()));
        for (auto& [id, session] : fSessions)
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
        std::string temporary = file + ".tmp";
        SaveStringToFile(temporary, stream.ToString());
        std::filesystem::rename(temporary, file);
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
