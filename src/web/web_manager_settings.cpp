// The web manager's settings file, the server state of a planned
// maintenance window, the locale of the request threads and the 404 log.
//
// The settings file is an ini file: [Settings] holds the single values
// (Booleans as 1/0, access texts with their line breaks as "<br>", dates as
// "yyyy-mm-dd hh:nn:ss"), the sections SearchEngineUserAgents,
// IgnorePageHitFileExtensions and Ignored404URLs one entry per line under
// the keys 0, 1, 2 ... Unreadable values keep their defaults.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/ini_string_list.hpp"
#include "core/streams.hpp"
#include "web/locale_formats.hpp"
#include "web/page_engines.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_util.hpp"

namespace vor {

namespace {

constexpr const char* kSettings = "Settings";
// LoadSettings and SaveSettings pair these names by index with their own three lists, so the order
// here, in the setter calls of LoadSettings and in the initialiser of SaveSettings must stay the
// same.
constexpr const char* kListSections[] = {"SearchEngineUserAgents", "IgnorePageHitFileExtensions",
                                         "Ignored404URLs"};

// Linux's readlink writes no terminating zero, so the string is built from the returned length.
// When the link cannot be read, the bare fallback name leads SettingsFileNameOf to
// "vorwebserverSettings.ini" without a folder.
std::string ProgramPath() {
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string("vorwebserver");
}

// Works on its own copy of the text. aFrom must not be empty: an empty pattern is found at every
// position and the loop would not end.
std::string Replace(std::string aText, std::string_view aFrom, std::string_view aTo) {
    size_t at = 0;
    while ((at = aText.find(aFrom, at)) != std::string::npos) {
        aText.replace(at, aFrom.size(), aTo);
        // The search goes on behind the inserted text, so a replacement that contains aFrom is not
        // replaced again.
        at += aTo.size();
    }
    return aText;
}

// Zero stands for "no date" and is written as "0". DateTimeOfText finds only one of its six
// numbers in that and returns 0 again, so an unset date survives saving and loading.
std::string DateTimeText(TDateTime aValue) {
    return aValue == 0 ? std::string("0") : FormatFixedDateTime("yyyy-mm-dd hh:nn:ss", aValue);
}

// All six numbers are required: "2024-05-01" yields three and gives 0, as does an impossible date
// such as month 13. The result counts days with the time as the fraction, so 12:00:00 adds 0.5.
TDateTime DateTimeOfText(const std::string& aText) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(aText.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
        return 0;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time)) return 0;
    return date + time;
}

// Any integer except 0 counts as true, so a hand-written 2 also switches a setting on, and the
// next save turns it into 1.
bool ReadBool(TcIniStringList& aIni, const char* aKey, bool aDefault) {
    return aIni.ReadInteger(kSettings, aKey, aDefault ? 1 : 0) != 0;
}

void WriteBool(TcIniStringList& aIni, const char* aKey, bool aValue) {
    aIni.WriteString(kSettings, aKey, aValue ? "1" : "0");
}

} // namespace

// ---- access texts, lists and small settings ------------------------------------------

std::string TcWebManager::DefaultAccessText() const {
    // The string is copied while the lock is held, so the caller can go on using its copy while
    // another thread sets a new text. The other string getters here work the same way.
    std::lock_guard lock(fSettingsLock);
    return fDefaultAccessText;
}

void TcWebManager::SetDefaultAccessText(std::string aText) {
    std::lock_guard lock(fSettingsLock);
    fDefaultAccessText = std::move(aText);
}

std::string TcWebManager::ServerInfoAccessText() const {
    std::lock_guard lock(fSettingsLock);
    return fServerInfoAccessText;
}

void TcWebManager::SetServerInfoAccessText(std::string aText) {
    std::lock_guard lock(fSettingsLock);
    fServerInfoAccessText = std::move(aText);
}

// Builds the form that the setter splits again. With nothing set this is "=", which splits back
// into two empty strings.
std::string TcWebManager::IgnoreMaxConnectionsPerSessionPermission() const {
    std::lock_guard lock(fSettingsLock);
    return fIgnoreName + "=" + fIgnoreValue;
}

std::string TcWebManager::IgnoreMaxConnectionsPerSessionPermissionName() const {
    std::lock_guard lock(fSettingsLock);
    return fIgnoreName;
}

std::string TcWebManager::IgnoreMaxConnectionsPerSessionPermissionValue() const {
    std::lock_guard lock(fSettingsLock);
    return fIgnoreValue;
}

std::string TcWebManager::CookieSessionName() const {
    std::lock_guard lock(fSettingsLock);
    return fCookieSessionName;
}

void TcWebManager::SetCookieSessionName(std::string aName) {
    std::lock_guard lock(fSettingsLock);
    fCookieSessionName = std::move(aName);
}

// Splits at the first '=' only: "group=a=b" gives the name "group" and the value "a=b". Without
// '=' the position is npos, so substr takes the whole text as the name and the value becomes
// empty. Nothing is trimmed.
void TcWebManager::SetIgnoreMaxConnectionsPerSessionPermission(std::string_view aText) {
    std::lock_guard lock(fSettingsLock);
    size_t eq = aText.find('=');
    fIgnoreName = std::string(aText.substr(0, eq));
    fIgnoreValue = eq == std::string_view::npos ? std::string() : std::string(aText.substr(eq + 1));
}

// Hands out a separate list, which the caller can walk without the lock. Changing it has no effect
// until it is given to SetIgnored404URLs.
TStringList TcWebManager::Ignored404URLs() const {
    std::lock_guard lock(fSettingsLock);
    TStringList copy;
    copy.Assign(fIgnored404URLs);
    return copy;
}

// Replaces the whole list. Entries are trimmed and blank ones dropped, so an empty line in the
// settings does not become a pattern.
void TcWebManager::SetIgnored404URLs(const TStringList& aPatterns) {
    std::lock_guard lock(fSettingsLock);
    fIgnored404URLs.Clear();
    fIgnored404URLs.SetSorted(true);
    for (int i = 0; i < aPatterns.Count(); ++i)
        if (!Trim(aPatterns[i]).empty()) fIgnored404URLs.Add(Trim(aPatterns[i]));
    // Add404Log tests this flag before it takes the lock, so it has to be refreshed whenever the
    // list changes; a stale false would switch all patterns off.
    fAnyIgnored404URLs = fIgnored404URLs.Count() > 0;
}

TStringList TcWebManager::IgnorePageHitFileExtensions() const {
    std::lock_guard lock(fSettingsLock);
    TStringList copy;
    copy.Assign(fIgnorePageHitFileExtensions);
    return copy;
}

void TcWebManager::SetIgnorePageHitFileExtensions(const TStringList& aExtensions) {
    std::lock_guard lock(fSettingsLock);
    fIgnorePageHitFileExtensions.Clear();
    fIgnorePageHitFileExtensions.SetSorted(true);
    for (int i = 0; i < aExtensions.Count(); ++i) {
        // Stored in lower case because IsIgnoredPageHitExtension lowers its argument too: " .JPG "
        // is kept as ".jpg" and matches a request for ".Jpg".
        std::string extension = LowerCase(Trim(aExtensions[i]));
        if (!extension.empty()) fIgnorePageHitFileExtensions.Add(extension);
    }
}

// The argument is lowered but neither trimmed nor given or stripped of a dot, so the configured
// entries must be in the form in which callers pass the extension.
bool TcWebManager::IsIgnoredPageHitExtension(std::string_view aExtension) const {
    std::lock_guard lock(fSettingsLock);
    return fIgnorePageHitFileExtensions.IndexOf(LowerCase(aExtension)) >= 0;
}

std::string TcWebManager::ReversedProxyIP4Hostname() const {
    std::lock_guard lock(fSettingsLock);
    return fReversedProxyIP4Hostname;
}

// Stores the name only. ReversedProxyIP4 goes on returning the previous address until
// ResolveReversedProxyIP runs, as it does at the end of SaveSettings and within LoadSettings.
void TcWebManager::SetReversedProxyIP4Hostname(std::string aHostName) {
    std::lock_guard lock(fSettingsLock);
    fReversedProxyIP4Hostname = std::move(aHostName);
}

std::string TcWebManager::ReversedProxyIP4() const {
    std::lock_guard lock(fSettingsLock);
    return fReversedProxyIP4;
}

// Copies the host name out first and looks it up without holding fSettingsLock, because a name
// lookup can take seconds and would block every reader of a setting. Only the result is stored
// under the lock. An empty host name clears the address.
void TcWebManager::ResolveReversedProxyIP() {
    std::string host = ReversedProxyIP4Hostname();
    std::string address;
    if (!host.empty()) {
        addrinfo hints{};
        // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in and the
        // INET_ADDRSTRLEN buffer below correct. Of several addresses the first one is taken.
        hints.ai_family = AF_INET;
        addrinfo* info = nullptr;
        int error = getaddrinfo(host.c_str(), nullptr, &hints, &info);
        if (error == 0 && info) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(info->ai_addr)->sin_addr, text, sizeof text);
            address = text;
            freeaddrinfo(info);
        } else {
            // After a failed lookup the configured text itself is kept, so fReversedProxyIP4 does
            // not necessarily hold a numeric address.
            address = host;
            AddLog(TWebLog::wlError,
                   Format("Error setting reversedProxyIP4L %s", {std::string(gai_strerror(error))}));
        }
    }
    std::lock_guard lock(fSettingsLock);
    fReversedProxyIP4 = address;
}

std::string TcWebManager::LocaleOverride() const {
    std::lock_guard lock(fSettingsLock);
    return fLocaleOverride;
}

void TcWebManager::SetLocaleOverride(const std::string& aValue) {
    // An unchanged name returns early, so loading the settings again does not load the same locale
    // again.
    if (aValue == LocaleOverride()) return;
    if (aValue.empty()) {
        // request threads keep the formats they had; new ones take the program's
        std::lock_guard lock(fSettingsLock);
        fLocaleOverride.clear();
        fLocaleFormats.reset();
        return;
    }
    // Loaded before the lock is taken, so readers of other settings do not wait for it.
    std::unique_ptr<TcLocaleFormats> formats = TcLocaleFormats::Load(aValue);
    std::lock_guard lock(fSettingsLock);
    if (!formats) {
        fLocaleOverride.clear();
        return;
    }
    fLocaleOverride = aValue;
    // the settings point into their owner's names: one shared object keeps both alive
    std::shared_ptr<TcLocaleFormats> owner(std::move(formats));
    fLocaleFormats = std::shared_ptr<TFormatSettings>(owner, &owner->Settings());
}

// Null when no locale override is in force. The shared pointer keeps the formats alive for its
// holder even if the override is replaced meanwhile.
std::shared_ptr<TFormatSettings> TcWebManager::LocaleFormats() const {
    std::lock_guard lock(fSettingsLock);
    return fLocaleFormats;
}

// Puts the locale's formats on the current thread for the lifetime of this object. fFormats holds
// a share of them, so the raw pointer given to the thread stays valid until the destructor. Create
// and destroy the object on the same thread.
TcRequestFormats::TcRequestFormats(const TcWebManager& aWebManager) : fFormats(aWebManager.LocaleFormats()) {
    fPrevious = fFormats ? SetThreadFormatSettings(fFormats.get()) : nullptr;
}

TcRequestFormats::~TcRequestFormats() {
    // Restores only what the constructor replaced; without an override the thread's formats were
    // not touched.
    if (fFormats) SetThreadFormatSettings(fPrevious);
}

void TcWebManager::FlushScriptCache() {
    // Comes before the folder check because programs held in memory must be dropped even when no
    // cache folder is configured.
    InvalidatePageEngines(); // the programs page-run threads keep are compiled anew too
    if (fCacheFolder.empty()) return;
    // With an error code, a folder that does not exist gives an empty loop instead of an
    // exception, and a file that cannot be removed is skipped. Only ".bin" files directly in the
    // folder are deleted; subfolders are not entered.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fCacheFolder, error)) {
        if (entry.path().extension() == ".bin") std::filesystem::remove(entry.path(), error);
    }
}

void TcWebManager::Add404Log(const TcWebConnection* aConnection, std::string_view aFileName,
                             std::string_view aLine) {
    // Both the connection and its session may be missing. A non-null session implies a non-null
    // connection, which the AddInvalidAccess call below relies on when it reads the client's
    // address.
    TcWebSession* session = aConnection ? aConnection->Session() : nullptr;
    bool searchEngine = session && session->IsSearchEngine();
    // Leaves before the patterns are looked at, so these requests do not appear in
    // fIgnored404Count either.
    if (searchEngine && !fLogSearchEngines404) return;
    bool ignored = false;
    // (without patterns, as most sites have them, a 404 takes no lock for them)
    if (fAnyIgnored404URLs) {
        // The lock covers only the matching, which stops at the first hit; AddInvalidAccess and
        // AddLog run after it is released.
        std::lock_guard lock(fSettingsLock);
        for (int i = 0; i < fIgnored404URLs.Count() && !ignored; ++i)
            ignored = MatchesWildcard(fIgnored404URLs[i], aFileName, true);
    }
    if (ignored) {
        ++fIgnored404Count;
        // a visitor probing for well-known paths pays for it; without a
        // session nothing tells a search engine from a visitor
        if (session && !searchEngine) AddInvalidAccess(aConnection->fClientIP, 1, session->SessionID());
        return;
    }
    AddLog(TWebLog::wl404, aFileName, ": ", aLine, aConnection);
}

// ---- the sites file -------------------------------------------------------------------

void TcWebManager::InitializeWebSites(const TStringList& aSettingsFile) {
    // Reads the common values from [Websites], then one site each from [Website 1] to [Website n],
    // with n taken from NrOfItems. A missing count is 0 and creates no site. The common values are
    // set first so that they are in place when a site is initialised with this manager.
    TcIniStringList ini;
    ini.Assign(aSettingsFile);
    const char* kWebsites = "Websites";
    int32_t count = ini.ReadInteger(kWebsites, "NrOfItems", 0);
    // Sites are numbered from 1, so the default of 0 marks none of them as the default site.
    int32_t defaultSite = ini.ReadInteger(kWebsites, "DefaultSiteNr", 0);
    // An absent or empty value leaves the present folder as it is; the pool name and the system
    // folder below are treated the same way.
    if (std::string folder = ini.ReadString(kWebsites, "CacheFolder", ""); !folder.empty())
        fCacheFolder = folder;
    if (std::string pool = ini.ReadString(kWebsites, "StatsDBPool", ""); !pool.empty())
        SetStatsDBPoolName(pool);
    if (std::string folder = ini.ReadString(kWebsites, "SystemFolder", ""); !folder.empty())
        fSystemFolder = folder;
    std::string denyFile = ini.ReadString(kWebsites, "DenySessionHTMLFile", "");
    // The keys that are read as site properties. Whatever else stands in a site's section goes to
    // AdditionalInformation, so a newly read key must be added here or it will show up there as
    // well.
    static const char* kSiteKeys[] = {"Identifier",
                                      "Hosts",
                                      "BaseURL",
                                      "DBPool",
                                      "RootFolder",
                                      "StatsID",
                                      "AcceptSessionFromOtherSite",
                                      "DenySessionHTMLRootFolder"};
    for (int32_t n = 1; n <= count; ++n) {
        std::string section = Format("Website %d", {n});
        auto site = std::make_unique<TcWebSite>(
            ini.ReadString(section, "Identifier", ""), ini.ReadString(section, "Hosts", ""),
            ini.ReadString(section, "BaseURL", ""), ini.ReadString(section, "DBPool", ""),
            ini.ReadString(section, "RootFolder", ""),
            static_cast<uint32_t>(ini.ReadInteger(section, "StatsID", 0)), n == defaultSite,
            ini.ReadInteger(section, "AcceptSessionFromOtherSite", 1) != 0);
        std::string deny = ini.ReadString(section, "DenySessionHTMLRootFolder", "");
        // The site's own value wins; the one from [Websites] serves sites that have none.
        site->SetDenySessionFile(deny.empty() ? denyFile : deny);
        TStringList values;
        ini.ReadSectionValues(section, values);
        for (int i = 0; i < values.Count(); ++i) {
            std::string name = values.Names(i);
            bool known = false;
            // Names are compared without regard to case, so "hosts" is recognised as "Hosts" and
            // not passed on as additional information.
            for (const char* key : kSiteKeys)
                known = known || SameText(name, key);
            if (!known && !name.empty())
                site->AdditionalInformation().Add(name + "=" + values.ValueFromIndex(i));
        }
        // Initialize comes last, when the site is in the manager's list and has its deny file and
        // additional values.
        AddSite(std::move(site)).Initialize(*this);
    }
}

// ---- the settings file ----------------------------------------------------------------

std::string SettingsFileNameOf(const std::string& aProgramPath) {
    // Trailing digits are dropped so that numbered copies of the program in one folder share a
    // settings file: "/opt/vor/web2" and "/opt/vor/web3" both give "/opt/vor/webSettings.ini". A
    // name made of digits only gives "Settings.ini".
    std::filesystem::path program = aProgramPath;
    std::string base = program.stem().string();
    while (!base.empty() && base.back() >= '0' && base.back() <= '9')
        base.pop_back();
    return (program.parent_path() / (base + "Settings.ini")).string();
}

void TcWebManager::SetConfigFileName(const std::string& aFileName) {
    // A given name is made absolute at once, so a later change of the working directory does not
    // redirect loading or saving.
    fConfigFileName = aFileName.empty() ? SettingsFileNameOf(ProgramPath())
                                        : std::filesystem::absolute(aFileName).lexically_normal().string();
}

TDateTime TcWebManager::MaintenanceStart() const {
    std::lock_guard lock(fSettingsLock);
    return fStartMaintenanceMode;
}

TDateTime TcWebManager::MaintenanceEnd() const {
    std::lock_guard lock(fSettingsLock);
    return fEndMaintenanceMode;
}

// Sets both ends under one lock. Zero for both means that no window is planned.
void TcWebManager::SetMaintenanceWindow(TDateTime aStart, TDateTime aEnd) {
    std::lock_guard lock(fSettingsLock);
    fStartMaintenanceMode = aStart;
    fEndMaintenanceMode = aEnd;
}

// Moves the state on by at most one step per call, judged by the clock: from ssDenyNewSessions to
// ssInMaintenance after the start, and from there to ssRunning after the end. It has to be called
// again for time to have an effect.
void TcWebManager::UpdateServerState() {
    TDateTime now = Now();
    switch (fState.load()) {
    case TcServerState::ssInMaintenance: {
        if (fPools) fPools->CheckFlush(true);
        TDateTime end = MaintenanceEnd();
        // An end of 0 means open-ended: the server then stays in maintenance until an end is set
        // or the state is changed elsewhere.
        if (end > 0 && now > end) {
            SetMaintenanceWindow(0, 0);
            SetState(TcServerState::ssRunning);
        }
        break;
    }
    case TcServerState::ssDenyNewSessions:
        if (now > MaintenanceStart()) {
            // a window whose end passed before it began still gives an hour
            if (now > MaintenanceEnd()) SetMaintenanceWindow(MaintenanceStart(), now + 1.0 / 24.0);
            SetState(TcServerState::ssInMaintenance);
        }
        break;
    // The clock does not move a running server; LoadSettings sets ssDenyNewSessions when the end
    // of a window lies ahead.
    case TcServerState::ssRunning:
        break;
    }
}

void TcWebManager::LoadSettings() {
    if (fConfigFileName.empty()) SetConfigFileName({});
    TcIniStringList ini;
    ini.LoadFromFile(fConfigFileName);
    TStringList lists[3];
    for (int k = 0; k < 3; ++k) {
        TStringList values;
        ini.ReadSectionValues(kListSections[k], values);
        // Accepts numbered and bare lines: "0=.jpg" yields ".jpg", and a line that is just ".jpg"
        // is taken whole.
        for (int i = 0; i < values.Count(); ++i)
            lists[k].Add(values.Names(i).empty() && values[i].find('=') == std::string::npos
                             ? values[i]
                             : values.ValueFromIndex(i));
    }
    SetSearchEngineUserAgents(lists[0]);
    SetIgnorePageHitFileExtensions(lists[1]);
    SetIgnored404URLs(lists[2]);

    fScriptThreshold = ini.ReadInteger(kSettings, "DefaultScriptExecuteElapsedMilliSecondsThreshold", 200);
    // Minutes become fractions of a day: 20 / 1440.0 is about 0.0139, and the 2880 below gives 2
    // days. The divisor must stay a floating-point number, or integer division would turn 20
    // minutes into 0.
    fDefaultSessionTimeout = ini.ReadInteger(kSettings, "DefaultSessionTimeoutMinutes", 20) / 1440.0;
    fDefaultFlushedSessionTimeout =
        ini.ReadInteger(kSettings, "DefaultFlushedSessionTimeoutMinutes", 2880) / 1440.0;
    fMaxPageHitsLog = ini.ReadInteger(kSettings, "MaxPageHitsLog", 500);
    // The built-in text is put into the stored form first, so the outer Replace treats it like a
    // text from the file. A literal "<br>" in a text therefore comes back as a line break.
    SetServerInfoAccessText(Replace(
        ini.ReadString(kSettings, "ServerInfoAccessText", Replace(kServerInfoAccessText, "\r\n", "<br>")),
        "<br>", "\r\n"));
    SetDefaultAccessText(
        Replace(ini.ReadString(kSettings, "DefaultAccess", Replace(kDefaultAccessText, "\r\n", "<br>")),
                "<br>", "\r\n"));
    fEnableGZipCompression = ReadBool(ini, "EnableGZipCompression", true);
    fMaxConnectionsPerSession = ini.ReadInteger(kSettings, "MaxConnectionsPerSession", 5);
    fMaxBytesPerSecondPerSession = ini.ReadInteger(kSettings, "MaxBytesPerSecondPerSession", 0);
    SetIgnoreMaxConnectionsPerSessionPermission(
        ini.ReadString(kSettings, "IgnoreMaxConnectionsPerSessionPermission", ""));
    fConnectionReadTimeoutSeconds = ini.ReadInteger(kSettings, "ConnectionReadTimeoutSeconds", 180);
    fConnectionKeepAliveTimeoutSeconds = ini.ReadInteger(kSettings, "ConnectionKeepAliveTimeoutSeconds", 10);
    fGenerateAllowAllRobotsTxtOn404 = ReadBool(ini, "GenerateAllowAllRobotsTxtOn404", true);
    fGenerateEmptyFavIconIcoOn404 = ReadBool(ini, "GenerateEmptyFavIconIcoOn404", true);
    fLogSearchEngines404 = ReadBool(ini, "LogSearchEngines404", false);
    // The default covers a missing key, the check below a key that is present but blank, so the
    // cookie name is not left empty.
    std::string cookieName = Trim(ini.ReadString(kSettings, "CookieSessionName", "SESSION"));
    SetCookieSessionName(cookieName.empty() ? "SESSION" : cookieName);
    std::string proxy = ini.ReadString(kSettings, "ReversedProxyIP4Hostname", "");
    // A second key is consulted when the first is empty. SaveSettings writes the value under
    // ReversedProxyIP4Hostname, which then takes precedence.
    if (proxy.empty()) proxy = ini.ReadString(kSettings, "ReversedProxyIP", "");
    SetReversedProxyIP4Hostname(proxy);
    ResolveReversedProxyIP();
    SetLocaleOverride(ini.ReadString(kSettings, "Locale", ""));
    // The administrator of the server information: the password comes from the
    // environment or from a file of its own, never from this file.
    fServerInfoPasswordFile = ini.ReadString(kSettings, "ServerInfoPasswordFile", "");
    std::string password;
    if (const char* fromEnvironment = std::getenv("VORWEBSERVER_SERVERINFO_PASSWORD"))
        password = fromEnvironment;
    // An environment variable that is set but empty counts as absent, so the file is still
    // consulted.
    if (password.empty() && !fServerInfoPasswordFile.empty()) {
        std::filesystem::path file = fServerInfoPasswordFile;
        // A relative name is taken from the folder of the settings file, not from the working
        // directory.
        if (file.is_relative()) file = std::filesystem::path(fConfigFileName).parent_path() / file;
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) {
            TStringList lines;
            lines.SetText(LoadFileToString(file.string()));
            // Only the first line counts and it is not trimmed, so blanks around the password
            // belong to it. An empty file leaves the password empty.
            if (lines.Count() > 0) password = lines[0];
        } else {
            AddLog(TWebLog::wlError,
                   Format("The server information password file %s cannot be read.", {file.string()}));
        }
    }
    SetServerInfoAccount(ini.ReadString(kSettings, "ServerInfoUser", "default"), password);
    TDateTime start = DateTimeOfText(ini.ReadString(kSettings, "MaintenanceStart", "0"));
    TDateTime end = DateTimeOfText(ini.ReadString(kSettings, "MaintenanceEnd", "0"));
    SetMaintenanceWindow(start, end);
    // Takes a window from 22:00 to 23:00. Loaded at 21:00, the server denies new sessions; at
    // 22:30 the UpdateServerState call below moves it straight on to maintenance; at 23:30 the
    // window is over and the state is not touched. Unset dates are 0 and have no effect.
    if (Now() < end) SetState(TcServerState::ssDenyNewSessions);
    UpdateServerState();
}

void TcWebManager::SaveSettings() {
    if (fConfigFileName.empty()) SetConfigFileName({});
    TcIniStringList ini;
    // The existing file is read first and changed in place, so keys and sections that this method
    // does not write are carried over.
    ini.LoadFromFile(fConfigFileName);
    TStringList lists[3] = {SearchEngineUserAgents(), IgnorePageHitFileExtensions(), Ignored404URLs()};
    for (int k = 0; k < 3; ++k) {
        // Erased before writing because the entries are numbered: when a list shrinks from five to
        // three entries, the keys 3 and 4 would otherwise remain and be loaded again.
        ini.EraseSection(kListSections[k]);
        ini.GetSection(kListSections[k]);
        for (int i = 0; i < lists[k].Count(); ++i)
            ini.WriteString(kListSections[k], std::to_string(i), lists[k][i]);
    }
    ini.WriteInteger(kSettings, "DefaultScriptExecuteElapsedMilliSecondsThreshold", fScriptThreshold);
    // Rounded, not truncated: the timeout is kept as a fraction of a day, and 20 minutes may come
    // back as 19.999..., which a plain cast would save as 19.
    ini.WriteInteger(kSettings, "DefaultSessionTimeoutMinutes",
                     static_cast<int32_t>(std::llround(fDefaultSessionTimeout * 1440.0)));
    ini.WriteInteger(kSettings, "DefaultFlushedSessionTimeoutMinutes",
                     static_cast<int32_t>(std::llround(fDefaultFlushedSessionTimeout * 1440.0)));
    ini.WriteInteger(kSettings, "MaxPageHitsLog", fMaxPageHitsLog);
    // An ini value occupies a single line, so line breaks have to be encoded before writing;
    // LoadSettings reverses this.
    ini.WriteString(kSettings, "ServerInfoAccessText", Replace(ServerInfoAccessText(), "\r\n", "<br>"));
    ini.WriteString(kSettings, "DefaultAccess", Replace(DefaultAccessText(), "\r\n", "<br>"));
    WriteBool(ini, "EnableGZipCompression", fEnableGZipCompression);
    ini.WriteInteger(kSettings, "MaxConnectionsPerSession", fMaxConnectionsPerSession);
    ini.WriteInteger(kSettings, "MaxBytesPerSecondPerSession", fMaxBytesPerSecondPerSession);
    ini.WriteString(kSettings, "IgnoreMaxConnectionsPerSessionPermission",
                    IgnoreMaxConnectionsPerSessionPermission());
    ini.WriteInteger(kSettings, "ConnectionReadTimeoutSeconds", fConnectionReadTimeoutSeconds);
    ini.WriteInteger(kSettings, "ConnectionKeepAliveTimeoutSeconds", fConnectionKeepAliveTimeoutSeconds);
    WriteBool(ini, "GenerateAllowAllRobotsTxtOn404", fGenerateAllowAllRobotsTxtOn404);
    WriteBool(ini, "GenerateEmptyFavIconIcoOn404", fGenerateEmptyFavIconIcoOn404);
    WriteBool(ini, "LogSearchEngines404", fLogSearchEngines404);
    ini.WriteString(kSettings, "CookieSessionName", CookieSessionName());
    ini.WriteString(kSettings, "ReversedProxyIP4Hostname", ReversedProxyIP4Hostname());
    ini.WriteString(kSettings, "Locale", LocaleOverride());
    ini.WriteString(kSettings, "ServerInfoUser", ServerInfoUser());
    // Only the file's name is written back, as it was configured and possibly relative; the
    // password itself is not saved.
    ini.WriteString(kSettings, "ServerInfoPasswordFile", fServerInfoPasswordFile);
    ini.WriteString(kSettings, "MaintenanceStart", DateTimeText(MaintenanceStart()));
    ini.WriteString(kSettings, "MaintenanceEnd", DateTimeText(MaintenanceEnd()));
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(fConfigFileName).parent_path(), error);
    // written beside the file and renamed, so a crash never leaves half a file
    std::string temporary = fConfigFileName + ".tmp";
    ini.SaveToFile(temporary);
    // Replaces the old settings in one step, which needs both names on the same file system. This
    // overload throws on failure, so the two refreshing calls below run only after a successful
    // save.
    std::filesystem::rename(temporary, fConfigFileName);
    // The host name may have been changed through its setter, which does not look it up; the
    // address is brought up to date here.
    ResolveReversedProxyIP();
    UpdateServerState();
}

} // namespace vor
