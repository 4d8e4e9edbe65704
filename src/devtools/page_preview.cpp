/*
 * Runs one page of the script tree per request and keeps the resulting HTML and caption for a
 * viewer. Navigate, Redirect and Back settle which history entry is current, and Execute then runs
 * it in a short-lived connection. Cookies live in the preview and are lent to each connection by
 * reference, so they carry over from page to page. A redirect re-enters Open and Execute
 * recursively until a page answers without one or the limit is hit. Resource runs pages the same
 * way for embedded sources but leaves history, HTML and caption alone.
 */
#include "devtools/page_preview.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "devtools/web_script_tree.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"
#include "web/web_site.hpp"

namespace fs = std::filesystem;

namespace vor {

namespace {

//! Bounds what a page can make the preview do: redirects in a row, history entries.
constexpr int kMaxRedirects = 20;
constexpr size_t kMaxHistory = 100;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' without two hex digits after it is kept as it stands, so "100%" survives. "%2F" becomes 2
// * 16 + 15 = 47, the character '/'.
std::string URLDecode(const std::string& aText) {
    std::string out;
    for (size_t i = 0; i < aText.size(); ++i) {
        if (aText[i] == '+') {
            out += ' ';
        } else if (aText[i] == '%' && i + 2 < aText.size() && HexDigit(aText[i + 1]) >= 0 &&
                   HexDigit(aText[i + 2]) >= 0) {
            out += char(HexDigit(aText[i + 1]) * 16 + HexDigit(aText[i + 2]));
            i += 2;
        } else {
            out += aText[i];
        }
    }
    return out;
}

// Splits at '&' without decoding: "a=1&&b=2#top" adds "a=1" and "b=2". The connection decodes
// later, after it has split at '=', so an encoded '&' or '=' stays inside its value.
void AddQueryLines(const std::string& aQuery, TStringList& aLines) {
    std::string query = aQuery.substr(0, aQuery.find('#'));
    size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        const size_t amp = query.find('&', start);
        const std::string part =
            query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!part.empty()) aLines.Add(part);
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
}

// The search runs on an upper-case copy while the text is cut from the original, so UpperCase must
// keep every byte position. "<title lang=x> Home </title>" gives "Home"; an unclosed title gives
// an empty string.
std::string DocumentTitle(const std::string& aHTML) {
    const std::string upper = UpperCase(aHTML);
    const size_t open = upper.find("<TITLE");
    if (open == std::string::npos) return {};
    const size_t start = upper.find('>', open);
    const size_t end = upper.find("</TITLE", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    return Trim(aHTML.substr(start + 1, end - start - 1));
}

// An empty file counts as loaded and yields empty bytes; false means that the file could not be
// opened.
bool LoadFileBytes(const std::string& aPath, std::string& aBytes) {
    std::ifstream in(aPath, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    aBytes = text.str();
    return true;
}

} // namespace

// ------------------------------------------------------------------ connection

TcVorlaneWebConnection::TcVorlaneWebConnection(TcWebManager& aWebManager, TcPreviewCookies& aCookies,
                                               const std::string& aReferer, const TStringList& aParams,
                                               bool aFormSubmitted)
    : TcWebConnectionScriptable(aWebManager, nullptr), fClientCookies(aCookies) {
    fClientIP = "127.0.0.1";
    fFormSubmitted = aFormSubmitted;
    for (int i = 0; i < aParams.Count(); ++i) {
        const std::string& line = aParams[i];
        // The split is at the first '=': "a=b=c" sets a to "b=c", and a line without '=' sets an
        // empty value.
        const size_t eq = line.find('=');
        fParams.ByName(URLDecode(line.substr(0, eq)))
            .SetAsString(eq == std::string::npos ? std::string() : URLDecode(line.substr(eq + 1)));
    }
    for (const auto& [name, value] : aCookies)
        fCookiesIn.Add(name + "=" + value);
    fReferer = aReferer;
    fUserAgent = "Vorlane";
}

void TcVorlaneWebConnection::ProcessScriptFile(TcWebScriptNode& aScriptNode) {
    fDocument = "/" + aScriptNode.Identifier + ".html";
    fPath = fDocument;
    auto scripter = CreateWebScripter(aScriptNode.Identifier, *this, nullptr);
    // The scripter gets the path of the code file just when that file exists, and an empty path
    // otherwise; the script text itself comes from the node.
    scripter->Init(fs::exists(aScriptNode.PageFile(".hpas")) ? aScriptNode.PageFile(".hpas") : std::string());
    scripter->SetHTMLText(aScriptNode.ViewScript());
    scripter->SetScriptText(aScriptNode.CodeScript());
    scripter->Execute();
}

void TcVorlaneWebConnection::SetResponseData() {
    TcWebConnectionScriptable::SetResponseData();
    // Merges by name: a known cookie gets the new value in its old place, a new one is appended.
    // The append waits until the inner loop has ended, because it may reallocate the vector being
    // walked.
    for (const TcCookie& cookie : fCookiesOut) {
        bool replaced = false;
        for (auto& [name, value] : fClientCookies)
            if (name == cookie.Name) {
                value = cookie.Value;
                replaced = true;
            }
        if (!replaced) fClientCookies.emplace_back(cookie.Name, cookie.Value);
    }
}

bool TcVorlaneWebConnection::SendFile(const std::string& aFileName, bool aUploadDifferentFileName) {
    (void)aFileName;
    (void)aUploadDifferentFileName;
    // Reports success although nothing is sent, so a page script that offers a file carries on.
    return true;
}

// ------------------------------------------------------------------ preview

TcPagePreview::TcPagePreview(TcWebScriptNode& aNode)
    : fMaintainer(static_cast<TcWebScriptNodeMaintainer&>(aNode.Parent())) {
    // one site for every host, no pools, no statistics: the private engine of this window
    fWebManager = std::make_unique<TcWebManager>(nullptr, true);
    fWebManager->AddSite(
        std::make_unique<TcWebSite>("DEFAULT", "", "", "", fMaintainer.RootFolder(), 0, true, true));
    // The first page must be in the history before Execute, which reads CurrentPage(); with
    // fCurrent still -1 that access would throw.
    AddPage(std::make_unique<TcPreviewPage>(&aNode, false));
    Execute();
}

// Defined here because TcWebManager is only forward-declared in the header, and unique_ptr needs
// the complete type to delete it.
TcPagePreview::~TcPagePreview() = default;

// Drops the entries after the current one, so opening a link after Back discards the pages gone
// back from. Past kMaxHistory the oldest entry goes, and fCurrent is taken from the size
// afterwards to allow for that shift.
void TcPagePreview::AddPage(std::unique_ptr<TcPreviewPage> aPage) {
    fHistory.resize(size_t(fCurrent + 1));
    fHistory.push_back(std::move(aPage));
    if (fHistory.size() > kMaxHistory) fHistory.erase(fHistory.begin());
    fCurrent = int(fHistory.size()) - 1;
}

void TcPagePreview::Execute() {
    const TcPreviewPage& page = CurrentPage();
    const std::string referer = fCurrent > 0 ? fHistory[size_t(fCurrent - 1)]->fScriptNode->Identifier : "";
    std::string redirect;
    {
        TcVorlaneWebConnection connection(*fWebManager, fCookies, referer, page.fParams, page.fFormSubmitted);
        connection.ProcessScriptFile(*page.fScriptNode);
        // Stores the cookies before a redirect is followed, so the target page already sees those
        // set by the redirecting page. Redirect and content are copied out because the connection
        // ends with this block.
        connection.SetResponseData();
        redirect = connection.fRedirect;
        fHTML = connection.fContent;
    }
    if (!redirect.empty()) {
        // Counts redirects across the recursive Execute calls; a page that answers without one
        // sets it back to 0. The 21st in a row raises the error, and the reset lets the next
        // navigation start afresh.
        if (++fRedirects > kMaxRedirects) {
            fRedirects = 0;
            RaiseUserErrorFmt("Too many redirects at %s.", {redirect});
        }
        // Open removes the current history entry, so the page reference above dangles after this
        // call and must not be used again.
        Redirect(redirect);
        return;
    }
    fRedirects = 0;
    std::string lines;
    for (int i = 0; i < page.fParams.Count(); ++i)
        lines += (i ? " / " : "") + page.fParams[i];
    fCaption = DocumentTitle(fHTML) + " / " + page.fScriptNode->Identifier + " - " + lines;
}

// With root "/Site" and a page in "/Site/Shop", "/A.html" gives "/site/a.html", while "./A.html"
// and "A.html" both give "/site/shop/a.html". "?x=1" names the page's own file with that query.
// The query is lowered too, which is why Open reads it from the URL instead.
std::string TcPagePreview::ResolveLink(const TcWebScriptNode& aScriptNode, const std::string& aURL) const {
    std::string result;
    const std::string folder = fs::path(aScriptNode.PageFile(".html")).parent_path().string();
    if (aURL.size() >= 2 && aURL[0] == '/')
        result = fMaintainer.RootFolder() + aURL;
    else if (aURL.starts_with("./"))
        result = folder + "/" + aURL.substr(2);
    else if (aURL.size() > 1 && aURL[0] == '?')
        result = aScriptNode.PageFile(".html") + aURL;
    else
        result = folder + "/" + aURL;
    return LowerCase(StringReplace(result, "\\", "/"));
}

void TcPagePreview::Navigate(const std::string& aURL, bool aFormSubmitted, const TStringList& aPostParams) {
    Open(aURL, aFormSubmitted, aPostParams, false);
}

void TcPagePreview::Redirect(const std::string& aURL) {
    Open(aURL, false, {}, true);
}

void TcPagePreview::Open(const std::string& aURL, bool aFormSubmitted, const TStringList& aPostParams,
                         bool aReplace) {
    std::string url = aURL;
    if (url.empty()) url = CurrentPage().fScriptNode->Identifier + ".html";
    if (url == "/") url = "/index.html";
    const std::string resolved = ResolveLink(*CurrentPage().fScriptNode, url);
    // The query is cut off before decoding, so an encoded '?' in the path is not taken for its
    // start.
    const std::string path = URLDecode(Trim(resolved.substr(0, resolved.find('?'))));
    TcWebScriptNode* node = fMaintainer.FindPage(fs::path(path).lexically_normal().string());
    // Raised before the history is touched, so a dead link leaves the current page in place.
    if (!node) RaiseUserErrorFmt("Cannot find link to %s", {path});
    auto page = std::make_unique<TcPreviewPage>(node, aFormSubmitted);
    // the query keeps its case: the resolved link is lower case, the URL is not
    const size_t original = url.find('?');
    if (original != std::string::npos) AddQueryLines(Trim(url.substr(original + 1)), page->fParams);
    // Posted lines follow the query's and are decoded by the same connection code, so they must
    // arrive URL-encoded.
    for (int i = 0; i < aPostParams.Count(); ++i)
        page->fParams.Add(aPostParams[i]);
    // With history A, B where B redirects to C, B is erased, fCurrent drops to 0, and AddPage
    // leaves A, C. If the first page redirects, fCurrent passes through -1 and AddPage starts from
    // an empty history.
    if (aReplace) {
        // a page that redirects is never shown: going back skips it
        fHistory.erase(fHistory.begin() + fCurrent);
        --fCurrent;
    }
    AddPage(std::move(page));
    Execute();
}

// Runs the earlier page again with its stored lines and posted flag; no old HTML is kept, so its
// scripts take effect a second time.
void TcPagePreview::Back() {
    if (!CanGoBack()) return;
    --fCurrent;
    Execute();
}

bool TcPagePreview::Resource(const std::string& aSource, std::string& aBytes) {
    const std::string source = aSource.substr(0, aSource.find('?'));
    const std::string path = URLDecode(ResolveLink(*CurrentPage().fScriptNode, source));
    if (TcWebScriptNode* node = fMaintainer.FindPage(fs::path(path).lexically_normal().string())) {
        // a page can produce a picture: its response is the resource
        TStringList params;
        if (const size_t question = aSource.find('?'); question != std::string::npos)
            AddQueryLines(aSource.substr(question + 1), params);
        TcVorlaneWebConnection connection(*fWebManager, fCookies, "", params, false);
        connection.ProcessScriptFile(*node);
        connection.SetResponseData();
        const TMemoryStream& stream = connection.fContentStream;
        // Binary output in the stream wins over text content. A redirect from such a page is not
        // followed.
        aBytes = stream.Size() > 0
                     ? std::string(reinterpret_cast<const char*>(stream.Data()), size_t(stream.Size()))
                     : connection.fContent;
        return true;
    }
    if (StartsText("HTTP://", aSource) || StartsText("HTTPS://", aSource)) return false;
    // the file as it lies on disk: the resolved link is lower case
    const std::string folder = fs::path(CurrentPage().fScriptNode->PageFile(".html")).parent_path().string();
    // Takes the same branches as ResolveLink but keeps the letter case, which matters on file
    // systems that tell cases apart.
    const std::string file = source.size() >= 2 && source[0] == '/' ? fMaintainer.RootFolder() + source
                             : source.starts_with("./")             ? folder + "/" + source.substr(2)
                                                                    : folder + "/" + source;
    // as the web server does, nothing outside the site's folder
    const fs::path full = fs::path(URLDecode(file)).lexically_normal();
    const fs::path root = fs::path(fMaintainer.RootFolder()).lexically_normal();
    // Compares whole path components after ".." has been folded. With root "/site",
    // "/site/img/a.png" matches to the root's end, whereas "/site2/a.png" stops at "site" against
    // "site2" and is refused.
    const auto rootEnd = std::mismatch(root.begin(), root.end(), full.begin(), full.end()).first;
    if (rootEnd != root.end()) return false;
    return LoadFileBytes(full.string(), aBytes);
}

} // namespace vor
