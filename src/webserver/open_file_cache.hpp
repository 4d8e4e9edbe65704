// The content of small static files kept in memory, so that a hot file costs
// no open, stat, read and close per request.
//
// A kept file is never served after it changed: the kernel's change
// notification (inotify) watches every kept file and every folder from the
// site root down to it, and each look-up first asks whether notifications
// are pending (a readiness set of the thread's own over the notification
// handle, without the cache's lock; most look-ups find none).
// The kernel queues a notification before the write, rename, delete, chmod
// or touch that caused it returns, so a request that comes after the change
// finds the cache emptied. Any notification empties the whole cache (and
// drops its watches): site files change seldom, and this leaves no case of a
// rename, a replaced folder or a moved link uncovered.
// Changes the kernel does not report through the file system calls (writes
// through a shared memory mapping, another machine writing to a network
// share) are not seen; such files are to be served with the cache off.
//
// Names that are not there are kept too (their folders watched the same
// way), so a repeated 404 needs no look-up either.
//
// Bounded: files up to `kMaxFileBytes`, `aMaxBytes` of content in all and
// `kMaxEntries` files; a full cache starts again empty. When the kernel
// gives no more watches, the file is simply not kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vor {

struct TcCachedFile {
    std::string Data;
    int64_t Modified = 0; //!< Unix seconds
};

class TcOpenFileCache {
public:
    static constexpr int64_t kMaxFileBytes = 64 * 1024;
    static constexpr size_t kMaxEntries = 4096;
    //! Missing names kept; more are not kept (a flood of made-up names must not empty the cache).
    static constexpr size_t kMaxMissing = 1024;

    explicit TcOpenFileCache(int64_t aMaxBytes);
    ~TcOpenFileCache();
    TcOpenFileCache(const TcOpenFileCache&) = delete;
    TcOpenFileCache& operator=(const TcOpenFileCache&) = delete;

    //! False when the kernel gives no change notification: nothing is kept.
    bool Usable() const noexcept { return fNotify >= 0; }

    struct TFound {
        std::shared_ptr<const TcCachedFile> File; //!< nullptr when not kept
        bool Missing = false;                     //!< known not to be there
    };
    //! What is kept of aFile, after the pending changes are taken in.
    TFound Find(const std::string& aFile);

    //! Watches the folders from aRoot down to aFile's folder and answers the
    //! generation to give `Keep`. The caller then makes sure that aFile still
    //! names the file it opened (a rename before the watches is not reported).
    //! aMissing (for `KeepMissing`): the folders down to the first one that is
    //! not there will do.
    uint64_t Prepare(const std::string& aRoot, const std::string& aFile, bool aMissing = false);
    //! Watches and reads the opened regular file aHandle and keeps it under
    //! aFile, unless anything changed since `Prepare` gave aGeneration. Answers
    //! the content read (also when it was not kept), or nullptr when the file
    //! could not be read whole or is too large. Does not close aHandle.
    std::shared_ptr<const TcCachedFile> Keep(const std::string& aFile, int aHandle, uint64_t aGeneration);

    //! Notes that aFile is not there (the caller looked again after `Prepare`),
    //! unless anything changed since; at most `kMaxMissing` names are kept.
    void KeepMissing(const std::string& aFile, uint64_t aGeneration);

    //! Kept files and their bytes (for tests and the server information).
    size_t Count() const;
    int64_t Bytes() const;

private:
    bool Pending() const;
    // under fLock, held exclusively
    void TakeInChanges();
    void Clear();
    bool Watch(const std::string& aPath, uint32_t aMask);

    const int64_t fMaxBytes;
    mutable std::shared_mutex fLock;
    const int fNotify = -1; //!< open for the cache's life: look-ups ask it without the lock
    //! Unique among the caches of the process: keys what a thread remembers of this one.
    const uint64_t fSerial;
    //! Changes before the changes are taken in (and so before anything kept
    //! goes): what a thread found under an epoch holds while it is the same.
    std::atomic<uint64_t> fEpoch{0};
    uint64_t fGeneration = 0;
    int64_t fBytes = 0;
    std::unordered_map<std::string, std::shared_ptr<const TcCachedFile>> fFiles;
    std::unordered_set<std::string> fMissing;
    std::unordered_set<int> fWatches;
};

} // namespace vor
