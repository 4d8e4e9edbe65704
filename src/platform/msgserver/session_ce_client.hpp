// The session's own message-server connection: the client configured from
// the session's project ini (section CE), the change log through it, and the
// record locks the server holds. A session owns it once it is installed
// (`Install`); the session's `RequestLock` and `ReleaseLock` then go through
// `RequestCELock` and `ReleaseCELock`.
//
// Without a configured server every lock is granted (lock ID -1). With one,
// a lock is granted only by the server's answer, also when the connection
// had dropped (the request connects again).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/msgserver/ce_client.hpp"
#include "platform/msgserver/change_log_sender.hpp"
#include "platform/msgserver/lock_wait.hpp"
#include "platform/msgserver/session_ce_host.hpp"
#include "platform/session/session_hooks.hpp"

namespace vor {

//! How long a refused lock waits before it is asked for again.
inline constexpr int kLockRetryMilliseconds = 5000;
//! How often the wait of a refused lock is asked whether it goes on.
inline constexpr int kLockWaitTickMilliseconds = 50;

class TcSessionCEClient final : public ISessionMessageServer {
public:
    //! Without aStreamVersion the version is CE/StreamVersion of the
    //! session's project ini (0, which means 3, when absent); a value other
    //! than 0..3 is refused.
    TcSessionCEClient(TcBaseSession& aSession, TcMessageDispatch& aMessageDispatch,
                      std::optional<int32_t> aStreamVersion = std::nullopt);
    //! Makes the session's client and gives it to the session.
    static TcSessionCEClient& Install(TcBaseSession& aSession, TcMessageDispatch& aMessageDispatch,
                                      std::optional<int32_t> aStreamVersion = std::nullopt);

    //! A lock through the message server. Refused and aWait: asked for again
    //! every `RetryMilliseconds` for as long as `OnLockWait` answers true;
    //! it is asked, with the current holder, every
    //! `kLockWaitTickMilliseconds` (a wait window shows the holder and
    //! answers false once cancelled). Without it a refusal is final.
    bool RequestCELock(std::string_view aLockIdentifier, std::string_view aLockValue, bool aWait,
                       std::string& aLockedBy, int32_t& aLockID);
    bool RequestCELock(std::string_view aLockIdentifier, std::string_view aLockValue, bool aWait,
                       int32_t& aLockID);
    //! Sends the release of aLockID, a negative one too.
    void ReleaseCELock(int32_t aLockID);

    // ISessionMessageServer
    bool RequestLock(const std::string& aIdentifier, const std::string& aKeyValue, bool aWait,
                     int64_t& aLockID, std::string& aLockedBy) override;
    void ReleaseLock(int64_t aLockID) override;
    IChangeLogSender* ChangeLogSender() override { return &fChangeLogSender; }

    TcCEClient& Client() noexcept { return fClient; }
    //! The dispatcher the client broadcasts the server's commands on.
    TcMessageDispatch& MessageDispatch() noexcept { return fMessageDispatch; }
    TcSessionCEHost& Host() noexcept { return fHost; }

    //! The wait of a refused lock (the desktop's wait window): shows the
    //! holder and keeps itself responsive; false gives the wait up.
    std::function<bool(const std::string& aLockedBy)> OnLockWait;
    int WaitMilliseconds = kLockWaitMilliseconds;
    int RetryMilliseconds = kLockRetryMilliseconds;

private:
    TcMessageDispatch& fMessageDispatch;
    TcSessionCEHost fHost;
    TcCEClient fClient;
    TcCEChangeLogSender fChangeLogSender;
};

} // namespace vor
