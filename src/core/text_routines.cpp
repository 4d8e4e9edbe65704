/*
 * Moves string lists to and from streams and joined texts, loads and saves text as UTF-8, and
 * cleans, splits, pads and rounds single values. The list writer and reader share one layout, a
 * count followed by the strings, so a change to one needs the same change to the other. The three
 * plain splitters go through SplitParts and differ only in what they do to a part, while the
 * quote-aware ones scan character by character. Texts are handled as bytes; where characters are
 * counted, UTF-8 continuation bytes are skipped.
 */
#include "core/text_routines.hpp"

#include <algorithm>
#include <cmath>

#include "core/exceptions.hpp"

namespace vor {

namespace {

bool IsAsciiLetter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}
bool IsContinuationByte(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
// Counts the bytes that start a character: "é" takes two bytes, the second is a continuation byte,
// and the result is 1.
size_t CharacterCount(std::string_view aText) noexcept {
    return static_cast<size_t>(
        std::count_if(aText.begin(), aText.end(), [](char c) { return !IsContinuationByte(c); }));
}

} // namespace

// ---- streams and files ----

void WriteStringlistToStream(TStream& aStream, const TStringList* aStrings) {
    // A null list is written just like an empty one, so the reader cannot tell them apart.
    aStream.WriteInt32(aStrings ? aStrings->Count() : 0);
    if (!aStrings) return;
    for (const auto& item : *aStrings)
        WriteStringToStream(aStream, item.Str);
}

void ReadStringlistFromStream(TStream& aStream, TStringList& aList) {
    // The list is emptied before the checks, so a refused count leaves it empty, not with its old
    // lines.
    aList.Clear();
    if (aStream.Remaining() < 4) RaiseUserError("Error reading stream");
    // The count is checked against the rest of the stream before the loop, so a damaged one cannot
    // start a long run of reads: 1000 lines need at least 4000 bytes left. The product is taken in
    // 64 bits because a large count times 4 would overflow 32.
    const int32_t count = aStream.ReadInt32();
    // Each line takes at least its four count bytes.
    if (count < 0 || int64_t(count) * 4 > aStream.Remaining()) RaiseUserError("Error reading stream");
    for (int32_t i = 0; i < count; ++i)
        aList.Add(ReadStringFromStream(aStream, 0));
}

std::unique_ptr<TStringList> CreateStringlistFromStream(TStream& aStream) {
    // The unique_ptr owns the list while it is filled, so the list is freed when the read raises.
    auto list = std::make_unique<TStringList>();
    ReadStringlistFromStream(aStream, *list);
    return list;
}

void SaveStringAsUTF8(std::string_view aText, const std::string& aFileName, bool aWriteBOM) {
    std::string bytes = aWriteBOM ? "\xEF\xBB\xBF" : "";
    // The text is taken apart into lines and rebuilt, so each line gets the same ending, the last
    // one included.
    for (const auto& line : SplitLines(aText)) {
        bytes += line;
        bytes += "\r\n";
    }
    SaveStringToFile(aFileName, bytes);
}

void LoadStringAsUTF8(const std::string& aFileName, std::string& aText) {
    std::string bytes = LoadFileToString(aFileName);
    // compare cuts its range to the length of the file, so fewer than three bytes simply do not
    // match. The mark is tested first because it settles the encoding without a look at the other
    // bytes.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        aText = bytes.substr(3);
    else if (IsValidUtf8(bytes) && HasMultiByteUtf8(bytes))
        aText = std::move(bytes);
    else
        aText = AnsiToUtf8(bytes);
}

int64_t TcCapacityMemoryStream::CopyFrom(TStream& aSource, int64_t aCount) {
    // A count of 0 stands for the whole source. With 100 bytes held and a source of 50, the
    // capacity is raised to 150 in one step; the unchanged count then goes to the inherited copy.
    const int64_t extra = aCount == 0 ? aSource.Size() : aCount;
    if (extra > 0) Reserve(static_cast<size_t>(Size() + extra));
    return TMemoryStream::CopyFrom(aSource, aCount);
}

// ---- lists of strings ----

std::vector<std::string> MakeStringArray(std::initializer_list<std::string_view> aValues) {
    return std::vector<std::string>(aValues.begin(), aValues.end());
}

TStringList MakeStringList(std::initializer_list<std::string_view> aValues) {
    return TStringList(aValues);
}

std::string StringListToString(const TStringList& aStrings, std::string_view aSeparator,
                               std::string_view aLastSeparator) {
    const int n = aStrings.Count();
    size_t size = 0;
    for (const auto& item : aStrings)
        size += item.Str.size();
    // Of the n - 1 separators the last is aLastSeparator: "a", "b" and "c" with ", " and " and "
    // need 3 + 2 + 5 = 10 bytes. The test for n > 1 keeps n - 2 from being negative when it is
    // cast.
    if (n > 1) size += aSeparator.size() * static_cast<size_t>(n - 2) + aLastSeparator.size();
    std::string r;
    r.reserve(size);
    for (int i = 0; i < n; ++i) {
        if (i > 0) r += (i == n - 1) ? aLastSeparator : aSeparator;
        r += aStrings[i];
    }
    return r;
}

std::string JoinStrings(const TStringList& aStrings, std::string_view aSeparator) {
    return StringListToString(aStrings, aSeparator, aSeparator);
}

namespace {

// aTransform gets a view of each part and returns the string to store. Empty parts are kept:
// "a,,b," gives "a", "", "b" and "".
template <class Transform>
TStringList SplitParts(std::string_view aText, std::string_view aSeparator, Transform aTransform) {
    TStringList list;
    if (aText.empty()) return list;
    // An empty separator would be found at start again and again without moving on, so the loop
    // below would not end.
    if (aSeparator.empty()) {
        list.Add(aTransform(aText));
        return list;
    }
    size_t start = 0;
    for (;;) {
        size_t at = aText.find(aSeparator, start);
        if (at == std::string_view::npos) {
            list.Add(aTransform(aText.substr(start)));
            return list;
        }
        list.Add(aTransform(aText.substr(start, at - start)));
        // After a final separator start equals the length of the text; find then fails and substr
        // gives the last, empty part.
        start = at + aSeparator.size();
    }
}

} // namespace

TStringList StringToStringList(std::string_view aText, std::string_view aSeparator) {
    return SplitParts(aText, aSeparator, [](std::string_view s) { return std::string(s); });
}

TStringList StringToStringListTrimmed(std::string_view aText, std::string_view aSeparator) {
    return SplitParts(aText, aSeparator, [](std::string_view s) { return Trim(s); });
}

TStringList StringToStringListUpperTrimmed(std::string_view aText, std::string_view aSeparator) {
    return SplitParts(aText, aSeparator, [](std::string_view s) { return UpperCase(Trim(s)); });
}

TStringList SplitStringOutsideQuotes(std::string_view aText, std::string_view aSeparator,
                                     std::string_view aOpenQuotes, std::string_view aCloseQuotes) {
    // Quotes are paired by position, so the lookup aCloseQuotes[q] below relies on equal lengths.
    if (aOpenQuotes.size() != aCloseQuotes.size())
        RaiseDeveloperError("SplitStringOutsideQuotes needs as many close quotes as open quotes");
    TStringList list;
    std::string token;
    bool inside = false;
    char closeQuote = 0;
    for (char c : aText) {
        // Inside quotes only the partner of the opening quote has an effect; separators and other
        // quotes are copied. With ";" as separator and "(" closed by ")", "a(b;c);;d" gives
        // "a(b;c)" and "d".
        if (inside) {
            token.push_back(c);
            if (c == closeQuote) inside = false;
        } else if (aSeparator.size() == 1 && c == aSeparator[0]) {
            if (!token.empty()) list.Add(token);
            token.clear();
        } else {
            token.push_back(c);
            size_t q = aOpenQuotes.find(c);
            if (q != std::string_view::npos) {
                inside = true;
                closeQuote = aCloseQuotes[q];
            }
        }
    }
    // A quote left open runs to the end of the text, and its token is added here.
    if (!token.empty()) list.Add(token);
    return list;
}

// Works on a shrinking copy: after each finished item the used front is cut off and the remainder
// trimmed, so blanks after a separator vanish. Blanks before one stay in an unquoted item: "a , b"
// gives "a " and "b".
TStringList DelimitedTextToStringList(std::string_view aText, char aSeparator) {
    TStringList list;
    std::string rest = Trim(aText);
    std::string token;
    // The quote character that opened the current item, or 0 outside quotes.
    char quote = 0;
    size_t i = 0;
    auto restartAfter = [&](size_t aPos) {
        // The argument is a view of rest itself; this works because Trim returns a new string
        // before rest is overwritten.
        rest = Trim(std::string_view(rest).substr(aPos));
        i = 0;
    };
    while (i < rest.size()) {
        const char c = rest[i];
        if (quote) {
            if (c != quote) {
                token.push_back(c);
                ++i;
            } else if (i + 1 < rest.size() && rest[i + 1] == quote) {
                // A doubled quote stands for one and does not end the item: 'it''s' gives it's.
                token.push_back(quote);
                i += 2;
            } else {
                list.Add(token);
                token.clear();
                quote = 0;
                restartAfter(i + 1);
                if (rest.size() >= 2) {
                    if (rest[0] != aSeparator) throw Exception("Invalid format in string");
                    restartAfter(1);
                }
            }
        } else if (c == aSeparator) {
            list.Add(token);
            token.clear();
            restartAfter(i + 1);
        } else if (token.empty() && (c == '"' || c == '\'')) {
            // Reached only while the token is empty; a quote later in an unquoted item is an
            // ordinary character.
            quote = c;
            ++i;
        } else {
            token.push_back(c);
            ++i;
        }
    }
    // What follows the last separator counts only when it is not empty: "a,b," gives two items,
    // but "a,,b" gives three.
    if (!token.empty()) list.Add(token);
    return list;
}

void AddStringToStringList(TStringList& aStrings, std::string_view aText) {
    for (const auto& line : SplitLines(aText))
        aStrings.Add(line);
}

// ---- single texts ----

std::string PadLeftChar(std::string_view aText, int aLength, char aChar) {
    const size_t have = CharacterCount(aText);
    // Lengths are in characters, so "é" padded to 3 gets two fill characters. Zero and negative
    // lengths are turned away before the cast, which would make a negative one huge.
    if (aLength <= 0 || have >= static_cast<size_t>(aLength)) return std::string(aText);
    return std::string(static_cast<size_t>(aLength) - have, aChar) + std::string(aText);
}

std::string FormatName(std::string_view aTemplate, const std::vector<std::string>& aNames,
                       const std::vector<std::string>& aValues, bool aCapitalise) {
    std::string text(aTemplate);
    // Placeholders are searched in this upper-cased twin. Casing touches ASCII letters only and
    // keeps every position, and each replacement is made in both strings; if one were left out, at
    // would no longer fit text.
    std::string upper = UpperCase(text);
    const size_t n = std::min(aNames.size(), aValues.size());
    // One pass per name, in the order given, so an inserted value may hold the placeholder of a
    // later name and is then expanded too: with A as "%B%" and B as "x", "%A%" ends as "x".
    for (size_t k = 0; k < n; ++k) {
        std::string placeholder(1, '%');
        placeholder += UpperCase(aNames[k]);
        placeholder += '%';
        const std::string& value = aValues[k];
        const bool lowerOnly = LowerCase(value) == value;
        size_t from = 0;
        for (;;) {
            size_t at = upper.find(placeholder, from);
            if (at == std::string::npos) break;
            std::string insert = value;
            // The characters before the placeholder are read from the text as changed so far: with
            // "he" for WHO, "%who% left. %who% returned" gives "He left. He returned".
            if (aCapitalise && lowerOnly && !insert.empty() &&
                (at == 0 || (at >= 2 && text.compare(at - 2, 2, ". ") == 0)))
                insert[0] = UpCase(insert[0]);
            text.replace(at, placeholder.size(), insert);
            upper.replace(at, placeholder.size(), UpperCase(insert));
            // Go on after the inserted value, so a value that holds its own
            // placeholder cannot make the substitution endless.
            from = at + insert.size();
        }
    }
    return text;
}

std::string HtmlEscape(std::string_view aText) {
    std::string out;
    out.reserve(aText.size());
    // A single pass over the input, so the ampersands written here are not escaped again; one that
    // already begins an entity in the input is.
    for (char c : aText) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string LowerFirstUpper(std::string_view aText) {
    std::string r = LowerCase(aText);
    if (!r.empty()) r[0] = UpCase(r[0]);
    return r;
}

// Compares single bytes. A multi-byte character in aChars would be taken as separate bytes and
// damage other characters that share one of them.
std::string RemoveChars(std::string_view aText, std::string_view aChars) {
    std::string r;
    r.reserve(aText.size());
    for (char c : aText)
        if (aChars.find(c) == std::string_view::npos) r.push_back(c);
    return r;
}

std::string RemoveChar(std::string_view aText, char aChar) {
    return RemoveChars(aText, std::string_view(&aChar, 1));
}

std::string CopyUntilChar(std::string_view aText, char aChar) {
    // Without aChar find returns npos, and substr then takes the whole text.
    return std::string(aText.substr(0, aText.find(aChar)));
}

// The text shrinks with each call: "a;b;c" returns "a" and leaves "b;c". Both "b;" and "b" return
// "b" and leave nothing, so a final separator goes unnoticed.
std::string ExtractToken(std::string& aText, char aChar) {
    std::string token = CopyUntilChar(aText, aChar);
    aText.erase(0, token.size());
    if (!aText.empty() && aText[0] == aChar) aText.erase(0, 1);
    return token;
}

std::string DoubleChar(std::string_view aText, char aChar) {
    std::string r;
    r.reserve(aText.size());
    for (char c : aText) {
        r.push_back(c);
        if (c == aChar) r.push_back(c);
    }
    return r;
}

void SplitString(std::string_view aText, std::string_view aSeparator, std::string& aPart1,
                 std::string& aPart2) {
    // An empty separator counts as absent, because find would report it at position 0.
    size_t at = aSeparator.empty() ? std::string_view::npos : aText.find(aSeparator);
    if (at == std::string_view::npos) {
        aPart1 = Trim(aText);
        aPart2.clear();
    } else {
        // aText must not be a view of aPart1, which is overwritten here before the second part is
        // cut out.
        aPart1 = Trim(aText.substr(0, at));
        aPart2 = Trim(aText.substr(at + aSeparator.size()));
    }
}

std::string RemoveTrailingReturns(std::string_view aText) {
    // Only whole pairs are removed; a lone CR or LF at the end stops the loop.
    while (aText.size() >= 2 && aText.substr(aText.size() - 2) == "\r\n")
        aText.remove_suffix(2);
    return std::string(aText);
}

// Other bytes are dropped, not replaced, so different texts can give the same name, and a text
// with no permitted character gives an empty one.
std::string ConvertToFilename(std::string_view aText) {
    std::string r;
    for (char c : aText)
        if (c == ' ' || c == '-' || c == '.' || c == '_' || IsDigit(c) || IsAsciiLetter(c)) r.push_back(c);
    return r;
}

std::string RemoveQuotes(std::string_view aText) {
    // The length test matters for a text of one quote, which is both its front and its back.
    if (aText.size() >= 2 && aText.front() == '\'' && aText.back() == '\'')
        return std::string(aText.substr(1, aText.size() - 2));
    return std::string(aText);
}

bool MatchesSwitch(std::string_view aOptionName, std::string_view aParameter) noexcept {
    if (SameText(aParameter, aOptionName)) return true;
    return !aParameter.empty() && (aParameter[0] == '-' || aParameter[0] == '/') &&
           SameText(aParameter.substr(1), aOptionName);
}

std::string TrimLeftSpaces(std::string_view aText) {
    size_t start = aText.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string() : std::string(aText.substr(start));
}

std::string TrimSpaces(std::string_view aText) {
    size_t start = aText.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    size_t end = aText.find_last_not_of(' ');
    return std::string(aText.substr(start, end - start + 1));
}

std::string ConvertToIdentifier(std::string_view aText) {
    std::string r;
    r.reserve(aText.size());
    bool first = true;
    for (char c : aText) {
        if (IsContinuationByte(c)) continue; // the rest of a character already replaced
        // A digit is refused only in first place: "2é-a" becomes "___a", four characters for four,
        // as the second byte of "é" was skipped above.
        const bool ok = IsAsciiLetter(c) || c == '_' || (!first && IsDigit(c));
        r.push_back(ok ? c : '_');
        first = false;
    }
    return r;
}

// ---- numbers ----

double RoundTwoDecimals(double aValue) {
    // Makes up for halves that binary storage holds slightly too low: 1.005 is stored a little
    // below that value and would give 1.0, but nudged it is about 100.501 hundredths, which rounds
    // to 101 and gives 1.01.
    const double nudged = aValue > 0 ? aValue + 0.00001 : aValue - 0.00001;
    return std::nearbyint(nudged * 100) / 100;
}

int64_t RoundUpToMultiple(int64_t aValue, int64_t aStep) noexcept {
    if (aStep <= 0) return aValue;
    // With a step of 5, both 7 and -7 move toward zero, to 5 and -5. Only a positive value that
    // lost something then goes up one step: 7 gives 10, 10 stays 10, and -7 stays at -5.
    const int64_t down = aValue / aStep * aStep; // toward zero
    return (aValue > 0 && down < aValue) ? down + aStep : down;
}

int64_t IntPower64(int64_t aBase, int aExponent) noexcept {
    // Unsigned arithmetic wraps like the 64-bit multiplication it replaces.
    uint64_t r = 1;
    // One multiplication per unit of the exponent. Only the low 64 bits are kept, so 2 to the
    // power 64 gives 0.
    for (int i = 0; i < aExponent; ++i)
        r *= static_cast<uint64_t>(aBase);
    return static_cast<int64_t>(r);
}

} // namespace vor
