/*
 * Builds and reads fragments of SQL text for a model transformation. Value lists and defaults pass
 * through SqlValue, which quotes a value or admits it bare after a check, and lookup queries pass
 * their names through SqlName. DatatypeDeclaration joins the default clause and the value-list
 * check into one declaration, and the value-list parser reads such checks back into a list. Most
 * functions depend on their arguments alone; DeriveRuleSQL is different, as it runs trial
 * statements on a database to learn where a filter fits, and the GUID functions draw on a random
 * generator kept per thread.
 */
#include "transform/text_builders.hpp"

#include <algorithm>
#include <random>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/database.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/datatype_conversion.hpp"
#include "platform/cachedb/sql_tokenizer.hpp"

namespace vor {

namespace {

// Accepts an optional sign, digits and at most one point, with at least one digit: "-3", ".5" and
// "5." pass, while "", "+", "." and "1e5" fail. Exponents and inner blanks are refused because the
// text goes into a statement unquoted.
bool IsNumberText(std::string_view aText) noexcept {
    size_t i = 0;
    if (i < aText.size() && (aText[i] == '-' || aText[i] == '+')) ++i;
    bool digits = false, point = false;
    for (; i < aText.size(); ++i) {
        const char c = aText[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

bool IsValueKeyword(std::string_view aText) noexcept {
    for (const char* keyword :
         {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "NULL", "TRUE", "FALSE"})
        if (SameText(aText, keyword)) return true;
    return false;
}

} // namespace

std::string SqlName(std::string_view aName) {
    if (aName.empty()) RaiseInternalError("SqlName", "Empty identifier.");
    // A plain name in upper case reads the same unquoted; any other keeps
    // its case and characters only between quotes.
    if (IsPlainSqlIdentifier(aName) && aName == UpperCase(aName)) return std::string(aName);
    return QuotedSqlName(aName);
}

std::string SqlValue(std::string_view aValue, bool aQuoted) {
    if (aQuoted) return QuotedStr(aValue);
    // Blanks around an unquoted value are dropped before the test and from the result, while the
    // error shows the value as it was passed.
    const std::string value = Trim(aValue);
    if (IsNumberText(value) || IsValueKeyword(value)) return value;
    RaiseUserErrorFmt("Value %s cannot stand unquoted in a statement.", {std::string(aValue)});
}

std::string ConstructTypeToStr(int32_t aType) {
    static const char* const kNames[] = {"Table",
                                         "View",
                                         "Trigger",
                                         "Computed field",
                                         "Validation rule",
                                         "Procedure",
                                         "Expression index",
                                         "Exception",
                                         "User",
                                         "Domain",
                                         "Index",
                                         "Dependent count",
                                         "User group",
                                         "Role",
                                         "Generator",
                                         "UDF",
                                         "Blob filter",
                                         "Collation",
                                         "Package",
                                         "Package body"};
    if (aType == 1000) return "Column";
    // This bound guards the table lookup below, so the constant and the table must grow together:
    // 20 names, last index 19. The code 1000 lies outside the table and has to be answered before
    // this test.
    if (aType < 0 || aType > cfsLastOtherConstructType)
        RaiseInternalError("ConstructTypeToStr", "Unknown type");
    return kNames[aType];
}

std::string TriggerTypeText(int32_t aTriggerType) {
    static const char* const kEvents[] = {"", "INSERT", "UPDATE", "DELETE"};
    std::string result = aTriggerType % 2 != 0 ? "BEFORE " : "AFTER ";
    // After adding 1, bit 0 tells before from after and each following pair of bits holds one
    // event. Type 17 gives 18, binary 10010: the pairs read 1, 2 and 0, so the text is "BEFORE
    // INSERT OR UPDATE". An empty pair is skipped.
    const int32_t v = aTriggerType + 1;
    std::string events;
    for (int shift : {1, 3, 5}) {
        const int slot = (v >> shift) & 3;
        if (slot == 0) continue;
        if (!events.empty()) events += " OR ";
        events += kEvents[slot];
    }
    return result + events;
}

std::string GeneratorTriggerBody(std::string_view aKeyColumn, std::string_view aGenerator) {
    const std::string key(aKeyColumn);
    return Format("AS BEGIN IF (NEW.%s IS NULL) THEN NEW.%s=GEN_ID(%s,1); END",
                  {key, key, std::string(aGenerator)});
}

// ---- value lists ----------------------------------------------------------

namespace {

//! Steps through the tokens of a check; a blank may follow a token where
//! the caller allows it.
class TCheckReader {
public:
    explicit TCheckReader(std::string_view aCheck) : fTokenizer(Trim(aCheck)) {
        fTokenizer.Tokenize(TcSQLTokenizer::IdentifierStartChars(), TcSQLTokenizer::IdentifierChars());
    }
    //! Takes a token of the kind and one blank after it (when aBlankAllowed).
    bool Take(TTokenKind aKind, bool aBlankAllowed = true) {
        // A mismatch consumes nothing, so the caller can try another kind at the same place, as
        // the value list does with a separator and then a closing bracket.
        if (!fTokenizer.TestToken(aKind)) return false;
        Skip();
        if (aBlankAllowed && fTokenizer.TestToken(tkSpace)) Skip();
        return true;
    }
    bool TakeLiteral(std::string& aText) {
        if (!fTokenizer.TestToken(tkLiteral)) return false;
        TTokenKind kind;
        fTokenizer.GetToken(kind, aText);
        if (fTokenizer.TestToken(tkSpace)) Skip();
        return true;
    }
    bool Test(TTokenKind aKind) const { return fTokenizer.TestToken(aKind); }
    bool AtEnd() const { return fTokenizer.EndOfTokenList(); }

private:
    void Skip() {
        std::string ignored;
        fTokenizer.FetchToken(ignored);
    }
    TcSQLTokenizer fTokenizer;
};

// Walks the one accepted form token by token and gives up at the first token that does not fit.
// The null test may stand before the IN list, after it, or in both places. Values are added while
// reading, so after a false result the list may hold some of them and the caller has to clear it.
bool ReadValueList(std::string_view aCheck, TStringList& aValues) {
    TCheckReader r(aCheck);
    if (!r.Take(tkCheck) || !r.Take(tkBracketOpen) || !r.Take(tkValue)) return false;
    if (r.Test(tkIS)) {
        if (!r.Take(tkIS) || !r.Take(tkNULL) || !r.Take(tkOR) || !r.Take(tkValue)) return false;
    }
    // No blank is skipped after this bracket: the first literal must follow it directly, while
    // later ones may have a blank after the separator.
    if (!r.Take(tkIN) || !r.Take(tkBracketOpen, false)) return false;
    for (;;) {
        std::string literal;
        if (!r.TakeLiteral(literal)) return false;
        if (literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'')
            literal = literal.substr(1, literal.size() - 2);
        aValues.Add(literal);
        if (r.Take(tkSeparator)) continue;
        if (!r.Take(tkBracketClose)) return false;
        break;
    }
    if (r.Test(tkOR)) {
        if (!r.Take(tkOR) || !r.Take(tkValue) || !r.Take(tkIS) || !r.Take(tkNULL)) return false;
    }
    // Requiring the end of the tokens here keeps a check with a further condition behind the list
    // from passing as a pure value list.
    return r.Take(tkBracketClose) && r.AtEnd();
}

} // namespace

void ParseValueListCheck(std::string_view aCheck, TStringList& aValues) {
    aValues.Clear();
    // An empty list is the only sign of another form, so values collected before a mismatch must
    // not survive.
    if (!ReadValueList(aCheck, aValues)) {
        aValues.Clear();
        return;
    }
    aValues.Sort();
}

bool IsValueListCheck(std::string_view aCheck) {
    TStringList values;
    ParseValueListCheck(aCheck, values);
    // The parser demands at least one literal inside IN, so a check of the right form can never
    // yield zero values.
    return values.Count() > 0;
}

bool IsSingleCheckClause(std::string_view aCheck) {
    const std::string_view text = TrimView(aCheck);
    // Seven characters is the shortest possible clause, "CHECK()". The keyword is compared in
    // upper case, so any spelling of it is accepted.
    if (text.size() < 7 || UpperCase(std::string(text.substr(0, 5))) != "CHECK") return false;
    size_t k = 5;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r' || text[k] == '\n'))
        ++k;
    if (k >= text.size() || text[k] != '(') return false;
    int depth = 0;
    for (; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '\'' || c == '"') {
            // a doubled quote stays inside the quoted text
            const size_t close = text.find(c, k + 1);
            if (close == std::string_view::npos) return false;
            // Jumping to the closing quote hides brackets and semicolons inside quoted text from
            // the tests below. The text 'a''b' is simply read as two quoted pieces in a row.
            k = close;
            continue;
        }
        const char next = k + 1 < text.size() ? text[k + 1] : '\0';
        const bool comment = (c == '-' && next == '-') || (c == '/' && (next == '*' || next == '/'));
        // q'...' quotes another way; such a check is not taken as it stands
        const bool otherQuote = (c == 'q' || c == 'Q') && next == '\'';
        if (c == ';' || comment || otherQuote) return false;
        if (c == '(') ++depth;
        // The first return to depth 0 decides: "CHECK (A) OR (B)" closes after A with text left
        // over and is refused. A bracket that never closes ends the loop and is refused too.
        if (c == ')' && --depth == 0) return k + 1 == text.size();
    }
    return false;
}

std::string BuildValueListCheck(TLogicalDatatype aDatatype, bool aRequired, const TStringList& aValues) {
    if (aValues.Empty()) return {};
    const bool quoted = IsQuotedFieldType(LogicalDataTypeToTFieldType(aDatatype));
    std::string list;
    for (int k = 0; k < aValues.Count(); ++k) {
        if (k > 0) list += ", ";
        list += SqlValue(aValues[k], quoted);
    }
    // The blanks written here are single ones, which is as much as the reader above skips after a
    // token. A column that is not required gets the null test in front, so an absent value stays
    // allowed.
    return Format("CHECK ( %sVALUE IN (%s) )", {aRequired ? "" : "VALUE IS NULL OR ", list});
}

// ---- defaults and declarations ---------------------------------------------

bool DefaultValueNeedsQuotes(TFieldType aFieldType, std::string_view aValue) {
    switch (aFieldType) {
    case ftString:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
        return true;
    case ftDate:
    case ftTime:
    case ftDateTime:
        // A date or time default is written as a quoted literal unless it is one of these context
        // variables, which in quotes would be mere text instead of the current moment.
        return !(SameText(aValue, "CURRENT_TIMESTAMP") || SameText(aValue, "CURRENT_DATE") ||
                 SameText(aValue, "CURRENT_TIME"));
    default:
        return false;
    }
}

std::string StripDefaultKeyword(std::string_view aDefaultSource) {
    const std::string text = Trim(aDefaultSource);
    // The keyword is cut by position, not compared: seven letters and one separator make 8
    // characters. A text no longer than that has no value and gives an empty result.
    if (text.size() <= 8) return {};
    std::string value = text.substr(8);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        // The outer quotes go first, then the doubled ones inside: DEFAULT 'it''s' becomes it's.
        // SqlValue doubles them again when the value is written back as a quoted literal.
        value = value.substr(1, value.size() - 2);
        // the catalogue keeps the literal as written: doubled quotes inside
        value = StringReplace(value, "''", "'");
    }
    return value;
}

std::string DefaultClause(TLogicalDatatype aDatatype, const TNullableText& aDefault) {
    // Null and empty differ: null writes no clause, while an empty text for a string type still
    // writes a default of two quotes. An empty value for a numeric type raises the user error of
    // SqlValue.
    if (!aDefault) return {};
    return " DEFAULT " +
           SqlValue(*aDefault, DefaultValueNeedsQuotes(LogicalDataTypeToTFieldType(aDatatype), *aDefault));
}

std::string DatatypeDeclaration(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale,
                                const TNullableText& aDefault, bool aRequired,
                                const TStringList& aValueRuleValues, std::string_view aValueRuleSQL,
                                bool aWriteNotNull) {
    std::string result = ConvertLogicalDatatypeToSQLStr(aDatatype, aLength, aScale);
    result += DefaultClause(aDatatype, aDefault);
    if (aRequired && aWriteNotNull) result += " NOT NULL";
    // The value list wins when a custom check is given as well. It follows aRequired even if NOT
    // NULL was held back above, so the check already has the form for a required value. The custom
    // check goes in unchanged.
    if (!aValueRuleValues.Empty())
        result += " " + BuildValueListCheck(aDatatype, aRequired, aValueRuleValues);
    else if (!aValueRuleSQL.empty())
        result += " " + std::string(aValueRuleSQL);
    return result;
}

bool IsAutomaticConversion(TLogicalDatatype aOldType, int32_t aOldLength, int32_t aOldScale,
                           bool aOldRequired, TLogicalDatatype aNewType, int32_t aNewLength,
                           int32_t aNewScale, bool aNewRequired) {
    // Rows already stored may hold nulls, so making a column required rules out the conversion
    // whatever the types are.
    if (aNewRequired && !aOldRequired) return false;
    bool allowed = aOldType == aNewType;
    switch (aOldType) {
    case ldSmallInt:
        allowed = allowed || aNewType == ldInteger || aNewType == ldFloat || aNewType == ldDouble;
        break;
    case ldInteger:
        allowed = allowed || aNewType == ldFloat || aNewType == ldDouble;
        break;
    case ldFloat:
        allowed = allowed || aNewType == ldDouble;
        break;
    case ldDouble:
        allowed = allowed || aNewType == ldFloat;
        break;
    case ldChar:
        allowed = allowed || aNewType == ldVarChar;
        break;
    case ldVarChar:
        allowed = allowed || aNewType == ldChar;
        break;
    case ldLogical:
        allowed = allowed || aNewType == ldChar || aNewType == ldVarChar;
        break;
    case ldDate:
    case ldTime:
        allowed = allowed || aNewType == ldTimeStamp;
        break;
    default:
        break;
    }
    // Neither size may shrink, even between allowed types: Char 20 to VarChar 30 passes, Char 20
    // to VarChar 10 does not. With -1 standing for no size, SmallInt to Integer compares -1 with
    // -1 and passes.
    return allowed && aNewLength >= aOldLength && aNewScale >= aOldScale;
}

std::string RemoveWhiteSpace(std::string_view aText) {
    std::string result;
    result.reserve(aText.size());
    for (char c : aText)
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') result += c;
    return result;
}

bool SameSQLText(std::string_view aText1, std::string_view aText2) {
    // White space is removed entirely, not reduced to one blank, so "IN ('A','B')" equals "in (
    // 'A', 'B' )".
    return UpperCase(RemoveWhiteSpace(aText1)) == UpperCase(RemoveWhiteSpace(aText2));
}

// ---- identifiers and display defaults ---------------------------------------

std::string NewGUIDText() {
    // Each thread seeds its own generator once, on its first call, so calls from several threads
    // share no state and need no lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    const uint64_t high = generator(), low = generator();
    std::string hex = IntToHex(high, 16) + IntToHex(low, 16);
    hex[12] = '4'; // version 4: random
    // This digit opens the fourth group and must be 8, 9, A or B to mark the GUID variant. Its low
    // two bits are kept from the random digit it replaces: E, binary 1110, leaves 2 and becomes A.
    hex[16] = "89AB"[(low >> 60) & 3];
    return "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12) + "}";
}

std::string NewTemporaryIdentifier() {
    std::string digits;
    for (char c : NewGUIDText())
        if (c != '{' && c != '}' && c != '-') digits += c;
    // The letter in front keeps the name from starting with a digit, which an unquoted SQL name
    // may not do. With 30 of the 32 digits the name is 31 characters long.
    return "T" + digits.substr(0, 30);
}

TDisplayDefaults DeriveDisplayDefaults(TLogicalDatatype aDatatype, int32_t aLength, int32_t aScale) {
    TDisplayDefaults result;
    result.DisplayLength = DefaultDisplayLength(aDatatype, aLength, aScale);
    result.DisplayHeight = DefaultDisplayHeight(aDatatype);
    result.DisplayFormat = DefaultDisplayFormat(aDatatype, aLength, aScale);
    result.EditFormat = DefaultEditFormat(aDatatype, aLength, aScale);
    return result;
}

TLookupSQL DeriveLookupSQL(std::string_view aTableIdentifier, bool aIsLookup, bool aIsSystem,
                           std::string_view aPrimaryKeyIdentifier, const TStringList& aAlternateKeyColumns) {
    TLookupSQL result;
    const std::string table = SqlName(aTableIdentifier);
    // Without a primary key the constant 0 takes the place of the key column, so the statements
    // below remain well formed.
    const std::string key = aPrimaryKeyIdentifier.empty() ? std::string("0") : SqlName(aPrimaryKeyIdentifier);
    std::string expression;
    if (aAlternateKeyColumns.Count() == 1) {
        expression = SqlName(aAlternateKeyColumns[0]);
        // The list's object slot carries the length as an integer in pointer form; it points to
        // nothing and must not be dereferenced or freed.
        result.DisplayLength =
            static_cast<int32_t>(reinterpret_cast<intptr_t>(aAlternateKeyColumns.Objects(0)));
    } else if (aAlternateKeyColumns.Count() > 1) {
        for (int k = 0; k < aAlternateKeyColumns.Count(); ++k) {
            if (k > 0) expression += " || ' - ' || ";
            // In SQL a null operand makes a whole concatenation null, so each column falls back to
            // an empty text. CODE with length 10 and NAME with length 30 give COALESCE(CODE, '')
            // || ' - ' || COALESCE(NAME, '') and a display length of 40; the separators are not
            // counted.
            expression += "COALESCE(" + SqlName(aAlternateKeyColumns[k]) + ", '')";
            result.DisplayLength +=
                static_cast<int32_t>(reinterpret_cast<intptr_t>(aAlternateKeyColumns.Objects(k)));
        }
    } else {
        expression = key;
    }
    if (result.DisplayLength == 0 && !aIsLookup) result.DisplayLength = 20;
    if (aIsLookup) {
        result.SQL = Format("SELECT %s, %s DisplayName \r\nFROM %s", {key, expression, table});
        result.Type = aIsSystem ? "D" : "C";
    } else {
        result.SQL = Format("SELECT %s\r\nFROM %s\r\nWHERE %s=:KeyValue", {expression, table, key});
        result.Type = "L";
    }
    return result;
}

// ---- rule queries and trigger conditions ----------------------------------

namespace {

//! True when the statement runs on the probe transaction.
bool Probe(TcTransaction& aTransaction, const std::string& aSQL) {
    // Any database exception counts as "does not run", not just a syntax error, and it goes no
    // further than this function.
    try {
        aTransaction.ExecQry(aSQL);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

std::string DeriveRuleSQL(const std::string& aSQL, TcDatabase& aDatabase) {
    std::unique_ptr<TcTransaction> probe = aDatabase.CreateTransaction();
    probe->StartTransaction();
    std::string result = aSQL;
    const std::string upper = UpperCase(aSQL);
    if (upper.find("UPDATE") != std::string::npos) {
        // The condition 1=0 matches no row, so the trial update changes nothing. If the statement
        // already has a WHERE, a second one fails to parse and the marker is attached with AND
        // instead.
        const bool hasNoWhere = Probe(*probe, result + " WHERE 1=0 ");
        result += hasNoWhere ? " WHERE <<WHERE>> " : " AND <<WHERE>> ";
    } else {
        size_t g = upper.find("GROUP BY");
        const std::string tail = g == std::string::npos ? upper : upper.substr(g);
        const size_t where = tail.find("WHERE"), join = tail.find("JOIN");
        // A WHERE or JOIN behind the first GROUP BY means that this grouping belongs to an inner
        // query, so the marker goes to the end of the text. Otherwise it goes before GROUP BY, at
        // index 16 in "SELECT A FROM T GROUP BY A".
        if ((where != std::string::npos && where >= 1) || (join != std::string::npos && join >= 1))
            g = std::string::npos;
        const size_t at = g == std::string::npos ? aSQL.size() : g;
        // Each trial edits a fresh copy at the same position where the marker is inserted later,
        // so the outcome holds for that very place.
        auto probeWith = [&](const char* aClause) {
            std::string probeSQL = aSQL;
            probeSQL.insert(at, aClause);
            return Probe(*probe, probeSQL);
        };
        // a WHERE that runs shows the query has none of its own; "AND" alone
        // also runs behind the ON clause of a join without WHERE, where the
        // condition does not belong
        const bool hasWhere = !probeWith(" WHERE 1=0 ") && probeWith(" AND 1=0 ");
        result.insert(at, hasWhere ? " AND <<WHERE>> " : " WHERE <<WHERE>> ");
    }
    probe->Rollback();
    return result;
}

std::string ConvertTriggerConditionToText(std::string_view aCondition) {
    const std::string condition = Trim(aCondition);
    // A text that starts with a quote is taken as an expression already converted and is returned
    // without a second conversion.
    if (condition.empty() || condition[0] == '\'') return condition;
    // Quotes are doubled before splitting because the pieces end up inside string literals of the
    // result.
    const std::string doubled = StringReplace(condition, "'", "''");
    auto operand = [](const std::string& aText) {
        const std::string upper = UpperCase(aText);
        // The four quotes are an SQL literal for a single quote, so the row's value appears in
        // quotes. COALESCE keeps one null column from turning the whole text into null.
        if (upper.find("NEW.") != std::string::npos || upper.find("OLD.") != std::string::npos)
            return "'''' || COALESCE(" + aText + ", '<<NULL>>') || ''''";
        return "'" + aText + "'";
    };
    auto isOperatorChar = [](char c) { return c == ' ' || c == '!' || c == '<' || c == '=' || c == '>'; };
    std::string result;
    const std::string upper = UpperCase(doubled);
    size_t start = 0;
    for (bool first = true;; first = false) {
        const size_t next = upper.find(" AND ", start);
        const std::string part =
            doubled.substr(start, next == std::string::npos ? std::string::npos : next - start);
        // Splits a part into left operand, operator run and right operand, blanks counting as
        // operator characters. "NEW.A <> OLD.A" gives "NEW.A", " <> " and "OLD.A"; "NEW.A IS NULL"
        // gives "NEW.A", a blank and "IS NULL", which is written as plain text. A part with no
        // operator leaves the last two empty.
        size_t i = 0;
        while (i < part.size() && !isOperatorChar(part[i]))
            ++i;
        size_t j = i;
        while (j < part.size() && isOperatorChar(part[j]))
            ++j;
        if (!first) result += "|| ' AND ' || ";
        result +=
            operand(part.substr(0, i)) + " || '" + part.substr(i, j - i) + "' || " + operand(part.substr(j));
        if (next == std::string::npos) break;
        // Five is the length of " AND " with both its blanks. The position was found in the
        // upper-case copy and is used on the original text, so both must keep the same length.
        start = next + 5;
    }
    return result;
}

} // namespace vor
