#include "webserver/open_file_cache.hpp"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <shared_mutex>

namespace vor {

namespace {

// what changes a kept file or the way to it
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

int OpenNotify() noexcept {
    return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

std::atomic<uint64_t> gCacheSerials{0};

// The name a thread looked up last and what it found: a stream of requests
// for one name takes no lock (the epoch tells whether it still holds).
struct TLastFound {
    uint64_t Cache = 0;
    uint64_t Epoch = 0;
    std::string Name;
    TcOpenFileCache::TFound Found;
};

TLastFound& LastFound() {
    thread_local TLastFound last;
    return last;
}

} // namespace

TcOpenFileCache::TcOpenFileCache(int64_t aMaxBytes)
    : fMaxBytes(aMaxBytes), fNotify(OpenNotify()), fSerial(++gCacheSerials) {}

TcOpenFileCache::~TcOpenFileCache() {
    if (fNotify >= 0) ::close(fNotify);
}

namespace {

// A thread's own readiness set over a cache's notification handle. Asking it
// whether notifications are pending touches nothing the other threads share;
// asking the handle itself (FIONREAD) takes its queue's lock and its count of
// users, on memory that every I/O thread writes for every request. The
// kernel marks the handle ready in each set before the change that queued a
// notification returns, so a request that comes after the change finds it.
struct TNoticeWatch {
    uint64_t Cache = 0;
    int Poll = -1;
    ~TNoticeWatch() {
        if (Poll >= 0) ::close(Poll);
    }
};

TNoticeWatch& NoticeWatch() {
    thread_local TNoticeWatch watch;
    return watch;
}

} // namespace

bool TcOpenFileCache::Pending() const {
    TNoticeWatch& watch = NoticeWatch();
    if (watch.Cache != fSerial) {
        if (watch.Poll >= 0) ::close(watch.Poll);
        watch.Cache = fSerial;
        watch.Poll = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event interest{};
        interest.events = EPOLLIN; // level-triggered: ready for as long as notifications wait
        if (watch.Poll >= 0 && ::epoll_ctl(watch.Poll, EPOLL_CTL_ADD, fNotify, &interest) != 0) {
            ::close(watch.Poll);
            watch.Poll = -1;
        }
    }
    if (watch.Poll >= 0) {
        epoll_event ready{};
        const int count = ::epoll_wait(watch.Poll, &ready, 1, 0);
        if (count >= 0) return count > 0;
    }
    int bytes = 0;
    // a handle that cannot say counts as changed: nothing is served from memory then
    return ::ioctl(fNotify, FIONREAD, &bytes) != 0 || bytes > 0;
}

void TcOpenFileCache::TakeInChanges() {
    // first: a look-up that finds no notification pending because this takes
    // them in sees the new epoch, and waits for the lock rather than trust what it found before
    fEpoch.fetch_add(1);
    std::array<char, 4096> events{};
    bool changed = false;
    // every notification counts, an overflow of the kernel's queue included
    while (::read(fNotify, events.data(), events.size()) > 0)
        changed = true;
    if (changed) Clear();
}

void TcOpenFileCache::Clear() {
    fFiles.clear();
    fMissing.clear();
    fBytes = 0;
    ++fGeneration;
    for (const int watch : fWatches)
        ::inotify_rm_watch(fNotify, watch);
    fWatches.clear();
    // the removals' own notices, and whatever else came: the cache is empty already
    std::array<char, 4096> events{};
    while (::read(fNotify, events.data(), events.size()) > 0) {
    }
}

bool TcOpenFileCache::Watch(const std::string& aPath, uint32_t aMask) {
    const int watch = ::inotify_add_watch(fNotify, aPath.c_str(), aMask);
    if (watch < 0) return false;
    fWatches.insert(watch);
    return true;
}

TcOpenFileCache::TFound TcOpenFileCache::Find(const std::string& aFile) {
    // the pending notifications are asked for without the lock: most look-ups find none
    if (Pending()) {
        std::unique_lock guard(fLock);
        TakeInChanges();
    }
    TLastFound& last = LastFound();
    const uint64_t epoch = fEpoch.load();
    if (last.Cache == fSerial && last.Epoch == epoch && last.Name == aFile) return last.Found;
    std::shared_lock guard(fLock);
    const auto found = fFiles.find(aFile);
    TFound result =
        found != fFiles.end() ? TFound{found->second, false} : TFound{nullptr, fMissing.count(aFile) > 0};
    // (only what is kept is remembered: a name not known either way is looked up again)
    if (result.File || result.Missing) {
        last.Cache = fSerial;
        last.Epoch = epoch;
        last.Name = aFile;
        last.Found = result;
    }
    return result;
}

void TcOpenFileCache::KeepMissing(const std::string& aFile, uint64_t aGeneration) {
    std::unique_lock guard(fLock);
    TakeInChanges();
    if (aGeneration != fGeneration || fMissing.size() >= kMaxMissing) return;
    fMissing.insert(aFile);
}

uint64_t TcOpenFileCache::Prepare(const std::string& aRoot, const std::string& aFile, bool aMissing) {
    std::unique_lock guard(fLock);
    TakeInChanges();
    const uint64_t generation = fGeneration;
    // the root and every folder below it on the way to the file
    size_t at = aRoot.size();
    bool watched = Watch(aRoot, kFolderEvents | IN_ONLYDIR);
    while (watched && (at = aFile.find('/', at + 1)) != std::string::npos) {
        if (Watch(aFile.substr(0, at), kFolderEvents | IN_ONLYDIR)) continue;
        // A name below a folder that is not there (or is a file): the folders down
        // to that step are watched, and the last of them reports the step's
        // creation, so the name is known missing until then.
        if (aMissing && (errno == ENOENT || errno == ENOTDIR)) break;
        watched = false;
    }
    // without its watches a file is never kept: the generation of a cleared cache refuses it
    return watched ? generation : generation - 1;
}

std::shared_ptr<const TcCachedFile> TcOpenFileCache::Keep(const std::string& aFile, int aHandle,
                                                          uint64_t aGeneration) {
    // the opened file itself, whatever its name leads to by now
    const std::string self = "/proc/self/fd/" + std::to_string(aHandle);
    bool watched = false;
    {
        std::unique_lock guard(fLock);
        watched = Watch(self, kFileEvents);
    }
    // size and time once watched: a change from here on is reported
    struct stat info {};
    if (::fstat(aHandle, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes)
        return nullptr;
    const int64_t size = info.st_size;
    auto file = std::make_shared<TcCachedFile>();
    file->Modified = info.st_mtime;
    file->Data.resize(static_cast<size_t>(size));
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(aHandle, file->Data.data() + done, static_cast<size_t>(size - done),
                                  static_cast<off_t>(done));
        if (n <= 0) return nullptr;
        done += n;
    }
    // a file that grew past its size is not read whole: it is not taken as it is
    char more = 0;
    if (::pread(aHandle, &more, 1, static_cast<off_t>(size)) != 0) return nullptr;
    std::unique_lock guard(fLock);
    TakeInChanges();
    if (!watched || aGeneration != fGeneration || size > kMaxFileBytes || size > fMaxBytes) return file;
    const auto found = fFiles.find(aFile);
    if (found != fFiles.end()) return found->second;
    if (fFiles.size() >= kMaxEntries || fBytes + size > fMaxBytes) {
        // full: the cache starts again, with the files that are asked for from now on
        Clear();
        return file;
    }
    fBytes += size;
    fFiles.emplace(aFile, file);
    return file;
}

size_t TcOpenFileCache::Count() const {
    std::shared_lock guard(fLock);
    return fFiles.size();
}

int64_t TcOpenFileCache::Bytes() const {
    std::shared_lock guard(fLock);
    return fBytes;
}

} // namespace vor
