// SQL and DDL text builders of the model transformation: readable trigger
// types and conditions, value-list checks of domains, default clauses, type
// declarations, the key-generator trigger body, display defaults, temporary
// identifiers and the queries of generated lookups.
//
// Every name these builders (and the schema picture) write into a statement
// passes `SqlName`: a plain upper-case identifier stands as it is, anything
// else is written as a quoted identifier, so a model or catalogue name can
// never change what a statement does. Model texts reach a script only inside
// string literals (`QuotedStr`), or as numbers and keywords that were checked
// (`SqlValue`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_type.hpp"
#include "core/strings.hpp"
#include "memdb/memdb_types.hpp"

namespace vor {

class TcDatabase;

//! A value that may be null (a query field of the model or catalogue).
using TNullableText = std::optional<std::string>;
using TNullableInt = std::optional<int32_t>;

//! The name as it must stand in a statement: unchanged when it is a letter
//! followed by upper-case letters, digits, "_" or "$" (the form the
//! catalogue stores for an unquoted name), else double-quoted with inner
//! double quotes doubled. An empty name raises an internal error.
std::string SqlName(std::string_view aName);
//! A value as it stands in a statement: between single quotes (inner quotes
//! doubled) when aQuoted, else only a number or one of the keywords
//! CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP, CURRENT_USER, NULL, TRUE,
//! FALSE; any other unquoted text raises the user error
//! "Value %s cannot stand unquoted in a statement.".
std::string SqlValue(std::string_view aValue, bool aQuoted);

//! The highest dependency type of the catalogue: 18 and 19 are a package's
//! header and body.
inline constexpr int32_t cfsLastOtherConstructType = 19;

//! "Table", "View", ... of a dependency type code (1000: "Column"); an
//! unknown code raises the internal error "Unknown type".
std::string ConstructTypeToStr(int32_t aType);
//! "BEFORE INSERT", "AFTER DELETE", "BEFORE INSERT OR UPDATE", ... of an
//! RDB$TRIGGER_TYPE value.
std::string TriggerTypeText(int32_t aTriggerType);
//! "AS BEGIN IF (NEW.<key> IS NULL) THEN NEW.<key>=GEN_ID(<generator>,1); END":
//! the body by which the system recognises a key trigger of its own.
std::string GeneratorTriggerBody(std::string_view aKeyColumn, std::string_view aGenerator);

//! The allowed values of a check "CHECK (VALUE [IS NULL OR VALUE] IN (...)
//! [OR VALUE IS NULL])", one enclosing pair of quotes removed, sorted
//! ignoring case; empty for any other form.
void ParseValueListCheck(std::string_view aCheck, TStringList& aValues);
bool IsValueListCheck(std::string_view aCheck);
//! True for one check clause "CHECK (...)" that a statement can carry as it
//! stands: its parenthesis closes at its end, and outside quoted text it has
//! no statement terminator ";" and no comment, so it cannot end the
//! statement it stands in or hide the rest of it.
bool IsSingleCheckClause(std::string_view aCheck);
//! "CHECK ( [VALUE IS NULL OR ]VALUE IN (v1, v2) )"; empty for no values.
//! Values of quoted types are string literals, others must be numbers.
std::string BuildValueListCheck(TLogicalDatatype aDatatype, bool aRequired, const TStringList& aValues);

bool DefaultValueNeedsQuotes(TFieldType aFieldType, std::string_view aValue);
//! The value of a catalogue default source ("DEFAULT 'x'" gives x).
std::string StripDefaultKeyword(std::string_view aDefaultSource);
//! The default clause " DEFAULT <value>" of a datatype, empty for null.
std::string DefaultClause(TLogicalDatatype aDatatype, const TNullableText& aDefault);
//! The declaration after "CREATE DOMAIN x AS": type, default, NOT NULL and
//! the value-list check (or the custom check aValueRuleSQL). Without
//! aWriteNotNull the NOT NULL is left to a later "ALTER DOMAIN ... SET NOT NULL".
std::string DatatypeDeclaration(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale,
                                const TNullableText& aDefault, bool aRequired,
                                const TStringList& aValueRuleValues, std::string_view aValueRuleSQL,
                                bool aWriteNotNull = true);
//! True when the database converts the old definition into the new one
//! without loss (lengths and scales of -1 meaning none).
bool IsAutomaticConversion(TLogicalDatatype aOldType, int32_t aOldLength, int32_t aOldScale,
                           bool aOldRequired, TLogicalDatatype aNewType, int32_t aNewLength,
                           int32_t aNewScale, bool aNewRequired);

std::string RemoveWhiteSpace(std::string_view aText);
//! Equal after removing white space and upper-casing.
bool SameSQLText(std::string_view aText1, std::string_view aText2);

//! A new random GUID in its braced text form.
std::string NewGUIDText();
//! "T" followed by the first 30 hexadecimal digits of a new GUID.
std::string NewTemporaryIdentifier();

struct TDisplayDefaults {
    int32_t DisplayLength = 0;
    int32_t DisplayHeight = 0;
    std::string DisplayFormat;
    std::string EditFormat;
};
TDisplayDefaults DeriveDisplayDefaults(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale);

struct TLookupSQL {
    std::string Type; //!< "C", "D" or "L"
    std::string SQL;
    int32_t DisplayLength = 0;
};
//! The query of a generated lookup of a table: aAlternateKeyColumns holds
//! the display columns, each with its display length (as its object, an
//! integer cast to a pointer).
TLookupSQL DeriveLookupSQL(std::string_view aTableIdentifier, bool aIsLookup, bool aIsSystem,
                           std::string_view aPrimaryKeyIdentifier, const TStringList& aAlternateKeyColumns);

//! Makes a rule query filterable with the marker "<<WHERE>>": probes on a
//! transaction of its own (rolled back) whether the statement already has a
//! WHERE clause.
std::string DeriveRuleSQL(const std::string& aSQL, TcDatabase& aDatabase);
//! An SQL expression whose value is a trigger condition with the actual
//! values of NEW. and OLD. filled in.
std::string ConvertTriggerConditionToText(std::string_view aCondition);

} // namespace vor
