// What the message-server client asks of its session, answered by an
// application session: the CE section of the session's project ini, its
// active database, its debug log, and the cached-query refresh a host installs
// (the cache database). The dispatcher is the program's.
#pragma once

#include <functional>
#include <string>

#include "core/message_dispatch.hpp"
#include "platform/msgserver/ce_client.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

class TcSessionCEHost : public ICEClientHost {
public:
    TcSessionCEHost(TcBaseSession& aSession, TcMessageDispatch& aMessageDispatch)
        : fSession(aSession), fMessageDispatch(aMessageDispatch) {}

    TcMessageDispatch* MessageDispatch() override { return &fMessageDispatch; }
    std::string CESetting(std::string_view aKey, std::string_view aDefault) override;
    std::string ActiveDatabaseURL() override { return fSession.ActiveDatabaseURL(); }
    void RefreshCachedQuery(const std::string& aIdentifier) override;
    void LogLine(std::string_view aText, int32_t aLevel) override;

    //! Refreshes a cached query of the session's cache database.
    std::function<void(const std::string& aIdentifier)> OnRefreshCachedQuery;

private:
    TcBaseSession& fSession;
    TcMessageDispatch& fMessageDispatch;
};

} // namespace vor
