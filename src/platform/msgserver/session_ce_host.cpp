/*
 * Answers the message-server client from its session: a setting is read from an ini requested for
 * each call, with the default when there is none, and a refresh is dropped while no callback is
 * installed.
 */
#include "platform/msgserver/session_ce_host.hpp"

#include "core/ini_string_list.hpp"

namespace vor {

std::string TcSessionCEHost::CESetting(std::string_view aKey, std::string_view aDefault) {
    std::unique_ptr<TcIniStringList> ini = fSession.GetIniFile();
    return ini ? ini->ReadString("CE", aKey, aDefault) : std::string(aDefault);
}

void TcSessionCEHost::RefreshCachedQuery(const std::string& aIdentifier) {
    if (OnRefreshCachedQuery) OnRefreshCachedQuery(aIdentifier);
}

void TcSessionCEHost::LogLine(std::string_view aText, int32_t aLevel) {
    fSession.DebugLogWriter().Write(aText, aLevel);
}

} // namespace vor
