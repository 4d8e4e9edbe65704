// Record locks held by the message server. A request sends the lock text
// (the identifier in double quotes, then a blank and the value in double
// quotes when one is given) and waits on the calling thread, letting only the
// socket's own events through, for at most 5000 ms for the grant (lock ID) or
// the refusal (holder).
//
// Without a configured message server every lock is granted (lock ID -1).
// With one configured, a lock is granted only by the server's answer: a
// client whose connection dropped connects again for the request, and no
// answer within the time, or a connection that fails or ends during the wait
// (which then ends at once), refuses the lock with the reason in `ErrorText`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/message_dispatch.hpp"
#include "platform/msgserver/ce_client.hpp"

namespace vor {

inline constexpr int kLockWaitMilliseconds = 5000;

//! The text of a lock request.
std::string LockText(std::string_view aLockIdentifier, std::string_view aLockValue);

class TcLockWait {
public:
    TcLockWait(TcCEClient& aCEClient, TcMessageDispatch& aMessageDispatcher);
    ~TcLockWait();
    TcLockWait(const TcLockWait&) = delete;
    TcLockWait& operator=(const TcLockWait&) = delete;

    bool RequestLock(std::string_view aLockIdentifier, std::string_view aLockValue, std::string& aLockedBy,
                     int32_t& aLockID);
    bool RequestLock(std::string_view aLockIdentifier, std::string_view aLockValue, int32_t& aLockID);
    //! Sends the release for aLockID >= 0.
    void ReleaseLock(int32_t aLockID);

    bool Granted() const noexcept { return fGranted; }
    bool Denied() const noexcept { return fDenied; }
    int32_t LockID() const noexcept { return fLockID; }
    const std::string& LockedBy() const noexcept { return fLockedBy; }
    //! Why the last request was refused without a holder ("" otherwise).
    const std::string& ErrorText() const noexcept { return fErrorText; }
    //! The wait; tests shorten it.
    void SetWaitMilliseconds(int aMilliseconds) noexcept { fWaitMilliseconds = aMilliseconds; }

private:
    TcCEClient& fCEClient;
    TcMessageDispatch& fMessageDispatcher;
    bool fGranted = false;
    bool fDenied = false;
    int32_t fLockID = -1;
    std::string fLockedBy;
    std::string fErrorText;
    int fWaitMilliseconds = kLockWaitMilliseconds;
};

} // namespace vor
