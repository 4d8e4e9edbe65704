// The operators of search conditions: their fixed SQL, how many values each
// takes, which columns accept them, the operator a new condition starts
// with, and fitting a LIKE or CONTAINING value to the column's length.
//
// Every operator compares the column with named parameters: "PF" + the
// condition's index for the (from) value and "PT" + the index for the to
// value of a range. Nothing the user types becomes text of the statement.
// The case-insensitive operators upper-case both sides in the database (its
// character set decides, so "é" matches "É"), and the LIKE operators escape
// the wildcards a user types: a "%" or "_" in the value is that character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "memdb/memdb_types.hpp"

namespace vor {

class TcColumnInfo;

enum : int32_t {
    soEqualCaseInsensitive = 1,
    soLess = 2,
    soGreater = 3,
    soAtMost = 4,
    soAtLeast = 5,
    soBetween = 6,
    soContaining = 7,
    soStartsWith = 8,
    soEndsWith = 9,
    soIsNull = 10,
    soIsNotNull = 11,
    soNotEqual = 12,
    soEqual = 13,
};
constexpr int32_t cFirstSearchOperator = soEqualCaseInsensitive;
constexpr int32_t cLastSearchOperator = soEqual;

struct TcSearchOperatorInfo {
    int32_t ID;
    //! The condition: "%s" the qualified column, "%d" the condition's index.
    std::string_view Condition;
    //! Values the operator compares with: 0, 1 or 2 (from and to).
    int ValueCount;
    //! The caption the upgrade steps store for the operator button.
    std::string_view Caption;
    std::string_view Meaning;
};

//! The row of operator aID; nullptr outside 1..13.
const TcSearchOperatorInfo* SearchOperatorInfo(int32_t aID) noexcept;

//! The condition text of operator aOperator on aQualifiedColumn for
//! condition aIndex; internal error for an unknown operator.
std::string SearchConditionText(int32_t aOperator, const std::string& aQualifiedColumn, int aIndex);

//! Date, time and numeric columns and columns with a lookup query refuse
//! 1, 7, 8 and 9; memo columns accept only those four; others accept all.
bool OperatorIsValid(const TcColumnInfo& aColumn, int32_t aOperator);

//! 8 for CHAR and VARCHAR, 7 for memo, 13 for every other datatype.
int32_t DefaultOperatorForDatatype(TLogicalDatatype aDatatype) noexcept;

//! The operator a new condition on aColumn starts with: aDefinitionOperator
//! (the condition column's own) when positive, else the column's search
//! operator from its domain when set, else 13 for a lookup column, else
//! `DefaultOperatorForDatatype`.
int32_t InitialSearchOperator(const TcColumnInfo& aColumn, int32_t aDefinitionOperator);

//! aPrefix + aValue + aSuffix for a LIKE or CONTAINING parameter, kept
//! within the length of a CHAR or VARCHAR column: a value as long as the
//! column goes alone (without wildcards), a longer one is cut so that
//! prefix and suffix still fit.
std::string FitSearchValue(const TcColumnInfo& aColumn, const std::string& aPrefix, const std::string& aValue,
                           const std::string& aSuffix);

//! The escape character of the LIKE conditions ("ESCAPE '\\'").
constexpr char cLikeEscape = '\\';
//! aText with every LIKE wildcard ("%", "_") and the escape character
//! escaped: the text stands for itself in a LIKE pattern.
std::string EscapeLikeText(const std::string& aText);
//! `FitSearchValue` for a LIKE pattern: the value, cut as there, with its
//! wildcards and escape characters escaped, so that what the user typed is
//! matched literally; only aPrefix and aSuffix are wildcards.
std::string LikeSearchValue(const TcColumnInfo& aColumn, const std::string& aPrefix,
                            const std::string& aValue, const std::string& aSuffix);

} // namespace vor
