#include "webserver/page_document_handler.hpp"

#include <unistd.h>

#include <filesystem>

#include "core/streams.hpp"
#include "web/web_connection.hpp"
#include "web/web_scripter.hpp"
#include "web/web_util.hpp"
#include "webserver/web_connection.hpp"

namespace vor {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FormDecode(std::string_view aText) {
    std::string out;
    for (size_t i = 0; i < aText.size(); ++i) {
        char c = aText[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < aText.size() && HexValue(aText[i + 1]) >= 0 &&
                   HexValue(aText[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(aText[i + 1]) * 16 + HexValue(aText[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string CookieText(const TcCookie& aCookie) {
    std::string text =
        aCookie.Name + "=" + aCookie.Value + "; Path=" + (aCookie.Path.empty() ? "/" : aCookie.Path);
    if (aCookie.Expires != 0) text += "; Expires=" + HttpDateOf(aCookie.Expires);
    if (aCookie.HttpOnly) text += "; HttpOnly";
    if (!aCookie.SameSite.empty()) text += "; SameSite=" + aCookie.SameSite;
    return text;
}

//! The decoded bytes of Base64 text; nullopt when it is not Base64.
std::optional<std::string> DecodeBase64Text(std::string_view aText) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char ch : aText) {
        int value = ch >= 'A' && ch <= 'Z'   ? ch - 'A'
                    : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
                    : ch >= '0' && ch <= '9' ? ch - '0' + 52
                    : ch == '+'              ? 62
                    : ch == '/'              ? 63
                                             : -1;
        if (ch == '=') break;
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// More ranges than this in one request are not worth a multipart answer:
// the whole file is sent instead (RFC 7233 lets a server ignore Range).
constexpr size_t kMaxRanges = 16;

//! The page engine's connection of one HTTP request. A file a page sends is
//! opened and answered here and handed to the host, which writes it after
//! the page is done, as it writes static files.
class TcHostPageConnection : public TcWebConnectionScriptable {
public:
    using TcWebConnectionScriptable::TcWebConnectionScriptable;
    ~TcHostPageConnection() override {
        if (fFileHandle >= 0) ::close(fFileHandle);
    }

    bool SendFile(const std::string& aFileName, bool aUploadDifferentFileName) override {
        int64_t size = 0;
        const int handle = OpenFileForSending(aFileName, size);
        if (fFileHandle >= 0) ::close(fFileHandle);
        fFileHandle = handle;
        fFileSize = size;
        fAnswer = PrepareFileAnswer(aFileName, aUploadDifferentFileName, size);
        return false;
    }

    //! Hands a sent file to the host connection; false when the page sent none.
    bool HandOverFile(TcIndyWebConnection& aConnection) {
        // a page that failed after sending a file shows its error page instead
        if (fFileHandle < 0 || fStatusCode != fAnswer.StatusCode) return false;
        aConnection.SendFileParts(fFileHandle, fFileSize, fAnswer);
        fFileHandle = -1;
        return true;
    }

private:
    int fFileHandle = -1;
    int64_t fFileSize = 0;
    TcFileRangeAnswer fAnswer;
};

} // namespace

void DecodeFormFields(std::string_view aText, TcVariables& aFields) {
    size_t start = 0;
    while (start < aText.size()) {
        size_t amp = aText.find('&', start);
        std::string_view pair =
            aText.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        size_t eq = pair.find('=');
        std::string name = FormDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : FormDecode(pair.substr(eq + 1));
        if (!name.empty()) {
            if (TcVariable* existing = aFields.FindVariable(name))
                existing->SetAsString(value);
            else
                aFields.Add(name, value);
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
}

void TcPageDocumentHandler::ProcessScriptFile(TcIndyWebConnection& aConnection,
                                              const std::string& aHTMLFileName,
                                              const std::string& aScriptFileName) {
    std::error_code error;
    std::string html, script;
    if (!aHTMLFileName.empty() && std::filesystem::is_regular_file(aHTMLFileName, error))
        html = LoadFileToString(aHTMLFileName);
    if (!aScriptFileName.empty() && std::filesystem::is_regular_file(aScriptFileName, error))
        script = LoadFileToString(aScriptFileName);
    std::string identifier =
        std::filesystem::path(aScriptFileName.empty() ? aHTMLFileName : aScriptFileName).stem();
    Produce(aConnection, identifier, aScriptFileName, html, script);
}

void TcPageDocumentHandler::ProcessScript(TcIndyWebConnection& aConnection, const std::string& aHTML,
                                          const std::string& aScript) {
    Produce(aConnection, std::filesystem::path(aConnection.fDocument).stem(), {}, aHTML, aScript);
}

void TcPageDocumentHandler::Produce(TcIndyWebConnection& aConnection, const std::string& aIdentifier,
                                    const std::string& aScriptFile, const std::string& aHTML,
                                    const std::string& aScript) {
    TcWebSite* site = fWebManager.Sites().Find(aConnection.fHost, aConnection.fDocument, true);
    TcHostPageConnection page(fWebManager, site);
    page.fClientIP = aConnection.fClientAddress;
    page.fDocument = aConnection.fDocument;
    page.fPath = aConnection.fPath;
    page.fHost = aConnection.fHost;
    page.fReferer = aConnection.fReferrer;
    page.fUserAgent = aConnection.fUserAgent;
    page.fFormSubmitted = aConnection.fFormSubmitted;
    page.fIsSecure = aConnection.fSecure;
    page.fIfNonMatchRequestHeader = aConnection.fIfNoneMatch;
    page.fSendHeaderOnly = aConnection.fSendHeaderOnly;
    DecodeFormFields(aConnection.fQuery, page.fParams);
    if (aConnection.fFormSubmitted &&
        StartsText("application/x-www-form-urlencoded", aConnection.RequestHeader("Content-Type"))) {
        page.fPostBody = aConnection.fPostBody;
        DecodeFormFields(aConnection.fPostBody, page.fParams);
    } else if (aConnection.fFormSubmitted &&
               StartsText("multipart/form-data", aConnection.RequestHeader("Content-Type"))) {
        page.fPostBody = aConnection.fPostBody; // read by the upload routines
    }
    // Basic authentication: user and password for the access rules of the folder
    if (const std::string authorization = aConnection.RequestHeader("Authorization");
        StartsText("Basic ", authorization)) {
        if (std::optional<std::string> pair = DecodeBase64Text(Trim(authorization.substr(6)))) {
            size_t colon = pair->find(':');
            page.fAuthUserName = pair->substr(0, colon);
            if (colon != std::string::npos) page.fAuthPassword = pair->substr(colon + 1);
        }
    }
    if (const std::string range = aConnection.RequestHeader("Range"); !range.empty()) {
        std::optional<std::vector<TcWebRange>> asked = ParseRangeHeader(range);
        if (asked && asked->size() <= kMaxRanges) page.fRanges = std::move(*asked);
    }
    std::string cookies = aConnection.RequestHeader("Cookie");
    size_t start = 0;
    while (start < cookies.size()) {
        size_t semicolon = cookies.find(';', start);
        std::string item = Trim(
            cookies.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start));
        if (!item.empty()) page.fCookiesIn.Add(item);
        if (semicolon == std::string::npos) break;
        start = semicolon + 1;
    }

    auto scripter = CreateWebScripter(aIdentifier, page, fWebManager.Pools());
    scripter->Init(aScriptFile);
    scripter->HTML().SetText(aHTML);
    if (!aScript.empty()) scripter->Script().SetText(aScript);
    scripter->Execute();
    page.SetResponseData();

    aConnection.fStatusCode = static_cast<int>(page.fStatusCode == 0 ? 200 : page.fStatusCode);
    if (!page.HandOverFile(aConnection))
        aConnection.fContent =
            page.fContentStream.Size() > 0 ? page.fContentStream.ToString() : page.fContent;
    aConnection.fContentType = page.fContentType;
    aConnection.fRedirect = page.fRedirect;
    aConnection.fExpired = page.fExpires == -1 || (page.fExpires != 0 && page.fExpires < Now());
    for (const auto& item : page.fCustomHeaders) {
        size_t eq = item.Str.find('=');
        std::string name = item.Str.substr(0, eq);
        // The host writes its own date, caching and expiry headers.
        if (SameText(name, "Date") || SameText(name, "Cache-Control") || SameText(name, "Pragma") ||
            SameText(name, "Expires"))
            continue;
        aConnection.AddHeader(name, eq == std::string::npos ? std::string() : item.Str.substr(eq + 1));
    }
    for (const auto& cookie : page.fCookiesOut)
        aConnection.AddHeader("Set-Cookie", CookieText(cookie));
    if (page.fStatusCode == 401 && !page.fAuthRealm.empty()) {
        std::string realm;
        for (char ch : page.fAuthRealm)
            if (ch != '"' && ch != '\\' && static_cast<unsigned char>(ch) >= 32) realm += ch;
        aConnection.AddHeader("WWW-Authenticate", "Basic realm=\"" + realm + "\"");
    }
}

} // namespace vor
