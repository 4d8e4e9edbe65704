/*
 * Turns an operator number and a column into the text of a search condition, and a typed value
 * into the parameter that condition compares with. The condition side rests on one constant table
 * that is reached by operator number. The value side measures in characters, not bytes, and cuts
 * the value before adding wildcards. Both value functions share the same cutting step, and the
 * LIKE variant escapes its result afterwards. No state is kept between calls.
 */
#include "platform/search/search_operators.hpp"

#include <array>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/cachedb/table_info.hpp"

namespace vor {

namespace {

// The rows must stay in ID order without gaps, because SearchOperatorInfo takes row ID - 1. In
// rows 8 and 9 the doubled backslash is a single one in the SQL, the same character as
// cLikeEscape; the two must change together.
constexpr std::array<TcSearchOperatorInfo, 13> kOperators{{
    {1, "UPPER(%s)=UPPER(:PF%d)", 1, "=x", "equal, case ignored"},
    {2, "%s<:PF%d", 1, "<x", "less than"},
    {3, "%s>:PF%d", 1, ">x", "greater than"},
    {4, "%s<=:PF%d", 1, "<=x", "at most"},
    {5, "%s>=:PF%d", 1, ">=x", "at least"},
    {6, "%s BETWEEN :PF%d AND :PT%d", 2, "..", "range, both ends included"},
    {7, "%s CONTAINING :PF%d", 1, "%x%", "contains"},
    {8, "UPPER(%s) LIKE UPPER(CAST(:PF%d AS VARCHAR(8191) CHARACTER SET UTF8)) ESCAPE '\\'", 1, "%-",
     "starts with, case ignored"},
    {9, "UPPER(%s) LIKE UPPER(CAST(:PF%d AS VARCHAR(8191) CHARACTER SET UTF8)) ESCAPE '\\'", 1, "-%",
     "ends with, case ignored"},
    {10, "%s IS NULL", 0, "#", "empty"},
    {11, "%s IS NOT NULL", 0, "!", "has a value"},
    {12, "%s <> :PF%d", 1, "<>x", "not equal"},
    {13, "%s=:PF%d", 1, "==x", "equal, exact"},
}};

bool IsTextOperator(int32_t aOperator) noexcept {
    return aOperator == soEqualCaseInsensitive || aOperator == soContaining || aOperator == soStartsWith ||
           aOperator == soEndsWith;
}

//! Characters of UTF-8 text (the column's length counts characters).
int64_t CharCount(const std::string& aText) noexcept {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9, and only
    // C3 adds one.
    int64_t count = 0;
    for (const unsigned char c : aText)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

//! The first aCount characters of UTF-8 text.
std::string FirstChars(const std::string& aText, int64_t aCount) {
    // Stops at the lead byte of the first character too many, so a character is never split. For
    // "aéb" and 2 the loop ends at byte 3 and gives "aé"; a shorter text is returned whole.
    size_t end = 0;
    for (int64_t seen = 0; end < aText.size(); ++end) {
        if ((static_cast<unsigned char>(aText[end]) & 0xC0) != 0x80 && seen++ == aCount) break;
    }
    return aText.substr(0, end);
}

bool HasLookup(const TcColumnInfo& aColumn) {
    return aColumn.CachedQueryID >= 0 || aColumn.CachedQuery();
}

} // namespace

const TcSearchOperatorInfo* SearchOperatorInfo(int32_t aID) noexcept {
    if (aID < cFirstSearchOperator || aID > cLastSearchOperator) return nullptr;
    return &kOperators[static_cast<size_t>(aID - 1)];
}

std::string SearchConditionText(int32_t aOperator, const std::string& aQualifiedColumn, int aIndex) {
    const TcSearchOperatorInfo* info = SearchOperatorInfo(aOperator);
    if (!info) RaiseInternalErrorFmt("TcSearch.SearchConditionText", "Unknown operator %d.", {aOperator});
    // The texts hold one column and the index once or twice; written by
    // hand so that no format text is built from data.
    const std::string index = std::to_string(aIndex);
    // Operator 6 on T.Price with index 3 gives "T.Price BETWEEN :PF3 AND :PT3". Inserted text is
    // not scanned again, so a "%" within the column name stays as it is.
    std::string text;
    text.reserve(info->Condition.size() + aQualifiedColumn.size() + 8);
    for (size_t i = 0; i < info->Condition.size(); ++i) {
        if (info->Condition[i] == '%' && i + 1 < info->Condition.size()) {
            const char code = info->Condition[i + 1];
            if (code == 's' || code == 'd') {
                text += code == 's' ? aQualifiedColumn : index;
                ++i;
                continue;
            }
        }
        text += info->Condition[i];
    }
    return text;
}

bool OperatorIsValid(const TcColumnInfo& aColumn, int32_t aOperator) {
    if (!SearchOperatorInfo(aOperator)) return false;
    // The datatype is judged before the lookup: a memo column with a lookup query still accepts
    // the text operators.
    switch (aColumn.Datatype) {
    case ldDate:
    case ldTime:
    case ldTimeStamp:
    case ldSmallInt:
    case ldInteger:
    case ldFloat:
    case ldDouble:
    case ldDecimal:
        return !IsTextOperator(aOperator);
    case ldMemo:
        return IsTextOperator(aOperator);
    default:
        return !(HasLookup(aColumn) && IsTextOperator(aOperator));
    }
}

int32_t DefaultOperatorForDatatype(TLogicalDatatype aDatatype) noexcept {
    switch (aDatatype) {
    case ldChar:
    case ldVarChar:
        return soStartsWith;
    case ldMemo:
        return soContaining;
    default:
        return soEqual;
    }
}

int32_t InitialSearchOperator(const TcColumnInfo& aColumn, int32_t aDefinitionOperator) {
    // "Not set" has two forms here: zero or less for the definition's operator, exactly -1 for the
    // column's.
    if (aDefinitionOperator > 0) return aDefinitionOperator;
    if (aColumn.FilterOperator != -1) return aColumn.FilterOperator;
    // Must come before the datatype default, which would give a VARCHAR lookup column
    // soStartsWith, an operator OperatorIsValid refuses for it.
    if (HasLookup(aColumn)) return soEqual;
    return DefaultOperatorForDatatype(aColumn.Datatype);
}

namespace {

//! The part of aValue that goes between prefix and suffix within the
//! column's length; aAlone when the value goes without them.
std::string FittedPart(const TcColumnInfo& aColumn, const std::string& aPrefix, const std::string& aValue,
                       const std::string& aSuffix, bool& aAlone) {
    aAlone = false;
    if (aColumn.Datatype != ldChar && aColumn.Datatype != ldVarChar) return aValue;
    const auto length = CharCount;
    const int64_t column = aColumn.Length;
    // A column length of zero or less means no limit.
    if (column <= 0 || length(aPrefix) + length(aValue) + length(aSuffix) <= column) return aValue;
    // With length 10 and "%" on both sides, 8 characters fit, 9 or 12 are cut to 8, and exactly 10
    // go alone.
    if (length(aValue) == column) {
        aAlone = true;
        return aValue;
    }
    // Prefix and suffix may fill the column by themselves; the value is then cut to nothing
    // instead of getting a negative count.
    const int64_t room = column - length(aPrefix) - length(aSuffix);
    return FirstChars(aValue, room > 0 ? room : 0);
}

} // namespace

std::string FitSearchValue(const TcColumnInfo& aColumn, const std::string& aPrefix, const std::string& aValue,
                           const std::string& aSuffix) {
    bool alone = false;
    const std::string part = FittedPart(aColumn, aPrefix, aValue, aSuffix, alone);
    return alone ? part : aPrefix + part + aSuffix;
}

std::string EscapeLikeText(const std::string& aText) {
    std::string escaped;
    escaped.reserve(aText.size());
    for (const char c : aText) {
        // The escape character needs escaping too, or a typed backslash would change the meaning
        // of the character after it. "5%_" becomes "5\%\_".
        if (c == '%' || c == '_' || c == cLikeEscape) escaped += cLikeEscape;
        escaped += c;
    }
    return escaped;
}

std::string LikeSearchValue(const TcColumnInfo& aColumn, const std::string& aPrefix,
                            const std::string& aValue, const std::string& aSuffix) {
    bool alone = false;
    // Escaping follows the cut, so the added backslashes do not count towards the column's length
    // and no escape pair is cut in half. With length 4, "a%b" and suffix "%" fit, though the
    // finished pattern "a\%b%" has five characters.
    const std::string part = EscapeLikeText(FittedPart(aColumn, aPrefix, aValue, aSuffix, alone));
    return alone ? part : aPrefix + part + aSuffix;
}

} // namespace vor
