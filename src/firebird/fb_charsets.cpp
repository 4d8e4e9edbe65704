/*
 * Turns column bytes from the server's character sets into UTF-8 and measures UTF-8 text in
 * characters. FbTextToUtf8 picks the way by character set id: iconv through Convert, the
 * Windows-1252 reading of AnsiToUtf8, or a plain copy. The three Utf8 functions share one rule,
 * that a character begins at a byte which is not of the form 10xxxxxx, and they do not check
 * whether the text is valid.
 */
#include "firebird/fb_charsets.hpp"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "core/strings.hpp"

namespace vor {

namespace {

//! The iconv name of a server character set, or nullptr when its bytes pass
//! unchanged (or are read as Windows-1252, see FbTextToUtf8).
const char* IconvName(unsigned aId) noexcept {
    switch (aId) {
    case 5:
        return "SHIFT_JIS";
    case 6:
        return "EUC-JP";
    case 9:
        return "CP737";
    case 10:
        return "CP437";
    case 11:
        return "CP850";
    case 12:
        return "CP865";
    case 13:
        return "CP860";
    case 14:
        return "CP863";
    case 15:
        return "CP775";
    case 16:
        return "CP858";
    case 17:
        return "CP862";
    case 18:
        return "CP864";
    case 19:
        return "NEXTSTEP";
    case 21:
        return "ISO-8859-1";
    case 22:
        return "ISO-8859-2";
    case 23:
        return "ISO-8859-3";
    case 34:
        return "ISO-8859-4";
    case 35:
        return "ISO-8859-5";
    case 36:
        return "ISO-8859-6";
    case 37:
        return "ISO-8859-7";
    case 38:
        return "ISO-8859-8";
    case 39:
        return "ISO-8859-9";
    case 40:
        return "ISO-8859-13";
    case 44:
        return "EUC-KR";
    case 45:
        return "CP852";
    case 46:
        return "CP857";
    case 47:
        return "CP861";
    case 48:
        return "CP866";
    case 49:
        return "CP869";
    case 50:
        return "CP1251"; // CYRL
    case 51:
        return "CP1250";
    case 52:
        return "CP1251";
    case 53:
        return "CP1252";
    case 54:
        return "CP1253";
    case 55:
        return "CP1254";
    case 56:
        return "BIG5";
    case 57:
        return "GB2312";
    case 58:
        return "CP1255";
    case 59:
        return "CP1256";
    case 60:
        return "CP1257";
    case 63:
        return "KOI8-R";
    case 64:
        return "KOI8-U";
    case 65:
        return "CP1258";
    case 66:
        return "TIS-620";
    case 67:
        return "GBK";
    case 68:
        return "CP932"; // CP943C
    case 69:
        return "GB18030";
    default:
        return nullptr;
    }
}

//! Converts with iconv; an undefined or cut byte sequence becomes U+FFFD and
//! the conversion goes on after its first byte.
std::string Convert(const char* aFrom, std::string_view aBytes) {
    iconv_t cd = iconv_open("UTF-8", aFrom);
    // When iconv does not know the set, the whole text is read as Windows-1252 instead of failing.
    if (cd == reinterpret_cast<iconv_t>(-1)) return AnsiToUtf8(aBytes);
    std::string result;
    char buffer[1024];
    char* in = const_cast<char*>(aBytes.data());
    size_t inLeft = aBytes.size();
    // iconv moves in and inLeft past what it converted. A full buffer (E2BIG) is no error: its
    // content is appended and the next round goes on with an empty one.
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        result.append(buffer, static_cast<size_t>(out - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            result += "\xEF\xBF\xBD";
            // Skipping one byte guarantees progress, so the loop ends on bad input too. A two-byte
            // character cut after its first byte yields one U+FFFD and finishes the text.
            ++in;
            --inLeft;
            // Puts the converter back into its initial state, so that the next byte is read as the
            // start of a character.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return result;
}

} // namespace

std::string FbTextToUtf8(unsigned aCharSet, std::string_view aBytes) {
    const unsigned id = aCharSet & 0xFF;
    if (const char* name = IconvName(id)) {
        // Set 53 has an iconv name but does not need iconv, as AnsiToUtf8 already reads
        // Windows-1252.
        if (id == 53) return AnsiToUtf8(aBytes);
        return Convert(name, aBytes);
    }
    // Bytes without a declared set are judged as a whole: one invalid sequence makes the entire
    // text Windows-1252. The bytes C3 A9 are valid and stay a single character.
    if ((id == 0 || id == 1) && !IsValidUtf8(aBytes)) return AnsiToUtf8(aBytes);
    return std::string(aBytes);
}

size_t Utf8CharacterCount(std::string_view aText) noexcept {
    size_t count = 0;
    for (const char c : aText)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

std::string Utf8Prefix(std::string_view aText, size_t aCount) {
    size_t end = 0;
    for (size_t count = 0; end < aText.size(); ++end) {
        // Stops at the start of the character after the last one wanted, so that continuation
        // bytes stay with their character: two characters of "añb" end before the "b", at byte 3.
        // A shorter text is returned whole.
        if ((static_cast<unsigned char>(aText[end]) & 0xC0) != 0x80 && count++ == aCount) break;
    }
    return std::string(aText.substr(0, end));
}

std::string Utf8PadRight(std::string_view aText, int aWidth) {
    std::string result(aText);
    const auto width = static_cast<int>(Utf8CharacterCount(aText));
    // Counts characters, not bytes: "añ" has three bytes but gets two blanks for a width of 4.
    // Text that is already wider is not cut.
    if (width < aWidth) result.append(static_cast<size_t>(aWidth - width), ' ');
    return result;
}

} // namespace vor
