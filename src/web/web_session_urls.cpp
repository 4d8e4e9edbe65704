// Link rewriting for visitors without working cookies: the session
// identifier travels in the links of the page ("session=<id>") so that the
// next request finds the session again. A link to another host, a link with
// a scheme other than http(s) and a link inside the page ("#top") never get
// it, so the identifier is not handed to anyone else.
#include <array>
#include <cstring>

#include "core/strings.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {

namespace {

char Lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char Upper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first place of aPart in aText from aFrom on, case ignored. The places
// where the first character stands (in either case) are found with memchr;
// each case's next place is kept until it is passed, so the text is read
// once per case however many candidates fail.
size_t FindText(std::string_view aText, std::string_view aPart, size_t aFrom) noexcept {
    constexpr size_t npos = std::string_view::npos;
    if (aPart.empty() || aText.size() < aPart.size() || aFrom > aText.size() - aPart.size()) return npos;
    const size_t last = aText.size() - aPart.size(); // the last place a match can start
    const char cases[2] = {Lower(aPart[0]), Upper(aPart[0])};
    const int caseCount = cases[0] == cases[1] ? 1 : 2;
    size_t next[2] = {npos, npos};
    bool known[2] = {false, false};
    size_t i = aFrom;
    while (i <= last) {
        size_t at = npos;
        for (int k = 0; k < caseCount; ++k) {
            if (!known[k] || (next[k] != npos && next[k] < i)) {
                const void* found = std::memchr(aText.data() + i, cases[k], last - i + 1);
                next[k] = found ? static_cast<size_t>(static_cast<const char*>(found) - aText.data()) : npos;
                known[k] = true;
            }
            if (next[k] != npos && (at == npos || next[k] < at)) at = next[k];
        }
        if (at == npos) return npos;
        size_t k = 1;
        while (k < aPart.size() && Lower(aText[at + k]) == Lower(aPart[k]))
            ++k;
        if (k == aPart.size()) return at;
        i = at + 1;
    }
    return npos;
}

bool IsSchemeChar(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// What a link points at.
struct TLinkTarget {
    enum { Relative, SameHost, Elsewhere } Kind = Relative;
    std::string_view Path; //!< of a link to this host: what follows the host
};

bool IsSlash(char c) noexcept {
    return c == '/' || c == '\\';
}

// Browsers skip leading blanks and control characters, drop tabs and line
// breaks anywhere and take a backslash for a slash: the place after the two
// slashes that make "/\\evil.example" (or "\\/", "/\t/") a link to another
// host, npos when aText does not start with two.
size_t AfterTwoSlashes(std::string_view aText, bool aSkipLeading) noexcept {
    size_t i = 0;
    if (aSkipLeading)
        while (i < aText.size() && static_cast<unsigned char>(aText[i]) <= 0x20)
            ++i;
    int slashes = 0;
    for (; i < aText.size() && slashes < 2; ++i) {
        const char c = aText[i];
        if (c == '\t' || c == '\r' || c == '\n') continue;
        if (!IsSlash(c)) return std::string_view::npos;
        ++slashes;
    }
    return slashes == 2 ? i : std::string_view::npos;
}

TLinkTarget ClassifyLink(std::string_view aLink, std::string_view aOwnHost) {
    std::string_view rest;
    if (const size_t hostAt = AfterTwoSlashes(aLink, true); hostAt != std::string_view::npos) {
        rest = aLink.substr(hostAt);
    } else {
        // a scheme: letters first, then up to ':' before any '/', '?' or '#'
        size_t colon = 0;
        while (colon < aLink.size() && IsSchemeChar(aLink[colon]))
            ++colon;
        if (colon == aLink.size() || aLink[colon] != ':' || colon == 0) return {};
        const std::string_view scheme = aLink.substr(0, colon);
        const std::string_view after = aLink.substr(colon + 1);
        const bool web = SameText(scheme, "http") || SameText(scheme, "https");
        const size_t hostStart = AfterTwoSlashes(after, false);
        if (!web || hostStart == std::string_view::npos) return {TLinkTarget::Elsewhere, {}};
        rest = after.substr(hostStart);
    }
    const size_t hostEnd = rest.find_first_of("/\\?");
    std::string_view host = rest.substr(0, hostEnd);
    const std::string_view path =
        hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
    // a login in the link can make it name another host than it shows
    if (host.find('@') != std::string_view::npos) return {TLinkTarget::Elsewhere, {}};
    if (!host.empty() && host.front() != '[') host = host.substr(0, host.find(':'));
    if (host.empty() || !SameText(host, aOwnHost)) return {TLinkTarget::Elsewhere, {}};
    return {TLinkTarget::SameHost, path};
}

} // namespace

void TcWebConnection::AddSessionToURLs() {
    if (!fSession || !fWebManager || fSession->IsSearchEngine()) return;
    const std::string addText = "session=" + fSession->SessionID();
    const TcSessionCookieState state = fSession->CookieState();
    const bool active = state == TcSessionCookieState::scsCookiesActive;
    const bool disabled = state == TcSessionCookieState::scsCookiesDisabled;
    bool updated = false;
    if (!fContent.empty()) {
        std::vector<std::string_view> hrefExclusions = {"javascript:", "mailto:"};
        // until the cookie is known to work, style sheets are fetched without the identifier
        if (state == TcSessionCookieState::scsCookieInit) hrefExclusions.push_back(".css");
        const std::vector<std::string_view> none;
        struct TPass {
            std::string_view Start, End;
            bool OnlyOffSite;
            const std::vector<std::string_view>* Exclusions;
        };
        const std::array<TPass, 5> passes = {{{"href=\"", "\"", active, &hrefExclusions},
                                              {"action=\"", "\"", active, &none},
                                              {"open('", "'", active, &none},
                                              {"src=\"", "\"", !disabled, &none},
                                              {"background=\"", "\"", !disabled, &none}}};
        std::string result;
        for (const TPass& pass : passes) {
            bool changed = false;
            AddSessionToUrl(fContent, pass.Start, result, true, changed, pass.OnlyOffSite, *pass.Exclusions,
                            addText, pass.End);
            if (changed) {
                fContent.swap(result);
                updated = true;
            }
        }
    }
    if (!fRedirect.empty()) {
        std::string result;
        bool changed = false;
        AddSessionToUrl(fRedirect, {}, result, false, changed, active, {}, addText, {});
        if (changed) {
            fRedirect.swap(result);
            updated = true;
        }
    }
    // pages that carry an identifier are not to be kept by caches
    if (updated) fExpires = -1.0;
}

void TcWebConnection::AddSessionToUrl(std::string_view aScript, std::string_view aURLStart,
                                      std::string& aResult, bool aHTMLSeparator, bool& aAnyURLUpdated,
                                      bool aOnlyRewriteOffSiteURLs,
                                      const std::vector<std::string_view>& aDoNotAddIfURLContains,
                                      std::string_view aAddText, std::string_view aURLEnd) {
    aResult.clear();
    aAnyURLUpdated = false;
    if (!fWebManager || (aOnlyRewriteOffSiteURLs && fWebManager->SiteCount() <= 1)) {
        aResult.assign(aScript);
        return;
    }
    const TStringList& extensions = fWebManager->RewriteURLExtensions();
    const std::string_view separator = aHTMLSeparator ? "&amp;" : "&";

    // appends aLink, with the identifier when it is to get one
    const auto rewrite = [&](std::string_view aLink) {
        for (std::string_view exclusion : aDoNotAddIfURLContains) {
            if (FindText(aLink, exclusion, 0) != std::string_view::npos) {
                aResult.append(aLink);
                return;
            }
        }
        const size_t hash = aLink.find('#');
        const std::string_view base = aLink.substr(0, hash);
        // a link inside the page stays one: with a query it would load the page again
        if (base.empty() && hash != std::string_view::npos) {
            aResult.append(aLink);
            return;
        }
        const TLinkTarget target = ClassifyLink(base, fHost);
        bool add = false;
        std::string_view path = base;
        if (target.Kind == TLinkTarget::Relative) {
            add = !aOnlyRewriteOffSiteURLs;
        } else if (target.Kind == TLinkTarget::SameHost) {
            // another site of this host that takes sessions from the others
            path = target.Path;
            const TcWebSite* site = fWebManager->Sites().Find(fHost, path.empty() ? "/" : path, false);
            add = site != nullptr && site != fWebSite && site->AcceptSessionFromOtherSite();
        }
        if (add && extensions.Count() > 0) {
            const std::string_view file = path.substr(0, path.find('?'));
            const size_t slash = file.find_last_of("/\\");
            const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
            const size_t dot = name.rfind('.');
            if (dot != std::string_view::npos && extensions.IndexOf(LowerCase(name.substr(dot))) < 0)
                add = false;
        }
        if (!add) {
            aResult.append(aLink);
            return;
        }
        aResult.append(base);
        aResult.append(base.find('?') == std::string_view::npos ? std::string_view("?") : separator);
        aResult.append(aAddText);
        if (hash != std::string_view::npos) aResult.append(aLink.substr(hash));
        aAnyURLUpdated = true;
    };

    if (aURLStart.empty()) {
        rewrite(aScript);
        return;
    }
    aResult.reserve(aScript.size() + 64);
    size_t lineStart = 0;
    while (lineStart < aScript.size()) {
        size_t lineEnd = aScript.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = aScript.size();
        const std::string_view line = aScript.substr(lineStart, lineEnd - lineStart);
        size_t copied = 0;
        size_t at = 0;
        for (;;) {
            const size_t start = FindText(line, aURLStart, at);
            if (start == std::string_view::npos) break;
            const size_t linkStart = start + aURLStart.size();
            const size_t end = FindText(line, aURLEnd, linkStart);
            if (end == std::string_view::npos) {
                // no end on this line: look for the next start
                at = linkStart;
                continue;
            }
            aResult.append(line.substr(copied, linkStart - copied));
            rewrite(line.substr(linkStart, end - linkStart));
            copied = at = end;
        }
        aResult.append(line.substr(copied));
        if (lineEnd < aScript.size()) aResult += '\n';
        lineStart = lineEnd + 1;
    }
}

} // namespace vor
