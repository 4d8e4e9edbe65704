/*
 * Folds, compares, trims, parses, quotes and converts text, and implements a string list on top of
 * those helpers. The integer parsers all end in TryStrToInt64, with throwing and defaulting
 * wrappers around it, while DecodeUtf8 and AppendUtf8 carry the conversions between UTF-8,
 * Windows-1252 and UTF-16. The list compares strings through one Compare method, so its case
 * setting governs sorting, searching and name lookup alike. Find relies on the items being in that
 * order: AddObject keeps a sorted list so, but Put, Insert, Exchange and an in-place SetValue
 * leave the order to their caller.
 */
#include "core/strings.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"

namespace vor {

std::string UpperCase(std::string_view aText) {
    std::string r(aText);
    for (char& c : r)
        c = UpCase(c);
    return r;
}

std::string LowerCase(std::string_view aText) {
    std::string r(aText);
    for (char& c : r)
        c = LoCase(c);
    return r;
}

bool SameText(std::string_view a, std::string_view b) noexcept {
    // Folding case never changes a length, so texts of different sizes cannot be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpCase(a[i]) != UpCase(b[i])) return false;
    return true;
}

int CompareText(std::string_view a, std::string_view b) noexcept {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so UTF-8 bytes from 0x80 up sort after ASCII even where char
        // is signed. Folding to upper case also places "_" (0x5F) after the letters: "ab" comes
        // before "a_".
        unsigned char x = static_cast<unsigned char>(UpCase(a[i])),
                      y = static_cast<unsigned char>(UpCase(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With an equal common part the shorter text comes first, "ab" before "abc".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CompareStr(std::string_view a, std::string_view b) noexcept {
    int c = a.compare(b);
    // compare() promises only a sign, so the result is reduced to -1, 0 or 1 as in CompareText.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool StartsText(std::string_view aPrefix, std::string_view aText) noexcept {
    return aText.size() >= aPrefix.size() && SameText(aText.substr(0, aPrefix.size()), aPrefix);
}

bool EndsText(std::string_view aSuffix, std::string_view aText) noexcept {
    // The size test must come first: without it the subtraction would wrap for a short text and
    // substr would throw inside a noexcept function.
    return aText.size() >= aSuffix.size() && SameText(aText.substr(aText.size() - aSuffix.size()), aSuffix);
}

bool StartsStr(std::string_view aPrefix, std::string_view aText) noexcept {
    // substr cuts the length to what is there, so a text shorter than the prefix simply compares
    // unequal.
    return aText.substr(0, aPrefix.size()) == aPrefix;
}

size_t Pos(std::string_view aSub, std::string_view aText, size_t aOffset) noexcept {
    // An empty aSub counts as absent, and so does an offset outside 1 to the text's size.
    if (aSub.empty() || aOffset == 0 || aOffset > aText.size()) return 0;
    // Converts between positions from 1 and indexes from 0: for "b" in "abcb" from offset 3 the
    // search starts at index 2, finds index 3 and returns 4.
    size_t p = aText.find(aSub, aOffset - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

// Returns a view into the caller's text, valid only as long as that text. The casts to unsigned
// char matter: as negative chars, UTF-8 bytes from 0x80 up would pass the "<= ' '" test and be cut
// off.
std::string_view TrimView(std::string_view aText) noexcept {
    while (!aText.empty() && static_cast<unsigned char>(aText.front()) <= ' ')
        aText.remove_prefix(1);
    while (!aText.empty() && static_cast<unsigned char>(aText.back()) <= ' ')
        aText.remove_suffix(1);
    return aText;
}

std::string Trim(std::string_view aText) {
    return std::string(TrimView(aText));
}

std::string TrimLeft(std::string_view aText) {
    while (!aText.empty() && static_cast<unsigned char>(aText.front()) <= ' ')
        aText.remove_prefix(1);
    return std::string(aText);
}

std::string TrimRight(std::string_view aText) {
    while (!aText.empty() && static_cast<unsigned char>(aText.back()) <= ' ')
        aText.remove_suffix(1);
    return std::string(aText);
}

std::string IntToStr(int64_t aValue) {
    return std::to_string(aValue);
}

std::string IntToHex(uint64_t aValue, int aDigits) {
    static const char* digits = "0123456789ABCDEF";
    std::string r;
    // Digits come out lowest first and are reversed at the end; testing after the first pass gives
    // zero its one digit. For 0x1F and aDigits 4 the buffer goes "F1", "F100", then "001F".
    do {
        r.push_back(digits[aValue & 15]);
        aValue >>= 4;
    } while (aValue);
    // aDigits is a minimum width: longer values keep all their digits.
    while (static_cast<int>(r.size()) < aDigits)
        r.push_back('0');
    std::reverse(r.begin(), r.end());
    return r;
}

// Takes the sign and the base prefix off by hand, then reads the rest as an unsigned magnitude and
// applies the sign last. aValue is written only on success.
bool TryStrToInt64(std::string_view aText, int64_t& aValue) noexcept {
    std::string_view t = TrimView(aText);
    if (t.empty()) return false;
    bool negative = false;
    if (t.front() == '-' || t.front() == '+') {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t.front() == '$') {
        base = 16;
        // "0x" needs at least one character after it to count as a prefix; a bare "0x" stays
        // decimal and fails because parsing stops at the "x".
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return false;
    uint64_t magnitude = 0;
    // from_chars accepts no sign for an unsigned type, so a second one as in "--5" fails here. It
    // also reports overflow past 64 bits, and the ptr test rejects trailing characters.
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    if (ec != std::errc() || ptr != t.data() + t.size()) return false;
    if (base == 16 && !negative) {
        aValue = static_cast<int64_t>(magnitude); // hexadecimal may set the sign bit
        return true;
    }
    if (negative) {
        // The negative range reaches one further than the positive: a magnitude of 2^63 is allowed
        // here and yields INT64_MIN.
        if (magnitude > uint64_t(INT64_MAX) + 1) return false;
        // Negated in unsigned arithmetic, as negating 2^63 as a signed value would overflow.
        aValue = static_cast<int64_t>(uint64_t(0) - magnitude);
    } else {
        if (magnitude > uint64_t(INT64_MAX)) return false;
        aValue = static_cast<int64_t>(magnitude);
    }
    return true;
}

bool TryStrToInt(std::string_view aText, int32_t& aValue) noexcept {
    int64_t v;
    if (!TryStrToInt64(aText, v)) return false;
    std::string_view t = TrimView(aText);
    // Parsing has already succeeded, and "$" and "x" are not digits in either base, so finding one
    // means the text had a hexadecimal prefix.
    const bool hex = t.find_first_of("$xX") != std::string_view::npos;
    // Eight hexadecimal digits may fill all 32 bits: "$FFFFFFFF" parses as 4294967295 and becomes
    // -1, while the same number in decimal fails the range test below.
    if (hex && v >= 0 && v <= int64_t(UINT32_MAX)) v = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (v < INT32_MIN || v > INT32_MAX) return false;
    aValue = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(std::string_view aText) {
    int32_t v;
    if (!TryStrToInt(aText, v)) throw EConvertError(Format("'%s' is not a valid integer value", {aText}));
    return v;
}

int64_t StrToInt64(std::string_view aText) {
    int64_t v;
    if (!TryStrToInt64(aText, v)) throw EConvertError(Format("'%s' is not a valid integer value", {aText}));
    return v;
}

int32_t StrToIntDef(std::string_view aText, int32_t aDefault) noexcept {
    int32_t v;
    // The default stands in for numbers out of range as well as for malformed text: "3000000000"
    // yields aDefault.
    return TryStrToInt(aText, v) ? v : aDefault;
}

int64_t StrToInt64Def(std::string_view aText, int64_t aDefault) noexcept {
    int64_t v;
    return TryStrToInt64(aText, v) ? v : aDefault;
}

bool TryStrToFloat(std::string_view aText, double& aValue) noexcept {
    std::string t(TrimView(aText));
    if (t.empty()) return false;
    const char sep = FormatSettings().DecimalSeparator;
    // The configured separator is turned into the "." that from_chars expects. A "." in the text
    // is still accepted beside it.
    if (sep != '.')
        for (char& c : t)
            if (c == sep) c = '.';
    // Only the plain decimal forms: no hexadecimal floats, infinities or NaN.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    const char* begin = t.c_str();
    // from_chars takes a leading "-" but no "+", so the plus is skipped here.
    if (*begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, t.c_str() + t.size(), aValue);
    // The whole text must be consumed: "1.5-2" passes the character test above but stops at the
    // second sign and fails.
    return ec == std::errc() && ptr == t.c_str() + t.size();
}

double StrToFloat(std::string_view aText) {
    double v;
    if (!TryStrToFloat(aText, v))
        throw EConvertError(Format("'%s' is not a valid floating point value", {aText}));
    return v;
}

bool IsPlainSqlIdentifier(std::string_view aName) noexcept {
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // The size counts bytes and letters are ASCII only, so a name with an accented letter is not
    // plain.
    if (aName.empty() || aName.size() > 63 || !isLetter(aName[0])) return false;
    for (const char c : aName)
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$') return false;
    return true;
}

namespace {

//! aText between aQuote characters, the quotes inside doubled.
std::string QuotedWith(std::string_view aText, char aQuote) {
    std::string r;
    // Room for the text and the two outer quotes; each doubled quote inside needs one more. With
    // single quotes, it's becomes 'it''s'.
    r.reserve(aText.size() + 2);
    r.push_back(aQuote);
    for (char c : aText) {
        r.push_back(c);
        if (c == aQuote) r.push_back(aQuote);
    }
    r.push_back(aQuote);
    return r;
}

} // namespace

std::string QuotedStr(std::string_view aText) {
    return QuotedWith(aText, '\'');
}

std::string QuotedSqlName(std::string_view aName) {
    return QuotedWith(aName, '"');
}

std::string StringReplace(std::string_view aText, std::string_view aOld, std::string_view aNew, bool aAll,
                          bool aIgnoreCase) {
    // An empty needle would match at the same position forever, so the text is returned unchanged.
    if (aOld.empty()) return std::string(aText);
    // Case is folded in a copy used for searching only. Folding keeps every byte position, so an
    // index found in haystack is also valid in aText, from which the output is copied with its
    // case intact.
    std::string haystack = aIgnoreCase ? UpperCase(aText) : std::string(aText);
    std::string needle = aIgnoreCase ? UpperCase(aOld) : std::string(aOld);
    std::string r;
    size_t from = 0;
    while (true) {
        size_t p = haystack.find(needle, from);
        if (p == std::string::npos) break;
        r.append(aText.substr(from, p - from));
        r.append(aNew);
        // Continues behind the match in the source, so inserted text is never searched again:
        // replacing "a" by "aa" terminates.
        from = p + aOld.size();
        if (!aAll) break;
    }
    r.append(aText.substr(from));
    return r;
}

// Windows-1252 code points of the bytes 0x80 to 0x9F (0 where undefined).
static const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Splits the code into groups of six bits from the low end, with the remaining high bits in the
// lead byte. U+20AC takes three bytes: 0xE0|2, 0x80|2, 0x80|0x2C, that is E2 82 AC.
void AppendUtf8(std::string& aOut, char32_t aCode) {
    if (aCode < 0x80) {
        aOut.push_back(static_cast<char>(aCode));
    } else if (aCode < 0x800) {
        aOut.push_back(static_cast<char>(0xC0 | (aCode >> 6)));
        aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
    } else if (aCode < 0x10000) {
        aOut.push_back(static_cast<char>(0xE0 | (aCode >> 12)));
        aOut.push_back(static_cast<char>(0x80 | ((aCode >> 6) & 0x3F)));
        aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
    } else {
        aOut.push_back(static_cast<char>(0xF0 | (aCode >> 18)));
        aOut.push_back(static_cast<char>(0x80 | ((aCode >> 12) & 0x3F)));
        aOut.push_back(static_cast<char>(0x80 | ((aCode >> 6) & 0x3F)));
        aOut.push_back(static_cast<char>(0x80 | (aCode & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at aText[i]; returns false on an invalid one.
static bool DecodeUtf8(std::string_view aText, size_t& i, char32_t& aCode) noexcept {
    // On failure i and aCode stay untouched, so a caller that wants to go on must advance i itself
    // or it would loop forever. i must be below the text's size on entry.
    const unsigned char c = static_cast<unsigned char>(aText[i]);
    int extra;
    char32_t code;
    if (c < 0x80) {
        aCode = c;
        ++i;
        return true;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        code = c & 0x07;
    } else {
        return false;
    }
    // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
    // is invalid.
    if (i + extra >= aText.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char d = static_cast<unsigned char>(aText[i + k]);
        if ((d & 0xC0) != 0x80) return false;
        code = (code << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid.
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // kMin is indexed by the number of continuation bytes: C0 80 decodes to 0, below the 0x80 that
    // a two-byte form must reach, and is rejected.
    if (code < kMin[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    aCode = code;
    i += extra + 1;
    return true;
}

bool IsValidUtf8(std::string_view aText) noexcept {
    size_t i = 0;
    char32_t code;
    while (i < aText.size())
        if (!DecodeUtf8(aText, i, code)) return false;
    return true;
}

// Looks only for a byte from 0x80 up and does not check that it belongs to a valid sequence;
// IsValidUtf8 does that.
bool HasMultiByteUtf8(std::string_view aText) noexcept {
    for (char c : aText)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

std::string AnsiToUtf8(std::string_view aAnsi) {
    std::string r;
    r.reserve(aAnsi.size());
    for (char ch : aAnsi) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            r.push_back(ch);
        } else if (c < 0xA0) {
            char16_t code = kCp1252High[c - 0x80];
            AppendUtf8(r, code ? code : c); // undefined bytes map to the C1 control of the same value
        } else {
            // From 0xA0 up, a Windows-1252 byte equals its Unicode code point.
            AppendUtf8(r, c);
        }
    }
    return r;
}

std::string Utf8ToAnsi(std::string_view aUtf8) {
    std::string r;
    r.reserve(aUtf8.size());
    size_t i = 0;
    while (i < aUtf8.size()) {
        char32_t code;
        if (!DecodeUtf8(aUtf8, i, code)) {
            r.push_back('?');
            ++i;
            continue;
        }
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            r.push_back(static_cast<char>(code));
            continue;
        }
        char out = '?';
        // Searches the table backwards, from code point to byte. The second condition mirrors
        // AnsiToUtf8 for undefined bytes, so 0x81 survives a round trip, whereas U+0080 becomes
        // "?" because byte 0x80 is taken by U+20AC.
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == code || (kCp1252High[k] == 0 && code == char32_t(0x80 + k))) {
                out = static_cast<char>(0x80 + k);
                break;
            }
        r.push_back(out);
    }
    return r;
}

std::u16string Utf8ToUtf16(std::string_view aUtf8) {
    std::u16string r;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
    r.reserve(aUtf8.size());
    size_t i = 0;
    while (i < aUtf8.size()) {
        char32_t code;
        if (!DecodeUtf8(aUtf8, i, code)) {
            code = 0xFFFD;
            ++i;
        }
        if (code >= 0x10000) {
            // The 20 bits left after the subtraction are split into two halves of ten: U+1F600
            // gives 0xF600, hence D83D and DE00.
            code -= 0x10000;
            r.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            r.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            r.push_back(static_cast<char16_t>(code));
        }
    }
    return r;
}

std::string Utf16ToUtf8(std::u16string_view aUtf16) {
    std::string r;
    r.reserve(aUtf16.size());
    for (size_t i = 0; i < aUtf16.size(); ++i) {
        char32_t code = aUtf16[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < aUtf16.size() && aUtf16[i + 1] >= 0xDC00 &&
            aUtf16[i + 1] <= 0xDFFF) {
            // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate
            // without its partner becomes U+FFFD below, which keeps the output valid UTF-8.
            code = 0x10000 + ((code - 0xD800) << 10) + (aUtf16[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(r, code);
    }
    return r;
}

std::vector<std::string> SplitLines(std::string_view aText) {
    std::vector<std::string> lines;
    size_t start = 0, i = 0;
    while (i < aText.size()) {
        if (aText[i] == '\r' || aText[i] == '\n') {
            lines.emplace_back(aText.substr(start, i - start));
            // Steps over the LF of a CR LF pair so that it counts as one break: "a\r\n\nb" gives
            // "a", "" and "b".
            if (aText[i] == '\r' && i + 1 < aText.size() && aText[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < aText.size()) lines.emplace_back(aText.substr(start));
    return lines;
}

// ---- TStringList ----

TStringList::TStringList(std::initializer_list<std::string_view> aItems) {
    for (auto s : aItems)
        Add(s);
}

int TStringList::Compare(std::string_view a, std::string_view b) const noexcept {
    return fCaseSensitive ? CompareStr(a, b) : CompareText(a, b);
}

const std::string& TStringList::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        throw EConvertError(Format("List index out of bounds (%d)", {aIndex}));
    return fItems[aIndex].Str;
}

void TStringList::Put(int aIndex, std::string aValue) {
    // Called only for its bounds check, which throws before fItems is touched; the other methods
    // taking an index use it likewise.
    Get(aIndex);
    fItems[aIndex].Str = std::move(aValue);
}

void* TStringList::Objects(int aIndex) const {
    Get(aIndex);
    return fItems[aIndex].Obj;
}

void TStringList::SetObject(int aIndex, void* aObject) {
    Get(aIndex);
    fItems[aIndex].Obj = aObject;
}

int TStringList::AddObject(std::string_view aValue, void* aObject) {
    // An unsorted list appends without looking at fDuplicates; that setting matters only when
    // sorted.
    if (!fSorted) {
        fItems.push_back({std::string(aValue), aObject});
        return Count() - 1;
    }
    int index;
    if (Find(aValue, index)) {
        // The existing entry stays as it is, and aObject is not stored.
        if (fDuplicates == TDuplicates::dupIgnore) return index;
        if (fDuplicates == TDuplicates::dupError)
            throw EConvertError("String list does not allow duplicates");
    }
    // Find sets index even when nothing matches, to the place that keeps the order. Under
    // dupAccept it is the first equal item, so the new one goes in front of its equals.
    fItems.insert(fItems.begin() + index, {std::string(aValue), aObject});
    return index;
}

void TStringList::Insert(int aIndex, std::string_view aValue, void* aObject) {
    if (aIndex < 0 || aIndex > Count())
        throw EConvertError(Format("List index out of bounds (%d)", {aIndex}));
    fItems.insert(fItems.begin() + aIndex, {std::string(aValue), aObject});
}

void TStringList::Delete(int aIndex) {
    Get(aIndex);
    fItems.erase(fItems.begin() + aIndex);
}

void TStringList::Exchange(int a, int b) {
    Get(a);
    Get(b);
    std::swap(fItems[a], fItems[b]);
}

void TStringList::Assign(const TStringList& aOther) {
    if (this == &aOther) return;
    fItems = aOther.fItems;
    // Only the items are copied, not the settings, so they may arrive in an order this list does
    // not use. Duplicates among them are kept.
    if (fSorted) Sort();
}

void TStringList::AddStrings(const TStringList& aOther) {
    const auto items = aOther.fItems; // aOther may be this list
    // Each item goes through AddObject and so obeys this list's sorting and duplicate rules. Under
    // dupError an exception can leave the earlier items added.
    for (const auto& item : items)
        AddObject(item.Str, item.Obj);
}

int TStringList::IndexOf(std::string_view aValue) const {
    if (fSorted) {
        int index;
        return Find(aValue, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (Compare(fItems[i].Str, aValue) == 0) return i;
    return -1;
}

int TStringList::IndexOfObject(const void* aObject) const {
    for (int i = 0; i < Count(); ++i)
        if (fItems[i].Obj == aObject) return i;
    return -1;
}

// Items before lo compare lower than aValue and items after hi do not, so lo ends as the insertion
// point when nothing matches. The list must be in Compare order.
bool TStringList::Find(std::string_view aValue, int& aIndex) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = Compare(fItems[mid].Str, aValue);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Without accepted duplicates one match is enough: hi is already mid - 1, so lo =
                // mid ends the loop. With dupAccept the search goes on to the left: in "a", "b",
                // "b", "c" it hits index 1, then rules out index 0 and returns 1.
                if (fDuplicates != TDuplicates::dupAccept) lo = mid;
            }
        }
    }
    aIndex = lo;
    return found;
}

void TStringList::SetSorted(bool aValue) {
    if (aValue && !fSorted) {
        fSorted = true;
        Sort();
    }
    // Switching sorting off keeps the items in their present order.
    fSorted = aValue;
}

void TStringList::Sort() {
    // The stable sort keeps items that compare equal, such as "b" and "B" when case is ignored, in
    // their previous order with their objects.
    std::stable_sort(fItems.begin(), fItems.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.Str, b.Str) < 0; });
}

void TStringList::SetCaseSensitive(bool aValue) {
    if (aValue == fCaseSensitive) return;
    fCaseSensitive = aValue;
    // The two orders differ: "B" precedes "a" by bytes but follows it when case is ignored.
    // Without a new sort, Find would search in the wrong order.
    if (fSorted) Sort();
}

std::string TStringList::Names(int aIndex) const {
    const std::string& s = Get(aIndex);
    // The first "=" separates name and value, so "a=b=c" has the name "a" and the value "b=c". An
    // item without "=" has neither.
    size_t p = s.find('=');
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int aIndex) const {
    const std::string& s = Get(aIndex);
    size_t p = s.find('=');
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

int TStringList::IndexOfName(std::string_view aName) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = fItems[i].Str;
        size_t p = s.find('=');
        if (p != std::string::npos && Compare(std::string_view(s).substr(0, p), aName) == 0) return i;
    }
    return -1;
}

std::string TStringList::Values(std::string_view aName) const {
    int i = IndexOfName(aName);
    // A missing name and a name with an empty value both give an empty string; IndexOfName tells
    // them apart.
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view aName, std::string_view aValue) {
    int i = IndexOfName(aName);
    // Setting an empty value removes the first entry with that name, or does nothing when there is
    // none.
    if (aValue.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    std::string line = std::string(aName) + "=" + std::string(aValue);
    // An existing entry is rewritten in place and keeps its object, but takes on the spelling of
    // aName. A new one goes through Add and its sorting rules.
    if (i >= 0)
        fItems[i].Str = std::move(line);
    else
        Add(line);
}

std::string TStringList::Text() const {
    std::string r;
    for (const auto& item : fItems) {
        r += item.Str;
        r += "\r\n";
    }
    return r;
}

void TStringList::SetText(std::string_view aText) {
    Clear();
    // Lines pass through Add, so a sorted list reorders them and, under dupIgnore, drops repeated
    // ones.
    for (auto& line : SplitLines(aText))
        Add(line);
}

std::string TStringList::DelimitedText(char aDelimiter) const {
    std::string r;
    for (int i = 0; i < Count(); ++i) {
        if (i) r.push_back(aDelimiter);
        const std::string& s = fItems[i].Str;
        // Empty items are quoted too, so a list holding one empty string gives "" in quotes while
        // an empty list gives nothing. With a comma, the items a, b c and d"e become a,"b
        // c","d""e".
        if (s.empty() || s.find_first_of(std::string(" \"") + aDelimiter) != std::string::npos) {
            r.push_back('"');
            for (char c : s) {
                r.push_back(c);
                if (c == '"') r.push_back('"');
            }
            r.push_back('"');
        } else {
            r += s;
        }
    }
    return r;
}

std::string TStringList::CommaText() const {
    return DelimitedText(',');
}

} // namespace vor
