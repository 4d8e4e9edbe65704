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

void TcWebManager::AddInvalidAccess(const std::string& aClientIP, int aPoints) {
    std::lock_guard lock(fAddressLock);
    fAddressPoints[aClientIP] += aPoints;
}

bool TcWebManager::IsAddressBlocked(const std::string& aClientIP) const {
    std::lock_guard lock(fAddressLock);
    auto found = fAddressPoints.find(aClientIP);
    return found != fAddressPoints.end() && found->second >= fBlockingPointLimit;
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
