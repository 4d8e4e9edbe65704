/*
 * Builds, saves, migrates and reads the ini files of projects, and decides which paths belong to a
 * project's folder. Text made by the two ini builders, or taken from an ini list, is meant for
 * SaveIniText, which encodes it and swaps it in through a temporary file. The path checks resolve
 * links on disk before comparing, while joining a folder or changing an extension works on the
 * text of the path alone. The functions share no state; failures that the user should see are
 * raised as user errors.
 */
#include "desktop/vorplan/project_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/exceptions.hpp"
#include "core/ini_string_list.hpp"
#include "core/strings.hpp"

namespace fs = std::filesystem;

namespace vor::plan {

namespace {

// The lines of the files are ended as the ini lists of the platform end them.
constexpr const char* kLineEnd = "\r\n";

// Ends each line, the last one included, so an empty string in the list becomes a blank line in
// the file.
std::string Lines(const std::vector<std::string>& aLines) {
    std::string text;
    for (const std::string& line : aLines)
        text += line + kLineEnd;
    return text;
}

//! Resolves what can be resolved: the existing part through its links, the
//! rest lexically ("..").
fs::path Resolved(const fs::path& aPath) {
    // weakly_canonical accepts a path whose last parts do not exist yet. If the file system
    // reports an error, the path is only normalised as text.
    std::error_code error;
    fs::path absolute = fs::absolute(aPath, error);
    if (error) return aPath.lexically_normal();
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

// The leading slash is tested because a local name may hold a colon: "srv:/db/a.fdb" is a server
// URL, "/data/a:b.fdb" and "data/a.fdb" are not.
bool IsServerURL(const std::string& aPath) {
    // "host:/path" or "host/port:path"; a path of this system starts with "/"
    return !aPath.empty() && aPath[0] != '/' && aPath.find(':') != std::string::npos;
}

} // namespace

void CheckProjectName(std::string_view aName) {
    bool bad = aName.empty() || aName == "." || aName == "..";
    // The cast matters where char is signed: bytes of 0x80 and up would be negative there, count
    // as below 0x20, and have names with accented letters refused.
    for (const char c : aName)
        bad = bad || c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    if (bad)
        RaiseUserErrorFmt("The project name \"%s\" cannot be used as a file name.", {std::string(aName)});
}

// The project name serves as the key of the database entry and as the value of Active, the link
// ActiveDatabaseOf follows. "Shop" in "/p" gives "Shop=/p/Shop.fdb" and "Active=Shop". The
// optional lines are pushed at their place in the sequence, so they stay within the Common
// section.
std::string NewProjectIniText(const std::string& aName, const std::string& aFolder,
                              const std::string& aNewProjectSQL, const std::string& aLoginPasswordFile) {
    std::vector<std::string> lines{"[Config]",
                                   "Version=2",
                                   "",
                                   "[Database]",
                                   aName + "=" + aFolder + "/" + aName + ".fdb",
                                   "Active=" + aName,
                                   "",
                                   "[Cache]",
                                   "Cache=0",
                                   "",
                                   "[Common]",
                                   "ApplicationIdentifier=" + aName,
                                   "DatabaseCharacterSet=ISO8859_1"};
    if (!aNewProjectSQL.empty()) lines.push_back("NewProjectSQL=" + aNewProjectSQL);
    lines.push_back("Role=Development");
    if (!aLoginPasswordFile.empty()) lines.push_back("LoginPasswordFile=" + aLoginPasswordFile);
    lines.insert(lines.end(), {"", "[Config//]", "Login=Vorlane.jpg"});
    return Lines(lines);
}

std::string DatabaseProjectIniText(const std::string& aName, const std::string& aDatabase) {
    return Lines({"[Database]", aName + "=" + aDatabase, "Active=" + aName, "", "[Cache]", "Cache=0", "",
                  "[Common]", "ApplicationIdentifier=" + aName, "DatabaseCharacterSet=ISO8859_1",
                  "Role=Development", "", "[Config//]", "Login=Vorlane.jpg"});
}

void SaveIniText(const std::string& aFileName, std::string_view aText, bool aPrivate) {
    // Converting there and back shows whether the ANSI form loses a character. If the result
    // differs from the input, the UTF-8 bytes are written behind a byte-order mark instead.
    std::string bytes = Utf8ToAnsi(aText);
    if (AnsiToUtf8(bytes) != aText) bytes = "\xEF\xBB\xBF" + std::string(aText);
    // The temporary file sits in the target's folder so that rename can replace the target in one
    // step; the process id keeps two processes from writing to the same one.
    const std::string temporary = aFileName + ".tmp" + std::to_string(::getpid());
    // a file that is replaced keeps its permissions (a private one stays private)
    mode_t mode = aPrivate ? 0600 : 0644;
    struct stat existing {};
    // lstat looks at a link itself, so a link's target does not lend its permissions. An existing
    // mode of 0640 stays 0640 for an ordinary save and becomes 0600 for a private one.
    if (::lstat(aFileName.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & (aPrivate ? 0600 : 07777);
    // O_NOFOLLOW makes the open fail if a symbolic link stands at the temporary name, instead of
    // writing to the link's target.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) RaiseUserErrorFmt("Cannot write %s: %s.", {aFileName, std::string(std::strerror(errno))});
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop continues from the count reached. An
    // interrupted call is repeated; another error ends the loop with the count short, which the
    // check below detects.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const int saved = errno;
    // the mode given to open is narrowed by the umask; the kept one is set as it was
    const bool ok = written == bytes.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    // The rename is tried only after all bytes are written and synced, so the old file stays until
    // a complete one can take its place. On failure the temporary file is removed.
    if (!ok || ::rename(temporary.c_str(), aFileName.c_str()) != 0) {
        const int error = ok ? errno : saved;
        ::unlink(temporary.c_str());
        RaiseUserErrorFmt("Cannot write %s: %s.", {aFileName, std::string(std::strerror(error))});
    }
}

void SaveIniFile(TcIniStringList& aIni, const std::string& aFileName, bool aPrivate) {
    SaveIniText(aFileName, aIni.Text(), aPrivate);
}

std::string ActiveDatabaseOf(TcIniStringList& aIni) {
    const std::string active = aIni.ReadString("Database", "Active", "");
    const std::string database = active.empty() ? std::string() : aIni.ReadString("Database", active, "");
    if (database.empty()) RaiseUserError("Unable to determine the active database.");
    return database;
}

bool MigrateProjectIni(const std::string& aFileName) {
    TcIniStringList ini;
    ini.LoadFromFile(aFileName);
    // A missing Version reads as 1, so files without the key are migrated too. Writing 2 makes a
    // second call return false without touching the file.
    if (ini.ReadInteger("Config", "Version", 1) != 1) return false;
    ini.WriteInteger("Config", "Version", 2);
    ini.DeleteItem("Config//", "Splash");
    ini.WriteString("Config//", "Login", "Vorlane.jpg");
    SaveIniFile(ini, aFileName);
    return true;
}

std::string DatabaseFileInFolder(const std::string& aDatabase, const std::string& aFolder) {
    // The empty test has to precede the look at the first character. Only joins: "db/shop.fdb" in
    // "/p" gives "/p/db/shop.fdb", and a ".." is kept, to be resolved by IsInsideFolder.
    if (aDatabase.empty() || IsServerURL(aDatabase) || aDatabase[0] == '/') return aDatabase;
    return (fs::path(aFolder) / aDatabase).string();
}

bool IsInsideFolder(const std::string& aPath, const std::string& aFolder) {
    if (aPath.empty() || aFolder.empty() || IsServerURL(aPath)) return false;
    const fs::path folder = Resolved(aFolder);
    const fs::path path = Resolved(aPath);
    // Compares whole path components, which a text prefix would not: for /p/shop, the path
    // /p/shop/a.fdb gives "a.fdb" and is inside, while /p/shop2/a.fdb gives "../shop2/a.fdb" and
    // is not. The folder itself gives "." and does not count as inside.
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

void CheckInsideProjectFolder(const std::string& aPath, const std::string& aFolder) {
    if (!IsInsideFolder(aPath, aFolder))
        RaiseUserErrorFmt("%s is not a file of the project folder %s; it is left alone.", {aPath, aFolder});
}

bool PathTaken(const std::string& aPath) {
    std::error_code error;
    // symlink_status examines the link itself; a plain exists on the path would follow it and
    // report a dangling link as absent.
    return fs::exists(fs::symlink_status(aPath, error));
}

std::string ChangeFileExt(const std::string& aPath, std::string_view aExtension) {
    const size_t slash = aPath.find_last_of('/');
    const size_t dot = aPath.find_last_of('.');
    // The dot must lie beyond the first character after the last slash. In "/data/shop.fdb" the
    // slash is at 5 and the dot at 10, so the extension is cut. In "/p/.ini" they are at 2 and 3,
    // so the new extension is appended, as it is for "/p.d/shop", whose dot belongs to the folder.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? aPath.substr(0, dot) : aPath) + std::string(aExtension);
}

} // namespace vor::plan
