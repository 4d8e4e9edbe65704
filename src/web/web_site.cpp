/*
 * Picks the web site that answers a host and URL, and supplies the access rules of a folder in it.
 * Rules are read per folder, merged with those of the folders above unless a folder opts out, and
 * kept in a per-site cache where a null list means no rules. Each thread also remembers its last
 * answer, good while the site's version stands, so a change to the cache must take a new version.
 * Loading and flushing take the loading lock before the cache lock. Adding a site publishes a new
 * copy of the site list, which lookups by host read without locking.
 */
#include "web/web_site.hpp"

#include <chrono>
#include <filesystem>

#include "core/exceptions.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"
#include "web/web_util.hpp"

namespace vor {

namespace {

// the versions of all sites' access-list caches come from one counter: a site
// made where another was never has a version the other had
std::atomic<uint64_t> gAccessListsVersions{0};

uint64_t NextAccessListsVersion() noexcept {
    // Relaxed order is enough, since only the uniqueness of the number counts here.
    return gAccessListsVersions.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The folder whose list this thread found in a site's cache last: a stream of
// requests in one folder takes no lock for its rules (the version tells
// whether the cache is still the one it was found in).
struct TLastAccessList {
    // Compared by address and not followed by Holds, so it may outlast the site it points at.
    const TcWebSite* Site = nullptr;
    // Versions handed out start at 1, so a fresh entry with 0 holds for no site.
    uint64_t Version = 0;
    std::string Folder;
    // May be null, which is a remembered answer too: the folder has no rules.
    std::shared_ptr<TcLockIniStringList> List;
    //! A folder that is not there has its parent's rules, looked up again after
    //! this (a second later: it may be made); a cached folder's holds until the
    //! version changes.
    std::chrono::steady_clock::time_point Until = std::chrono::steady_clock::time_point::max();
    // The clock is read only for an entry with a time limit; one that stands until the version
    // changes costs just the comparisons.
    bool Holds(const TcWebSite* aSite, uint64_t aVersion, std::string_view aFolder) const {
        return Site == aSite && Version == aVersion && Folder == aFolder &&
               (Until == std::chrono::steady_clock::time_point::max() ||
                std::chrono::steady_clock::now() < Until);
    }
};

// One entry per thread, so it needs no lock. GetAccessList calls itself for parent folders and
// writes this same entry on the way.
TLastAccessList& LastAccessList() {
    thread_local TLastAccessList last;
    return last;
}

// "/a/b//" becomes "/a/b", while a lone "/" stays. The result points into the caller's text.
std::string_view TrimmedFolder(std::string_view aFolder) {
    while (aFolder.size() > 1 && aFolder.back() == '/')
        aFolder.remove_suffix(1);
    return aFolder;
}

// "/a/b" gives "/a"; "/a" and a name without a slash give an empty string.
std::string ParentFolder(const std::string& aFolder) {
    size_t slash = aFolder.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : aFolder.substr(0, slash);
}

// Fills the gaps of aChild from aParent; what the child sets itself wins. An empty value counts as
// not set, so a child cannot blank out a parent's entry. The child must not be in the cache yet,
// as it is changed here without the cache lock.
void Inherit(TcIniStringList& aChild, TcIniStringList& aParent) {
    if (aChild.ReadString("Settings", "InheritFromParent", "Y") != "Y") return;
    for (const char* key : {"BrowseDirectory", "RedirectTo", "Realm"}) {
        std::string mine = aChild.ReadString("Settings", key, "");
        std::string theirs = aParent.ReadString("Settings", key, "");
        if (mine.empty() && !theirs.empty()) aChild.WriteString("Settings", key, theirs);
    }
    for (const char* section : {"Expire", "AllowedFiles", "HTTP Authentication", "AllowedIPs"}) {
        TStringList lines;
        aParent.ReadSectionValues(section, lines);
        for (int i = 0; i < lines.Count(); ++i) {
            // A line without a name is its own key, so plain entries are merged like name=value
            // pairs.
            std::string name = lines.Names(i).empty() ? lines[i] : lines.Names(i);
            if (aChild.ReadString(section, name, "").empty())
                aChild.WriteString(section, name, lines.ValueFromIndex(i));
        }
    }
}

} // namespace

// Walks both texts once and, on a mismatch, goes back to the last '*' and lets it take one
// character more. Mask "*ab" on "aab": the star first takes nothing, 'b' fails against the second
// 'a', the star then takes one 'a' and "ab" fits. Earlier stars need no second try.
bool MatchesWildcard(std::string_view aMask, std::string_view aText, bool aFold) {
    auto same = [aFold](char a, char b) {
        return aFold ? std::toupper(static_cast<unsigned char>(a)) ==
                           std::toupper(static_cast<unsigned char>(b))
                     : a == b;
    };
    size_t m = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < aText.size()) {
        // A '*' in the mask is kept out of the plain comparison, or a '*' in the text would use it
        // up as an ordinary character.
        if (m < aMask.size() && (aMask[m] == '?' || (aMask[m] != '*' && same(aMask[m], aText[t])))) {
            ++m;
            ++t;
        } else if (m < aMask.size() && aMask[m] == '*') {
            star = m++;
            mark = t;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the mask may only be stars: "a*" matches "a".
    while (m < aMask.size() && aMask[m] == '*')
        ++m;
    return m == aMask.size();
}

// Case is ignored. A name without a dot gets one at its end, so "README" is tested as "README."
// and fits "*." but not "*.txt".
bool MatchesFileMask(std::string_view aMask, std::string_view aFileName) {
    if (aMask.empty() || aMask == "*" || aMask == "*.*") return true;
    std::string name(aFileName);
    if (name.find('.') == std::string::npos) name += '.';
    return MatchesWildcard(aMask, name, true);
}

bool MatchesAddressMask(std::string_view aMask, std::string_view aAddress) {
    return aMask == "*" || MatchesWildcard(aMask, aAddress, false);
}

TcWebSite::TcWebSite(std::string_view aIdentifier, std::string_view aHosts, std::string_view aBaseURL,
                     std::string_view aDefaultPool, std::string_view aRootFolder, uint32_t aStatsID,
                     bool aIsDefaultSite, bool aAcceptSessionFromOtherSite)
    : fIdentifier(aIdentifier), fBaseURL(LowerCase(aBaseURL)), fDefaultPool(aDefaultPool),
      fRootFolder(ExpandPath(aRootFolder)), fStatsID(aStatsID), fIsDefaultSite(aIsDefaultSite),
      fAcceptSessionFromOtherSite(aAcceptSessionFromOtherSite),
      fAccessListsVersion(NextAccessListsVersion()) {
    // Set before the first host goes in, since Matches looks hosts up with Find.
    fHosts.SetSorted(true);
    size_t start = 0;
    std::string hosts(aHosts);
    // Splits at commas and skips blank parts: "a.org, b.org," gives A.ORG and B.ORG. The "<=" lets
    // an empty text or a trailing comma end in one blank part.
    while (start <= hosts.size()) {
        size_t comma = hosts.find(',', start);
        std::string host = UpperCase(
            Trim(hosts.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (!host.empty()) fHosts.Add(host);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Without hosts Matches fails for every request, so the site can be reached by host only as
    // the fallback of TcWebSites::Find.
    if (fHosts.Count() == 0) fIsDefaultSite = true;
}

TcWebSite::TcWebSite(std::string_view aIdentifier, std::string_view aRootFolder,
                     std::string_view aDefaultPool)
    : TcWebSite(aIdentifier, "", "", aDefaultPool, aRootFolder) {}

TcWebSite::~TcWebSite() = default;

// Hosts are stored in upper case and the base URL in lower case, so both arguments are folded the
// same way: base "/shop" takes "/Shop/cart". The host must come without its port.
bool TcWebSite::Matches(std::string_view aHost, std::string_view aURL) const {
    int index;
    if (!fHosts.Find(UpperCase(aHost), index)) return false;
    return fBaseURL.empty() || LowerCase(aURL).rfind(fBaseURL, 0) == 0;
}

// Runs the site's script, if there is one, with the settings cleared and writable. A standard
// exception is logged and not passed on; settings made up to then stay.
void TcWebSite::Initialize(TcWebManager& aWebManager) {
    std::string script = fRootFolder + "/System/WebsiteInitialization.hpas";
    std::error_code error;
    if (std::filesystem::is_regular_file(script, error)) {
        fSettings.SetReadOnly(false);
        fSettings.Clear();
        try {
            TcWebConnectionScriptable connection(aWebManager, this);
            auto scripter = CreateWebScripter(fIdentifier + "_InitWebsite", connection, aWebManager.Pools());
            scripter->Init(script);
            scripter->SetScriptText(LoadFileToString(script));
            scripter->InternalExecute();
        } catch (const std::exception& e) {
            aWebManager.AddLog(TWebLog::wlError, Format("Error initializing website %s: %s",
                                                        {fIdentifier, std::string(e.what())}));
        }
        // Placed after the catch, so the settings are closed again when the script fails too.
        fSettings.SetReadOnly(true);
    }
    FlushAccessList();
}

// Tries this thread's entry, then the cache, then the loading of the list. For root "/srv/www",
// folder "/srv/www/a/b" asks for "/srv/www/a", that for the root, and the root for the default
// list, so each parent is already fully merged when its child inherits.
std::shared_ptr<TcLockIniStringList> TcWebSite::GetAccessList(TcWebManager& aWebManager,
                                                              std::string_view aFolder,
                                                              std::string_view aCustomAccessList) {
    std::string_view trimmed = TrimmedFolder(aFolder);
    TLastAccessList& last = LastAccessList();
    const uint64_t version = fAccessListsVersion.load(std::memory_order_acquire);
    if (aCustomAccessList.empty() && last.Holds(this, version, trimmed)) return last.List;
    const std::string folder(trimmed);
    // the folder as it stands: file names differ by case here, and a list
    // cached under another spelling must not stand for this folder's rules
    const std::string& key = folder;
    {
        // a cached list is found under the shared lock: requests of all threads at once
        std::shared_lock shared(fAccessCacheLock);
        auto cached = fAccessLists.find(key);
        if (cached != fAccessLists.end()) {
            if (aCustomAccessList.empty()) {
                last.Site = this;
                // Read again under the shared lock: versions change under the exclusive one, so
                // this number belongs to the very cache the list was found in.
                last.Version = fAccessListsVersion.load(std::memory_order_relaxed);
                last.Folder = key;
                last.List = cached->second;
                last.Until = std::chrono::steady_clock::time_point::max();
            }
            return cached->second;
        }
    }
    bool isDefault = folder == kDefaultAccessFolder;
    std::error_code error;
    // A folder that does not exist has its parent's rules and is not cached:
    // requests for missing files in made-up folders never grow the cache. The
    // thread keeps the answer for a second, as for the other optional files,
    // so that a stream of them neither looks at the folders nor takes the lock.
    if (!isDefault && aCustomAccessList.empty() && folder.size() > fRootFolder.size() &&
        !SameText(folder, fRootFolder + "/SERVERINFO") && !std::filesystem::is_directory(folder, error)) {
        std::shared_ptr<TcLockIniStringList> parent = GetAccessList(aWebManager, ParentFolder(folder));
        last.Site = this;
        // The version from before the lookup: if the parent had to be loaded or a flush came
        // between, the entry is already out of date and the next request looks again.
        last.Version = version;
        last.Folder = folder;
        last.List = parent;
        last.Until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        return parent;
    }
    // loading holds the loading lock (re-entered for the parents), and
    // changes the cache under the cache lock
    std::lock_guard lock(fAccessLock);
    {
        // Another thread may have loaded this folder while this one waited for the loading lock.
        // The block ends the shared lock before the exclusive one is taken below.
        std::shared_lock shared(fAccessCacheLock);
        auto cached = fAccessLists.find(key);
        if (cached != fAccessLists.end()) return cached->second;
    }
    // and the folders that do exist are bounded too: a full cache starts again
    if (fAccessLists.size() >= kMaxCachedAccessLists) {
        // Released at the end of this block, as the parent lookups below take the same lock. Lists
        // still in use live on through their shared pointers.
        std::unique_lock exclusive(fAccessCacheLock);
        fAccessLists.clear();
        fAccessListsVersion = NextAccessListsVersion();
    }
    auto list = std::make_shared<TcLockIniStringList>();
    if (!aCustomAccessList.empty())
        list->SetText(aCustomAccessList);
    else if (!isDefault && std::filesystem::is_regular_file(folder + "/.access", error))
        list->LoadFromFile(folder + "/.access");
    else if (!isDefault && SameText(folder, fRootFolder + "/SERVERINFO"))
        list->SetText(aWebManager.ServerInfoAccessText());
    else if (isDefault)
        list->SetText(aWebManager.DefaultAccessText());
    if (!isDefault) {
        std::shared_ptr<TcLockIniStringList> parent;
        if (SameText(folder, fRootFolder))
            parent = GetAccessList(aWebManager, kDefaultAccessFolder);
        else if (folder.size() > fRootFolder.size())
            parent = GetAccessList(aWebManager, ParentFolder(folder));
        if (parent) Inherit(*list, *parent);
    }
    // The null is cached as well, so a folder without rules is not read again on each request.
    if (list->Sections().Count() == 0) list.reset();
    std::unique_lock exclusive(fAccessCacheLock);
    fAccessLists[key] = list;
    // Changed together with the map; every thread's remembered entry for this site lapses,
    // including parent rules kept for a folder that was missing.
    fAccessListsVersion = NextAccessListsVersion();
    return list;
}

// The reference is to a variable of this thread that a later lookup may overwrite; copy the
// pointer to keep the list longer.
const std::shared_ptr<TcLockIniStringList>& TcWebSite::RequestAccessList(TcWebManager& aWebManager,
                                                                         std::string_view aFolder) {
    const TLastAccessList& last = LastAccessList();
    if (last.Holds(this, fAccessListsVersion.load(std::memory_order_acquire), TrimmedFolder(aFolder)))
        return last.List;
    // (a list just loaded is not the one remembered: a flush may have come since)
    thread_local std::shared_ptr<TcLockIniStringList> found;
    found = GetAccessList(aWebManager, aFolder);
    return found;
}

size_t TcWebSite::CachedAccessListCount() {
    std::shared_lock lock(fAccessCacheLock);
    return fAccessLists.size();
}

void TcWebSite::FlushAccessList() {
    // Waits for a load in progress, which could otherwise store a list read before the flush into
    // the emptied cache.
    std::lock_guard lock(fAccessLock);
    std::unique_lock exclusive(fAccessCacheLock);
    fAccessLists.clear();
    fAccessListsVersion = NextAccessListsVersion();
}

void TcWebSite::AddDataTransferTotalBytes(int32_t aSize) {
    fDataTransferTotalBytes.Add(aSize);
}

// Takes ownership of the site and publishes a fresh pointer list. Earlier lists are kept in
// fFoundLists, because a Find in another thread may still be walking one.
TcWebSite& TcWebSites::Add(std::unique_ptr<TcWebSite> aWebSite) {
    std::unique_lock lock(fLock);
    fList.push_back(std::move(aWebSite));
    auto found = std::make_unique<std::vector<TcWebSite*>>();
    for (const auto& site : fList)
        found->push_back(site.get());
    fFound.store(found.get(), std::memory_order_release);
    fFoundLists.push_back(std::move(found));
    return *fList.back();
}

int TcWebSites::Count() const {
    std::shared_lock lock(fLock);
    return static_cast<int>(fList.size());
}

TcWebSite* TcWebSites::Site(int aIndex) const {
    std::shared_lock lock(fLock);
    return aIndex >= 0 && aIndex < static_cast<int>(fList.size()) ? fList[static_cast<size_t>(aIndex)].get()
                                                                  : nullptr;
}

TcWebSite* TcWebSites::FindIdentifier(std::string_view aIdentifier) const {
    std::shared_lock lock(fLock);
    for (const auto& site : fList)
        if (SameText(site->Identifier(), aIdentifier)) return site.get();
    return nullptr;
}

// The first match in order of adding wins, so a site with a base URL must be added before one
// without on the same host. Null when nothing fits and no default is allowed or present.
TcWebSite* TcWebSites::Find(std::string_view aHost, std::string_view aDocument, bool aAllowDefault) const {
    std::string host(aHost);
    if (!host.empty() && host[0] == '[') {
        size_t close = host.find(']');
        // "[::1]:8080" has its bracket at 4, so three characters from 1 give "::1"; cutting at the
        // first colon would break such an address.
        host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    // Pairs with the release store in Add, so the list is seen complete. Null until the first site
    // is added.
    const std::vector<TcWebSite*>* sites = fFound.load(std::memory_order_acquire);
    if (sites == nullptr) return nullptr;
    TcWebSite* fallback = nullptr;
    for (TcWebSite* site : *sites) {
        if (site->Matches(host, aDocument)) return site;
        // Goes on after a default site, since a later one may match exactly; of several defaults
        // the last is kept.
        if (site->IsDefaultSite()) fallback = site;
    }
    return aAllowDefault ? fallback : nullptr;
}

void TcWebSites::FlushAccessLists() {
    // Keeps Add out during the walk; each site takes its own two locks inside this one.
    std::shared_lock lock(fLock);
    for (const auto& site : fList)
        site->FlushAccessList();
}

void TcWebSites::ClearDataTransferTotalBytes() {
    std::shared_lock lock(fLock);
    for (const auto& site : fList)
        site->SetDataTransferTotalBytes(0);
}

} // namespace vor
