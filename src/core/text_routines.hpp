// Free text routines shared by every program: string lists in streams, text
// files in UTF-8, the "Y"/"N" form of booleans, splitting and joining of
// separated lists, placeholder substitution, identifier and file-name
// cleaning and small numeric helpers. Scripts see the same routines under the
// same names, so their behaviour is fixed down to the edge cases.
//
// "Trim" removes characters up to and including the space at both ends;
// upper- and lower-casing change the ASCII letters only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/streams.hpp"
#include "core/strings.hpp"

namespace vor {

// ---- streams and files ----

//! int32 count (0 for a null list), then each line as an ANSI stream string.
void WriteStringlistToStream(TStream& aStream, const TStringList* aStrings);
inline void WriteStringlistToStream(TStream& aStream, const TStringList& aStrings) {
    WriteStringlistToStream(aStream, &aStrings);
}
//! Clears the list, then reads the count and that many stream strings. A
//! short or negative count, or one the rest of the stream cannot hold, raises
//! "Error reading stream".
void ReadStringlistFromStream(TStream& aStream, TStringList& aList);
std::unique_ptr<TStringList> CreateStringlistFromStream(TStream& aStream);

//! Saves the lines of the text as UTF-8, each ended by CR LF, with the
//! byte-order mark when aWriteBOM.
void SaveStringAsUTF8(std::string_view aText, const std::string& aFileName, bool aWriteBOM);
//! A UTF-8 mark: the rest as UTF-8; else valid UTF-8 with at least one
//! multi-byte sequence: UTF-8; else ANSI. Raises `EFOpenError` when the file
//! cannot be opened.
void LoadStringAsUTF8(const std::string& aFileName, std::string& aText);

//! A memory stream whose `CopyFrom` raises the capacity once before copying.
class TcCapacityMemoryStream : public TMemoryStream {
public:
    int64_t CopyFrom(TStream& aSource, int64_t aCount);
};

// ---- lists of strings ----

std::vector<std::string> MakeStringArray(std::initializer_list<std::string_view> aValues);
TStringList MakeStringList(std::initializer_list<std::string_view> aValues);
//! Joins the items with aLastSeparator between the last two and aSeparator
//! between all others ("a, b and c").
std::string StringListToString(const TStringList& aStrings, std::string_view aSeparator,
                               std::string_view aLastSeparator);
std::string JoinStrings(const TStringList& aStrings, std::string_view aSeparator);
//! The parts between occurrences of the separator (no trimming): an empty
//! text gives no part, a final separator a final empty part, an empty
//! separator the whole text as one part.
TStringList StringToStringList(std::string_view aText, std::string_view aSeparator);
TStringList StringToStringListTrimmed(std::string_view aText, std::string_view aSeparator);
TStringList StringToStringListUpperTrimmed(std::string_view aText, std::string_view aSeparator);
//! Splits at the one-character separator outside quotes; aOpenQuotes[i] is
//! closed by aCloseQuotes[i]. Quotes stay in the tokens; empty tokens are
//! dropped.
TStringList SplitStringOutsideQuotes(std::string_view aText, std::string_view aSeparator,
                                     std::string_view aOpenQuotes, std::string_view aCloseQuotes);
//! Separated items, each optionally in double or single quotes with the quote
//! doubled inside. Raises a plain `Exception` "Invalid format in string" when
//! a closing quote is followed by anything but the separator.
TStringList DelimitedTextToStringList(std::string_view aText, char aSeparator);
//! Appends the lines of a multi-line text.
void AddStringToStringList(TStringList& aStrings, std::string_view aText);

// ---- single texts ----

//! Prefixes aChar until the text has aLength characters.
std::string PadLeftChar(std::string_view aText, int aLength, char aChar);
inline std::string PadLeft(std::string_view aText, int aLength) {
    return PadLeftChar(aText, aLength, ' ');
}
//! Replaces each "%name%" (case ignored) by its value. With aCapitalise, an
//! all-lower-case value gets its first letter upper-cased where the
//! placeholder starts the text or follows ". ". A value holding its own
//! placeholder is inserted once: the search goes on after the inserted value.
std::string FormatName(std::string_view aTemplate, const std::vector<std::string>& aNames,
                       const std::vector<std::string>& aValues, bool aCapitalise);
inline const char* BoolToYN(bool aValue) noexcept {
    return aValue ? "Y" : "N";
}
//! True only for exactly "Y".
inline bool YNToBool(std::string_view aText) noexcept {
    return aText == "Y";
}
std::string LowerFirstUpper(std::string_view aText);
//! & < > " ' as character references.
std::string HtmlEscape(std::string_view aText);
//! Removes every occurrence of each of the (ASCII) characters.
std::string RemoveChars(std::string_view aText, std::string_view aChars);
std::string RemoveChar(std::string_view aText, char aChar);
//! The part before the first aChar; the whole text when absent.
std::string CopyUntilChar(std::string_view aText, char aChar);
//! Returns `CopyUntilChar`, deletes it from the text, then one leading aChar.
std::string ExtractToken(std::string& aText, char aChar);
//! Doubles every occurrence of aChar (quote escaping).
std::string DoubleChar(std::string_view aText, char aChar);
//! At the first occurrence of the separator: the trimmed texts before and
//! after it; without it the whole trimmed text and an empty second part.
void SplitString(std::string_view aText, std::string_view aSeparator, std::string& aPart1,
                 std::string& aPart2);
//! Removes every trailing CR LF pair.
std::string RemoveTrailingReturns(std::string_view aText);
//! Keeps only space, "-", ".", digits, ASCII letters and "_".
std::string ConvertToFilename(std::string_view aText);
//! Strips one pair of enclosing single quotes.
std::string RemoveQuotes(std::string_view aText);
//! The parameter equals the option name ignoring case, possibly after one
//! leading "-" or "/".
bool MatchesSwitch(std::string_view aOptionName, std::string_view aParameter) noexcept;
//! Remove leading (and trailing) spaces only.
std::string TrimLeftSpaces(std::string_view aText);
std::string TrimSpaces(std::string_view aText);
//! Every character that cannot stand in an identifier at its place becomes
//! "_"; the number of characters does not change.
std::string ConvertToIdentifier(std::string_view aText);

// ---- numbers ----

//! Two decimals, nudged by 0.00001 away from zero, ties to even.
double RoundTwoDecimals(double aValue);
//! The smallest multiple of aStep >= aValue for positive values; negative
//! values are rounded toward zero. A step of 0 or less leaves the value.
int64_t RoundUpToMultiple(int64_t aValue, int64_t aStep) noexcept;
//! aBase to the power aExponent by repeated multiplication; 1 when aExponent <= 0.
int64_t IntPower64(int64_t aBase, int aExponent) noexcept;

} // namespace vor
