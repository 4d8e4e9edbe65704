// Sets of more than 64 members (set of Char, set of Byte, enumerations and
// subranges up to 256 values): a bitmap held as a managed string, bit i of
// byte k standing for member 8k+i, without trailing zero bytes, so that equal
// sets are equal strings and the empty set is the empty string.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace vor::pascal::bigset {

constexpr int64_t kMaxMember = 255;

//! [aMember]; false when the member lies outside 0..255.
bool Bit(int64_t aMember, std::string& aOut);
//! [aLow..aHigh] (empty when aLow > aHigh); false when a bound lies outside 0..255.
bool Range(int64_t aLow, int64_t aHigh, std::string& aOut);
std::string Union(const std::string& a, const std::string& b);
std::string Intersect(const std::string& a, const std::string& b);
std::string Diff(const std::string& a, const std::string& b);
std::string SymDiff(const std::string& a, const std::string& b); // a >< b: the members of one only
bool In(int64_t aMember, const std::string& aSet);
bool Subset(const std::string& a, const std::string& b); // a <= b
std::string FromMask(uint64_t aMask);
//! The 64-member form, when no member lies above 63.
std::optional<uint64_t> ToMask(const std::string& aSet);

} // namespace vor::pascal::bigset
