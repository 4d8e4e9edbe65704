/*
 * Checks the message server's package format from both ends: framing is compared with golden
 * bytes, then reading, decoding and resynchronising are run on sound, split, oversized and random
 * input. Reading has two steps that must stay in order: ReadPackage takes one framed package off
 * the input and tells its version from the magic, then DecodeServerPackage needs that version to
 * know the payload's layout. The random and saved-input tests go through ReadPackagesFrom instead,
 * comparing the count for whole input with the count for the same bytes in small pieces. The small
 * helpers build raw bytes without validation, so malformed packages are as easy to make as sound
 * ones.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "fuzz/read_packages.hpp"
#include "platform/msgserver/package.hpp"

namespace vor {
namespace {

// Taking each char as unsigned matters: a signed 0xDE would be negative and index outside the
// digits. Here it gives 13 and 14, hence "DE". The space goes before each pair but the first, so
// the result matches the golden strings without a trailing blank.
std::string Hex(const std::string& aBytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : aBytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes ints so that zero bytes and values above 127 can be listed plainly; a C string literal
// would end at the first zero.
std::string Bytes(std::initializer_list<int> aValues) {
    std::string s;
    for (int v : aValues)
        s += static_cast<char>(v);
    return s;
}

// Eight bytes, magic first and then the payload length, with no payload. Neither value is checked,
// so tests can pass wrong magics and negative lengths.
std::string Header(int32_t aMagic, int32_t aLength) {
    TMemoryStream s;
    s.WriteInt32(aMagic);
    s.WriteInt32(aLength);
    return s.ToString();
}

// The length field counts what follows the eight header bytes: 10 for version 1 (command 4, string
// length 4, text 2) and 11 once the flag byte is added. Asking for version 0 must give the version
// 3 framing.
TEST(Package, ClientPackagesOfEachVersionAsGoldenBytes) {
    struct TCase {
        int32_t Version;
        const char* Hex;
    } cases[] = {
        // magic, length, [flag], command 100, stream string "hi"
        {1, "3F DE 4F 00 0A 00 00 00 64 00 00 00 02 00 00 00 68 69"},
        {2, "41 DE 4F 00 0B 00 00 00 00 64 00 00 00 02 00 00 00 68 69"},
        {3, "42 DE 4F 00 0B 00 00 00 00 64 00 00 00 02 00 00 00 68 69"},
        {0, "42 DE 4F 00 0B 00 00 00 00 64 00 00 00 02 00 00 00 68 69"},
    };
    for (const auto& c : cases) {
        TMemoryStream data;
        WriteStringToStream(data, "hi");
        auto framed = FrameClientPackage(c.Version, 100, data);
        EXPECT_EQ(Hex(framed->ToString()), c.Hex) << "version " << c.Version;
    }
}

TEST(Package, ServerPackagesOfEachVersionDecode) {
    // invoked by 7, command 10000306, text "ALICE"
    TMemoryStream text;
    WriteStringToStream(text, "ALICE");
    struct TCase {
        int32_t Version;
        bool Compress;
        const char* Hex;
    } cases[] = {
        {1, false, "3F DE 4F 00 11 00 00 00 07 00 00 00 B2 97 98 00 05 00 00 00 41 4C 49 43 45"},
        {2, false, "41 DE 4F 00 12 00 00 00 00 07 00 00 00 B2 97 98 00 05 00 00 00 41 4C 49 43 45"},
        {3, false, "42 DE 4F 00 13 00 00 00 00 07 00 00 00 B2 97 98 00 00 05 00 00 00 41 4C 49 43 45"},
    };
    // Declared lengths are 17, 18 and 19: version 2 adds the flag byte in front, version 3 also a
    // compression byte after the command. The same text stream is framed in each pass without
    // being rewound, so framing must deliver its full content every time.
    for (const auto& c : cases) {
        auto framed = FrameServerPackage(c.Version, 7, 10000306, text, c.Compress);
        EXPECT_EQ(Hex(framed->ToString()), c.Hex) << "version " << c.Version;
        TMemoryStream input(framed->ToString()), package;
        int32_t version = 0;
        ASSERT_TRUE(ReadPackage(input, package, version));
        EXPECT_EQ(version, c.Version);
        auto decoded = DecodeServerPackage(package, version);
        EXPECT_EQ(decoded.InvokedByID, 7);
        EXPECT_EQ(decoded.Command, 10000306);
        EXPECT_EQ(ReadStringFromStream(*decoded.Data), "ALICE");
    }
    // Version 3 with the compression flag set delivers the inflated data.
    std::string big(5000, 'x');
    TMemoryStream bigData(big);
    auto compressed = FrameServerPackage(3, 1, 42, bigData, true);
    // The bound shows that the 5000 bytes really were deflated and not merely marked as
    // compressed.
    EXPECT_LT(compressed->Size(), 200);
    TMemoryStream input(compressed->ToString()), package;
    int32_t version = 0;
    ASSERT_TRUE(ReadPackage(input, package, version));
    auto decoded = DecodeServerPackage(package, version);
    EXPECT_EQ(decoded.Data->ToString(), big);
}

TEST(Package, MagicNumbersGiveTheirVersions) {
    struct TCase {
        int32_t Magic;
        int32_t Version; // 0: refused
    } cases[] = {{5234239, 1}, {5234240, 1}, {5234241, 2}, {5234242, 3}, {5234243, 0}, {5234238, 0}, {0, 0}};
    for (const auto& c : cases) {
        TMemoryStream input(Header(c.Magic, 0)), package;
        int32_t version = 0;
        if (c.Version == 0) {
            try {
                ReadPackage(input, package, version);
                ADD_FAILURE() << c.Magic << " accepted";
            } catch (const EStreamPackageException& e) {
                // The number in the message is the distance from 5234239, so magic 5234243 reports
                // 4 and 5234238 reports -1. Widening to 64 bits first keeps the subtraction from
                // overflowing for very low magics.
                EXPECT_EQ(std::string(e.what()),
                          "Invalid package version (" + std::to_string(int64_t(c.Magic) - 5234239) + ").");
            }
        } else {
            ASSERT_TRUE(ReadPackage(input, package, version)) << c.Magic;
            EXPECT_EQ(version, c.Version);
            // A package without payload is valid: its header is consumed and an empty package
            // comes back.
            EXPECT_EQ(input.Size(), 0);
            EXPECT_EQ(package.Size(), 0);
        }
    }
}

TEST(Package, ReadingTakesWholePackagesOnly) {
    std::string one = Header(5234242, 3) + "abc";
    std::string two = Header(5234242, 2) + "de";
    // Seven bytes: the header is incomplete and the input stays as it is.
    TMemoryStream input(one.substr(0, 7)), package;
    int32_t version = 0;
    EXPECT_FALSE(ReadPackage(input, package, version));
    EXPECT_EQ(input.Size(), 7);
    // Two packages in one read are both taken, in order.
    TMemoryStream both(one + two);
    ASSERT_TRUE(ReadPackage(both, package, version));
    EXPECT_EQ(package.ToString(), "abc");
    ASSERT_TRUE(ReadPackage(both, package, version));
    EXPECT_EQ(package.ToString(), "de");
    // Running out of input is an ordinary false, not an exception.
    EXPECT_FALSE(ReadPackage(both, package, version));
    EXPECT_EQ(both.Size(), 0);
    // A package split over three reads is taken after the third.
    TMemoryStream split;
    // The package is 11 bytes, so the pieces are 5, 4 and 2: first a partial header, then a full
    // header with one payload byte, then the rest.
    const size_t cuts[] = {5, 9, one.size()};
    size_t from = 0;
    for (size_t i = 0; i < 3; ++i) {
        // New bytes must land behind those already held, wherever the failed read left the
        // position.
        split.Seek(0, TSeekOrigin::soEnd);
        split.WriteBuffer(one.data() + from, cuts[i] - from);
        from = cuts[i];
        EXPECT_EQ(ReadPackage(split, package, version), i == 2) << "read " << i;
    }
    EXPECT_EQ(package.ToString(), "abc");
}

TEST(Package, LimitsAndFlagsAreEnforced) {
    // A declared length above the reader's limit, and a negative one.
    for (int32_t length : {1001, -1}) {
        // Only one payload byte follows, so the refusal must come from the header alone and not
        // wait for 1001 bytes to arrive.
        TMemoryStream input(Header(5234242, length) + "x"), package;
        int32_t version = 0;
        try {
            ReadPackage(input, package, version, 1000);
            ADD_FAILURE() << length;
        } catch (const EStreamPackageException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Package exceeds maximum size (" + std::to_string(length) + "), aborting.");
        }
    }
    // The flag byte must be 0.
    TMemoryStream flagged(Bytes({1, 0, 0, 0, 0}));
    EXPECT_THROW(
        {
            try {
                RemoveEncryptionFlag(flagged);
            } catch (const EStreamPackageException& e) {
                // The message is checked inside and the exception thrown on, so that the
                // surrounding EXPECT_THROW still sees its type.
                EXPECT_STREQ(e.what(), "Encrypted stream no longer supported.");
                throw;
            }
        },
        EStreamPackageException);
    // A decompression bomb: 64 MiB of zeros in a few KiB, refused at the limit.
    std::string zeros(64 * 1024 * 1024, '\0');
    // compress2 needs room for the worst case and then writes the actual length back into size, to
    // which the buffer is cut below.
    uLongf size = compressBound(zeros.size());
    std::string packed(size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                        reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 9),
              Z_OK);
    packed.resize(size);
    // A version 3 payload built by hand: encryption flag 0, invoking ID 1, command 2, compression
    // flag 1, then the zlib data.
    TMemoryStream body;
    body.WriteByte(0);
    body.WriteInt32(1);
    body.WriteInt32(2);
    body.WriteByte(1);
    body.WriteBuffer(packed.data(), packed.size());
    EXPECT_THROW(DecodeServerPackage(body, 3, 1024 * 1024), EStreamPackageException);
    // Damaged and cut zlib data.
    TMemoryStream damaged;
    damaged.WriteByte(0);
    damaged.WriteInt32(1);
    damaged.WriteInt32(2);
    damaged.WriteByte(1);
    // Twenty bytes are the start of a proper zlib stream without its end, so inflating cannot
    // finish and must be refused.
    damaged.WriteBuffer(packed.data(), 20);
    EXPECT_THROW(DecodeServerPackage(damaged, 3), EStreamPackageException);
}

// After a header that makes no sense the reader looks for the next sound
// one; a place too near the end to tell is kept for the bytes still to come.
TEST(Package, TheNextSoundHeaderIsFoundAfterABadOne) {
    const int32_t v3 = kPackageMagicBase + 3;
    // Start is the expected offset of the search beginning at From, with -1 as MaxSize for no
    // limit. Declared is the size the front header announces, header included, or -1 if there is
    // no usable one: length 100 gives 108 even where the limit is 50. With nothing sound, the last
    // three bytes stay because a four-byte magic could begin there, so ten bytes of junk give 7.
    struct TCase {
        const char* Name;
        std::string Input;
        int64_t From, MaxSize, Start, Declared;
    } cases[] = {
        {"sound at once", Header(v3, 4) + "abcd", 0, -1, 0, 12},
        {"junk, then a header", "xyz" + Header(kPackageMagicBase, 0), 0, -1, 3, -1},
        {"from skips the front", Header(v3, 0) + Header(v3, 1) + "q", 1, -1, 8, 8},
        {"negative length passed over", Header(v3, -1) + Header(v3, 2) + "ab", 0, -1, 8, -1},
        {"above the limit passed over", Header(v3, 100) + Header(v3, 2) + "ab", 0, 50, 8, 108},
        {"version 4 is no magic", Header(kPackageMagicBase + 4, 0), 0, -1, 5, -1},
        {"a magic without its length is kept", "zz" + Header(v3, 0).substr(0, 5), 0, -1, 2, -1},
        {"three bytes are kept", "zzzzz" + Header(v3, 0).substr(0, 3), 0, -1, 5, -1},
        {"nothing sound", std::string(10, 'j'), 0, -1, 7, -1},
        {"empty", "", 0, -1, 0, -1},
    };
    for (const auto& c : cases) {
        TMemoryStream input(c.Input);
        EXPECT_EQ(FindPackageStart(input, c.From, c.MaxSize), c.Start) << c.Name;
        // Asked of the same stream after the search, so the search must leave the input's bytes in
        // place.
        EXPECT_EQ(DeclaredPackageSize(input), c.Declared) << c.Name;
    }
}

TEST(Package, RandomInputNeverCrashes) {
    // The fixed seed makes each run use the same inputs, so a failing round can be repeated.
    std::mt19937 random(20261219);
    int taken = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string bytes(random() % 64, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(random());
        if (round % 2 == 0 && bytes.size() >= 8) {
            // A valid magic and a small length, so the payload decoding is reached too.
            int32_t magic = 5234239 + static_cast<int32_t>(random() % 4);
            // The length runs from 0 to size - 8, so the payload always fits: 20 bytes allow 0 to
            // 12. The size check above keeps the divisor at 1 or more.
            int32_t length = static_cast<int32_t>(random() % (bytes.size() - 7));
            std::memcpy(bytes.data(), &magic, 4);
            std::memcpy(bytes.data() + 4, &length, 4);
        }
        if (round % 2 == 1 && bytes.size() >= 16) {
            // A sound header somewhere after junk, for the reader to find again.
            const size_t at = 1 + random() % (bytes.size() - 15);
            // The length is bounded by what is left behind the header. With 16 bytes, at is 1 and
            // the length at most 7, which ends exactly at the last byte.
            int32_t header[2] = {5234239 + static_cast<int32_t>(random() % 4),
                                 static_cast<int32_t>(random() % (bytes.size() - at - 7))};
            std::memcpy(bytes.data() + at, header, sizeof(header));
        }
        // how the bytes arrive does not change what is read
        const int whole = test::ReadPackagesFrom(bytes);
        // Pieces are 1 to 5 bytes, shorter than the eight-byte header, so no header arrives in one
        // piece.
        EXPECT_EQ(test::ReadPackagesFrom(bytes, 1 + round % 5), whole) << round;
        taken += whole;
    }
    // Equal counts would also hold if nothing were ever decoded; this floor shows that the rounds
    // do reach the decoder.
    EXPECT_GT(taken, 100);
}

} // namespace
} // namespace vor

// The fuzzer's seeds decode; every input it saved as crashing (fuzz/crashes)
// is now read or refused cleanly.
TEST(Package, FuzzerSeedsAndFindsAreReadOrRefusedCleanly) {
    // Binary mode keeps line-end bytes unchanged on platforms that translate them. An empty file
    // gives an empty string.
    const auto bytesOf = [](const std::filesystem::path& aPath) {
        std::ifstream in(aPath, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    const auto fuzz = std::filesystem::path(MSGSERVER_FUZZ_DIR);
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz / "seeds")) {
        const std::string bytes = bytesOf(entry.path());
        const int whole = vor::test::ReadPackagesFrom(bytes);
        EXPECT_GE(whole, 1) << entry.path();
        EXPECT_EQ(vor::test::ReadPackagesFrom(bytes, 3), whole) << entry.path();
        ++seeds;
    }
    // Without this an empty seeds folder would pass unnoticed.
    EXPECT_GT(seeds, 0);
    // No minimum count is asked here, since a saved input may hold no decodable package; it only
    // has to finish with the same count both ways. The folder itself must exist, or the iterator
    // throws.
    for (const auto& entry : std::filesystem::directory_iterator(fuzz / "crashes")) {
        const std::string bytes = bytesOf(entry.path());
        EXPECT_EQ(vor::test::ReadPackagesFrom(bytes, 3), vor::test::ReadPackagesFrom(bytes)) << entry.path();
    }
}
