// A web site: one virtual host of the page engine, with the host names that
// reach it, an optional base URL, its database pool, its root folder on disk
// and the access rules of its folders.
//
// Access rules are `.access` files (ini text) in the site's folders:
// [Settings] InheritFromParent, BrowseDirectory, RedirectTo, Realm;
// [Expire] mask=minutes; [HTTP Authentication] user=password;
// [AllowedIPs] mask=Y|N; [AllowedFiles] mask=Y|N|name=value; [Redirect]
// mask=URL. A folder inherits what it leaves open from its parent, the root
// from the manager's default access text. Lists are cached per folder until
// the next flush.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/cache.hpp"
#include "core/ini_string_list.hpp"
#include "core/strings.hpp"
#include "core/thread_counter.hpp"

namespace vor {

class TcWebManager;

inline constexpr const char* kDefaultAccessFolder = "DefaultAccess";
//! At most this many folders keep their access list in the cache.
inline constexpr size_t kMaxCachedAccessLists = 4096;
inline constexpr const char* kDefaultAccessText = "[Expire]\r\n*.html=1440\r\n*=10080";
inline constexpr int32_t kDataTransferRestart = 2126008810;

//! '*' any run, '?' one character; an empty mask, "*" and "*.*" match all;
//! file names without a dot get one for the match. Case is ignored.
bool MatchesFileMask(std::string_view aMask, std::string_view aFileName);
//! The whole of aText against "*" (any run) and "?" (one character); aFold folds ASCII case.
bool MatchesWildcard(std::string_view aMask, std::string_view aText, bool aFold);
//! The same wildcards on an address, with case.
bool MatchesAddressMask(std::string_view aMask, std::string_view aAddress);

class TcWebSite {
public:
    TcWebSite(std::string_view aIdentifier, std::string_view aHosts, std::string_view aBaseURL,
              std::string_view aDefaultPool, std::string_view aRootFolder, uint32_t aStatsID = 0,
              bool aIsDefaultSite = true, bool aAcceptSessionFromOtherSite = true);
    //! A site for every host, rooted at aRootFolder.
    TcWebSite(std::string_view aIdentifier, std::string_view aRootFolder, std::string_view aDefaultPool = {});
    ~TcWebSite();
    TcWebSite(const TcWebSite&) = delete;
    TcWebSite& operator=(const TcWebSite&) = delete;

    bool Matches(std::string_view aHost, std::string_view aURL) const;
    //! Runs System/WebsiteInitialization.hpas when the site has one (errors are
    //! logged), clears the cache of access lists.
    void Initialize(TcWebManager& aWebManager);
    //! The folder's rules (nullptr: none); aCustomAccessList replaces its file.
    std::shared_ptr<TcLockIniStringList> GetAccessList(TcWebManager& aWebManager, std::string_view aFolder,
                                                       std::string_view aCustomAccessList = {});
    //! `GetAccessList` of a request's folder, held for the calling thread until
    //! its next call: asked for every request, it changes no count of the
    //! list's owners (a count that all threads would take from each other).
    const std::shared_ptr<TcLockIniStringList>& RequestAccessList(TcWebManager& aWebManager,
                                                                  std::string_view aFolder);
    void FlushAccessList();
    size_t CachedAccessListCount();
    void AddDataTransferTotalBytes(int32_t aSize);

    const std::string& Identifier() const noexcept { return fIdentifier; }
    const TStringList& Hosts() const noexcept { return fHosts; }
    const std::string& BaseURL() const noexcept { return fBaseURL; }
    const std::string& DefaultPool() const noexcept { return fDefaultPool; }
    void SetDefaultPool(std::string aPool) { fDefaultPool = std::move(aPool); }
    //! Absolute, without a final separator.
    const std::string& RootFolder() const noexcept { return fRootFolder; }
    uint32_t StatsID() const noexcept { return fStatsID; }
    bool IsDefaultSite() const noexcept { return fIsDefaultSite; }
    bool AcceptSessionFromOtherSite() const noexcept { return fAcceptSessionFromOtherSite; }
    //! The bytes sent and received for the site's requests without a session;
    //! past `kDataTransferRestart` the count starts again from 0.
    int32_t DataTransferTotalBytes() const noexcept {
        return static_cast<int32_t>(fDataTransferTotalBytes.Sum() % (int64_t{kDataTransferRestart} + 1));
    }
    void SetDataTransferTotalBytes(int32_t aValue) noexcept { fDataTransferTotalBytes.Reset(aValue); }
    const std::string& DenySessionFile() const noexcept { return fDenySessionHTMLFile; }
    void SetDenySessionFile(std::string aFile) { fDenySessionHTMLFile = std::move(aFile); }
    TStringList& AdditionalInformation() noexcept { return fAdditionalInformation; }
    //! The site's settings that its initialisation script fills (page scripts
    //! see them as WebSite.Settings); read-only once the script has run.
    TcSettings& Settings() noexcept { return fSettings; }
    //! Values page scripts keep for the whole site.
    TcCache& Cache() noexcept { return fCache; }

private:
    std::string fIdentifier;
    TStringList fHosts;
    std::string fBaseURL;
    std::string fDefaultPool;
    std::string fRootFolder;
    uint32_t fStatsID;
    bool fIsDefaultSite;
    bool fAcceptSessionFromOtherSite;
    //! Every request of every thread adds to it: a slot per thread, each on a
    //! cache line of its own, so that the threads (and the fields the look-ups
    //! read) do not take one line from each other.
    TcThreadCounter fDataTransferTotalBytes;
    std::string fDenySessionHTMLFile;
    TStringList fAdditionalInformation;
    TcSettings fSettings{true};
    TcCache fCache{true};
    //! Held while lists are loaded (re-entered for the parent folders); before fAccessCacheLock.
    std::recursive_mutex fAccessLock;
    //! Guards fAccessLists: shared for look-ups, exclusive for changes.
    mutable std::shared_mutex fAccessCacheLock;
    std::map<std::string, std::shared_ptr<TcLockIniStringList>> fAccessLists;
    //! Changes with every change of fAccessLists, unique in the process: what a
    //! thread remembers of the cache holds while it is the same.
    std::atomic<uint64_t> fAccessListsVersion;
};

//! The sites of one server, in the order they were added (owned).
class TcWebSites {
public:
    TcWebSite& Add(std::unique_ptr<TcWebSite> aWebSite);
    int Count() const;
    TcWebSite* Site(int aIndex) const;
    TcWebSite* FindIdentifier(std::string_view aIdentifier) const;
    //! The first site that matches host and document; else the last default
    //! site when aAllowDefault.
    TcWebSite* Find(std::string_view aHost, std::string_view aDocument, bool aAllowDefault) const;
    void FlushAccessLists();
    void ClearDataTransferTotalBytes();

private:
    mutable std::shared_mutex fLock; //!< shared for the look-ups of every request
    std::vector<std::unique_ptr<TcWebSite>> fList;
    //! The sites as `Find` reads them without a lock: a new list with every
    //! site added (sites stay until the end, and so do the earlier lists, which
    //! a look-up may still be reading; sites are few and added at the start).
    std::atomic<const std::vector<TcWebSite*>*> fFound{nullptr};
    std::vector<std::unique_ptr<const std::vector<TcWebSite*>>> fFoundLists; //!< under fLock
};

} // namespace vor
