/*
 * Builds and combines set bitmaps as plain strings, with no state kept between calls. Operations
 * that can clear high bits finish with Trim, which keeps the result in its shortest form. Union
 * skips that step because OR cannot zero the last byte of an operand that is already trimmed.
 */
#include "pascal/big_set.hpp"

#include <algorithm>

namespace vor::pascal::bigset {

namespace {
void Trim(std::string& s) {
    while (!s.empty() && s.back() == 0)
        s.pop_back();
}
} // namespace

bool Bit(int64_t aMember, std::string& aOut) {
    if (aMember < 0 || aMember > kMaxMember) return false;
    aOut.assign(static_cast<size_t>(aMember / 8) + 1, '\0');
    // Member 10 gives two bytes, 00 04: byte 1, bit 2.
    aOut.back() = static_cast<char>(1u << (aMember % 8));
    return true;
}

bool Range(int64_t aLow, int64_t aHigh, std::string& aOut) {
    aOut.clear();
    // Tested before the bounds, so a reversed range such as 300..5 succeeds as the empty set.
    if (aLow > aHigh) return true;
    if (aLow < 0 || aHigh > kMaxMember) return false;
    aOut.assign(static_cast<size_t>(aHigh / 8) + 1, '\0');
    for (int64_t m = aLow; m <= aHigh; ++m)
        aOut[static_cast<size_t>(m / 8)] =
            static_cast<char>(aOut[static_cast<size_t>(m / 8)] | (1 << (m % 8)));
    return true;
}

std::string Union(const std::string& a, const std::string& b) {
    std::string r = a.size() >= b.size() ? a : b;
    const std::string& o = a.size() >= b.size() ? b : a;
    for (size_t i = 0; i < o.size(); ++i)
        r[i] = static_cast<char>(r[i] | o[i]);
    return r;
}

std::string Intersect(const std::string& a, const std::string& b) {
    std::string r(std::min(a.size(), b.size()), '\0');
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<char>(a[i] & b[i]);
    Trim(r);
    return r;
}

std::string Diff(const std::string& a, const std::string& b) {
    std::string r = a;
    // Bytes of a beyond the end of b have nothing to remove and stay as copied.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        r[i] = static_cast<char>(r[i] & ~b[i]);
    Trim(r);
    return r;
}

std::string SymDiff(const std::string& a, const std::string& b) {
    std::string r = a.size() >= b.size() ? a : b;
    const std::string& o = a.size() >= b.size() ? b : a;
    for (size_t i = 0; i < o.size(); ++i)
        r[i] = static_cast<char>(r[i] ^ o[i]);
    Trim(r);
    return r;
}

bool In(int64_t aMember, const std::string& aSet) {
    // The sign test is needed because -1 / 8 truncates to 0 and would pass the size check.
    if (aMember < 0 || aMember / 8 >= static_cast<int64_t>(aSet.size())) return false;
    return (static_cast<unsigned char>(aSet[static_cast<size_t>(aMember / 8)]) >> (aMember % 8)) & 1;
}

bool Subset(const std::string& a, const std::string& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        // Bytes missing from b count as zero, so operands may differ in length.
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        if (x & ~y) return false;
    }
    return true;
}

std::string FromMask(uint64_t aMask) {
    std::string r(8, '\0');
    for (size_t i = 0; i < 8; ++i)
        r[i] = static_cast<char>((aMask >> (8 * i)) & 0xFF);
    Trim(r);
    return r;
}

std::optional<uint64_t> ToMask(const std::string& aSet) {
    // In trimmed form a ninth byte means some member is 64 or above.
    if (aSet.size() > 8) return std::nullopt;
    uint64_t m = 0;
    // Without the unsigned char cast, a byte of 0x80 could sign-extend and set every higher bit.
    for (size_t i = 0; i < aSet.size(); ++i)
        m |= static_cast<uint64_t>(static_cast<unsigned char>(aSet[i])) << (8 * i);
    return m;
}

} // namespace vor::pascal::bigset
