/*
 * Gathers facts about the program, its user and its machine once, in the constructor, and hands
 * them out from one shared object. For the user and the temporary and configuration folders the
 * environment comes first, with a fallback where a variable is unset. Bar sizes and addresses are
 * asked for on each call instead, so they follow the current style and host lookup.
 */
#include "desktop/session/system_info.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QApplication>
#include <QStyle>
#include <cstdlib>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/strings.hpp"

namespace fs = std::filesystem;

namespace vor {

namespace {

// An empty folder stays empty, as a lone "/" would name the root; "/tmp" becomes "/tmp/" and
// "/tmp/" stays as it is.
std::string WithSeparator(std::string aFolder) {
    if (!aFolder.empty() && aFolder.back() != '/') aFolder += '/';
    return aFolder;
}

// A variable that is set but empty counts as unset and gives the default.
std::string Environment(const char* aName, const std::string& aDefault) {
    const char* lValue = std::getenv(aName);
    return lValue && *lValue ? std::string(lValue) : aDefault;
}

} // namespace

TcSystem::TcSystem() {
    std::error_code lError;
    fs::path lExe = fs::read_symlink("/proc/self/exe", lError);
    if (lError) lExe = fs::absolute("vorlane");
    fExeFile = lExe.string();
    fExeFolder = WithSeparator(lExe.parent_path().string());
    fExeName = lExe.filename().string();
    fExeExtension = lExe.extension().string();
    std::string lUser = Environment("USER", "");
    if (lUser.empty())
        if (const passwd* lEntry = getpwuid(getuid())) lUser = lEntry->pw_name;
    SetUsername(lUser);
    // The zeroed buffer and the size less one keep a terminator even when the host name is cut
    // off.
    char lHost[256] = {};
    if (gethostname(lHost, sizeof lHost - 1) == 0) fComputername = UpperCase(lHost);
    utsname lName{};
    if (uname(&lName) == 0) fOSVersion = std::string(lName.sysname) + " " + lName.release;
    const std::string lHome = Environment("HOME", "/tmp");
    fWindowsFolder = "/usr/share/";
    fSystemFolder = "/usr/lib/";
    fProgramFilesFolder = "/usr/bin/";
    fTempFolder = WithSeparator(Environment("TMPDIR", "/tmp"));
    fApplicationDataFolder = WithSeparator(Environment("XDG_CONFIG_HOME", lHome + "/.config"));
}

void TcSystem::SetUsername(const std::string& aValue) {
    fUsername = UpperCase(aValue);
}

int TcSystem::VerticalScrollbarHeight() const {
    return qApp ? qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
}

int TcSystem::HorizontalScrollbarWidth() const {
    return VerticalScrollbarHeight();
}

int TcSystem::MenubarHeight() const {
    return qApp ? qApp->style()->pixelMetric(QStyle::PM_MenuBarItemSpacing) + 20 : 20;
}

std::string TcSystem::GetTempFile(const std::string& aPrefix) const {
    // Only the last part of the prefix is kept, so "a/b" gives a name starting with "b" in the
    // temporary folder; mkstemp fills in the six X's in place.
    std::string lTemplate = fTempFolder + fs::path(aPrefix).filename().string() + "XXXXXX";
    const int lFile = mkstemp(lTemplate.data());
    if (lFile < 0) RaiseInternalError("TcSystem.GetTempFile", "No temporary file could be made.");
    // The file stays on disk after the close; removing it is left to the caller.
    close(lFile);
    return lTemplate;
}

std::vector<std::string> TcSystem::GetIPAdresses() const {
    std::vector<std::string> lAddresses;
    char lHost[256] = {};
    if (gethostname(lHost, sizeof lHost - 1) != 0) return lAddresses;
    addrinfo lHints{};
    lHints.ai_family = AF_INET;
    addrinfo* lResult = nullptr;
    if (getaddrinfo(lHost, nullptr, &lHints, &lResult) != 0) return lAddresses;
    for (const addrinfo* p = lResult; p; p = p->ai_next) {
        char lText[INET_ADDRSTRLEN] = {};
        const auto* lIn = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
        if (inet_ntop(AF_INET, &lIn->sin_addr, lText, sizeof lText)) {
            const std::string lAddress = lText;
            // Without a socket type in the hints, getaddrinfo can list one address once per type,
            // so repeats are dropped.
            if (std::find(lAddresses.begin(), lAddresses.end(), lAddress) == lAddresses.end())
                lAddresses.push_back(lAddress);
        }
    }
    freeaddrinfo(lResult);
    return lAddresses;
}

TcSystem& System() {
    static TcSystem sSystem;
    return sSystem;
}

} // namespace vor
