/*
 * Ties a session to its message server and turns the session's lock calls into requests on that
 * connection. A request passes from RequestLock to RequestCELock, which asks through a TcLockWait
 * on the one client; a release goes out as a line on the same client. The session's interface has
 * 64-bit lock IDs and the server 32-bit ones, and the conversion between them happens here.
 */
#include "platform/msgserver/session_ce_client.hpp"

#include <chrono>
#include <limits>
#include <thread>

#include "core/strings.hpp"

namespace vor {

namespace {
int32_t StreamVersionOf(ICEClientHost& aHost, std::optional<int32_t> aStreamVersion) {
    return aStreamVersion ? *aStreamVersion : CEStreamVersionSetting(aHost);
}
} // namespace

// The members are built in the order of their declarations: fHost has to exist before
// StreamVersionOf may read the setting through it, and fClient before the change log sender is
// given it.
TcSessionCEClient::TcSessionCEClient(TcBaseSession& aSession, TcMessageDispatch& aMessageDispatch,
                                     std::optional<int32_t> aStreamVersion)
    : fMessageDispatch(aMessageDispatch), fHost(aSession, aMessageDispatch),
      fClient(fHost, StreamVersionOf(fHost, aStreamVersion)), fChangeLogSender(fClient) {}

TcSessionCEClient& TcSessionCEClient::Install(TcBaseSession& aSession, TcMessageDispatch& aMessageDispatch,
                                              std::optional<int32_t> aStreamVersion) {
    auto client = std::make_unique<TcSessionCEClient>(aSession, aMessageDispatch, aStreamVersion);
    // Taken before the move, which leaves client empty.
    TcSessionCEClient& result = *client;
    aSession.SetMessageServer(std::move(client));
    return result;
}

bool TcSessionCEClient::RequestCELock(std::string_view aLockIdentifier, std::string_view aLockValue,
                                      bool aWait, std::string& aLockedBy, int32_t& aLockID) {
    TcLockWait wait(fClient, fMessageDispatch);
    wait.SetWaitMilliseconds(WaitMilliseconds);
    if (wait.RequestLock(aLockIdentifier, aLockValue, aLockedBy, aLockID)) return true;
    if (!aWait) return false;
    if (!OnLockWait) return false;
    // With the default 5000 ms and ticks of 50 ms, OnLockWait is asked at most about 100 times
    // between two requests. The test stands at the end, so it is asked at least once even when
    // RetryMilliseconds is 0.
    for (;;) {
        // the wait is asked on every tick, so that giving it up takes effect at
        // once; the socket's events are let through meanwhile
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(RetryMilliseconds);
        do {
            if (!OnLockWait(aLockedBy)) return false;
            fClient.ClientSocket().ProcessSocketEvents(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(kLockWaitTickMilliseconds));
        } while (std::chrono::steady_clock::now() < until);
        if (wait.RequestLock(aLockIdentifier, aLockValue, aLockedBy, aLockID)) return true;
    }
}

bool TcSessionCEClient::RequestCELock(std::string_view aLockIdentifier, std::string_view aLockValue,
                                      bool aWait, int32_t& aLockID) {
    std::string lockedBy;
    return RequestCELock(aLockIdentifier, aLockValue, aWait, lockedBy, aLockID);
}

void TcSessionCEClient::ReleaseCELock(int32_t aLockID) {
    fClient.SendLine(cecmd::LockRelease, std::to_string(aLockID));
}

bool TcSessionCEClient::RequestLock(const std::string& aIdentifier, const std::string& aKeyValue, bool aWait,
                                    int64_t& aLockID, std::string& aLockedBy) {
    int32_t lockID = -1;
    const bool granted = RequestCELock(aIdentifier, aKeyValue, aWait, aLockedBy, lockID);
    // A refusal leaves the caller's aLockID as it was.
    if (granted) aLockID = lockID;
    return granted;
}

void TcSessionCEClient::ReleaseLock(int64_t aLockID) {
    // the server's lock IDs are 32-bit: another one was never granted by it
    if (aLockID < std::numeric_limits<int32_t>::min() || aLockID > std::numeric_limits<int32_t>::max())
        return;
    ReleaseCELock(static_cast<int32_t>(aLockID));
}

} // namespace vor
