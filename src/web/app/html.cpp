/*
 * Escapes text for the places where a page can hold it (element content, attribute values, URLs,
 * script strings) and supplies the small formatting and identifier helpers around that. Each
 * escaper fits one context only; text nested in two contexts goes through both, the inner one
 * first. The functions keep no state between calls, except `TcSpaces`, which caches its
 * indentation strings.
 */
#include "web/app/html.hpp"

#include <sys/random.h>

#include <cmath>
#include <cstdio>

#include "core/exceptions.hpp"

namespace vor {

namespace {

// Both quote characters are replaced, so the result fits an attribute in either kind of quotes.
void AppendEntity(std::string& aOut, char c) {
    switch (c) {
    case '&':
        aOut += "&amp;";
        break;
    case '<':
        aOut += "&lt;";
        break;
    case '>':
        aOut += "&gt;";
        break;
    case '"':
        aOut += "&#34;";
        break;
    case '\'':
        aOut += "&#39;";
        break;
    default:
        aOut += c;
    }
}

} // namespace

// CR LF becomes one break, not two, and a lone LF also becomes one: "a\r\nb<" gives "a<br>b&lt;".
// A lone CR passes through unchanged.
std::string HTMLEscape(std::string_view aText) {
    std::string out;
    out.reserve(aText.size() + 16);
    for (size_t i = 0; i < aText.size(); ++i) {
        const char c = aText[i];
        if (c == '\r' && i + 1 < aText.size() && aText[i + 1] == '\n') {
            out += "<br>";
            ++i;
        } else if (c == '\n') {
            out += "<br>";
        } else {
            AppendEntity(out, c);
        }
    }
    return out;
}

// A tag such as "<br>" would be literal text in an attribute, so line ends become character
// references and survive in the value.
std::string HTMLAttributeEscape(std::string_view aText) {
    std::string out;
    out.reserve(aText.size() + 16);
    for (const char c : aText) {
        if (c == '\n')
            out += "&#10;";
        else if (c == '\r')
            out += "&#13;";
        else
            AppendEntity(out, c);
    }
    return out;
}

std::string URLEncode(std::string_view aText) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : aText) {
        // Bytes from 128 up may be negative as `char`, and the shift would then index before the
        // table. A UTF-8 "é" (C3 A9) becomes "%C3%A9", and a blank becomes "%20", not "+".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Quotes, backslashes and line ends cannot end the literal, and the markup characters become hex
// escapes, so "</script>" inside a string does not close the script element.
std::string ScriptStringEscape(std::string_view aText) {
    std::string out;
    for (const char c : aText) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '"':
            out += "\\x22";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '<':
            out += "\\x3C";
            break;
        case '>':
            out += "\\x3E";
            break;
        case '&':
            out += "\\x26";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The entry at index n holds n blanks; missing ones are added up to the wanted count, and a
// negative count is treated as zero.
const std::string& TcSpaces::Text(int aCount) {
    if (aCount < 0) aCount = 0;
    while (static_cast<int>(fSpaces.size()) <= aCount)
        fSpaces.emplace_back(fSpaces.size(), ' ');
    return fSpaces[static_cast<size_t>(aCount)];
}

// The text is taken before the level rises, while `DecText` lowers it first, so an opening line
// and its closing line get the same indentation.
std::string TcSpaces::TextInc() {
    std::string result = Text();
    Inc();
    return result;
}

std::string TcSpaces::DecText() {
    Dec();
    return Text();
}

// With two decimals 12.5 gives "12.5", 3 gives "3" and 0.125 gives "0.12". A negative count rounds
// left of the point: -1 turns 128 into "130".
std::string FormatNumberHTML(int aNrOfDecimals, double aWidth) {
    const double factor = std::pow(10.0, aNrOfDecimals);
    const double rounded = std::nearbyint(aWidth * factor) / factor; // the default mode rounds halves to even
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", aNrOfDecimals < 0 ? 0 : aNrOfDecimals, rounded);
    std::string text = buffer;
    // Only digits after a point may be trimmed; without this test "100" would shrink to "1".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    // A small negative value such as -0.001 rounds to "-0.00" and is trimmed to "-0".
    if (text == "-0") text = "0";
    return text;
}

// The first ampersand decides: "&Save" gives access key S and "<u>S</u>ave", while "R&&D" gives
// "R&amp;D" without a key. An ampersand at the very end is kept as text. The caption is replaced
// by HTML, so a second call would escape it twice.
void CaptionToHTML(std::string& aCaption, std::string& aAccessKey, bool aUnderline) {
    aAccessKey.clear();
    const size_t amp = aCaption.find('&');
    if (amp == std::string::npos || amp + 1 >= aCaption.size()) {
        aCaption = HTMLEscape(aCaption);
        return;
    }
    if (aCaption[amp + 1] == '&') {
        aCaption = HTMLEscape(aCaption.substr(0, amp) + aCaption.substr(amp + 1));
        return;
    }
    const std::string key(1, aCaption[amp + 1]);
    aAccessKey = " accesskey=\"" + HTMLAttributeEscape(key) + "\"";
    const std::string before = HTMLEscape(aCaption.substr(0, amp));
    const std::string after = HTMLEscape(aCaption.substr(amp + 2));
    aCaption =
        aUnderline ? before + "<u>" + HTMLEscape(key) + "</u>" + after : before + HTMLEscape(key) + after;
}

// Unlike `CaptionToHTML` this treats every ampersand and returns plain text, still to be escaped:
// "&Save" gives "Save" and "R&&D" gives "R&D".
std::string StripHotkey(std::string_view aCaption) {
    std::string out;
    for (size_t i = 0; i < aCaption.size(); ++i) {
        if (aCaption[i] == '&') {
            if (i + 1 < aCaption.size() && aCaption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += aCaption[i];
    }
    return out;
}

std::string NewRandomIdentifier() {
    unsigned char bytes[16];
    // A short read counts as failure too, so no identifier is built from partly unfilled bytes.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        throw Exception("No random source for web identifiers.");
    static const char* kHex = "0123456789abcdef";
    std::string id;
    id.reserve(32);
    for (const unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    return id;
}

// Accepts just the form `NewRandomIdentifier` makes, 32 lower-case hex digits; upper-case digits
// are refused.
bool IsWebIdentifier(std::string_view aText) noexcept {
    if (aText.size() != 32) return false;
    for (const char c : aText)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Differences are gathered over the full length without an early exit, so the time does not tell
// where two texts of equal length first differ. Unequal lengths return at once, and two empty
// texts are equal.
bool ConstantTimeEquals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace vor
