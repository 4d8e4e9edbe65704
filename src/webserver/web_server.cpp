/*
 * Decides how a resolved request is answered. SendStaticFile sends server-info requests, templates
 * and .hpas files to the installed page handler and leaves other files to the base server, while
 * SendDirectory builds a listing and SendNotFound tries the folder's 404.hpas before the plain
 * answer. Script runs go through RunScriptFile or RunScript, which hand the work to RunPage, or
 * answer 501 when no handler is set. The handler pointer is atomic and shared by the request
 * threads, and the record of folders without 404.hpas is kept per thread. The derived server puts
 * its own short list of documents in front of this path. Both destructors call Stop before
 * anything the threads use is destroyed.
 */
#include "webserver/web_server.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "core/date_time.hpp"
#include "core/format.hpp"
#include "web/markup_converter.hpp"
#include "web/web_manager.hpp"
#include "web/web_site.hpp"

namespace vor {

namespace fs = std::filesystem;

namespace {

// Gives the extension with its dot, in lower case, or an empty string. "/a/Page.HTML" gives
// ".html"; "/a.b/c" gives nothing because the dot lies before the last step, and "/a/name." gives
// nothing because no character follows the dot.
std::string LowerExtension(const std::string& aFileName) {
    // the extension of the last step ("." of a name that starts with it does not count)
    const size_t slash = aFileName.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = aFileName.rfind('.');
    std::string extension;
    if (dot != std::string::npos && dot > nameStart && dot + 1 < aFileName.size())
        extension = aFileName.substr(dot);
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char can hold for non-ASCII bytes.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool IsLoopback(const std::string& aAddress) {
    return aAddress.rfind("127.", 0) == 0 || aAddress == "::1" || aAddress.rfind("::ffff:127.", 0) == 0;
}

// localtime_r is called only to learn the zone offset in force at that moment. The offset is added
// before the conversion, so with an offset of 3600 the time 0 is converted as 3600 and shows the
// local clock.
std::string ListingTime(int64_t aUnixSeconds) {
    const std::time_t t = static_cast<std::time_t>(aUnixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return FormatDateTime("dd'/'mm'/'yyyy hh:nn", UnixToDateTime(aUnixSeconds + tm.tm_gmtoff));
}

// Below 1024 the plain byte count is shown. The cast to double before the division keeps the
// fraction: 1536 becomes 1.5 in the KB branch, and 1048576 is the first size in the MB branch.
std::string ListingSize(int64_t aSize) {
    if (aSize < 1024) return std::to_string(aSize);
    if (aSize < 1048576) return Format("%12.1n KB", {static_cast<double>(aSize) / 1024});
    return Format("%12.1n MB", {static_cast<double>(aSize) / 1048576});
}

} // namespace

TcWebServer::TcWebServer(std::vector<TcHostSite> aSites, TcWebHostSettings aSettings, bool aIsSSLServer)
    : TcBaseWebserver(std::move(aSites), std::move(aSettings), aIsSSLServer) {
    // SendStaticFile recognises the server-info pages through this list; a derived server adds its
    // own names to it.
    fInternallyHandledDocuments.push_back("serverinfo");
}

TcWebServer::~TcWebServer() {
    // the request threads call this object's operations: they end before it goes
    Stop();
    // The relay's callbacks can capture this object and call its virtual WebManager, so the relay
    // is destroyed while the object is still whole.
    fMappedPort.reset();
}

std::unique_ptr<TcIndyWebConnection> TcWebServer::CreateConnection(const TcHostSite* aHostSite,
                                                                   std::string_view aHost,
                                                                   std::string_view aDocument) {
    // An installed handler may still return no manager, so the manager decides which kind of
    // connection is made, not the handler.
    TcWebManager* manager = WebManager();
    if (manager == nullptr) return TcBaseWebserver::CreateConnection(aHostSite, aHost, aDocument);
    // the page engine's site of the request (the host site stands for it): the
    // session and the page run belong to it
    TcWebSite* site = aHostSite != nullptr ? aHostSite->WebSite : nullptr;
    return std::make_unique<TcIndyWebConnection>(*this, aHostSite, manager, site);
}

TcWebManager* TcWebServer::WebManager() const {
    // The pointer is loaded once into a local, so the null test and the call see the same handler
    // even if another thread replaces it in between.
    IcWebDocumentHandler* handler = fDocumentHandler.load();
    return handler != nullptr ? handler->WebManager() : nullptr;
}

// The file name goes only to the debug output; the page sent to the visitor is fixed text.
void TcWebServer::SendNoPageEngine(TcIndyWebConnection& aConnection, const std::string& aFileName) {
    Debug("No page engine installed for " + aFileName);
    aConnection.fStatusCode = 501;
    aConnection.fContentType = "text/html";
    aConnection.fContent =
        "<html><head><title>Error 501</title></head><body><h1>Not Implemented</h1>"
        "<p>This server has no page engine installed; page scripts cannot run.</p></body></html>";
    aConnection.SetExpired();
}

// The task holds its own copies of both names, so it does not depend on the caller's strings. The
// connection is held by reference and must outlive the task, as must the handler, which the server
// does not own.
void TcWebServer::RunScriptFile(TcIndyWebConnection& aConnection, const std::string& aHTMLFileName,
                                const std::string& aScriptFileName) {
    IcWebDocumentHandler* handler = fDocumentHandler.load();
    if (handler == nullptr) return SendNoPageEngine(aConnection, aScriptFileName);
    RunPage(aConnection, [handler, &aConnection, aHTMLFileName, aScriptFileName] {
        handler->ProcessScriptFile(aConnection, aHTMLFileName, aScriptFileName);
    });
}

void TcWebServer::RunScript(TcIndyWebConnection& aConnection, const std::string& aHTML,
                            const std::string& aScript) {
    IcWebDocumentHandler* handler = fDocumentHandler.load();
    // There is no script file to name here, so the debug line gets the requested document instead.
    if (handler == nullptr) return SendNoPageEngine(aConnection, aConnection.fDocument);
    RunPage(aConnection,
            [handler, &aConnection, aHTML, aScript] { handler->ProcessScript(aConnection, aHTML, aScript); });
}

bool TcWebServer::CheckDocumentAccess(TcIndyWebConnection& aConnection, const std::string& aFileName,
                                      bool aIsDirectory) {
    // the page engine's access rules hold (the SERVERINFO folder has its own)
    if (aConnection.HasWebManager())
        return TcBaseWebserver::CheckDocumentAccess(aConnection, aFileName, aIsDirectory);
    // without them, the server-info pages answer only on the machine itself
    const std::string root =
        aConnection.HostSite() != nullptr ? SiteRoot(*aConnection.HostSite()) : std::string();
    // This is the path SendStaticFile builds for a server-info request, so the two spellings must
    // be changed together. Without a host site the root is empty and the rule is skipped.
    if (!root.empty() && EqualsText(aFileName, root + "/SERVERINFO/index.html"))
        return IsLoopback(aConnection.fClientIP);
    return TcBaseWebserver::CheckDocumentAccess(aConnection, aFileName, aIsDirectory);
}

// The order matters: server-info requests are taken out first, then access to the file is checked,
// and only then does the extension choose between a page run and a plain file.
void TcWebServer::SendStaticFile(TcIndyWebConnection& aConnection, const std::string& aFileName) {
    const auto refuse = [&] { SendAccessRefused(aConnection); };
    if (EqualsText(aConnection.fDocument, "/SERVERINFO") ||
        (aConnection.HostSite() != nullptr &&
         IsInternallyHandledDocument(aConnection, aConnection.fDocument))) {
        const std::string root = SiteRoot(*aConnection.HostSite());
        // The check is made on this fixed path and not on aFileName, so that the rule for
        // server-info in CheckDocumentAccess applies however the document was addressed.
        if (!CheckDocumentAccess(aConnection, root + "/SERVERINFO/index.html", false)) return refuse();
        RunScript(aConnection, "<#SERVERINFO>", "begin end.");
        return;
    }
    if (!CheckDocumentAccess(aConnection, aFileName, false)) return refuse();
    const std::string extension = LowerExtension(aFileName);
    if (extension == ".html" || extension == ".htm" || extension == ".xml") {
        // "/a/page.html" gives "/a/page.hpas". With a handler installed the script is not tested
        // for existence, since the handler accepts a template without one; without a handler, an
        // existing script leads to the 501 page through RunScriptFile.
        const std::string script = fs::path(aFileName).replace_extension(".hpas").string();
        std::error_code error;
        if (fDocumentHandler.load() == nullptr && !fs::exists(script, error)) {
            // a template without page script is its own page
            TcBaseWebserver::SendStaticFile(aConnection, aFileName);
            return;
        }
        RunScriptFile(aConnection, aFileName, script);
        return;
    }
    // A script requested directly runs without a template, which the empty name stands for.
    if (extension == ".hpas") {
        RunScriptFile(aConnection, {}, aFileName);
        return;
    }
    TcBaseWebserver::SendStaticFile(aConnection, aFileName);
}

void TcWebServer::HandlePost(TcIndyWebConnection& aConnection, const std::string& aDocument) {
    ResolveDocument(aConnection, aDocument);
}

void TcWebServer::Log404(TcIndyWebConnection& aConnection, const std::string& aLine) {
    // the web manager's 404 log: its ignore patterns, ignored count and penalty point, its saved log
    if (TcWebManager* manager = WebManager()) manager->Add404Log(&aConnection, aConnection.fDocument, aLine);
    // The receiver is called on the thread of the request, so calls may overlap. The line can be
    // SendNotFound's per-thread buffer, which the next 404 on that thread overwrites; a receiver
    // that keeps the text must copy it.
    if (fOn404Log) fOn404Log(aLine);
}

// Answers in a fixed order: the folder's 404.hpas, then the generated icon or robots text if
// switched on, then the base server's answer. The generated ones return before the log is reached.
void TcWebServer::SendNotFound(TcIndyWebConnection& aConnection, const std::string& aText) {
    const TcHostSite* site = aConnection.HostSite();
    static const std::string kUnknownSite = "unknown";
    const std::string& siteName = site != nullptr ? site->Identifier : kUnknownSite;
    const std::string& document = aConnection.fDocument;
    const std::string& referrer = aConnection.fReferer;
    // the line is made in a buffer of the thread: a stream of 404s makes no text of its own
    thread_local std::string line;
    // Empty parts add nothing, which lets the callers pass the referrer pieces unconditionally.
    // For "/a/x.html" on site "main" the line is "File /a/x.html not found for site main."; with
    // referrer "r" it ends in "main, referenced from r." The returned reference holds only until
    // the next call on this thread.
    const auto makeLine = [&](std::initializer_list<std::string_view> aParts) -> const std::string& {
        line.clear();
        for (const std::string_view part : aParts)
            line.append(part);
        return line;
    };
    // (a referrer is named after the site, or before "executed 404.hpas")
    const std::string_view referencedFrom = referrer.empty() ? std::string_view() : "referenced from ";
    if (site != nullptr) {
        // 404.hpas of the document's folder: only the folder part of the
        // document counts, and it must stay below the site root
        const std::string_view folder = std::string_view(document).substr(0, document.rfind('/') + 1);
        // For "/a/b/x.html" the folder is "/a/b/". A document without a slash gives an empty
        // folder, because npos + 1 wraps to 0. A folder noted within the last second skips the
        // file system lookup.
        if (!NoFolderErrorPage(*site, folder)) {
            const std::string& root = SiteRoot(*site);
            // a plain folder ("/a/b/": no empty, "." or ".." step) is normal below the root as it is
            const bool plain = !folder.empty() && folder.front() == '/' &&
                               folder.find("//") == std::string::npos &&
                               folder.find("/.") == std::string::npos;
            const std::string folderText(folder);
            // The plain case joins strings and avoids the cost of normalising. Root "/" is
            // excluded because joining would give "//a/404.hpas". Names starting with a dot, such
            // as "/.x/", also take the slower way, which gives the same kind of path.
            const std::string candidate =
                plain && root != "/"
                    ? root + folderText + "404.hpas"
                    : fs::path(root + "/" + folderText + "404.hpas").lexically_normal().string();
            // A folder such as "/../" normalises to a place outside the root, so the candidate
            // must not be used before this probe has accepted it.
            if (ProbeBelowRoot(*site, candidate) == TPathKind::File) {
                const std::string& real = candidate;
                // Set before the run, so that the script, or the 501 answer when no handler is
                // installed, can still replace it.
                aConnection.fStatusCode = 200;
                RunScriptFile(aConnection, fs::path(real).replace_extension(".html").string(), real);
                Log404(aConnection,
                       makeLine({"File ", document, " not found for site ", siteName, ", ", referencedFrom,
                                 referrer, referrer.empty() ? "" : ", ", "executed 404.hpas."}));
                return;
            }
            // Only a failed probe is noted. A 404.hpas added later may therefore be overlooked for
            // up to a second, while a removed one is noticed at the next request.
            NoteNoFolderErrorPage(*site, folder);
        }
    }
    if (EqualsText(document, "/favicon.ico") && FavIconOn404()) {
        aConnection.GenerateEmptyFavIconIco();
        return;
    }
    if (EqualsText(document, "/robots.txt") && RobotsTxtOn404()) {
        aConnection.GenerateDefaultRobotsTxt();
        return;
    }
    // A missing icon still gets the base answer below but leaves no log line. A missing robots.txt
    // is logged when no default is generated for it.
    if (!EqualsText(document, "/favicon.ico")) {
        Log404(aConnection, makeLine({"File ", document, " not found for site ", siteName,
                                      referrer.empty() ? "" : ", ", referencedFrom, referrer, "."}));
    }
    TcBaseWebserver::SendNotFound(aConnection, aText);
}

namespace {

// The folders found without 404.hpas, kept by each thread for a second (as
// the other optional files are): a stream of 404s in one folder looks once.
struct TNoFolderErrorPage {
    // The memo belongs to the thread and not to one server object, so the entry has to say which
    // server wrote it.
    uint64_t Server = 0;
    // Compared by address only and not dereferenced through the memo. Null in a fresh memo, which
    // therefore matches no site.
    const TcHostSite* Site = nullptr;
    std::string Folder;
    std::chrono::steady_clock::time_point Until{};
};

// There is one entry per thread, so a miss in another folder replaces it, and misses alternating
// between two folders probe the disk each time.
TNoFolderErrorPage& NoFolderErrorPageMemo() {
    thread_local TNoFolderErrorPage memo;
    return memo;
}

} // namespace

bool TcWebServer::NoFolderErrorPage(const TcHostSite& aSite, std::string_view aFolder) const {
    const TNoFolderErrorPage& memo = NoFolderErrorPageMemo();
    return memo.Server == Serial() && memo.Site == &aSite && memo.Folder == aFolder &&
           CoarseSteadyNow() < memo.Until;
}

void TcWebServer::NoteNoFolderErrorPage(const TcHostSite& aSite, std::string_view aFolder) const {
    TNoFolderErrorPage& memo = NoFolderErrorPageMemo();
    memo.Server = Serial();
    memo.Site = &aSite;
    // assign can reuse the string's existing memory, which keeps repeated misses cheap.
    memo.Folder.assign(aFolder);
    memo.Until = CoarseSteadyNow() + std::chrono::seconds(1);
}

// Subfolders are written as they are read and files are collected apart, so folders come first;
// within each group the order is that of the file system. A folder that cannot be read gives an
// empty table.
std::string TcWebServer::DirectoryListing(TcIndyWebConnection& aConnection,
                                          const std::string& aFolder) const {
    const std::string& document = aConnection.fDocument;
    const TcHostSite* site = aConnection.HostSite();
    // the document and the names are request and file text: shown as text, never as markup
    const std::string shown = HtmlEscape(document);
    std::vector<std::string> lines = {"<html>", "<head>", "<title>Contents of " + shown + "</title>"};
    std::error_code error;
    if (site != nullptr && fs::is_regular_file(SiteRoot(*site) + "/directory.css", error))
        lines.push_back("<link rel=\"stylesheet\" href=\"/directory.css\" type=\"text/css\">");
    for (const char* line : {"</head>", "<body>", "<div class=\"directorycontents\">"})
        lines.push_back(line);
    lines.push_back("<h1>Contents of " + shown + "</h1>");
    lines.push_back("<table>");
    // Links are built from the document path, so it must end in a separator: "/docs" becomes
    // "/docs/" and a file in it "/docs/a.txt".
    std::string base = document;
    if (base.empty() || (base.back() != '/' && base.back() != '\\')) base += '/';

    std::vector<std::string> files;
    // Constructing the iterator sets error anew, so a result left by the directory.css test does
    // not stop the loop. A failure while advancing ends the listing with what was read so far.
    for (fs::directory_iterator it(aFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat info {};
        // lstat does not follow symbolic links, so a link is neither folder nor regular file below
        // and is left out. An entry that vanished since it was read is skipped.
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        // The name is encoded for the address first and escaped for the HTML attribute last, as
        // the attribute is the outer layer.
        const std::string link = HtmlEscape(EncodeListingLink(base + name));
        const std::string time = ListingTime(info.st_mtime);
        if (S_ISDIR(info.st_mode)) {
            lines.push_back(
                Format("<tr><td><span class=\"item directory\"><a href=\"%s/\">%s</a></span><td><td>DIR"
                       "</td><td>&nbsp;%s</td></tr>",
                       {link, HtmlEscape(name), time}));
        } else if (S_ISREG(info.st_mode) && !EqualsText(name, ".access")) {
            // The extension becomes a style class: "photo.jpg" gives "jpg", and "x.properties" is
            // cut to "propertie". The cut comes before the escaping, so it cannot split an HTML
            // entity.
            std::string extension = fs::path(name).extension().string();
            if (!extension.empty()) extension.erase(0, 1);
            if (extension.size() > 9) extension.resize(9);
            files.push_back(
                Format("<tr><td><span class=\"item file %s\"><a href=\"%s\">%s</a></span><td><td>%s"
                       "</td><td>&nbsp;%s</td></tr>",
                       {HtmlEscape(extension), link, HtmlEscape(name), ListingSize(info.st_size), time}));
        }
    }
    lines.insert(lines.end(), files.begin(), files.end());
    for (const char* line : {"</table>", "</div>", "</body>", "</html>"})
        lines.push_back(line);
    std::string page;
    for (const std::string& line : lines)
        page += line + "\r\n";
    return page;
}

void TcWebServer::SendDirectory(TcIndyWebConnection& aConnection, const std::string& aFolder) {
    // The check comes before the folder is read, so a refused visitor's request does not build a
    // listing.
    if (!CheckDocumentAccess(aConnection, aFolder, true)) return SendAccessRefused(aConnection);
    aConnection.fContent = DirectoryListing(aConnection, aFolder);
    aConnection.fContentType = "text/html";
    aConnection.SetExpired();
}

std::string TcWebServer::GetServerSoftware() const {
    return TcBaseWebserver::GetServerSoftware() + " OrvelleWebScripter/1.93";
}

std::string TcWebServer::GetDefaultDocument(TcIndyWebConnection& aConnection) const {
    const TcHostSite* site = aConnection.HostSite();
    // The site's own setting wins; an empty one counts as not set and falls back to the base
    // server's.
    if (site != nullptr && !site->DefaultDocument.empty()) return site->DefaultDocument;
    return TcBaseWebserver::GetDefaultDocument(aConnection);
}

void TcWebServer::StartMappedPort(
    uint16_t aListenPort, std::vector<TcMappedPortTarget> aAllowedTargets,
    std::function<std::optional<TcMappedPortTarget>(const std::string& aClientAddress)> aSelectTarget) {
    // The old relay must go before the new one is built, otherwise both would exist at once and
    // could compete for the same port. If the construction throws, no relay is left.
    fMappedPort.reset();
    fMappedPort = std::make_unique<TcMappedPort>(Settings().ListenAddress, aListenPort,
                                                 std::move(aAllowedTargets), std::move(aSelectTarget));
}

void TcWebServer::StartMappedPort(uint16_t aListenPort) {
    // The manager is looked up for each client, so a handler installed after the relay started is
    // still found.
    const auto target = [this](const std::string& aClient) -> std::optional<TcMappedPortTarget> {
        TcWebManager* manager = WebManager();
        const auto named = manager != nullptr ? manager->MappedPortTargetOf(aClient) : std::nullopt;
        // The range is tested before the cast to 16 bits, which would otherwise turn 65537 into
        // port 1. A refused value gives no target at all.
        if (!named || named->second <= 0 || named->second > 65535) return std::nullopt;
        return TcMappedPortTarget{named->first, static_cast<uint16_t>(named->second)};
    };
    const auto hit = [this](const std::string& aClient, const std::string& aLine) {
        if (TcWebManager* manager = WebManager()) manager->MappedPortHit(aClient, aLine);
    };
    fMappedPort.reset();
    // The session only proposes a target; the list from the settings is passed along as the
    // allowed ones.
    fMappedPort = std::make_unique<TcMappedPort>(Settings().ListenAddress, aListenPort,
                                                 Settings().MappedPortTargets, target, hit);
}

namespace {

// Both the constructor and VorDocument read this list, so a name added here is registered and
// recognised together.
constexpr const char* kVorDocuments[] = {"VorStyles.css", "VorImage.bmp", "webvorhandler.dat"};

} // namespace

TcWebVorServer::TcWebVorServer(std::vector<TcHostSite> aSites, TcWebHostSettings aSettings, bool aIsSSLServer)
    : TcWebServer(std::move(aSites), std::move(aSettings), aIsSSLServer) {
    for (const char* name : kVorDocuments)
        fInternallyHandledDocuments.push_back(name);
}

TcWebVorServer::~TcWebVorServer() {
    // Stop has to run in this destructor too: after it, fVorDocument is gone and virtual calls
    // reach only the base class. The base destructor calls Stop again, so it must bear a second
    // call.
    Stop();
}

std::string TcWebVorServer::VorDocument(const TcIndyWebConnection& aConnection) const {
    if (aConnection.HostSite() == nullptr) return {};
    for (const char* name : kVorDocuments)
        if (IsInternallyHandledDocument(aConnection, aConnection.fDocument) &&
            EqualsText(aConnection.fDocument.substr(aConnection.fDocument.rfind('/') + 1), name))
            return name;
    return {};
}

void TcWebVorServer::SendStaticFile(TcIndyWebConnection& aConnection, const std::string& aFileName) {
    const std::string name = VorDocument(aConnection);
    if (name.empty()) {
        TcWebServer::SendStaticFile(aConnection, aFileName);
        return;
    }
    // the access rules of the document's folder hold as for a file there
    if (!CheckDocumentAccess(aConnection, aFileName, false)) {
        SendAccessRefused(aConnection);
        return;
    }
    // The name and the file name are copied because the task may run on another thread; the
    // connection is referenced and must stay alive until it ends.
    const auto send = [this, &aConnection, name, aFileName] {
        if (fVorDocument && fVorDocument(aConnection, name)) return;
        // not the binding's: a file of that name in the site, as any other static file; without one,
        // the answer for a missing document (not the server error of a file that cannot be opened)
        std::error_code error;
        if (!fs::is_regular_file(aFileName, error)) {
            SendNotFound(aConnection, aConnection.fDocument);
            return;
        }
        // Calls the base server directly. TcWebServer's version would find the name in the list of
        // internally handled documents and run the server-info page instead.
        TcBaseWebserver::SendStaticFile(aConnection, aFileName);
    };
    // Without a binding there is no session lock to wait for, so the file is sent on the current
    // thread.
    if (!fVorDocument) return send();
    // The binding answers them under the visitor's session lock, which a page
    // of the session holds while it runs: on a page thread, never on an I/O thread.
    RunPage(aConnection, [&aConnection, send] {
        // Must come before send, which can reach RunPage again through SendNotFound and a folder's
        // 404.hpas.
        aConnection.fRunPagesAside = false; // a page it runs in turn runs on this thread
        send();
    });
}

std::string TcWebVorServer::GetServerSoftware() const {
    return TcWebServer::GetServerSoftware() + " OrvelleWebVor/1.22";
}

} // namespace vor
