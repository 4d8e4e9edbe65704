/*
 * Grants in-process locks on an identifier and key value, using one map by key to detect a holder
 * and one by ID to release it; both change together under the mutex.
 */
#include "platform/session/local_locks.hpp"

#include "core/strings.hpp"

namespace vor {

bool TcLocalLocks::Request(const std::string& aIdentifier, const std::string& aKeyValue,
                           const std::string& aOwner, int64_t& aLockID, std::string& aLockedBy) {
    std::lock_guard<std::mutex> guard(fMutex);
    // The identifier ignores case, the key value does not.
    auto key = std::make_pair(UpperCase(aIdentifier), aKeyValue);
    if (auto held = fByKey.find(key); held != fByKey.end()) {
        aLockID = -1;
        aLockedBy = fByID[held->second].Owner;
        return false;
    }
    aLockID = ++fLastID;
    aLockedBy.clear();
    // Copies the key, so it must come before the move below.
    fByKey.emplace(key, aLockID);
    fByID.emplace(aLockID, THeld{std::move(key), aOwner});
    return true;
}

void TcLocalLocks::Release(int64_t aLockID) {
    std::lock_guard<std::mutex> guard(fMutex);
    auto held = fByID.find(aLockID);
    if (held == fByID.end()) return;
    fByKey.erase(held->second.Key);
    fByID.erase(held);
}

} // namespace vor
