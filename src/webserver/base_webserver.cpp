/*
 * Answers requests for static files below the root folders of its sites and offers the steps that
 * a derived server builds on. DoCommandGet takes a request, ResolveDocument maps its document to a
 * file and has ProbeBelowRoot check the place, and SendStaticFile, SendDirectory or
 * SendErrorResponse fills in the connection. Sites come from the web manager when there is one,
 * otherwise from the list given to the constructor; each has an entry with its normalised root and
 * an open handle on it. Requests run on several threads, so look-ups are remembered per thread and
 * the shared map of manager sites is locked.
 */
#include "webserver/base_webserver.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <unordered_map>

#include <filesystem>

#include "core/format.hpp"
#include "web/web_manager.hpp"
#include "web/web_site.hpp"
#include "web/web_util.hpp"
#include "webserver/http_listener.hpp"

namespace vor {

namespace fs = std::filesystem;

namespace {

// Paths found missing by the probes for optional files (a folder's 404 page,
// the error pages, a default document), kept by each thread for a second: a
// stream of 404s must not cost several look-ups in the file system each. A
// file that appears is seen at most a second later.
class TMissingPaths {
public:
    // An entry older than a second is erased here, so the caller looks at the disk again and may
    // note the path anew.
    bool Missing(const std::string& aPath) {
        const auto found = fPaths.find(aPath);
        if (found == fPaths.end()) return false;
        if (CoarseSteadyNow() - found->second < std::chrono::seconds(1)) return true;
        fPaths.erase(found);
        return false;
    }
    void Note(const std::string& aPath) {
        // Dropping everything at 256 paths bounds the memory even when each request names another
        // path; the price is a few repeated look-ups.
        if (fPaths.size() >= 256) fPaths.clear();
        fPaths[aPath] = CoarseSteadyNow();
    }

private:
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> fPaths;
};

TMissingPaths& MissingPaths() {
    // One map per thread, so it is read and changed without a lock.
    thread_local TMissingPaths paths;
    return paths;
}

// the serials of the servers made so far (see fSerial)
std::atomic<uint64_t> gServerSerials{0};

// What a thread remembers of the last few entries of the servers' sites it
// looked up (entries stay until their server goes; the serial tells the
// servers apart, also one made where another was): a request finds its
// site without the shared lock that every I/O thread would touch.
template <class TKey, class TValue> class TEntryMemo {
public:
    TValue* Find(uint64_t aSerial, const TKey* aKey) const noexcept {
        for (const TItem& item : fItems) {
            // Both parts must agree: an address may be used again by a later server, but its
            // serial differs. Empty items carry serial 0, which no server has, as the count is
            // raised before it is taken.
            if (item.Serial == aSerial && item.Key == aKey) return item.Value;
        }
        return nullptr;
    }
    void Note(uint64_t aSerial, const TKey* aKey, TValue* aValue) noexcept {
        fItems[fNext] = {aSerial, aKey, aValue};
        // The four items are filled in a ring, so a fifth entry replaces the one noted first,
        // however often that was found.
        fNext = (fNext + 1) % fItems.size();
    }

private:
    struct TItem {
        uint64_t Serial = 0;
        const TKey* Key = nullptr;
        TValue* Value = nullptr;
    };
    std::array<TItem, 4> fItems{};
    size_t fNext = 0;
};

// The root itself counts as below. The '/' after the root is required, so that "/srv/www2" is not
// taken for a part of "/srv/www". Both texts must be normalised already, since ".." is not
// resolved here.
bool IsBelow(const std::string& aPath, const std::string& aRoot) {
    return aPath == aRoot || (aPath.size() > aRoot.size() && aPath.compare(0, aRoot.size(), aRoot) == 0 &&
                              aPath[aRoot.size()] == '/');
}

} // namespace

// The sites and the file cache are set up before the listener gets a reference to this server.
// Nothing is accepted until Start is called. Asking for SSL raises an error at once, as this
// server does not offer it.
TcBaseWebserver::TcBaseWebserver(std::vector<TcHostSite> aSites, TcWebHostSettings aSettings,
                                 bool aIsSSLServer)
    : fSettings(std::move(aSettings)), fSerial(++gServerSerials) {
    if (aIsSSLServer) RaiseUserError("Webserver has no SSL option.");
    for (TcHostSite& site : aSites)
        fOwnSites.push_back(MakeEntry(std::move(site)));
    if (fSettings.OpenFileCacheBytes > 0) {
        fFileCache = std::make_unique<TcOpenFileCache>(fSettings.OpenFileCacheBytes);
        // A null fFileCache is the sign for "no cache" that ProbeBelowRoot tests, so a cache that
        // cannot work is dropped here rather than asked for each file.
        if (!fFileCache->Usable()) fFileCache.reset();
    }
    fListener = std::make_unique<THttpListener>(*this);
}

TcBaseWebserver::~TcBaseWebserver() {
    // the listener's threads call the virtual operations: a derived server stops it in its own destructor
    fListener.reset();
    // The entries hold plain descriptors that do not close themselves. They are closed after the
    // listener is gone, because its threads resolve files through them; -1 marks a root that could
    // not be opened.
    for (const auto& entry : fOwnSites) {
        if (entry->RootHandle >= 0) ::close(entry->RootHandle);
    }
    for (const auto& [site, entry] : fManagerSites) {
        if (entry->RootHandle >= 0) ::close(entry->RootHandle);
    }
}

// Builds the entry of a site with the root made absolute and its symbolic links resolved, so that
// later comparisons work on one spelling. If that fails, the configured text is kept.
std::unique_ptr<TcBaseWebserver::THostSiteEntry> TcBaseWebserver::MakeEntry(TcHostSite aSite) {
    auto entry = std::make_unique<THostSiteEntry>();
    std::error_code error;
    fs::path root = fs::weakly_canonical(fs::absolute(aSite.RootFolder), error);
    std::string text = error ? aSite.RootFolder : root.string();
    // IsBelow expects the root without a final separator, so "/srv/www/" becomes "/srv/www"; a
    // lone "/" is left as it is.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    entry->Root = text;
    // O_PATH gives a handle that serves as the starting point for openat2 without the right to
    // list the folder. When the open fails the entry stays usable, and ProbeBelowRoot takes its
    // way through std::filesystem.
    entry->RootHandle = ::open(text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Moved last, since the lines above still read the root folder from aSite.
    entry->Site = std::move(aSite);
    return entry;
}

// Finds the entry that contains aSite, compared by address: a copy of a TcHostSite is not
// recognised and gives nullptr. Sites of the manager are looked up through their TcWebSite, the
// server's own in their list.
const TcBaseWebserver::THostSiteEntry* TcBaseWebserver::EntryOf(const TcHostSite& aSite) const {
    if (aSite.WebSite != nullptr) {
        thread_local TEntryMemo<TcHostSite, const THostSiteEntry> memo;
        if (const THostSiteEntry* known = memo.Find(fSerial, &aSite)) return known;
        const THostSiteEntry* entry = nullptr;
        {
            std::shared_lock guard(fManagerSitesLock);
            const auto found = fManagerSites.find(aSite.WebSite);
            if (found != fManagerSites.end() && &found->second->Site == &aSite) entry = found->second.get();
        }
        // A miss is not remembered, so a site added to the map later is still found.
        if (entry != nullptr) memo.Note(fSerial, &aSite, entry);
        return entry;
    }
    for (const auto& entry : fOwnSites) {
        if (&entry->Site == &aSite) return entry.get();
    }
    return nullptr;
}

// Gives the host site that stands for a site of the manager and makes it at the first request. The
// pointer leads into an entry of fManagerSites, which lives as long as the server.
const TcHostSite* TcBaseWebserver::HostSiteOf(TcWebSite& aWebSite) const {
    thread_local TEntryMemo<TcWebSite, const TcHostSite> memo;
    if (const TcHostSite* known = memo.Find(fSerial, &aWebSite)) return known;
    {
        std::shared_lock guard(fManagerSitesLock);
        const auto found = fManagerSites.find(&aWebSite);
        if (found != fManagerSites.end()) {
            memo.Note(fSerial, &aWebSite, &found->second->Site);
            return &found->second->Site;
        }
    }
    // The lock is released while the entry is made, because MakeEntry goes to the file system and
    // other look-ups need not wait for that. Two threads may therefore build an entry for the same
    // site.
    TcHostSite site;
    site.Identifier = aWebSite.Identifier();
    site.Host = aWebSite.Hosts().Count() > 0 ? aWebSite.Hosts()[0] : std::string();
    site.BaseURL = aWebSite.BaseURL();
    site.RootFolder = aWebSite.RootFolder();
    site.DefaultSite = aWebSite.IsDefaultSite();
    site.WebSite = &aWebSite;
    auto entry = MakeEntry(std::move(site));
    std::unique_lock guard(fManagerSitesLock);
    auto [at, added] = fManagerSites.try_emplace(&aWebSite, std::move(entry));
    // When another thread was faster, try_emplace leaves its argument unmoved, so the entry is
    // still here and its root handle has to be closed; the one already in the map is returned.
    if (!added && entry && entry->RootHandle >= 0) ::close(entry->RootHandle);
    return &at->second->Site;
}

// As in the getters below, the manager's value is read at each call, so a change there takes
// effect without a restart, and the server's own settings count only without a manager.
bool TcBaseWebserver::GZipEnabled() const {
    const TcWebManager* manager = WebManager();
    return manager != nullptr ? manager->EnableGZipCompression() : fSettings.EnableGZipCompression;
}

int TcBaseWebserver::KeepAliveTimeoutSeconds() const {
    const TcWebManager* manager = WebManager();
    // A negative setting is raised to 0, so callers need not handle values below it.
    return std::max(0, manager != nullptr ? manager->ConnectionKeepAliveTimeoutSeconds()
                                          : fSettings.ConnectionKeepAliveTimeoutSeconds);
}

int TcBaseWebserver::ReadTimeoutSeconds() const {
    const TcWebManager* manager = WebManager();
    return std::max(0, manager != nullptr ? manager->ConnectionReadTimeoutSeconds()
                                          : fSettings.ConnectionReadTimeoutSeconds);
}

int TcBaseWebserver::PageTimeLimitSeconds() const {
    const TcWebManager* manager = WebManager();
    return manager != nullptr ? std::max(0, manager->PageTimeLimitSeconds()) : 0;
}

bool TcBaseWebserver::RobotsTxtOn404() const {
    const TcWebManager* manager = WebManager();
    return manager != nullptr ? manager->GenerateAllowAllRobotsTxtOn404()
                              : fSettings.GenerateAllowAllRobotsTxtOn404;
}

bool TcBaseWebserver::FavIconOn404() const {
    const TcWebManager* manager = WebManager();
    return manager != nullptr ? manager->GenerateEmptyFavIconIcoOn404()
                              : fSettings.GenerateEmptyFavIconIcoOn404;
}

int64_t TcBaseWebserver::ByteLimit() const {
    const TcWebManager* manager = WebManager();
    return manager != nullptr ? std::max<int32_t>(0, manager->MaxBytesPerSecondPerSession()) : 0;
}

// Here the order is reversed: the server's own setting goes before the manager's. The static empty
// string gives the returned reference something to refer to when there is neither.
const std::string& TcBaseWebserver::SystemFolder() const {
    static const std::string kNone;
    if (!fSettings.SystemFolder.empty()) return fSettings.SystemFolder;
    const TcWebManager* manager = WebManager();
    return manager != nullptr ? manager->SystemFolder() : kNone;
}

void TcBaseWebserver::Start() {
    fListener->Start();
}

void TcBaseWebserver::Stop() {
    fListener->Stop();
}

bool TcBaseWebserver::Active() const noexcept {
    return fListener->Active();
}

bool TcBaseWebserver::Stopping() const noexcept {
    return fListener->Stopping();
}

uint16_t TcBaseWebserver::Port() const noexcept {
    return fListener->Port();
}

void TcBaseWebserver::Debug(const std::string& aLine) const {
    if (fOnDebug) fOnDebug(aLine);
}

// Returns the normalised root, which is what IsBelow needs. A site without an entry falls back to
// the folder as it was configured.
const std::string& TcBaseWebserver::SiteRoot(const TcHostSite& aSite) const {
    const THostSiteEntry* entry = EntryOf(aSite);
    return entry != nullptr ? entry->Root : aSite.RootFolder;
}

// With a manager, its list alone decides and the server's own sites are not looked at. Without
// one, the first site whose host and base URL match wins, both without regard to case, and
// otherwise the first default site; nullptr leads to a 404 in DoCommandGet.
const TcHostSite* TcBaseWebserver::FindSite(std::string_view aHost, std::string_view aDocument) const {
    if (TcWebManager* manager = WebManager()) {
        TcWebSite* site = manager->Sites().Find(aHost, aDocument, true);
        return site != nullptr ? HostSiteOf(*site) : nullptr;
    }
    const TcHostSite* fallback = nullptr;
    for (const auto& entry : fOwnSites) {
        const TcHostSite& site = entry->Site;
        const bool baseMatches =
            site.BaseURL.empty() || (aDocument.size() >= site.BaseURL.size() &&
                                     EqualsText(aDocument.substr(0, site.BaseURL.size()), site.BaseURL));
        if (EqualsText(site.Host, aHost) && baseMatches) return &site;
        if (site.DefaultSite && fallback == nullptr) fallback = &site;
    }
    return fallback;
}

// Addresses are compared as exact text, without wildcards or other spellings of the same address.
// An empty address in the manager matches nobody.
bool TcBaseWebserver::IsReverseProxy(std::string_view aAddress) const {
    for (const std::string& proxy : fSettings.ReverseProxyAddresses) {
        if (proxy == aAddress) return true;
    }
    const TcWebManager* manager = WebManager();
    if (manager == nullptr) return false;
    const std::string proxy = manager->ReversedProxyIP4();
    return !proxy.empty() && proxy == aAddress;
}

bool TcBaseWebserver::IsInternallyHandledDocument(const TcIndyWebConnection& aConnection,
                                                  const std::string& aDocument) const {
    // aDocument is the base URL (with its "/" at the end) and the name, case ignored
    const TcHostSite* site = aConnection.HostSite();
    const std::string_view base =
        site != nullptr && !site->BaseURL.empty() ? std::string_view(site->BaseURL) : std::string_view("/");
    const bool baseEndsInSlash = base.back() == '/';
    // Position of the name after the base, with a '/' counted in when the base lacks one. With the
    // base "/shop" and the name "login" it is 5 + 1 = 6, so a document must have 11 characters, as
    // "/shop/login" has.
    const size_t nameStart = base.size() + (baseEndsInSlash ? 0 : 1);
    const std::string_view document = aDocument;
    for (const std::string& name : fInternallyHandledDocuments) {
        if (document.size() != nameStart + name.size()) continue;
        if (!EqualsText(document.substr(0, base.size()), base)) continue;
        // Comes after the length test, which ensures that this index exists even for an empty
        // name.
        if (!baseEndsInSlash && document[base.size()] != '/') continue;
        if (EqualsText(document.substr(nameStart), name)) return true;
    }
    return false;
}

// Runs one request from the method to a filled-in answer. Exceptions derived from std::exception
// end here as a 500 and do not reach the caller.
void TcBaseWebserver::DoCommandGet(TcIndyWebConnection& aConnection) {
    if (fDebugDocumentInfo) {
        Debug("---------------------------------------");
        Debug(aConnection.fCommand + " " + PathWithoutSessionID(aConnection.fPath));
    }
    try {
        if (aConnection.HostSite() != nullptr) {
            // methods are case-sensitive: "get" is not GET
            const std::string& command = aConnection.fCommand;
            if (command == "GET" || command == "HEAD") {
                aConnection.fSendHeaderOnly = command == "HEAD";
                if (aConnection.fDocument == "/") {
                    aConnection.fDocument = "/" + GetDefaultDocument(aConnection);
                    // The path is rebuilt to agree with the new document: "/" with the query "a=1"
                    // becomes "/index.html?a=1" under the standard default document.
                    aConnection.fPath =
                        aConnection.fDocument + (aConnection.fQuery.empty() ? "" : "?" + aConnection.fQuery);
                }
                ResolveDocument(aConnection, aConnection.fDocument);
            } else if (command == "POST") {
                HandlePost(aConnection, aConnection.fDocument);
            } else {
                // a method of HTTP that the server does not do on its documents, or one it does not know
                Debug("Unknown command " + command);
                static constexpr std::string_view kKnown[] = {"PUT",   "DELETE", "OPTIONS",
                                                              "TRACE", "PATCH",  "CONNECT"};
                const bool known =
                    std::find(std::begin(kKnown), std::end(kKnown), command) != std::end(kKnown);
                SendErrorResponse(aConnection, known ? 405 : 501, true);
                // HTTP asks for the list of allowed methods with a 405; it goes out with the 501
                // as well.
                aConnection.AddHeader("Allow", "GET, HEAD, POST");
            }
        } else {
            SendNotFound(aConnection, "Unknown website");
        }
    } catch (const std::exception& e) {
        AnswerEscapedError(aConnection, e);
    }
}

void TcBaseWebserver::AnswerEscapedError(TcIndyWebConnection& aConnection, const std::exception& aError) {
    // the message is kept out of the page
    Debug(std::string("Error in request ") + PathWithoutSessionID(aConnection.fPath) + ": " + aError.what());
    // Once the header is out, the status can no longer change, so the error is just reported to
    // the debug output.
    if (aConnection.HeaderWritten()) return;
    // Whatever the failed page had prepared is dropped, so that a cookie, redirect or date of a
    // half-finished answer does not go out with the 500.
    aConnection.fCustomHeaders.Clear();
    aConnection.fCookiesOut.clear();
    aConnection.fRedirect.clear();
    aConnection.fContentType.clear();
    aConnection.SetLastModifiedUnix(0);
    aConnection.fETag.clear();
    SendErrorResponse(aConnection, 500, false);
    // The built-in text is used directly, without a look for an error page on disk: that look-up
    // could throw again, and this already is the last handler.
    aConnection.fContent = BuiltInErrorPage(500);
    aConnection.fContentType = "text/html";
}

void TcBaseWebserver::RunPage(TcIndyWebConnection& aConnection, std::function<void()> aRun) {
    // With fRunPagesAside set, the first page is stored for later instead of being run. While
    // fPageRun holds one, a further call runs at once, so a stored page is not overwritten by a
    // second.
    if (aConnection.fRunPagesAside && !aConnection.fPageRun) {
        aConnection.fPageRun = std::move(aRun);
        return;
    }
    aRun();
}

// A page that was put aside runs after DoCommandGet has returned, outside its try block, so it
// needs the same handling of errors here.
void TcBaseWebserver::RunPageAside(TcIndyWebConnection& aConnection, const std::function<void()>& aRun) {
    try {
        aRun();
    } catch (const std::exception& e) {
        AnswerEscapedError(aConnection, e);
    }
}

std::unique_ptr<TcIndyWebConnection> TcBaseWebserver::CreateConnection(const TcHostSite* aHostSite,
                                                                       std::string_view aHost,
                                                                       std::string_view aDocument) {
    (void)aHost;
    (void)aDocument;
    return std::make_unique<TcIndyWebConnection>(*this, aHostSite);
}

// Joins the site's root and the document by text alone. The result may lie outside the root when
// the document climbs with "..", so ProbeBelowRoot has to judge it before the file is used.
// HostSite must not be null.
std::string TcBaseWebserver::MapDocumentToFile(TcIndyWebConnection& aConnection,
                                               const std::string& aDocument) {
    const std::string& root = SiteRoot(*aConnection.HostSite());
    // a plain document ("/a/b.html": no empty, "." or ".." step) is already normal below the root
    const bool plain = !aDocument.empty() && aDocument.front() == '/' &&
                       aDocument.find("//") == std::string::npos && aDocument.find("/.") == std::string::npos;
    if (plain && root != "/") {
        // (made once: root + aDocument would copy the root, then grow it)
        std::string file;
        file.reserve(root.size() + aDocument.size());
        file.append(root).append(aDocument);
        return file;
    }
    return fs::path(root + "/" + aDocument).lexically_normal().string();
}

// Tells what aFile is and whether it lies below the site's root. With a connection the file is
// about to be sent, so an opened or cached file is handed to that connection; without one, this is
// a mere test for existence. The text is checked first, then the cache, then the kernel.
TPathKind TcBaseWebserver::ProbeBelowRoot(const TcHostSite& aSite, const std::string& aFile,
                                          TcIndyWebConnection* aConnection) const {
    const THostSiteEntry* entry = EntryOf(aSite);
    const std::string& root = entry != nullptr ? entry->Root : aSite.RootFolder;
    if (!IsBelow(aFile, root)) return TPathKind::Outside;
    const int rootHandle = entry != nullptr ? entry->RootHandle : -1;
    // a probe without a connection asks only whether an optional file is there
    if (aConnection == nullptr && MissingPaths().Missing(aFile)) return TPathKind::Missing;
    // (the rest of aFile after the root and its "/": ends where aFile ends)
    const char* relative = aFile.size() > root.size() ? aFile.c_str() + root.size() + 1 : ".";
    if (rootHandle >= 0) {
        // a small file kept in memory since its last change needs no look-up at all
        if (aConnection != nullptr && fFileCache) {
            auto found = fFileCache->Find(aFile);
            if (found.File) {
                aConnection->KeepCachedFile(aFile, std::move(found.File));
                return TPathKind::File;
            }
            if (found.Missing) return TPathKind::Missing;
        }
        // the kernel resolves the path and refuses every step out of the root, symbolic links included
        // (opened for reading right away when it is to be sent; never blocking on a FIFO)
        open_how how{};
        // O_PATH for a mere probe needs no right to read the file.
        how.flags = (aConnection != nullptr ? O_RDONLY | O_NONBLOCK | O_NOCTTY : O_PATH) | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const int handle = static_cast<int>(::syscall(SYS_openat2, rootHandle, relative, &how, sizeof how));
        // the name resolved again (as a path only) once the cache watches the way to it:
        // a rename before the watches would otherwise go unseen
        const auto resolveAgain = [&]() {
            open_how again{};
            again.flags = O_PATH | O_CLOEXEC;
            again.resolve = how.resolve;
            return static_cast<int>(::syscall(SYS_openat2, rootHandle, relative, &again, sizeof again));
        };
        if (handle >= 0) {
            struct stat info {};
            if (::fstat(handle, &info) != 0) {
                ::close(handle);
                return TPathKind::Missing;
            }
            if (aConnection != nullptr && S_ISREG(info.st_mode)) {
                if (fFileCache && info.st_size <= TcOpenFileCache::kMaxFileBytes) {
                    // the way to the file watched, the name must still lead to the opened file
                    const uint64_t generation = fFileCache->Prepare(root, aFile);
                    const int same = resolveAgain();
                    struct stat now {};
                    // Device and inode together identify a file. If the name now leads to another
                    // one, the content of the opened file is not put in the cache under this name,
                    // and the handle is used for this request alone.
                    const bool unchanged = same >= 0 && ::fstat(same, &now) == 0 &&
                                           now.st_dev == info.st_dev && now.st_ino == info.st_ino;
                    if (same >= 0) ::close(same);
                    if (auto kept = unchanged ? fFileCache->Keep(aFile, handle, generation) : nullptr) {
                        ::close(handle);
                        aConnection->KeepCachedFile(aFile, std::move(kept));
                        return TPathKind::File;
                    }
                }
                // The handle goes to the connection still open and is not closed here, so what is
                // sent is the very file that was checked, even if its name is replaced meanwhile.
                aConnection->KeepOpenedFile(aFile, handle, info.st_size, info.st_mtime);
                return TPathKind::File;
            }
            ::close(handle);
            // Reached by folders, by special files, and by probes without a connection.
            return S_ISDIR(info.st_mode) ? TPathKind::Folder : TPathKind::File;
        }
        const int error = errno;
        // EXDEV is the kernel's answer to a step out of the root, ELOOP to too many links or a
        // refused magic link.
        if (error == EXDEV || error == ELOOP) return TPathKind::Outside;
        // ENOSYS comes from a kernel without openat2, EPERM often from a sandbox that filters
        // system calls; both go on to the check below. Other errors, such as a lack of rights,
        // count as missing.
        if (error != ENOSYS && error != EPERM) {
            if (aConnection == nullptr && error == ENOENT) MissingPaths().Note(aFile);
            if (aConnection != nullptr && fFileCache && error == ENOENT) {
                // kept as missing once its folders are watched and it is still not there
                const uint64_t generation = fFileCache->Prepare(root, aFile, true);
                // If the file has appeared in the meantime, nothing is kept: this request still
                // gets Missing, the next one looks again.
                const int same = resolveAgain();
                if (same >= 0)
                    ::close(same);
                else if (errno == ENOENT)
                    fFileCache->KeepMissing(aFile, generation);
            }
            return TPathKind::Missing;
        }
    }
    // without openat2: the real place, symbolic links followed, must lie below the root
    std::error_code error;
    std::string real = fs::weakly_canonical(aFile, error).string();
    if (error) return TPathKind::Missing;
    while (real.size() > 1 && real.back() == '/')
        real.pop_back();
    // The second test is on the resolved path: a link below the root that points elsewhere passed
    // the first one by its name and is caught here.
    if (!IsBelow(real, root)) return TPathKind::Outside;
    const fs::file_status status = fs::status(real, error);
    if (error || !fs::exists(status)) return TPathKind::Missing;
    return fs::is_directory(status) ? TPathKind::Folder : TPathKind::File;
}

// Decides what a GET or HEAD receives: a file, a folder's default document, a redirect, or a
// refusal. One of these is recorded in the connection before it returns.
void TcBaseWebserver::ResolveDocument(TcIndyWebConnection& aConnection, const std::string& aDocument) {
    const TcHostSite& site = *aConnection.HostSite();
    std::string real = MapDocumentToFile(aConnection, aDocument);
    while (real.size() > 1 && real.back() == '/')
        real.pop_back();
    TPathKind kind = ProbeBelowRoot(site, real, &aConnection);
    if (kind == TPathKind::Outside) {
        // A path outside the root gets the same 404 as a missing one, unless AllowPathOutsideRoot
        // permits it; then its kind is found without the check against the root.
        if (!AllowPathOutsideRoot(real)) {
            SendNotFound(aConnection, aDocument);
            return;
        }
        std::error_code error;
        const fs::file_status status = fs::status(real, error);
        kind = error || !fs::exists(status) ? TPathKind::Missing
               : fs::is_directory(status)   ? TPathKind::Folder
                                            : TPathKind::File;
    }
    const bool exists = kind == TPathKind::File || kind == TPathKind::Folder;
    const bool isFolder = kind == TPathKind::Folder;

    // A document that the server answers itself needs no file on disk, so it goes on to
    // SendStaticFile although the probe found nothing.
    if (exists || IsInternallyHandledDocument(aConnection, aDocument)) {
        if (isFolder) {
            std::string folder = real + "/";
            const std::string defaultDocument = GetDefaultDocument(aConnection);
            if (ProbeBelowRoot(site, folder + defaultDocument) == TPathKind::File) {
                // Without the final '/' a browser would resolve the relative links of the page
                // against the parent folder. "/docs" is therefore redirected to "/docs/", with its
                // query, before the default document is sent.
                if (aDocument.empty() || aDocument.back() != '/') {
                    // one leading slash: "//name/..//folder" would send the browser to the host "name"
                    const std::string& raw = aConnection.fRawDocument;
                    const size_t start = std::min(raw.find_first_not_of('/'), raw.size());
                    aConnection.fRedirect = "/" + raw.substr(start) + "/";
                    if (!aConnection.fQuery.empty()) aConnection.fRedirect += "?" + aConnection.fQuery;
                    return;
                }
                // aDocument may be a reference to fDocument itself, as DoCommandGet passes it. The
                // sum is complete before it is assigned, but aDocument must not be read after this
                // line.
                aConnection.fDocument = aDocument + defaultDocument;
                SendStaticFile(aConnection, folder + defaultDocument);
            } else {
                SendDirectory(aConnection, folder);
            }
            return;
        }
        SendStaticFile(aConnection, real);
        return;
    }
    // the folder of the path with its "/" at the end, as the access rules of folders take it
    const size_t slash = real.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("/")
                               : slash == 0               ? std::string("//")
                                                          : real.substr(0, slash + 1);
    // The folder's rules are asked even for a missing file, so a visitor whom they refuse gets the
    // refusal and not the 404.
    if (CheckDocumentAccess(aConnection, folder, false)) {
        SendNotFound(aConnection, aDocument);
    } else {
        SendAccessRefused(aConnection);
    }
}

// A redirect already set on the connection is the answer and keeps its status. Otherwise a realm
// leads to 401, on which a browser asks for name and password, and no realm to 403. The answer is
// marked expired in each case.
void TcBaseWebserver::SendAccessRefused(TcIndyWebConnection& aConnection) {
    if (aConnection.fRedirect.empty())
        SendErrorResponse(aConnection, aConnection.fAuthRealm.empty() ? 403 : 401, true);
    aConnection.SetExpired();
}

void TcBaseWebserver::SendStaticFile(TcIndyWebConnection& aConnection, const std::string& aFileName) {
    // The files with the access rules can contain passwords, so they are answered as not found,
    // whatever the case of their name. Without a '/', npos + 1 is 0 and the whole text is
    // compared.
    if (EqualsText(std::string_view(aFileName).substr(aFileName.find_last_of('/') + 1), ".access")) {
        SendNotFound(aConnection, aConnection.fDocument);
        return;
    }
    int64_t size = 0, modified = 0;
    struct stat info {};
    // When ProbeBelowRoot left an opened or cached file, its size and time come from there; the
    // name is looked up on disk just for other files. If that fails too, the conditions are
    // skipped and SendHostFile gets the name as it is.
    bool known = aConnection.OpenedFileInfo(aFileName, size, modified);
    if (!known && ::stat(aFileName.c_str(), &info) == 0) {
        known = true;
        size = info.st_size;
        modified = info.st_mtime;
    }
    if (known) {
        aConnection.SetLastModifiedUnix(modified);
        // the conditions in their order: If-Match, else If-Unmodified-Since
        // (412); If-None-Match, else If-Modified-Since (304)
        const std::string ifMatch = aConnection.RequestHeader("If-Match");
        const std::string ifUnmodified = aConnection.RequestHeader("If-Unmodified-Since");
        const std::string ifNoneMatch = aConnection.RequestHeader("If-None-Match");
        const std::string ifModified = aConnection.RequestHeader("If-Modified-Since");
        // The tag is made only when a condition was sent, which spares plain requests the work.
        if (!ifMatch.empty() || !ifUnmodified.empty() || !ifNoneMatch.empty() || !ifModified.empty()) {
            const std::string etag = aConnection.FileETag(size);
            bool failed = false;
            if (!ifMatch.empty()) {
                failed = !StrongETagMatches(ifMatch, etag);
            } else if (!ifUnmodified.empty()) {
                const std::optional<int64_t> date = ParseHttpDate(ifUnmodified);
                // A date that cannot be parsed gives no value, and the condition is then ignored,
                // as HTTP demands.
                failed = date && modified > *date;
            }
            if (failed) {
                SendErrorResponse(aConnection, 412, true);
                return;
            }
            bool unchanged = false;
            if (!ifNoneMatch.empty()) {
                unchanged = ETagMatches(ifNoneMatch, etag);
            } else if (!ifModified.empty()) {
                const std::optional<int64_t> date = ParseHttpDate(ifModified);
                // Equal times count as unchanged: a file modified at 1000 gives 304 for the date
                // 1000, but is sent in full for 999.
                unchanged = date && modified <= *date;
            }
            if (unchanged) {
                aConnection.fETag = etag;
                // A 304 has no body. Passing false also makes SendErrorResponse return early, so
                // the Last-Modified set above stays in the answer.
                SendErrorResponse(aConnection, 304, false);
                return;
            }
        }
    }
    aConnection.SendHostFile(aFileName);
}

// Called for a folder without a default document. This implementation makes no listing and answers
// 404.
void TcBaseWebserver::SendDirectory(TcIndyWebConnection& aConnection, const std::string& aFolder) {
    (void)aFolder;
    SendNotFound(aConnection, aConnection.fDocument);
}

// Static files take no POST, so each one gets a 404 here.
void TcBaseWebserver::HandlePost(TcIndyWebConnection& aConnection, const std::string& aDocument) {
    (void)aDocument;
    SendErrorResponse(aConnection, 404, true);
}

void TcBaseWebserver::SendNotFound(TcIndyWebConnection& aConnection, const std::string& aText) {
    if (fOnDebug) Debug("404: " + aText);
    SendErrorResponse(aConnection, 404, true);
}

std::string TcBaseWebserver::GetServerSoftware() const {
    return "OrvelleWebServer/1.5";
}

std::string TcBaseWebserver::GetDefaultDocument(TcIndyWebConnection& aConnection) const {
    (void)aConnection;
    return "index.html";
}

// With the page engine, the access rules of the site's folders decide. Without it, files are open
// and a folder depends on the site's AllowDirectoryBrowsing; a request without a site may not
// browse.
bool TcBaseWebserver::CheckDocumentAccess(TcIndyWebConnection& aConnection, const std::string& aFileName,
                                          bool aIsDirectory) {
    // the access rules of the site's folders, where the page engine is there
    if (aConnection.HasWebManager() && aConnection.WebSite() != nullptr)
        return aConnection.CheckAccess(aFileName, aIsDirectory);
    if (!aIsDirectory) return true;
    return aConnection.HostSite() != nullptr && aConnection.HostSite()->AllowDirectoryBrowsing;
}

bool TcBaseWebserver::AllowPathOutsideRoot(const std::string& aFileName) const {
    (void)aFileName;
    return false;
}

const std::string& TcBaseWebserver::BuiltInErrorPage(int aStatusCode) {
    // made once per thread and status: every 404 sends one (the statuses are few)
    thread_local std::unordered_map<int, std::string> pages;
    // References into an unordered_map stay valid when it grows, so a returned page remains good
    // for as long as its thread runs.
    std::string& page = pages[aStatusCode];
    if (page.empty())
        page = "<html><head><title>Error " + std::to_string(aStatusCode) + "</title></head><body><h1>" +
               std::string(ReasonPhrase(aStatusCode)) + "</h1></body></html>";
    return page;
}

// Sets the status and, if asked, a body: the site's own page, else that of the system folder, else
// the built-in one. Without aSendPage just the status changes.
void TcBaseWebserver::SendErrorResponse(TcIndyWebConnection& aConnection, int aStatusCode, bool aSendPage) {
    aConnection.fStatusCode = static_cast<unsigned>(aStatusCode);
    if (!aSendPage) return;
    // The error page of the site (System/Error/<status>.html below its root),
    // else of the system folder. That neither is there is kept by each thread
    // for a second, as the missing optional files are: a stream of 404s looks
    // for neither file, and a page put there is seen at most a second later.
    struct TNoPage {
        uint64_t Serial = 0;
        const TcHostSite* Site = nullptr;
        int Status = 0;
        std::string System;
        std::chrono::steady_clock::time_point Until{};
    };
    // A single slot per thread: another server, site, status or system folder fails the comparison
    // below and leads to a new search. The initial serial 0 belongs to no server, so the first
    // call searches.
    thread_local TNoPage noPage;
    const TcHostSite* site = aConnection.HostSite();
    const std::string& system = SystemFolder();
    const auto now = CoarseSteadyNow();
    bool sent = false;
    if (noPage.Serial != fSerial || noPage.Site != site || noPage.Status != aStatusCode ||
        noPage.System != system || now >= noPage.Until) {
        const std::string name = "/Error/" + std::to_string(aStatusCode) + ".html";
        if (site != nullptr) {
            // For the root "/srv/www" and status 404 this is "/srv/www/System/Error/404.html".
            const std::string candidate = SiteRoot(*site) + "/System" + name;
            if (ProbeBelowRoot(*site, candidate) == TPathKind::File) {
                SendErrorPageFile(aConnection, candidate);
                sent = true;
            }
        }
        if (!sent && !system.empty()) {
            const std::string candidate = system + name;
            std::error_code error;
            // The system folder usually lies outside the site's root, where ProbeBelowRoot would
            // refuse it, so the memory of missing paths is used directly here.
            if (!MissingPaths().Missing(candidate)) {
                if (fs::is_regular_file(candidate, error)) {
                    SendErrorPageFile(aConnection, candidate);
                    sent = true;
                } else {
                    MissingPaths().Note(candidate);
                }
            }
        }
        if (!sent) noPage = {fSerial, site, aStatusCode, system, now + std::chrono::seconds(1)};
    }
    if (!sent) {
        aConnection.fContent = BuiltInErrorPage(aStatusCode);
        aConnection.fContentType = "text/html";
    }
    // Done after the page is chosen, so that neither the requested document's date nor one taken
    // from the error page's file remains on the answer, and a browser does not keep the error.
    aConnection.SetLastModifiedUnix(0);
    aConnection.SetExpired();
    if (fOnDebug)
        Debug(Format("Sending response number %d to %s:%d",
                     {aStatusCode, aConnection.fClientIP, static_cast<int>(aConnection.fPeerPort)}));
}

void TcBaseWebserver::SendErrorPageFile(TcIndyWebConnection& aConnection, const std::string& aFileName) {
    // A type or date set for the requested document must not describe the error page that replaces
    // it.
    aConnection.fContentType.clear();
    aConnection.SetLastModifiedUnix(0);
    aConnection.SendHostFile(aFileName, false);
}

} // namespace vor
