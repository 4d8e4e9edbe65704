// The mail library: sends one message over SMTP with libcurl. Its settings
// come from the file named by VORLANE_POSTWICK_SETTINGS, or postwick.ini
// beside the library: [SMTP] Server (smtp://host:port or smtps://...),
// User, Password. Texts cross the interface as zero-terminated UTF-16.
//
// Interface version 2: attachments are a record of a count and 50 pointers
// to file names. Only SendOneMessageCC does work; the other exports are
// there because callers bind them. Every address is checked as an address
// before anything is sent: a sender or recipient that is not one (a line
// break, a second address in brackets, …) sends nothing and answers -2.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The layout is a binary contract with the callers: the count comes first, then the pointers at
// their natural alignment, which on a 64-bit platform leaves four unused bytes between the two.
// Reordering or resizing a field would make existing callers pass file names from the wrong place.
struct TAttachments {
    int32_t Count;
    const char16_t* Names[50];
};

// Converts UTF-16 to UTF-8 one code point at a time up to the terminating zero. A null pointer
// gives an empty string, so the exports can pass optional texts straight through.
std::string ToUtf8(const char16_t* aText) {
    std::string out;
    if (!aText) return out;
    for (size_t i = 0; aText[i]; ++i) {
        uint32_t c = aText[i];
        // Looking one unit ahead stays inside the text: the current unit is not zero, so the next
        // is at worst the terminator, which fails the range test.
        if (c >= 0xD800 && c < 0xDC00 && aText[i + 1] >= 0xDC00 && aText[i + 1] < 0xE000) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
            // increment skips the second half of the pair.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(aText[i + 1]) - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Example: U+00E9 becomes C3 A9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Example: U+1F600 becomes F0 9F 98 80.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The initial values hold whenever the settings file is absent or lacks a key. An empty User means
// that Send logs in nowhere.
struct TSettings {
    std::string Server = "smtp://127.0.0.1:25";
    std::string User;
    std::string Password;
};

// Asks the loader which binary contains this very function, so the answer is the folder of the
// library and not that of the host program. The trailing slash is kept because ReadSettings
// appends the file name directly: "/opt/mail/lib.so" gives "/opt/mail/".
std::string OwnFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) return path.substr(0, slash + 1);
    }
    return "./";
}

// Runs anew for each message, so an edited file takes effect with the next Send. If the file
// cannot be opened the loop never starts and the defaults are returned; if a key is repeated, its
// last line wins.
TSettings ReadSettings() {
    TSettings settings;
    const char* named = std::getenv("VORLANE_POSTWICK_SETTINGS");
    // A variable that is set but empty counts as not set.
    std::ifstream in(named && *named ? std::string(named) : OwnFolder() + "postwick.ini");
    std::string line, section;
    while (std::getline(in, line)) {
        // getline removes only the line feed; in a file with CRLF line ends the carriage return
        // would otherwise become part of the server name or password.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[') {
            // For "[SMTP]" the bracket is found at 5, so 4 characters are taken from position 1.
            // Without a closing bracket the rest of the line is the name.
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        // Only the first "=" separates, so a password may contain more of them. Neither side is
        // trimmed and keys are compared with their case, so a key must stand directly before the
        // "=".
        size_t eq = line.find('=');
        if (section != "SMTP" || eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "Server")
            settings.Server = value;
        else if (key == "User")
            settings.User = value;
        else if (key == "Password")
            settings.Password = value;
    }
    return settings;
}

//! Addresses separated by ';' or ','.
std::vector<std::string> Addresses(const std::string& aList) {
    std::vector<std::string> result;
    std::string current;
    // The added ";" closes the last address inside the loop, which spares a second copy of the
    // trimming after it.
    for (char c : aList + ";") {
        if (c == ';' || c == ',') {
            size_t a = current.find_first_not_of(" \t"), b = current.find_last_not_of(" \t");
            if (a != std::string::npos) result.push_back(current.substr(a, b - a + 1));
            current.clear();
        } else {
            current += c;
        }
    }
    return result;
}

//! A header value without line breaks, so that no text can add headers.
std::string HeaderValue(const std::string& aText) {
    std::string out;
    for (char c : aText)
        out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

//! A mailbox as the envelope carries it (local@domain): printable, no
//! spaces, no characters that end or bracket an SMTP argument, one "@".
bool IsMailbox(const std::string& aMailbox) {
    if (aMailbox.empty() || aMailbox.size() > 254) return false;
    size_t at = aMailbox.find('@');
    if (at == 0 || at == std::string::npos || at + 1 == aMailbox.size() ||
        aMailbox.find('@', at + 1) != std::string::npos)
        return false;
    // The byte must be unsigned: as a signed char, the bytes of UTF-8 letters would be negative
    // and fail the first test. A zero byte is refused by that test too, before strchr could match
    // it with its own terminator.
    for (unsigned char c : aMailbox)
        if (c <= 0x20 || c == 0x7F || std::strchr("<>()[]\\,;:\"", c)) return false;
    return true;
}

//! The envelope form "<local@domain>" of "Name <local@domain>" or
//! "local@domain"; empty when the text is no address, so that no text can
//! add envelope commands or recipients of its own.
std::string Bracketed(const std::string& aAddress) {
    // Control characters are looked for in the whole text, display name included, and before it is
    // taken apart. Spaces pass here because a name may contain them; IsMailbox refuses them within
    // the address itself.
    for (unsigned char c : aAddress)
        if (c < 0x20 || c == 0x7F) return {};
    std::string mailbox = aAddress;
    size_t lt = aAddress.find('<');
    if (lt != std::string::npos) {
        size_t gt = aAddress.find('>', lt);
        if (gt == std::string::npos || aAddress.find('<', lt + 1) != std::string::npos ||
            aAddress.find_first_not_of(" \t", gt + 1) != std::string::npos)
            return {};
        mailbox = aAddress.substr(lt + 1, gt - lt - 1);
    }
    return IsMailbox(mailbox) ? "<" + mailbox + ">" : std::string();
}

//! Returned when an address is no address: nothing is sent.
constexpr int32_t kInvalidAddress = -2;

// libcurl's global setup has to happen once before the first handle is made; the flag ensures this
// even when several threads send at the same time.
std::once_flag gCurlInit;

// Answers 0 when the message was handed over, kInvalidAddress for a bad address, -1 when libcurl
// gives no handle, and otherwise the positive CURLcode. The addresses are checked before any
// libcurl object exists, so the early returns have nothing to release.
int32_t Send(const std::string& aFrom, const std::string& aOrganization, const std::string& aTo,
             const std::string& aCC, const std::string& aBCC, const std::string& aSubject,
             const std::string& aMessage, const std::vector<std::string>& aFiles) {
    const std::string sender = Bracketed(aFrom);
    std::vector<std::string> envelope;
    // To, Cc and Bcc recipients share one envelope. Bcc addresses go nowhere else: no header is
    // written for them, so the other recipients do not see them.
    for (const auto& list : {aTo, aCC, aBCC})
        for (const auto& address : Addresses(list)) {
            envelope.push_back(Bracketed(address));
            // One bad entry stops the whole message, so it never goes out to only some of its
            // recipients.
            if (envelope.back().empty()) return kInvalidAddress;
        }
    if (sender.empty() || envelope.empty()) return kInvalidAddress;
    std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    TSettings settings = ReadSettings();
    CURL* curl = curl_easy_init();
    if (!curl) return -1;
    curl_slist* recipients = nullptr;
    // The append copies the text and returns the head of the list, which starts as null.
    for (const auto& address : envelope)
        recipients = curl_slist_append(recipients, address.c_str());
    curl_slist* headers = nullptr;
    std::vector<std::string> lines = {"From: " + HeaderValue(aFrom), "To: " + HeaderValue(aTo),
                                      "Subject: " + HeaderValue(aSubject)};
    if (!aCC.empty()) lines.push_back("Cc: " + HeaderValue(aCC));
    if (!aOrganization.empty()) lines.push_back("Organization: " + HeaderValue(aOrganization));
    for (const auto& l : lines)
        headers = curl_slist_append(headers, l.c_str());
    curl_mime* mime = curl_mime_init(curl);
    curl_mimepart* text = curl_mime_addpart(mime);
    // The text is added first so that it precedes the attachments in the message.
    curl_mime_data(text, aMessage.c_str(), CURL_ZERO_TERMINATED);
    curl_mime_type(text, "text/plain; charset=utf-8");
    for (const auto& file : aFiles) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_filedata(part, file.c_str());
        // Base64 keeps binary files intact on a transport made for lines of text.
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(curl, CURLOPT_URL, settings.Server.c_str());
    // With CURLUSESSL_ALL the transfer fails if the connection cannot be encrypted, so the login
    // is not sent in the clear. Without a User neither login nor encryption is demanded here.
    if (!settings.User.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings.User.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.Password.c_str());
        // Credentials only over TLS.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.c_str());
    // libcurl copies string options but keeps only pointers to the recipients, the headers and the
    // mime tree. These must live until curl_easy_perform has returned, which is why they are freed
    // after it.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    // The limit in seconds covers the whole transfer, attachments included; the caller is blocked
    // for that time at most.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_slist_free_all(headers);
    curl_mime_free(mime);
    curl_easy_cleanup(curl);
    return result == CURLE_OK ? 0 : static_cast<int32_t>(result);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t Version() {
    return 2;
}
// The argument is ignored, since ReadSettings finds the file itself at each send.
__attribute__((visibility("default"))) int32_t LoadSettings(const char16_t*) {
    return 0;
}
// Nothing is prepared or kept open between messages: Send makes and releases its own handle, so no
// call order is required of the callers.
__attribute__((visibility("default"))) int32_t InitSMTP() {
    return 0;
}
__attribute__((visibility("default"))) int32_t DoneSMTP() {
    return 0;
}

__attribute__((visibility("default"))) int32_t
SendOneMessageCC(const char16_t* aFrom, const char16_t* aOrganization, const char16_t* aTo,
                 const char16_t* aCC, const char16_t* aBCC, const char16_t* aSubject,
                 const char16_t* aMessage, const TAttachments* aAttachments) {
    // A null record means no attachments. The bound of 50 matches the array in TAttachments, so a
    // larger Count cannot read past it, and a negative one adds no files.
    std::vector<std::string> files;
    if (aAttachments)
        for (int32_t i = 0; i < aAttachments->Count && i < 50; ++i)
            files.push_back(ToUtf8(aAttachments->Names[i]));
    return Send(ToUtf8(aFrom), ToUtf8(aOrganization), ToUtf8(aTo), ToUtf8(aCC), ToUtf8(aBCC),
                ToUtf8(aSubject), ToUtf8(aMessage), files);
}

// The empty Cc and Bcc texts add no recipients, and Send writes no Cc header for them.
__attribute__((visibility("default"))) int32_t
SendOneMessage(const char16_t* aFrom, const char16_t* aOrganization, const char16_t* aTo,
               const char16_t* aSubject, const char16_t* aMessage, const TAttachments* aAttachments) {
    return SendOneMessageCC(aFrom, aOrganization, aTo, u"", u"", aSubject, aMessage, aAttachments);
}

__attribute__((visibility("default"))) int32_t
SendMessage(const char16_t* aFrom, const char16_t* aTo, const char16_t* aSubject, const char16_t* aMessage) {
    return SendOneMessageCC(aFrom, u"", aTo, u"", u"", aSubject, aMessage, nullptr);
}

__attribute__((visibility("default"))) int32_t
SendOneMessageSupressRepeat(const char16_t* aFrom, const char16_t* aOrganization, const char16_t* aTo,
                            const char16_t* aSubject, const char16_t* aMessage,
                            const TAttachments* aAttachments) {
    return SendOneMessage(aFrom, aOrganization, aTo, aSubject, aMessage, aAttachments);
}
}
