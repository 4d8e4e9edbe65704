/*
 * Converts GUIDs to and from their braced text and supplies the base behaviour of fields and
 * parameters. The typed parameter writers here ignore their argument and only close the owning
 * query, so storing the value is left to the back end's override. Clear works differently: it may
 * prepare the query, then hands over to InternalClear without closing anything.
 */
#include "db/query_field.hpp"

#include <cstdio>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"

namespace vor {

std::string GUIDToString(const TGUID& aGUID) {
    // 38 characters and the terminating NUL.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", aGUID.D1, aGUID.D2,
                  aGUID.D3, aGUID.D4[0], aGUID.D4[1], aGUID.D4[2], aGUID.D4[3], aGUID.D4[4], aGUID.D4[5],
                  aGUID.D4[6], aGUID.D4[7]);
    return text;
}

TGUID StringToGUID(std::string_view aText) {
    auto fail = [&]() -> TGUID { throw EConvertError(Format("'%s' is not a valid GUID value", {aText})); };
    // Checked first, because the fixed positions read below rely on exactly 38 characters.
    if (aText.size() != 38 || aText.front() != '{' || aText.back() != '}') return fail();
    // Positions of the hex digits in the braced form, two per byte.
    static constexpr int kBytePos[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
    for (int dash : {9, 14, 19, 24})
        if (aText[dash] != '-') return fail();
    auto hex = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        // Throws, so the return after it is never reached.
        fail();
        return 0;
    };
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(hex(aText[kBytePos[i]]) * 16 + hex(aText[kBytePos[i] + 1]));
    TGUID result;
    // Bytes are joined in text order, whatever the machine's byte order: "{00112233-..." gives D1
    // = 0x00112233. The casts keep a first byte of 0x80 or more from shifting into the sign bit of
    // an int.
    result.D1 =
        (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    result.D2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    result.D3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        result.D4[i] = bytes[8 + i];
    return result;
}

void TcQueryField::SaveToStream(TStream&) const {}
void TcQueryField::SaveToFile(const std::string&) const {}

void TcQueryParam::CloseQuery() {
    fQuery->Close();
}
void TcQueryParam::SetAsString(const std::string&) {
    CloseQuery();
}
void TcQueryParam::SetAsInteger(int32_t) {
    CloseQuery();
}
void TcQueryParam::SetAsFloat(double) {
    CloseQuery();
}
void TcQueryParam::SetAsCurrency(int64_t) {
    CloseQuery();
}
void TcQueryParam::SetAsDateTime(TDateTime) {
    CloseQuery();
}
void TcQueryParam::SetAsDate(TDateTime) {
    CloseQuery();
}
void TcQueryParam::SetAsGUID(const TGUID&) {
    CloseQuery();
}
void TcQueryParam::SetAsInt64(int64_t) {
    CloseQuery();
}
void TcQueryParam::SetAsBoolean(bool) {
    CloseQuery();
}
void TcQueryParam::LoadFromStream(TStream&) {}
void TcQueryParam::LoadFromFile(const std::string&) {}

void TcQueryParam::Clear() {
    // A back end that calls Clear while it is preparing must already report Prepared, or this
    // starts Prepare again.
    if (fQuery->PrepareBeforeParamFetch() && !fQuery->Prepared()) fQuery->Prepare();
    InternalClear();
}

bool SameQueryFieldValue(const TcQueryField& a, const TcQueryField& b) {
    const bool aNull = a.IsNull();
    const bool bNull = b.IsNull();
    // NULL and an empty text therefore differ, and AsString is compared only when both hold a
    // value.
    if (aNull || bNull) return aNull && bNull;
    return a.AsString() == b.AsString();
}

} // namespace vor
