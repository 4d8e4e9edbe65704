// Named mutexes between processes, as advisory locks (flock) on lock files.
// A name is local to the user's session: its file lives in the runtime folder
// ($XDG_RUNTIME_DIR, else /tmp/vorlane-<uid>, private to the user). A name that
// starts with "Global\" is machine-wide: its file lives in /tmp/vorlane-global,
// readable by every user, so that programs of all users can test for it and
// nobody can do more than that with it.
//
// A mutex exists while some process holds it open: every holder keeps a shared
// lock on "<name>.lock". Ownership (Acquire/Release) is an exclusive lock on a
// second file "<name>.own".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/exceptions.hpp"

namespace vor {

VOR_DECLARE_EXCEPTION(ENamedMutex, Exception);

class TcNamedMutex {
public:
    //! Creates or opens the named mutex; raises `ENamedMutex` when its lock file
    //! cannot be made.
    explicit TcNamedMutex(std::string_view aName);
    ~TcNamedMutex();
    TcNamedMutex(const TcNamedMutex&) = delete;
    TcNamedMutex& operator=(const TcNamedMutex&) = delete;

    const std::string& Name() const noexcept { return fName; }
    //! Takes ownership; waits up to aTimeoutMs (forever when negative). True when owned.
    bool Acquire(int aTimeoutMs = -1);
    void Release();
    bool Owned() const noexcept { return fOwnFd >= 0; }

    //! True when some process (this one included) holds the named mutex open.
    static bool Exists(std::string_view aName);
    //! The lock file that stands for a name.
    static std::string LockFileName(std::string_view aName);

private:
    std::string fName;
    int fFd = -1;
    int fOwnFd = -1;
};

//! Creates the named mutexes aName and "Global\" + aName and keeps them for the
//! life of the process, so other programs can see this one running. Failures
//! are ignored.
void CreateGlobalMutexes(std::string_view aName);

} // namespace vor
