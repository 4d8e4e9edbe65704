// Byte streams, stream strings and the text helpers at the ANSI boundary.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "test_support.hpp"

using namespace vor;

// A stream string is a four-byte little-endian count followed by the bytes. The count covers the
// encoding mark too: "ab" in UTF-8 has 3 mark bytes and 2 letters, so it starts with 05. ANSI text
// has no mark, and an empty string is just a zero count.
TEST(StreamString, ByteLayouts) {
    struct Case {
        const char* text;
        TStreamEncoding encoding;
        const char* bytes;
    } cases[] = {
        {"", TStreamEncoding::seAnsi, "00 00 00 00"},
        {"abc", TStreamEncoding::seAnsi, "03 00 00 00 61 62 63"},
        {"\xC3\xA9", TStreamEncoding::seAnsi, "01 00 00 00 E9"},     // é in Windows-1252
        {"\xE2\x82\xAC", TStreamEncoding::seAnsi, "01 00 00 00 80"}, // €
        {"ab", TStreamEncoding::seUtf8, "05 00 00 00 EF BB BF 61 62"},
        {"a", TStreamEncoding::seUtf16LE, "04 00 00 00 FF FE 61 00"},
        {"a", TStreamEncoding::seUtf16BE, "04 00 00 00 FE FF 00 61"},
    };
    for (const auto& c : cases) {
        TMemoryStream s;
        WriteStringToStream(s, c.text, c.encoding);
        EXPECT_EQ(Hex(s.ToString()), c.bytes) << c.text;
        s.SetPosition(0);
        // The reader is not told the encoding. It finds it from the mark, falls back to ANSI
        // without one, and returns UTF-8 in each case.
        EXPECT_EQ(ReadStringFromStream(s), c.text);
        EXPECT_EQ(s.Remaining(), 0);
    }
}

TEST(StreamString, ShortAndOversizedInputRaise) {
    // Feeds raw bytes to the reader and compares the exact error text. A max of 0 sets no limit: a
    // count of 3 then ends in a read error, not a size overflow.
    auto expectError = [](const std::string& bytes, int max, const char* message) {
        TBytesStream s(bytes);
        try {
            ReadStringFromStream(s, max);
            ADD_FAILURE() << "no error for " << Hex(bytes);
        } catch (const EReraiseable& e) {
            EXPECT_EQ(e.Message(), message) << Hex(bytes);
        }
        // A failed read must not leave the position beyond the end of the data.
        EXPECT_LE(s.Position(), static_cast<int64_t>(bytes.size()));
    };
    // The explicit lengths keep the zero bytes, which would otherwise end the literal early. Here
    // the count itself is one byte short.
    expectError(std::string("\x03\x00\x00", 3), 0, "Error reading stream.");
    expectError(std::string("\x03\x00\x00\x00"
                            "ab",
                            6),
                0, "Error reading stream.");
    // As a signed 32-bit number this count is -1. It has to end in the normal read error, not in
    // an attempt to allocate the size.
    expectError(std::string("\xFF\xFF\xFF\xFF", 4), 0, "Error reading stream.");
    // All 11 bytes are present, so only the limit of 10 can cause this error. The ten-byte string
    // below passes with the same limit, which makes the limit inclusive.
    expectError(std::string("\x0B\x00\x00\x00"
                            "abcdefghijk",
                            15),
                10, "String size overflow.");
    const std::string tenBytes("\x0A\x00\x00\x00"
                               "abcdefghij",
                               14);
    TBytesStream ok(tenBytes);
    EXPECT_EQ(ReadStringFromStream(ok, 10), "abcdefghij");
}

TEST(Streams, LittleEndianNumbersAndShortReads) {
    TMemoryStream s;
    s.WriteInt32(0x01020304);
    s.WriteInt64(-2);
    s.WriteDouble(1.5);
    s.WriteByte(7);
    EXPECT_EQ(Hex(s.ToString().substr(0, 4)), "04 03 02 01");
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInt32(), 0x01020304);
    EXPECT_EQ(s.ReadInt64(), -2);
    EXPECT_EQ(s.ReadDouble(), 1.5);
    EXPECT_EQ(s.ReadByte(), 7);
    EXPECT_THROW(s.ReadInt32(), EReadError);
    // The stream holds 4 + 8 + 8 + 1 = 21 bytes, so from position 19 only two are left for a
    // four-byte read.
    s.SetPosition(s.Size() - 2);
    EXPECT_THROW(s.ReadInt32(), EReadError);
    EXPECT_EQ(s.Position(), s.Size() - 2); // a short read consumes nothing
}

TEST(Streams, FilesRoundTripAndMissingFilesRaise) {
    // The process id in the name keeps test runs that happen at the same time out of each other's
    // folder.
    auto dir = std::filesystem::temp_directory_path() / ("vor_core_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string name = (dir / "a.bin").string();
    // The length argument keeps the embedded zero byte, so the round trip shows that files are
    // treated as bytes and not as C strings.
    SaveStringToFile(name, std::string("x\0y", 3));
    EXPECT_EQ(LoadFileToString(name), std::string("x\0y", 3));
    EXPECT_THROW(LoadFileToString((dir / "missing").string()), EFOpenError);
    std::filesystem::remove_all(dir);
}

TEST(Strings, AnsiBoundaryAndCase) {
    // In Windows-1252 these three bytes are the euro sign, é and Ÿ, which take three, two and two
    // bytes in UTF-8.
    EXPECT_EQ(AnsiToUtf8("\x80\xE9\x9F"), "\xE2\x82\xAC\xC3\xA9\xC5\xB8");
    EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC\xC3\xA9\xC5\xB8"), "\x80\xE9\x9F");
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");         // not in the code page
    EXPECT_EQ(UpperCase("abc\xC3\xA9"), "ABC\xC3\xA9"); // only ASCII letters change
    EXPECT_TRUE(SameText("KeyValue", "KEYVALUE"));
    // Case folding covers ASCII only, so é and É count as different.
    EXPECT_FALSE(SameText("\xC3\xA9", "\xC3\x89"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    // C0 80 is an overlong form of the zero character, which UTF-8 forbids.
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
    // This character lies above U+FFFF, so it passes through UTF-16 as a surrogate pair that must
    // be joined again.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("a\xF0\x9F\x98\x80")), "a\xF0\x9F\x98\x80");
}

TEST(Strings, NumbersAndLists) {
    int32_t v;
    EXPECT_TRUE(TryStrToInt(" -12 ", v));
    EXPECT_EQ(v, -12);
    EXPECT_FALSE(TryStrToInt("12a", v));
    // One more than the largest 32-bit signed integer, so it must be refused and not wrapped.
    EXPECT_FALSE(TryStrToInt("2147483648", v));
    EXPECT_EQ(StrToIntDef("x", 9), 9);
    double d;
    EXPECT_TRUE(TryStrToFloat("1.5e3", d));
    EXPECT_EQ(d, 1500);
    EXPECT_FALSE(TryStrToFloat("nan", d));
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedSqlName("My \"T\""), "\"My \"\"T\"\"\"");
    for (const char* plain : {"A", "Orv$View", "T_1"})
        EXPECT_TRUE(IsPlainSqlIdentifier(plain)) << plain;
    // A plain name starts with an ASCII letter and goes on with letters, digits, "_" or "$". Up to
    // 63 characters are accepted, as the two checks below show.
    for (const char* other : {"", "1A", "_A", "A B", "A;B", "A\"", "\"A\"", "Ä"})
        EXPECT_FALSE(IsPlainSqlIdentifier(other)) << other;
    EXPECT_TRUE(IsPlainSqlIdentifier(std::string(63, 'A')));
    EXPECT_FALSE(IsPlainSqlIdentifier(std::string(64, 'A')));
    EXPECT_EQ(StringReplace("aXbxc", "x", "-", true, true), "a-b-c");

    TStringList l;
    l.SetSorted(true);
    l.Add("b");
    l.Add("A");
    l.Add("a"); // ignored: duplicates compare without case
    ASSERT_EQ(l.Count(), 2);
    EXPECT_EQ(l[0], "A");
    EXPECT_EQ(l.IndexOf("B"), 1);
    TStringList kv;
    // Both CRLF and a lone LF end a line on input, while Text writes CRLF after each line,
    // including the last.
    kv.SetText("x=1\r\ny=2\n");
    EXPECT_EQ(kv.Values("Y"), "2");
    EXPECT_EQ(kv.Text(), "x=1\r\ny=2\r\n");
}
