#include "web/web_manager.hpp"

#include <filesystem>

#include "core/date_time.hpp"
#include "web/web_connection.hpp"

namespace vor {

namespace {
constexpr size_t kKeptLogLines = 1000;
}

TcWebManager::TcWebManager(IcDBPools* aPools, bool aIsDebugServer)
    : fPools(aPools), fIsDebugServer(aIsDebugServer) {}

TcWebManager::~TcWebManager() = default;

TcWebSite& TcWebManager::AddSite(std::unique_ptr<TcWebSite> aSite) {
    std::lock_guard lock(fSitesLock);
    fSites.push_back(std::move(aSite));
    return *fSites.back();
}

int TcWebManager::SiteCount() const {
    std::lock_guard lock(fSitesLock);
    return static_cast<int>(fSites.size());
}

TcWebSite* TcWebManager::Site(int aIndex) const {
    std::lock_guard lock(fSitesLock);
    return aIndex >= 0 && aIndex < static_cast<int>(fSites.size()) ? fSites[static_cast<size_t>(aIndex)].get()
                                                                   : nullptr;
}

void TcWebManager::SetCacheFolder(const std::string& aFolder) {
    if (!aFolder.empty()) std::filesystem::create_directories(aFolder);
    fCacheFolder = aFolder;
}

std::unique_ptr<TcWebSession> TcWebManager::GetSession(TcWebConnection&) {
    if (fState != TcServerState::ssRunning) return nullptr;
    return std::make_unique<TcWebSession>(TcWebSession::NewSessionID());
}

void TcWebManager::AddLog(TWebLog aLog, std::string_view aLine, const TcWebConnection* aConnection) {
    std::string line = FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()) + " - " + std::string(aLine);
    if (aConnection && !aConnection->fPath.empty()) line += " (" + aConnection->fPath + ")";
    {
        std::lock_guard lock(fLogLock);
        auto& lines = fLogs[static_cast<int>(aLog)];
        lines.push_back(line);
        if (lines.size() > kKeptLogLines)
            lines.erase(lines.begin(),
                        lines.begin() + static_cast<std::ptrdiff_t>(lines.size() - kKeptLogLines));
    }
    if (OnLog) OnLog(aLog, line);
}

std::vector<std::string> TcWebManager::LogLines(TWebLog aLog) const {
    std::lock_guard lock(fLogLock);
    return fLogs[static_cast<int>(aLog)];
}

void TcWebManager::AddConnectionLog(const TcWebConnection& aConnection, const TStringList& aLines) {
    for (int i = 0; i < aLines.Count(); ++i)
        AddLog(TWebLog::wlError, aLines[i], &aConnection);
}

} // namespace vor
