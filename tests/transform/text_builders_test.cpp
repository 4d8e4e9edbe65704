// The SQL and DDL text builders as tables of cases.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "memdb/memdb_types.hpp"
#include "transform/name_generation.hpp"
#include "transform/text_builders.hpp"

namespace vor {
namespace {

// Firebird packs the type as a number that is easier to read after adding 1: the lowest bit tells
// AFTER from BEFORE, and each following pair of bits names an action (1 insert, 2 update, 3
// delete). For example 113 + 1 = 114 = 2 + 16 + 96, which is BEFORE with insert, update and
// delete.
TEST(TextBuilders, TriggerTypeText) {
    const std::pair<int, const char*> cases[] = {{1, "BEFORE INSERT"},
                                                 {2, "AFTER INSERT"},
                                                 {3, "BEFORE UPDATE"},
                                                 {6, "AFTER DELETE"},
                                                 {17, "BEFORE INSERT OR UPDATE"},
                                                 {113, "BEFORE INSERT OR UPDATE OR DELETE"}};
    for (const auto& [type, text] : cases)
        EXPECT_EQ(TriggerTypeText(type), text) << type;
}

// Parsing returns the values sorted, so 'B','A' gives A,B, and accepts the null alternative before
// or after the list. A check that holds anything more than such a list yields no values.
TEST(TextBuilders, ValueListChecks) {
    const std::pair<const char*, const char*> cases[] = {
        {"CHECK (VALUE IN ('B','A'))", "A,B"},
        {"CHECK (VALUE IS NULL OR VALUE IN ('B', 'A'))", "A,B"},
        {"check (value in ('B','A') or value is null)", "A,B"},
        {"CHECK (VALUE IN ('it''s', 'x'))", "it''s,x"},
        {"CHECK (VALUE IN (2, 1))", "1,2"},
        {"CHECK (VALUE IN ( 'A'))", ""}, // no blank after the list's parenthesis
        {"CHECK (VALUE > 0)", ""},
        {"CHECK (VALUE IN ('A')) AND 1=1", ""},
    };
    for (const auto& [check, values] : cases) {
        // A fresh list for each case keeps values of an earlier case from hiding an empty result.
        TStringList list;
        ParseValueListCheck(check, list);
        EXPECT_EQ(list.CommaText(), values) << check;
        // The conversion to std::string matters: comparing the const char* with "" would compare
        // addresses, not text.
        EXPECT_EQ(IsValueListCheck(check), std::string(values) != "") << check;
    }
    // The flag says whether the value is required: false adds the null alternative, true leaves it
    // out. Character types get quoted values, integers stand bare.
    EXPECT_EQ(BuildValueListCheck(ldVarChar, false, TStringList{"A", "B"}),
              "CHECK ( VALUE IS NULL OR VALUE IN ('A', 'B') )");
    EXPECT_EQ(BuildValueListCheck(ldInteger, true, TStringList{"1", "2"}), "CHECK ( VALUE IN (1, 2) )");
    EXPECT_EQ(BuildValueListCheck(ldChar, true, TStringList{"O'K"}), "CHECK ( VALUE IN ('O''K') )");
    // Without values there is no clause at all, as SQL has no empty IN list.
    EXPECT_EQ(BuildValueListCheck(ldChar, true, TStringList{}), "");
    // model text never stands unquoted in a statement
    EXPECT_THROW(BuildValueListCheck(ldInteger, true, TStringList{"1) OR (1=1"}), EUser);
}

// The clause must start with CHECK, and the parenthesis opened there must close at the very end.
// Semicolons, dashes and parentheses inside a quoted string do not count, while comments, an open
// string and the q'{x}' form are refused. In "CHECK (VALUE > (0)" one parenthesis stays open, so
// it fails.
TEST(TextBuilders, SingleCheckClauses) {
    const std::pair<const char*, bool> cases[] = {
        {"CHECK (VALUE >= 0)", true},
        {"  check(VALUE = UPPER(VALUE))  ", true},
        {"CHECK (VALUE <> ';' AND VALUE <> '--' AND VALUE NOT CONTAINING ')')", true},
        {"CHECK (VALUE > 0); DROP TABLE T", false},
        {"CHECK (VALUE > 0) OR (1 = 1)", false},
        {"CHECK (VALUE > 0 -- )", false},
        {"CHECK (VALUE > 0 /* */)", false},
        {"CHECK (VALUE = 'open)", false},
        {"CHECK (VALUE = q'{x}')", false},
        {"CHECK (VALUE > (0)", false},
        {"VALUE > 0", false},
        {"", false},
    };
    for (const auto& [check, single] : cases)
        EXPECT_EQ(IsSingleCheckClause(check), single) << check;
}

TEST(TextBuilders, DefaultsAndDeclarations) {
    // A context variable such as current_date must stay unquoted to be evaluated, while a literal
    // date needs quotes.
    EXPECT_EQ(DefaultClause(ldDate, std::string("current_date")), " DEFAULT current_date");
    EXPECT_EQ(DefaultClause(ldDate, std::string("2024-01-31")), " DEFAULT '2024-01-31'");
    EXPECT_EQ(DefaultClause(ldVarChar, std::string("it's")), " DEFAULT 'it''s'");
    EXPECT_EQ(DefaultClause(ldInteger, std::string("0")), " DEFAULT 0");
    EXPECT_EQ(DefaultClause(ldInteger, std::nullopt), "");
    // Numbers are written without quotes, so text that is not a number has to be refused with an
    // exception rather than passed into the statement.
    EXPECT_THROW(DefaultClause(ldInteger, std::string("0; DROP TABLE X")), EUser);
    // Stripping undoes what DefaultClause builds: the keyword and the outer quotes go, and doubled
    // quotes become single again.
    EXPECT_EQ(StripDefaultKeyword("DEFAULT 'it''s'"), "it's");
    EXPECT_EQ(StripDefaultKeyword("  DEFAULT 0 "), "0");
    EXPECT_EQ(StripDefaultKeyword(""), "");
    EXPECT_EQ(DatatypeDeclaration(ldDecimal, 15, 2, std::string("0"), true, {}, {}),
              "Numeric(15, 2) DEFAULT 0 NOT NULL");
    // When both a value list and a check are given, the list wins and the check is dropped; the
    // next case shows the check used once the list is empty. A length or scale of -1 means none is
    // written.
    EXPECT_EQ(
        DatatypeDeclaration(ldChar, 1, -1, std::nullopt, false, TStringList{"Y", "N"}, "CHECK (VALUE > 0)"),
        "Char(1) CHECK ( VALUE IS NULL OR VALUE IN ('Y', 'N') )");
    EXPECT_EQ(DatatypeDeclaration(ldInteger, -1, -1, std::nullopt, false, {}, "CHECK (VALUE > 0)"),
              "Integer CHECK (VALUE > 0)");
}

// A conversion counts as automatic when no stored value can be lost or refused: growing from 10 to
// 20 characters is, shrinking is not, and neither is making an optional column required. Scale is
// passed as -1 on both sides, so these cases do not cover it.
TEST(TextBuilders, AutomaticConversions) {
    struct Case {
        TLogicalDatatype OldType;
        int32_t OldLength;
        bool OldRequired;
        TLogicalDatatype NewType;
        int32_t NewLength;
        bool NewRequired;
        bool Automatic;
    };
    const Case cases[] = {
        {ldVarChar, 20, false, ldVarChar, 10, false, false},
        {ldVarChar, 10, false, ldVarChar, 20, false, true},
        {ldInteger, -1, false, ldDouble, -1, false, true},
        {ldInteger, -1, false, ldInteger, -1, true, false},
        {ldChar, 5, true, ldVarChar, 5, false, true},
        {ldDate, -1, false, ldTimeStamp, -1, false, true},
        {ldTimeStamp, -1, false, ldDate, -1, false, false},
        {ldDouble, -1, false, ldInteger, -1, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAutomaticConversion(c.OldType, c.OldLength, -1, c.OldRequired, c.NewType, c.NewLength, -1,
                                        c.NewRequired),
                  c.Automatic)
            << LogicalDatatypeToStr(c.OldType) << "->" << LogicalDatatypeToStr(c.NewType);
}

TEST(TextBuilders, NamesAndIdentifiers) {
    EXPECT_EQ(SqlName("CUSTOMER"), "CUSTOMER");
    EXPECT_EQ(SqlName("ORV$DOMAIN"), "ORV$DOMAIN");
    EXPECT_EQ(SqlName("Customer"), "\"Customer\"");
    // A name that is not plain upper case is quoted and its inner quotes doubled, so the whole
    // text remains one identifier.
    EXPECT_EQ(SqlName("A\"; DROP TABLE X; --"), "\"A\"\"; DROP TABLE X; --\"");
    EXPECT_THROW(SqlName(""), EInternal);
    const std::string temporary = NewTemporaryIdentifier();
    // 31 characters is the longest name that older Firebird databases take, and an unquoted name
    // has to begin with a letter.
    EXPECT_EQ(temporary.size(), 31u);
    EXPECT_EQ(temporary[0], 'T');
    EXPECT_NE(temporary, NewTemporaryIdentifier());
    EXPECT_TRUE(SameSQLText(GeneratorTriggerBody("ID", "GORDERS"),
                            "AS\nBEGIN\n  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrders, 1);\nEND"));
    EXPECT_EQ(ConstructTypeToStr(1), "View");
    EXPECT_EQ(ConstructTypeToStr(1000), "Column");
    EXPECT_EQ(ConstructTypeToStr(19), "Package body");
    EXPECT_THROW(ConstructTypeToStr(20), EInternal);
}

TEST(TextBuilders, TriggerConditionText) {
    EXPECT_EQ(ConvertTriggerConditionToText("NEW.A = 'X'"),
              "'''' || COALESCE(NEW.A, '<<NULL>>') || '''' || ' = ' || '''X'''");
    EXPECT_EQ(ConvertTriggerConditionToText("'already text'"), "'already text'");
    EXPECT_EQ(ConvertTriggerConditionToText("  "), "");
}

TEST(TextBuilders, LookupQueries) {
    TStringList columns;
    // The object slot carries the column's display width as a number, not an address, so it must
    // never be dereferenced or freed.
    columns.AddObject("NAME", reinterpret_cast<void*>(intptr_t{30}));
    TLookupSQL lookup = DeriveLookupSQL("CUSTOMER", true, false, "ID", columns);
    EXPECT_EQ(lookup.Type, "C");
    EXPECT_EQ(lookup.SQL, "SELECT ID, NAME DisplayName \r\nFROM CUSTOMER");
    EXPECT_EQ(lookup.DisplayLength, 30);
    columns.AddObject("CITY", reinterpret_cast<void*>(intptr_t{20}));
    lookup = DeriveLookupSQL("CUSTOMER", false, false, "ID", columns);
    EXPECT_EQ(lookup.Type, "L");
    EXPECT_EQ(
        lookup.SQL,
        "SELECT COALESCE(NAME, '') || ' - ' || COALESCE(CITY, '')\r\nFROM CUSTOMER\r\nWHERE ID=:KeyValue");
    // The widths add up to 30 + 20 = 50, without counting the " - " between the columns; with no
    // columns at all the width falls back to 20.
    EXPECT_EQ(lookup.DisplayLength, 50);
    EXPECT_EQ(DeriveLookupSQL("T", false, false, "", {}).DisplayLength, 20);
}

TEST(NameGeneration, IdentifierToName) {
    TcWordPairList cases, synonyms, abbreviations;
    cases.Add("CUSTOMERID", "CustomerId");
    // An entry that differs from an earlier one only in letter case does not displace it, so
    // CUSTOMERID still gives CustomerId below.
    cases.Add("customerid", "Ignored");
    synonyms.Add("NR", "NUMBER");
    abbreviations.Add("NUMBER", "No");
    EXPECT_EQ(IdentifierToName("ORDER_LINE", &cases, &synonyms, nullptr), "Order line");
    EXPECT_EQ(IdentifierToName("ORV$YESNO", nullptr, nullptr, nullptr), "Orv yesno");
    EXPECT_EQ(IdentifierToName("CUSTOMERID", &cases, nullptr, nullptr), "CustomerId");
    // Only the first NR is replaced; the second one stays as it is.
    EXPECT_EQ(IdentifierToName("NR_NR", nullptr, &synonyms, nullptr), "NUMBER NR");
    // The lists work in sequence: the synonym turns NR into NUMBER, and the abbreviation then
    // turns NUMBER into No. Passing nullptr leaves out that list's step.
    EXPECT_EQ(IdentifierToName("ORDER_NR", nullptr, &synonyms, &abbreviations), "ORDER No");
}

} // namespace
} // namespace vor
