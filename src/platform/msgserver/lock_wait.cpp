/*
 * Turns the server's asynchronous lock answers into a blocking call. RequestLock sends the request
 * and pumps the client's socket, while the listener registered in the constructor records a grant
 * or refusal in the flags that the loop polls. Each request resets those flags, so one object
 * serves one request at a time.
 */
#include "platform/msgserver/lock_wait.hpp"

#include <chrono>
#include <thread>

#include "core/format.hpp"
#include "core/strings.hpp"

namespace vor {

std::string LockText(std::string_view aLockIdentifier, std::string_view aLockValue) {
    std::string text = "\"" + std::string(aLockIdentifier) + "\"";
    // Identifier ORDER with value 12 gives "ORDER" "12"; an empty value leaves just "ORDER", with
    // no trailing blank.
    if (!aLockValue.empty()) text += " \"" + std::string(aLockValue) + "\"";
    return text;
}

TcLockWait::TcLockWait(TcCEClient& aCEClient, TcMessageDispatch& aMessageDispatcher)
    : fCEClient(aCEClient), fMessageDispatcher(aMessageDispatcher) {
    // The listener captures this, so the destructor has to remove it before the object goes.
    fMessageDispatcher.AddListener(
        this, [this](const void* aSender, int32_t aEvent, int32_t, bool& aHandled, int32_t&) {
            // The dispatcher may carry events of other senders; just those of this object's client
            // count.
            if (aSender != &fCEClient || !fCEClient.CurrentData()) return;
            TStream& data = *fCEClient.CurrentData();
            if (aEvent == kCECommandEventBase + cecmd::LockRefused) {
                fLockedBy = ReadStringFromStream(data);
                fDenied = true;
            } else if (aEvent == kCECommandEventBase + cecmd::LockRequest) {
                // A grant whose text is not a number still counts as granted, with ID -1, which
                // ReleaseLock does not send.
                fLockID = StrToIntDef(Trim(ReadStringFromStream(data)), -1);
                fDenied = false;
                fGranted = true;
                aHandled = true;
            }
        });
}

TcLockWait::~TcLockWait() {
    fMessageDispatcher.RemoveListener(this);
}

bool TcLockWait::RequestLock(std::string_view aLockIdentifier, std::string_view aLockValue,
                             std::string& aLockedBy, int32_t& aLockID) {
    fErrorText.clear();
    if (!fCEClient.CanConnect()) {
        // ID -1 lets the caller pass it to ReleaseLock like any other: nothing is sent for it.
        aLockID = -1;
        return true;
    }
    // Cleared before sending, so that an earlier request's answer cannot end this wait.
    fGranted = false;
    fDenied = false;
    fLockedBy.clear();
    if (!fCEClient.SendLine(cecmd::LockRequest, LockText(aLockIdentifier, aLockValue))) {
        fErrorText = "The lock request could not be sent to the message server.";
        aLockedBy.clear();
        return false;
    }
    fCEClient.LockRequestSent();
    auto start = std::chrono::steady_clock::now();
    auto limit = std::chrono::milliseconds(fWaitMilliseconds);
    try {
        // The body runs before the time is tested, so even a wait of 0 ms processes the socket
        // once.
        do {
            fCEClient.ClientSocket().ProcessSocketEvents(true);
            // Tested before the connection state, so an answer that arrived just ahead of a
            // disconnect still counts.
            if (fGranted || fDenied) break;
            // the connection failed or ended: no answer can come any more
            if (!fCEClient.Active()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() - start <= limit);
    } catch (...) {
        // the handler of another command raised and the caller never learns
        // this request's answer: a grant already here is given back, one
        // still to come is given back when it comes
        if (fGranted)
            ReleaseLock(fLockID);
        else if (!fDenied)
            fCEClient.GiveUpLockRequest();
        throw;
    }
    if (fGranted) {
        aLockID = fLockID;
        return true;
    }
    aLockedBy = fLockedBy;
    // Without an answer the request is given up, as a grant may still arrive later. A refusal has
    // been answered and leaves the error text empty, with the holder in aLockedBy.
    if (!fDenied) fCEClient.GiveUpLockRequest();
    if (!fDenied && !fCEClient.Active())
        fErrorText = Format("The message server %s could not be reached for the lock request.",
                            {fCEClient.ConnectedAddress()});
    else if (!fDenied)
        fErrorText = Format("The message server %s did not answer the lock request within %d ms.",
                            {fCEClient.ConnectedAddress(), static_cast<int64_t>(fWaitMilliseconds)});
    return false;
}

bool TcLockWait::RequestLock(std::string_view aLockIdentifier, std::string_view aLockValue,
                             int32_t& aLockID) {
    std::string lockedBy;
    return RequestLock(aLockIdentifier, aLockValue, lockedBy, aLockID);
}

void TcLockWait::ReleaseLock(int32_t aLockID) {
    if (aLockID >= 0) fCEClient.SendLine(cecmd::LockRelease, std::to_string(aLockID));
}

} // namespace vor
