#include "core/named_mutex.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/strings.hpp"

namespace vor {

namespace {

constexpr std::string_view kGlobalPrefix = "Global\\";

// Makes a folder with the given mode unless it exists; checks that an existing
// private folder belongs to this user.
bool EnsureFolder(const std::string& aPath, mode_t aMode, bool aPrivate) {
    if (::mkdir(aPath.c_str(), aMode) == 0) {
        ::chmod(aPath.c_str(), aMode); // not narrowed by the umask
        return true;
    }
    if (errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(aPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return !aPrivate || st.st_uid == ::getuid();
}

std::string SessionFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        return std::string(runtime);
    const std::string folder = "/tmp/vorlane-" + std::to_string(::getuid());
    if (!EnsureFolder(folder, 0700, true)) throw ENamedMutex("Cannot use the folder " + folder);
    return folder;
}

std::string GlobalFolder() {
    const std::string folder = "/tmp/vorlane-global";
    if (!EnsureFolder(folder, 01777, false)) throw ENamedMutex("Cannot use the folder " + folder);
    return folder;
}

// Names may hold any character: everything but letters, digits, "-", "_" and
// "." is written as %XX, so distinct names give distinct file names and no
// name can reach outside the folder.
std::string Encode(std::string_view aName) {
    std::string r;
    for (unsigned char c : aName) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || (c == '.' && !r.empty())) {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += IntToHex(c, 2);
        }
    }
    return r;
}

// Opens (creating) a lock file; read-only is enough for flock, so files made by
// other users can be opened too.
int OpenLockFile(const std::string& aFile, mode_t aMode) {
    int fd = ::open(aFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, aMode);
    if (fd < 0 && errno == EACCES) fd = ::open(aFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

int Flock(int aFd, int aOperation) {
    int rc;
    do {
        rc = ::flock(aFd, aOperation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

mode_t ModeFor(std::string_view aName) {
    return StartsStr(kGlobalPrefix, aName) ? 0644 : 0600;
}

} // namespace

std::string TcNamedMutex::LockFileName(std::string_view aName) {
    if (StartsStr(kGlobalPrefix, aName))
        return GlobalFolder() + "/" + Encode(aName.substr(kGlobalPrefix.size())) + ".lock";
    return SessionFolder() + "/vorlane-" + Encode(aName) + ".lock";
}

TcNamedMutex::TcNamedMutex(std::string_view aName) : fName(aName) {
    const std::string file = LockFileName(aName);
    fFd = OpenLockFile(file, ModeFor(aName));
    if (fFd < 0 || Flock(fFd, LOCK_SH) != 0) {
        const int error = errno;
        if (fFd >= 0) ::close(fFd);
        throw ENamedMutex::CreateFmt("Cannot create the named mutex %s. %s", {aName, std::strerror(error)});
    }
}

TcNamedMutex::~TcNamedMutex() {
    Release();
    if (fFd >= 0) ::close(fFd);
}

bool TcNamedMutex::Acquire(int aTimeoutMs) {
    if (Owned()) return true;
    const std::string file = LockFileName(fName);
    const std::string ownFile = file.substr(0, file.size() - 5) + ".own";
    const int fd = OpenLockFile(ownFile, ModeFor(fName));
    if (fd < 0) return false;
    if (aTimeoutMs < 0) {
        if (Flock(fd, LOCK_EX) == 0) {
            fOwnFd = fd;
            return true;
        }
        ::close(fd);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    for (;;) {
        if (Flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fOwnFd = fd;
            return true;
        }
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    return false;
}

void TcNamedMutex::Release() {
    if (fOwnFd < 0) return;
    ::close(fOwnFd); // closing the descriptor drops its lock
    fOwnFd = -1;
}

bool TcNamedMutex::Exists(std::string_view aName) {
    std::string file;
    try {
        file = LockFileName(aName);
    } catch (const ENamedMutex&) {
        return false;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // A holder keeps a shared lock, so an exclusive one is refused while any exists.
    const bool held = Flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void CreateGlobalMutexes(std::string_view aName) {
    static std::mutex lock;
    static std::vector<std::unique_ptr<TcNamedMutex>> kept; // for the life of the process
    const std::string names[] = {std::string(aName), std::string(kGlobalPrefix) + std::string(aName)};
    for (const auto& name : names) {
        try {
            auto mutex = std::make_unique<TcNamedMutex>(name);
            std::lock_guard<std::mutex> guard(lock);
            kept.push_back(std::move(mutex));
        } catch (const Exception&) {
            // Another instance's detection is best effort: ignore failures.
        }
    }
}

} // namespace vor
