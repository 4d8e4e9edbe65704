// Named variables: names, typed access, duplicates and the stream form.
#include <gtest/gtest.h>

#include "core/date_time.hpp"
#include "core/variables.hpp"
#include "test_support.hpp"

using namespace vor;

// Checks a list of named variables: how names are folded and looked up, how values are read as
// other types, what happens on duplicates, and how the list is written to a stream and read back.
// Names are stored in upper case, and lookups ignore ASCII case. Values are held as variants, so a
// copy between lists keeps the kind, while a trip through a stream turns values into text. A test
// that reads back what it saved must first set the stream position to 0.
TEST(Variables, NamesAreUpperCasedAsciiOnly) {
    TcVariables vars;
    vars.Add("KeyValue", 12);
    EXPECT_EQ(vars.ByName("keyvalue").Name(), "KEYVALUE");
    EXPECT_EQ(vars.ByName("keyvalue").AsInteger(), 12);
    vars.Add("caf\xC3\xA9", "lower");
    // Folding beyond ASCII would make this name equal to the one before, and the Add would raise
    // as a duplicate.
    vars.Add("caf\xC3\x89", "upper"); // é and É are different names
    EXPECT_EQ(vars.Count(), 3);
    EXPECT_EQ(vars.ByName("CAF\xC3\xA9").AsString(), "lower");
}

TEST(Variables, NullReadsAsZeroFalseEmptyAndSpace) {
    TcVariable v("x");
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.AsInteger(), 0);
    EXPECT_EQ(v.AsInt64(), 0);
    EXPECT_FALSE(v.AsBoolean());
    EXPECT_EQ(v.AsString(), "");
    EXPECT_EQ(v.AsChar(), " ");
    EXPECT_EQ(v.AsFloat(), 0.0);
    v.SetAsString("\xC3\xA9t\xC3\xA9");
    // The first character, not the first byte: é takes two bytes in UTF-8.
    EXPECT_EQ(v.AsChar(), "\xC3\xA9");
    // Only Null falls back to zero; text that is no number raises.
    EXPECT_THROW(v.AsInteger(), EVariantError);
    v.SetAsCurrency(125000);
    EXPECT_EQ(v.AsString(), "12.5");
    v.Clear();
    EXPECT_TRUE(v.IsNull());
}

TEST(Variables, DuplicatesAndMissingNames) {
    TcVariables vars;
    vars.AddVariable("a");
    ExpectRaises<EDeveloper>([&] { vars.AddVariable("A"); }, "Variable A already exists.");
    ExpectRaises<EDeveloper>([&] { vars.ByName("Nope"); }, "Variable Nope not found.");
    ExpectRaises<EDeveloper>([&] { vars.Delete("Nope"); }, "Variable Nope not found.");
    // The failed calls above added nothing, so index 0 is the only valid one.
    EXPECT_THROW(vars.Variable(1), EListError);

    vars.SetIgnoreDuplicates(true);
    TcVariable& same = vars.Add("A", "x");
    // With duplicates ignored, Add hands back the variable that is already there, at the same
    // address.
    EXPECT_EQ(&same, &vars.Variable(0));
    EXPECT_EQ(vars.Count(), 1);

    vars.SetAddOnNonExistence(true);
    EXPECT_TRUE(vars.ByName("new").IsNull());
    EXPECT_EQ(vars.Count(), 2);
    vars.Delete("other"); // created by the lookup, then removed again
    EXPECT_EQ(vars.Count(), 2);
    EXPECT_FALSE(vars.HasVariable("other"));
}

TEST(Variables, NameIsValueAssignMergeAndUpdate) {
    TcVariables vars;
    TcVariable& x = vars.AddNameIsValue("x=5");
    EXPECT_EQ(x.Name(), "X");
    EXPECT_EQ(x.AsVariant().Type(), VarType::String);
    EXPECT_EQ(x.AsString(), "5");
    // This name must not stay behind in the list once the call is done.
    EXPECT_FALSE(vars.HasVariable("_Tmp$VariableName"));
    EXPECT_EQ(x.NameIsValue(), "X=5");

    TcVariables lines;
    // Spaces around the "=" are dropped, and a line without "=" gives a variable with an empty
    // value.
    lines.Assign(TStringList{"a = 1", "b"});
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Variable(0).NameIsValue(), "A=1");
    EXPECT_EQ(lines.Variable(1).NameIsValue(), "B=");
    ExpectRaises<EDeveloper>([&] { lines.Assign(TStringList{"a=1", "A=2"}); }, "Variable A already exists.");

    TcVariables other;
    other.Add("a", 7);
    other.Add("z", "new");
    // X is there already, and A and Z come in, which makes three.
    vars.Merge(other);
    EXPECT_EQ(vars.ByName("A").AsVariant().Type(), VarType::Integer); // a copy keeps the kind
    EXPECT_EQ(vars.Count(), 3);
    vars.AddOrUpdate("z", "changed");
    EXPECT_EQ(vars.ByName("Z").AsString(), "changed");
    // Unlike AddOrUpdate, AddVariables does not accept a name that exists.
    ExpectRaises<EDeveloper>([&] { vars.AddVariables(other); }, "Variable A already exists.");

    TcVariables copy;
    copy.Assign(vars);
    EXPECT_EQ(copy.Count(), 3);
}

TEST(Variables, StreamLayoutAndRoundTrip) {
    TcVariables vars;
    vars.Add("n", 5);
    vars.AddVariable("e");
    TMemoryStream s;
    vars.SaveToStream(s);
    // The layout is a 4-byte little-endian count, then per variable the name's length and bytes
    // and a null byte. Only when that byte is 00 do the value's length and text follow, so N has
    // "35" for "5" and the null E ends at 01.
    EXPECT_EQ(Hex(s.ToString()), "02 00 00 00 "
                                 "01 00 00 00 4E 00 01 00 00 00 35 "
                                 "01 00 00 00 45 01");

    TcVariables mixed;
    mixed.Add("int", 42);
    mixed.AddVariable("date").SetAsDateTime(EncodeDate(2026, 12, 18));
    mixed.AddVariable("nothing");
    TMemoryStream m;
    mixed.SaveToStream(m);
    m.SetPosition(0);
    TcVariables back;
    back.LoadFromStream(m);
    ASSERT_EQ(back.Count(), 3);
    const char* names[] = {"INT", "DATE", "NOTHING"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.Variable(i).Name(), names[i]);
    EXPECT_EQ(back.Variable(0).AsVariant().Type(), VarType::String);
    EXPECT_EQ(back.Variable(0).AsString(), "42");
    EXPECT_EQ(back.Variable(1).AsVariant().Type(), VarType::String);
    // The date was stored as text, but that text still converts back to the same day.
    EXPECT_DOUBLE_EQ(back.Variable(1).AsDateTime(), EncodeDate(2026, 12, 18));
    EXPECT_TRUE(back.Variable(2).IsNull());

    // Loading adds to what is there: a name present already is a duplicate.
    m.SetPosition(0);
    ExpectRaises<EDeveloper>([&] { back.LoadFromStream(m); }, "Variable INT already exists.");
}

TEST(Variables, ShortStreamRaisesAndReadsNothingPastTheEnd) {
    TcVariables vars;
    vars.Add("n", "ab");
    TMemoryStream s;
    vars.SaveToStream(s);
    // 16 bytes: 4 for the count, 4 + 1 for the name, 1 null byte, 4 + 2 for the value.
    const std::string bytes = s.ToString();
    // cut inside the count, the name's count, the name, the null byte, the value
    struct Case {
        size_t cut;
        // Cuts inside a length or its text raise EUser; cuts at the list count or the null byte
        // raise EReadError.
        bool streamStringError;
    } cases[] = {{2, false}, {6, true}, {8, true}, {9, false}, {12, true}, {bytes.size() - 1, true}};
    for (const auto& c : cases) {
        const std::string part = bytes.substr(0, c.cut);
        TBytesStream in(part);
        TcVariables back;
        if (c.streamStringError)
            ExpectRaises<EUser>([&] { back.LoadFromStream(in); }, "Error reading stream.");
        else
            EXPECT_THROW(back.LoadFromStream(in), EReadError) << c.cut;
        // A failed read may stop early but must not move past the bytes that exist.
        EXPECT_LE(in.Position(), static_cast<int64_t>(c.cut));
    }
}
