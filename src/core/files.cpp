/*
 * Copies, moves and safely replaces files, and answers small questions about file times,
 * attributes and names. The operations that change files check their conditions first, then make
 * the system calls, and turn a failure into an exception carrying the system's text where there is
 * one. MoveFileChecked tries a rename and falls back on CopyFile, which in turn rests on the
 * WriteAll and ReadFull loops. FileHasAttributes and FindHighestNumberedFile take their attribute
 * bits from FileGetAttr of the folder walker.
 */
#include "core/files.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/file_iterator.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

constexpr size_t kCopyBufferSize = 8192;

// Closes a descriptor however the scope ends.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool IsFolder(const std::string& aPath) {
    struct stat st {};
    return ::stat(aPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the name itself, so a dangling link counts as existing here, while IsFolder
// follows links to their target.
bool Exists(const std::string& aPath) {
    struct stat st {};
    return ::lstat(aPath.c_str(), &st) == 0;
}

std::string FileNameOf(const std::string& aPath) {
    const size_t slash = aPath.rfind('/');
    return slash == std::string::npos ? aPath : aPath.substr(slash + 1);
}

// Writes all of aCount bytes; false on a failed write.
bool WriteAll(int aFd, const char* aData, size_t aCount) {
    while (aCount > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken; a call
        // interrupted by a signal is simply repeated.
        const ssize_t n = ::write(aFd, aData, aCount);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        aData += n;
        aCount -= static_cast<size_t>(n);
    }
    return true;
}

// Reads up to aCount bytes, as many as the file still has; -1 on a failed read.
ssize_t ReadFull(int aFd, char* aData, size_t aCount) {
    // Filling the buffer as far as possible gives a short count one meaning, the end of the file,
    // and CopyFile ends its loop on that.
    size_t done = 0;
    while (done < aCount) {
        const ssize_t n = ::read(aFd, aData + done, aCount - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

void CopyFile(const std::string& aSourceFilename, const std::string& aDestinationFilename, bool aOverwrite) {
    std::string destination = aDestinationFilename;
    if (IsFolder(destination)) {
        if (destination.back() != '/') destination += '/';
        destination += FileNameOf(aSourceFilename);
    }
    Fd source{::open(aSourceFilename.c_str(), O_RDONLY | O_CLOEXEC)};
    // Opening a folder read-only succeeds, so a folder as source has to be refused separately.
    if (source.fd < 0 || IsFolder(aSourceFilename))
        throw EFileCopy::CreateFmt("Error while copying file. The source file %s could not be found.",
                                   {aSourceFilename});
    // This must come before the open below, whose O_TRUNC would already have emptied the existing
    // file.
    if (!aOverwrite && Exists(destination))
        throw EFileExists::CreateFmt("Error while copying file. The destination file %s already exists.",
                                     {destination});
    // Truncating the source itself would lose it: copying a file onto itself
    // fails as a destination that cannot be created.
    struct stat srcStat {
    }, dstStat{};
    // Device and inode numbers identify the file itself, so the same file is recognised through
    // another spelling of its path, a hard link or a symbolic link.
    if (::fstat(source.fd, &srcStat) == 0 && ::stat(destination.c_str(), &dstStat) == 0 &&
        srcStat.st_dev == dstStat.st_dev && srcStat.st_ino == dstStat.st_ino)
        throw EFileCopy::CreateFmt("Error while copying file. Unable to create destination file %s.",
                                   {destination});
    Fd target{::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (target.fd < 0)
        throw EFileCopy::CreateFmt("Error while copying file. Unable to create destination file %s.",
                                   {destination});
    std::vector<char> buffer(kCopyBufferSize);
    for (;;) {
        const ssize_t n = ReadFull(source.fd, buffer.data(), buffer.size());
        if (n < 0)
            throw EFileCopy::CreateFmt("Error while copying file. The source file %s could not be read. %s",
                                       {aSourceFilename, std::strerror(errno)});
        if (!WriteAll(target.fd, buffer.data(), static_cast<size_t>(n)))
            throw EFileCopy::CreateFmt("Error while copying file. Unable to write destination file %s. %s",
                                       {destination, std::strerror(errno)});
        // A 20000-byte file is copied in pieces of 8192, 8192 and 3616, the last ending the loop.
        // A file of exactly 16384 bytes needs a third read that returns 0 and writes nothing.
        if (static_cast<size_t>(n) < buffer.size()) break;
    }
    // Closed by hand because a delayed write error may only show up here, and the destructor of Fd
    // would ignore it. Setting fd to -1 afterwards keeps the destructor from closing the same
    // number again.
    if (::close(target.fd) != 0) {
        target.fd = -1;
        throw EFileCopy::CreateFmt("Error while copying file. Unable to write destination file %s. %s",
                                   {destination, std::strerror(errno)});
    }
    target.fd = -1;
}

void MoveFileChecked(const std::string& aSource, const std::string& aDestination, bool aReplace) {
    const std::string prefix = Format("Error while moving file %s to %s. ", {aSource, aDestination});
    const auto fail = [&prefix](int aError) { throw EFileMove(prefix + std::strerror(aError)); };
    if (!Exists(aSource)) fail(ENOENT);
    // rename replaces an existing file without asking, so the refusal has to happen before it.
    if (!aReplace && Exists(aDestination)) fail(EEXIST);
    if (::rename(aSource.c_str(), aDestination.c_str()) == 0) return;
    if (errno != EXDEV) fail(errno);
    // Another file system: copy, then remove the source.
    try {
        // Overwriting is allowed here because aReplace was already honoured above.
        CopyFile(aSource, aDestination, true);
    } catch (const Exception& e) {
        // The copy's own exception is wrapped so that the caller gets EFileMove whichever way the
        // move was tried.
        throw EFileMove(prefix + e.Message());
    }
    // The source goes only after the copy has succeeded, so a failed copy leaves it in place.
    if (::unlink(aSource.c_str()) != 0) fail(errno);
}

TDateTime UnixTimeToLocalDateTime(std::time_t aTime) noexcept {
    std::tm local{};
    ::localtime_r(&aTime, &local);
    TDateTime result = 0;
    TDateTime time = 0;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, result);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions above. tm_sec can be 60 in a
    // leap second and is held at 59.
    TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec < 60 ? local.tm_sec : 59, 0, time);
    return result + time;
}

TDateTime FileDateTime(const std::string& aFileName) {
    struct stat st {};
    if (::stat(aFileName.c_str(), &st) != 0)
        throw EFOpenError::CreateFmt("Cannot open file \"%s\". %s", {aFileName, std::strerror(errno)});
    return UnixTimeToLocalDateTime(st.st_mtime);
}

bool FileHasAttributes(const std::string& aFileName, int aAttributes) {
    const int attr = FileGetAttr(aFileName);
    // The sign test is needed because -1, the answer for a missing file, has every bit set and
    // would pass the mask test.
    return attr >= 0 && (attr & aAttributes) == aAttributes;
}

std::string RemoveTrailingBackslash(std::string_view aPath) {
    if (aPath.size() > 1 && (aPath.back() == '/' || aPath.back() == '\\')) aPath.remove_suffix(1);
    return std::string(aPath);
}

bool FindHighestNumberedFile(const std::string& aFolder, std::string_view aPrefix, std::string_view aSuffix,
                             std::string& aFileName, int& aNumber) {
    aFileName.clear();
    aNumber = 0;
    DIR* dir = ::opendir(aFolder.empty() ? "." : aFolder.c_str());
    if (dir == nullptr) return false;
    const std::string folder = aFolder.empty() || aFolder.back() == '/' ? aFolder : aFolder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The length test keeps prefix and suffix from overlapping: "abc" has the prefix "ab" and
        // the suffix "bc" but no room for both, and the length of the middle part below would wrap
        // around.
        if (name.size() < aPrefix.size() + aSuffix.size() || !StartsText(aPrefix, name) ||
            !EndsText(aSuffix, name))
            continue;
        const int attr = FileGetAttr(folder + name);
        if (attr < 0 || (attr & (faDirectory | faVolumeID)) != 0) continue;
        const std::string middle = name.substr(aPrefix.size(), name.size() - aPrefix.size() - aSuffix.size());
        const int number = StrToIntDef(middle, 0);
        // With the prefix "log" and the suffix ".txt", "log7.txt" and "Log12.txt" give 7 and 12,
        // so 12 wins. A middle part that is no number counts as 0 and never gets in; of two equal
        // numbers the first one read stays.
        if (number > aNumber) {
            aNumber = number;
            aFileName = name;
        }
    }
    ::closedir(dir);
    return aNumber > 0;
}

std::string GetModuleNameWithoutNumber(std::string_view aModule) {
    const size_t slash = aModule.find_last_of("/\\");
    const size_t baseStart = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = aModule.rfind('.');
    // A dot before the base name belongs to a folder, as in "v1.2/tool", and is no extension. For
    // "Tool12.exe" dot is 6 and the loop moves end back to 4, which leaves "Tool" and ".exe".
    if (dot == std::string_view::npos || dot < baseStart) dot = aModule.size();
    size_t end = dot;
    while (end > baseStart && aModule[end - 1] >= '0' && aModule[end - 1] <= '9')
        --end;
    return std::string(aModule.substr(0, end)) + std::string(aModule.substr(dot));
}

std::string ResolveSubstDrive(std::string_view aPath) {
    return std::string(aPath);
}

std::string ProgramFileName() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink does not terminate its result, so the returned count sets the length; a failure
    // gives an empty string.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

} // namespace vor

namespace vor {

void SavePrivateFile(const std::string& aFileName, std::string_view aBytes) {
    // The new file lies in the same folder as the old one because rename can only replace a file
    // within one file system. mkostemp writes the final name over the X characters in this string.
    std::string temporary = aFileName + ".XXXXXX";
    // mkstemp makes the file with mode 0600 whatever the umask
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw EWriteError(Format("Cannot write \"%s\". %s", {aFileName, std::string(std::strerror(errno))}));
    // The error number comes in as an argument, read before close and unlink can change errno.
    const auto fail = [&](int aError) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw EWriteError(Format("Cannot write \"%s\". %s", {aFileName, std::string(std::strerror(aError))}));
    };
    for (size_t done = 0; done < aBytes.size();) {
        const ssize_t written = ::write(fd, aBytes.data() + done, aBytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<size_t>(written);
    }
    // The bytes must reach the disk before the rename, or a crash could leave the final name on a
    // file with incomplete content.
    if (::fsync(fd) != 0) fail(errno);
    // From here on the descriptor counts as closed, so the error paths only remove the temporary
    // file and do not use fail, which would close it again.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw EWriteError(Format("Cannot write \"%s\". %s", {aFileName, std::string(std::strerror(error))}));
    }
    if (::rename(temporary.c_str(), aFileName.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw EWriteError(Format("Cannot write \"%s\". %s", {aFileName, std::string(std::strerror(error))}));
    }
}

} // namespace vor
