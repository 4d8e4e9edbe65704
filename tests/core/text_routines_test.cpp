// Text routines, string lists in streams, UTF-8 files and replaceable classes.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "core/class_override.hpp"
#include "core/text_routines.hpp"
#include "test_support.hpp"

using namespace vor;

namespace {

// Copies the texts into a vector, which gtest can compare and print in full when a check fails.
std::vector<std::string> Items(const TStringList& aList) {
    std::vector<std::string> r;
    for (const auto& i : aList)
        r.push_back(i.Str);
    return r;
}
using V = std::vector<std::string>;

} // namespace

TEST(TextRoutines, Splitting) {
    // Each separator makes a new item, so a trailing one adds an empty item at the end. Empty text
    // gives no items at all, and an empty separator leaves the text whole.
    EXPECT_EQ(Items(StringToStringList("a,,b,", ",")), (V{"a", "", "b", ""}));
    EXPECT_EQ(Items(StringToStringList("", ",")), V{});
    EXPECT_EQ(Items(StringToStringList("a,b", "")), V{"a,b"});
    EXPECT_EQ(Items(StringToStringList("a::b", "::")), (V{"a", "b"}));
    EXPECT_EQ(Items(StringToStringListTrimmed(" a ; b ", ";")), (V{"a", "b"}));
    // Only ASCII letters are raised, so é stays as it is.
    EXPECT_EQ(Items(StringToStringListUpperTrimmed(" a ; b\xC3\xA9 ", ";")), (V{"A", "B\xC3\xA9"}));

    struct Case {
        const char* text;
        const char* sep;
        const char* part1;
        const char* part2;
    } cases[] = {
        {" name = value = x ", "=", "name", "value = x"},
        {" alone ", "=", "alone", ""},
        {"a=>b", "=>", "a", "b"},
    };
    for (const auto& c : cases) {
        std::string p1, p2;
        SplitString(c.text, c.sep, p1, p2);
        EXPECT_EQ(p1, c.part1) << c.text;
        EXPECT_EQ(p2, c.part2) << c.text;
    }
}

TEST(TextRoutines, SplitOutsideQuotes) {
    // The two last arguments pair up by position: ' closes ' and ) closes (. Separators inside
    // such a pair do not split, and the f directly after the bracket stays in the same item.
    EXPECT_EQ(Items(SplitStringOutsideQuotes("a  'b c' (d e)f", " ", "'(", "')")),
              (V{"a", "'b c'", "(d e)f"}));
    // Runs of separators give no empty items here, unlike in StringToStringList.
    EXPECT_EQ(Items(SplitStringOutsideQuotes(",,x,,", ",", "", "")), V{"x"});
    EXPECT_EQ(Items(SplitStringOutsideQuotes("a,b", ",,", "", "")),
              V{"a,b"}); // separator must be one character
}

TEST(TextRoutines, DelimitedText) {
    // Either kind of quote may enclose an item, and a doubled quote inside stands for one. Spaces
    // around items are dropped. An empty item between two commas is kept, but a comma at the end
    // adds none.
    struct Case {
        const char* text;
        V items;
    } cases[] = {
        {R"(a, "b,c" , 'd''e')", {"a", "b,c", "d'e"}}, {"a,,b", {"a", "", "b"}}, {"a,b,", {"a", "b"}},
        {R"("say ""hi""")", {"say \"hi\""}},           {R"("",x)", {"", "x"}},   {"  x  ", {"x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Items(DelimitedTextToStringList(c.text, ',')), c.items) << c.text;
    try {
        // After a closing quote only spaces or the delimiter may follow, so the b makes the text
        // invalid.
        DelimitedTextToStringList(R"("a" b, c)", ',');
        ADD_FAILURE() << "no error";
    } catch (const EReraiseable&) {
        ADD_FAILURE() << "must be a plain exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid format in string");
    }
}

TEST(TextRoutines, JoiningAndSmallTexts) {
    // The third argument replaces the separator before the last item only, so a single item shows
    // neither.
    EXPECT_EQ(StringListToString(MakeStringList({"a", "b", "c"}), ", ", " and "), "a, b and c");
    EXPECT_EQ(StringListToString(MakeStringList({"a"}), ", ", " and "), "a");
    EXPECT_EQ(JoinStrings(MakeStringList({"a", "b"}), "|"), "a|b");

    // Several rows mark limits. RemoveTrailingReturns removes whole CRLF pairs, so a lone LF at
    // the end stops it. ConvertToIdentifier turns é into one underscore although it has two bytes.
    // PadLeftChar counts characters, so é needs one zero to reach width 2, and longer text is not
    // cut. TrimSpaces leaves tabs alone.
    struct Case {
        std::string got, want;
    } cases[] = {
        {BoolToYN(true), "Y"},
        {BoolToYN(false), "N"},
        {RemoveTrailingReturns("x\r\n\r\n"), "x"},
        {RemoveTrailingReturns("x\r\n\n"), "x\r\n\n"},
        {ConvertToFilename("a/b:c*d e-f.txt_\xC3\xA9"), "abcd e-f.txt_"},
        {ConvertToIdentifier("1a-b\xC3\xA9z"), "_a_b_z"},
        {ConvertToIdentifier("_x9"), "_x9"},
        {RemoveQuotes("'abc'"), "abc"},
        {RemoveQuotes("'"), "'"},
        {LowerFirstUpper("hELLO"), "Hello"},
        {RemoveChars("a-b.c", "-."), "abc"},
        {DoubleChar("it's", '\''), "it''s"},
        {CopyUntilChar("a.b", '.'), "a"},
        {CopyUntilChar("ab", '.'), "ab"},
        {PadLeft("7", 3), "  7"},
        {PadLeftChar("\xC3\xA9", 2, '0'), "0\xC3\xA9"},
        {PadLeftChar("1234", 2, '0'), "1234"},
        {TrimSpaces("\t a \t"), "\t a \t"},
        {TrimSpaces("  a  "), "a"},
        {TrimLeftSpaces("  a "), "a "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);

    // Only the exact text "Y" counts as true; lower case and longer words do not.
    for (auto [text, value] : {std::pair{"Y", true}, {"y", false}, {"YES", false}, {"", false}})
        EXPECT_EQ(YNToBool(text), value) << text;
    // One leading "-" or "/" is optional and case is ignored. "--debug" fails because a dash
    // remains after the first is taken off.
    for (auto [param, value] :
         {std::pair{"-Debug", true}, {"/debug", true}, {"DEBUG", true}, {"--debug", false}, {"-", false}})
        EXPECT_EQ(MatchesSwitch("debug", param), value) << param;

    std::string rest = "a.b.c";
    // The token is cut from rest together with its separator, so repeated calls walk through the
    // parts.
    EXPECT_EQ(ExtractToken(rest, '.'), "a");
    EXPECT_EQ(rest, "b.c");
}

TEST(TextRoutines, FormatName) {
    const V names{"name"}, values{"smith"};
    const char* tpl = "%NAME% said. %name% left, %Name%";
    // With the flag set, an all-upper or all-lower placeholder gets its value with a capital first
    // letter, while the mixed-case %Name% inserts it unchanged. The remaining letters are not
    // lowered, which keeps "Van Dijk" intact.
    EXPECT_EQ(FormatName(tpl, names, values, true), "Smith said. Smith left, smith");
    EXPECT_EQ(FormatName(tpl, names, values, false), "smith said. smith left, smith");
    EXPECT_EQ(FormatName("%NAME%", names, V{"Van Dijk"}, true), "Van Dijk");
    // A value that holds its own placeholder is substituted once, not forever.
    EXPECT_EQ(FormatName("<%a%><%a%>", V{"a"}, V{"%A%"}, false), "<%A%><%A%>");
    // The two percent signs in the middle belong to different placeholders and must not be read as
    // a pair of their own.
    EXPECT_EQ(FormatName("%a%%b%", V{"a", "b"}, V{"1", "2"}, false), "12");
}

TEST(TextRoutines, Numbers) {
    // Halves round away from zero, on both sides of it. 1.005 and 2.675 are stored slightly below
    // their decimal value, so simple scaling and rounding could give 1.00 and 2.67.
    struct Case {
        double in, out;
    } cases[] = {{1.005, 1.01}, {2.675, 2.68}, {-1.005, -1.01}, {0.125, 0.13}, {0, 0}, {12.344, 12.34}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundTwoDecimals(c.in), c.out) << c.in;
    EXPECT_EQ(RoundUpToMultiple(7, 5), 10);
    EXPECT_EQ(RoundUpToMultiple(10, 5), 10);
    // Up means towards positive infinity, so -7 becomes -5 and not -10. A multiple of 0 returns
    // the number unchanged, which avoids a division by zero.
    EXPECT_EQ(RoundUpToMultiple(-7, 5), -5);
    EXPECT_EQ(RoundUpToMultiple(7, 0), 7);
    EXPECT_EQ(IntPower64(10, 12), 1000000000000LL);
    EXPECT_EQ(IntPower64(3, 0), 1);
    // An exponent of zero or less gives 1, so negative powers do not produce fractions.
    EXPECT_EQ(IntPower64(3, -2), 1);
}

TEST(StringlistStream, LayoutRoundTripAndShortInput) {
    TMemoryStream s;
    WriteStringlistToStream(s, MakeStringList({"ab", "", "\xC3\xA9"}));
    // First the number of items, then for each its byte length and ANSI bytes. The empty item is
    // just a zero length, and é takes the single byte E9.
    EXPECT_EQ(Hex(s.ToString()), "03 00 00 00 02 00 00 00 61 62 00 00 00 00 01 00 00 00 E9");
    s.SetPosition(0);
    auto back = CreateStringlistFromStream(s);
    EXPECT_EQ(Items(*back), (V{"ab", "", "\xC3\xA9"}));

    TMemoryStream none;
    // A null list is written as a zero count, the same as a list without items.
    WriteStringlistToStream(none, nullptr);
    EXPECT_EQ(Hex(none.ToString()), "00 00 00 00");

    const std::string bytes = s.ToString();
    // The cuts fall before the count, inside it, right after it, after the first byte of "ab", and
    // one byte before the end. Each must raise the same error.
    for (size_t cut : {size_t(0), size_t(3), size_t(4), size_t(9), bytes.size() - 1}) {
        const std::string part = bytes.substr(0, cut);
        TBytesStream in(part);
        TStringList list{"old"};
        ExpectRaises<EUser>([&] { ReadStringlistFromStream(in, list); }, "Error reading stream.");
        EXPECT_LE(in.Position(), static_cast<int64_t>(cut));
    }
}

TEST(Utf8Files, SaveAndLoad) {
    const auto dir = std::filesystem::temp_directory_path() / ("vor_text_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "t.txt").string();
    std::string text;

    SaveStringAsUTF8("caf\xC3\xA9\nx", file, true);
    // Saving with true puts the UTF-8 mark first, turns the lone LF into CRLF and ends the last
    // line too. Loading removes the mark but keeps these line ends.
    EXPECT_EQ(LoadFileToString(file), "\xEF\xBB\xBF"
                                      "caf\xC3\xA9\r\nx\r\n");
    LoadStringAsUTF8(file, text);
    EXPECT_EQ(text, "caf\xC3\xA9\r\nx\r\n");

    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"}, // UTF-8 without mark
        {"caf\xE9", "caf\xC3\xA9"},     // invalid UTF-8: ANSI
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        SaveStringToFile(file, c.bytes);
        LoadStringAsUTF8(file, text);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_THROW(LoadStringAsUTF8((dir / "missing").string(), text), EFOpenError);
    std::filesystem::remove_all(dir);
}

namespace {
// Kind reveals which class Create built. The virtual destructor lets derived objects be destroyed
// through a Writer pointer.
struct Writer {
    virtual ~Writer() = default;
    virtual const char* Kind() const { return "base"; }
};
struct FileWriter : Writer {
    const char* Kind() const override { return "file"; }
};
struct RotatingFileWriter : FileWriter {
    const char* Kind() const override { return "rotating"; }
};
struct OtherWriter : Writer {
    const char* Kind() const override { return "other"; }
};
} // namespace

TEST(ClassOverride, MostDerivedWinsInAnyOrder) {
    TcClassOverride<Writer> a, b;
    EXPECT_STREQ(a.Create()->Kind(), "base");
    a.ResolveClassOverride<FileWriter>();
    a.ResolveClassOverride<RotatingFileWriter>();
    b.ResolveClassOverride<RotatingFileWriter>();
    // FileWriter does not replace RotatingFileWriter, which already derives from it, so both
    // registration orders end with the same class.
    b.ResolveClassOverride<FileWriter>();
    EXPECT_STREQ(a.Create()->Kind(), "rotating");
    EXPECT_STREQ(b.Create()->Kind(), "rotating");
    EXPECT_TRUE(b.DerivesFrom<FileWriter>());
    EXPECT_FALSE(b.DerivesFrom<OtherWriter>());
    // An unrelated sibling replaces it (it does not derive from the one in place).
    b.ResolveClassOverride<OtherWriter>();
    EXPECT_STREQ(b.Create()->Kind(), "other");
}

TEST(CapacityMemoryStream, CopyGrowsOnceAndCopiesAll) {
    const std::string bytes(1000, 'x');
    TBytesStream source(bytes);
    TcCapacityMemoryStream target;
    // Moves the target to position 4 first, so the copy has to append after existing data: 4 +
    // 1000 = 1004 bytes.
    target.WriteInt32(7);
    // A count of 0 copies the whole source, and the result is the number of bytes copied.
    EXPECT_EQ(target.CopyFrom(source, 0), 1000);
    EXPECT_EQ(target.Size(), 1004);
    EXPECT_GE(target.Buffer().capacity(), 1004u);
    EXPECT_EQ(target.ToString().substr(4), bytes);
}
