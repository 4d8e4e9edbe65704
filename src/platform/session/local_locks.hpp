// Record locks a session grants itself when no message server hands them
// out: one holder per (identifier, key value), identifiers compared without
// regard to case. A second request for a held record is refused with the
// holder's name; releasing the lock frees the record.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vor {

class TcLocalLocks {
public:
    //! True with a new lock ID (from 1 up); false with the holder when held.
    bool Request(const std::string& aIdentifier, const std::string& aKeyValue, const std::string& aOwner,
                 int64_t& aLockID, std::string& aLockedBy);
    //! Unknown IDs are ignored.
    void Release(int64_t aLockID);

private:
    struct THeld {
        std::pair<std::string, std::string> Key;
        std::string Owner;
    };
    std::mutex fMutex;
    std::map<std::pair<std::string, std::string>, int64_t> fByKey;
    std::map<int64_t, THeld> fByID;
    int64_t fLastID = 0;
};

} // namespace vor
