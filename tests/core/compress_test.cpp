// The LZHUF coder: exact bytes for tiny inputs worked out by hand from the
// coder's initial tree, round trips over the cases that exercise the ring,
// the match lengths and the tree rebuild, and the process-wide lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "core/compress.hpp"
#include "core/test_support.hpp"

using namespace vor;

namespace {

std::string RandomBytes(std::mt19937& aRng, size_t aSize, int aAlphabet) {
    std::uniform_int_distribution<int> byte(0, aAlphabet - 1);
    std::string s(aSize, '\0');
    for (auto& c : s)
        c = static_cast<char>(byte(aRng));
    return s;
}

} // namespace

// In the initial tree leaf n has parent 314 + n / 2, so a symbol's code is the
// parity of the nodes on its path below the root 626, top first:
//   'A' (65): 625 623 619 610 592 557 487 346 65  -> 1 1 1 0 0 1 1 0 1
//   ' ' (32): 625 623 618 609 590 553 479 330 32  -> 1 1 0 1 0 1 1 0 0
//   0:        625 623 618 608 588 549 471 314 0   -> 1 1 0 0 0 1 1 0 0
//   256 (a match of 3): 625 622 616 604 581 535 442 256 -> 1 0 0 0 1 1 0 0
// "   " after the 4036 spaces of the ring is the match of 3 at distance 1,
// position 0: code 10001100, prefix 000, lower bits 000000.
// The empty input still codes the byte at the ring's start position (0).
// After 'A' the update swaps leaf 65 (now frequency 2) with the last node of
// frequency 1, node 313, so a second 'A' takes the path 313 470 549 588 608
// 618 623 625 -> 1 0 1 0 0 0 1 1, top first 11000101, while 'B' keeps its
// start code 111001110.
TEST(LZH, GoldenBytes) {
    struct Case {
        std::string input;
        const char* packed;
    } cases[] = {
        {"", "00 00 00 00 C6 00"},       {"A", "01 00 00 00 E6 80"},     {" ", "01 00 00 00 D6 00"},
        {"   ", "03 00 00 00 8C 00 00"}, {"AB", "02 00 00 00 E6 F3 80"}, {"AA", "02 00 00 00 E6 E2 80"},
    };
    for (const auto& c : cases) {
        const std::string packed = LZHPack(c.input);
        EXPECT_EQ(Hex(packed), c.packed) << '"' << c.input << '"';
        EXPECT_EQ(LZHUnpack(packed), c.input);
    }
}

TEST(LZH, RoundTrips) {
    std::mt19937 rng(20261218);
    std::string text;
    while (text.size() < 50000)
        text += "The quick brown fox jumps over the lazy dog; " + std::to_string(text.size());
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"run of 61", std::string(61, 'z')},
        {"run of 1000 zero bytes", std::string(1000, '\0')},
        {"4096 spaces", std::string(4096, ' ')},
        {"longer than the ring", RandomBytes(rng, 5000, 4)},
        {"all byte values", RandomBytes(rng, 3000, 256)},
        // Far over 0x8000 symbols: the Huffman tree is rebuilt several times.
        {"random 200000", RandomBytes(rng, 200000, 256)},
        {"text", text},
    };
    for (const auto& c : cases) {
        const std::string packed = LZHPack(c.data);
        ASSERT_GE(packed.size(), 4u) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(packed[0]) | static_cast<uint8_t>(packed[1]) << 8 |
                      static_cast<uint8_t>(packed[2]) << 16,
                  static_cast<int>(c.data.size()))
            << c.name;
        EXPECT_EQ(LZHUnpack(packed), c.data) << c.name;
    }
}

TEST(LZH, ManyRandomInputsRoundTrip) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> size(0, 9000);
    std::uniform_int_distribution<int> alphabet(1, 256);
    for (int n = 0; n < 200; ++n) {
        const std::string data = RandomBytes(rng, static_cast<size_t>(size(rng)), alphabet(rng));
        ASSERT_EQ(LZHUnpack(LZHPack(data)), data) << "case " << n;
    }
}

TEST(LZH, SpacesPackSmall) {
    const std::string packed = LZHPack(std::string(4096, ' '));
    // 69 matches of up to 60 bytes at distance 1, each a short Huffman code
    // and a 9-bit position.
    EXPECT_LT(packed.size(), 120u);
    EXPECT_LT(LZHPack(std::string(4096, 'a')).size(), 130u);
}

TEST(LZH, StreamsArePositionedAndSized) {
    TcCompress compress;
    TMemoryStream in("hello hello hello hello");
    in.SetPosition(5); // packing reads from the start whatever the position
    TMemoryStream packed;
    packed.WriteBuffer("old content that is longer than the result.....", 48);
    compress.PackStream(in, packed);
    EXPECT_EQ(packed.Position(), 0);
    TMemoryStream out;
    out.WriteBuffer("stale stale stale stale stale stale", 35);
    compress.UnPackStream(packed, out);
    EXPECT_EQ(out.Position(), 0);
    EXPECT_EQ(out.ToString(), "hello hello hello hello");
    EXPECT_EQ(compress.SourceStream(), nullptr);
}

TEST(LZH, DamagedInputIsRefused) {
    // Fewer than four bytes: no size field.
    EXPECT_THROW(LZHUnpack("\x01\x00"), EReadError);
    // A size no code of this length can produce.
    std::string bogus("\xFF\xFF\xFF\x7F\x12", 5);
    EXPECT_THROW(LZHUnpack(bogus), ELZHException);
    // Truncated code: missing bytes read as 0, the size is still honoured.
    const std::string packed = LZHPack(std::string(3000, 'q') + "tail");
    const std::string cut = packed.substr(0, packed.size() - 2);
    EXPECT_EQ(LZHUnpack(cut).size(), 3004u);
}

TEST(LZH, OneCoderPerThread) {
    TcCompress first;
    try {
        TcCompress second;
        FAIL() << "second coder accepted";
    } catch (const ELZHException& e) {
        EXPECT_STREQ(e.what(), "ClassInit already called.");
    }
    // The refusal left the lock as it was: the first coder still works.
    TMemoryStream in("abcabcabc"), packed, out;
    first.PackStream(in, packed);
    first.UnPackStream(packed, out);
    EXPECT_EQ(out.ToString(), "abcabcabc");
}

TEST(LZH, ClassDoneWithoutClassInit) {
    {
        TcCompress released;
        TcCompress::ClassDone(); // released early: the instance can no longer code
        TMemoryStream in("x"), out;
        ExpectRaises<ELZHException>([&] { released.PackStream(in, out); }, "ClassInit not called.");
    }
    try {
        TcCompress::ClassDone();
        FAIL();
    } catch (const ELZHException& e) {
        EXPECT_STREQ(e.what(), "ClassInit not called.");
    }
}

TEST(LZH, OtherThreadWaitsForTheCoder) {
    std::atomic<bool> otherHasCoder{false};
    std::thread other;
    {
        TcCompress first;
        other = std::thread([&] {
            TcCompress second;
            otherHasCoder = true;
            TMemoryStream in("x"), packed, out;
            second.PackStream(in, packed);
            second.UnPackStream(packed, out);
            EXPECT_EQ(out.ToString(), "x");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(otherHasCoder);
    }
    other.join();
    EXPECT_TRUE(otherHasCoder);
}
