// The 80-bit extended float: bytes of known values, round trips and rounding.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "memdb/memdb_types.hpp"

namespace vor {
namespace {

TExtended Make(uint64_t aMantissa, uint16_t aSignExponent) {
    TExtended value;
    std::memcpy(value.Bytes.data(), &aMantissa, 8);
    std::memcpy(value.Bytes.data() + 8, &aSignExponent, 2);
    return value;
}

TEST(Extended, KnownEncodings) {
    struct Case {
        double Value;
        uint64_t Mantissa;
        uint16_t SignExponent;
    };
    const Case cases[] = {
        {1.0, 0x8000000000000000ull, 0x3FFF},
        {-2.0, 0x8000000000000000ull, 0xC000},
        {0.5, 0x8000000000000000ull, 0x3FFE},
        {3.0, 0xC000000000000000ull, 0x4000},
        {0.1, 0xCCCCCCCCCCCCD000ull, 0x3FFB},
        {0.0, 0, 0},
        {-0.0, 0, 0x8000},
        {std::numeric_limits<double>::infinity(), 0x8000000000000000ull, 0x7FFF},
        {std::numeric_limits<double>::denorm_min(), 0x8000000000000000ull, 16383 - 1074},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(TExtended::FromDouble(c.Value), Make(c.Mantissa, c.SignExponent));
        EXPECT_EQ(std::bit_cast<uint64_t>(Make(c.Mantissa, c.SignExponent).ToDouble()),
                  std::bit_cast<uint64_t>(c.Value));
    }
}

TEST(Extended, EveryDoubleRoundTrips) {
    std::mt19937_64 random(42);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t bits = random();
        const double value = std::bit_cast<double>(bits);
        const double back = TExtended::FromDouble(value).ToDouble();
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(back));
            continue;
        }
        ASSERT_EQ(std::bit_cast<uint64_t>(back), bits) << value;
    }
}

TEST(Extended, RoundsToNearestEven) {
    // 1 + 2^-53 is halfway between 1 and the next double: ties go to even (1)
    EXPECT_EQ(Make(0x8000000000000400ull, 0x3FFF).ToDouble(), 1.0);
    // a bit more than half rounds up
    EXPECT_EQ(Make(0x8000000000000401ull, 0x3FFF).ToDouble(), 1.0 + std::ldexp(1.0, -52));
    // halfway above an odd last bit rounds up to even
    EXPECT_EQ(Make(0x8000000000000C00ull, 0x3FFF).ToDouble(), 1.0 + 2 * std::ldexp(1.0, -52));
    // all ones round up into the next power of two
    EXPECT_EQ(Make(0xFFFFFFFFFFFFFFFFull, 0x3FFF).ToDouble(), 2.0);
    // beyond the double range: infinity; far below: zero with the sign kept
    EXPECT_TRUE(std::isinf(Make(0x8000000000000000ull, 0x3FFF + 1024).ToDouble()));
    EXPECT_EQ(std::bit_cast<uint64_t>(Make(0x8000000000000000ull, 0x8001).ToDouble()), 0x8000000000000000ull);
    // half of the smallest denormal is a tie and goes to zero; a bit more goes up
    EXPECT_EQ(Make(0x8000000000000000ull, 16383 - 1075).ToDouble(), 0.0);
    EXPECT_EQ(Make(0x8000000000000001ull, 16383 - 1075).ToDouble(),
              std::numeric_limits<double>::denorm_min());
    // a denormal extended (exponent 0) is tiny: zero as a double
    EXPECT_EQ(Make(0x4000000000000000ull, 0).ToDouble(), 0.0);
    // an unnormal (integer bit clear) is read by its value
    EXPECT_EQ(Make(0x4000000000000000ull, 0x3FFF).ToDouble(), 0.5);
    EXPECT_TRUE(std::isnan(Make(0xC000000000000001ull, 0x7FFF).ToDouble()));
}

#if defined(__x86_64__) || defined(__i386__)
// On x86 the compiler's long double is the same 80-bit format: an independent check.
TEST(Extended, AgreesWithTheX87Format) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        uint64_t mantissa = random() | 0x8000000000000000ull; // normal numbers
        const uint16_t signExponent = static_cast<uint16_t>(random() % 0xFFFF);
        if ((signExponent & 0x7FFF) == 0x7FFF || (signExponent & 0x7FFF) == 0) continue;
        const TExtended value = Make(mantissa, signExponent);
        long double native;
        std::memcpy(&native, value.Bytes.data(), 10);
        const double expected = static_cast<double>(native);
        ASSERT_EQ(std::bit_cast<uint64_t>(value.ToDouble()), std::bit_cast<uint64_t>(expected))
            << std::hex << mantissa << " " << signExponent;
        const double d = std::bit_cast<double>(random());
        if (std::isnan(d)) continue;
        long double widened = d;
        ASSERT_EQ(std::memcmp(TExtended::FromDouble(d).Bytes.data(), &widened, 10), 0) << d;
    }
}
#endif

TEST(Extended, Int64IsExact) {
    for (int64_t value : {int64_t(0), int64_t(1), int64_t(-1), int64_t(9007199254740993), INT64_MAX,
                          INT64_MIN, int64_t(-123456789012345678)}) {
        int64_t back = 0;
        ASSERT_TRUE(TExtended::FromInt64(value).ToInt64(back)) << value;
        EXPECT_EQ(back, value);
    }
    int64_t out;
    EXPECT_FALSE(TExtended::FromDouble(0.5).ToInt64(out));
    EXPECT_FALSE(TExtended::FromDouble(1e19).ToInt64(out));
    EXPECT_EQ(TExtended::FromDouble(3.0), TExtended::FromInt64(3));
}

TEST(Extended, ComparesByValue) {
    const double values[] = {-std::numeric_limits<double>::infinity(),
                             -1e300,
                             -2.5,
                             -1e-310,
                             0.0,
                             1e-310,
                             1.0,
                             1.0000000000000002,
                             7.0,
                             1e300,
                             std::numeric_limits<double>::infinity()};
    for (double a : values)
        for (double b : values)
            EXPECT_EQ(CompareExtended(TExtended::FromDouble(a), TExtended::FromDouble(b)), (a > b) - (a < b))
                << a << " " << b;
    EXPECT_EQ(CompareExtended(TExtended::FromDouble(0.0), TExtended::FromDouble(-0.0)), 0);
    EXPECT_EQ(CompareExtended(TExtended::FromInt64(INT64_MAX), TExtended::FromInt64(INT64_MAX - 1)), 1);
}

} // namespace
} // namespace vor
