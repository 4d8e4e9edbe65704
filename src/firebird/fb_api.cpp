/*
 * Connects the Firebird client library with the program's variants: it hands out the client's
 * interfaces, turns error statuses into exceptions, streams blobs and codes column values in
 * message buffers. Client calls report into a TcFbStatus, and a failure leaves through Raise,
 * which copies the error out, clears the status and throws. FbDecodeValue and FbDecodeText read a
 * column at its offset and pass some types to each other, while FbEncodeValue writes the null flag
 * and then the data. A blob column holds just an id in the message, so its bytes travel through
 * FbReadBlob and FbWriteBlob, which need the attachment and transaction of a TcFbValueContext.
 */
#include "firebird/fb_api.hpp"

#include <langinfo.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/strings.hpp"

namespace vor {

using namespace Firebird;

// The function-local static asks the client once, on first use, and C++ makes that initialisation
// thread-safe. FbUtil and FbProvider build on it in the same way, so no order of start-up between
// source files matters.
IMaster& FbMaster() {
    static IMaster* master = fb_get_master_interface();
    return *master;
}

IUtil& FbUtil() {
    static IUtil* util = FbMaster().getUtilInterface();
    return *util;
}

void FbUseUtf8FileNames() {
    // The static flag exists for its initialiser, which runs once per process. A locale the
    // program sets after that first call is not looked at again.
    static const bool chosen = [] {
        const char* codeset = nl_langinfo(CODESET);
        if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
        return true;
    }();
    (void)chosen;
}

IProvider& FbProvider() {
    // The dispatcher picks the engine in this process for a name without a
    // host and the remote provider otherwise; it lives as long as the process.
    static IProvider* provider = [] {
        // Has to come before getDispatcher, so that no file is opened through the provider under
        // the old character type.
        FbUseUtf8FileNames();
        return FbMaster().getDispatcher();
    }();
    return *provider;
}

TcFbStatus::TcFbStatus() : TcFbStatus(FbMaster()) {}

// The wrapper is built from fStatus, which works because the class declares fStatus before
// fWrapper and members are initialised in declaration order. Swapping the two declarations would
// hand the wrapper an unset pointer.
TcFbStatus::TcFbStatus(IMaster& aMaster, TcFbStatusText aText)
    : fMaster(aMaster), fText(aText), fStatus(aMaster.getStatus()), fWrapper(fStatus) {}

TcFbStatus::~TcFbStatus() {
    fStatus->dispose();
}

std::string FbStatusText(const intptr_t* aVector) {
    std::string text;
    char line[1024];
    const ISC_STATUS* vector = aVector;
    // fb_interpret moves the local vector pointer on to the next message with each call and
    // returns 0 when none is left. Line breaks go between messages, so the text has none at its
    // end.
    while (fb_interpret(line, sizeof line, &vector) > 0) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

// Walks the status vector for the engine's error codes, words the text as fText asks, and throws
// both with the SQL code. It does not test for a failure itself; Check does that, and direct
// callers have already seen one.
void TcFbStatus::Raise() {
    const intptr_t* vector = fWrapper.getErrors();
    std::vector<int64_t> codes;
    for (const intptr_t* p = vector; *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        if (kind == isc_arg_gds) codes.push_back(*p);
        // After the kind, p stands on its first argument. A cstring has two, a length and a
        // pointer, and the other kinds have one; a wrong step here would read an argument as a
        // kind and lose the end of the vector.
        p += kind == isc_arg_cstring ? 2 : 1;
    }
    const int32_t sqlCode = isc_sqlcode(vector);
    std::string text;
    if (fText == TcFbStatusText::ClientFormat) {
        char formatted[2048];
        // Uses the util interface of this status's own master instead of FbUtil, because the
        // status may belong to another client library than the process-wide one.
        fMaster.getUtilInterface()->formatStatus(formatted, sizeof formatted, &fWrapper);
        text = StringReplace(formatted, "\n", "\r\n");
    } else {
        text = FbStatusText(vector);
    }
    // Clears the status for the next call. It must follow the reading of codes, SQL code and text,
    // since vector points into the status that is emptied here.
    fWrapper.init();
    throw EIBInterBaseError(std::move(text), sqlCode, std::move(codes));
}

// Opens the blob, appends segments until the data ends or aMaxBytes is reached, and closes it. The
// limit is tested after each append: with full reads and a limit of 40000, the second one brings
// 65536 bytes, which are cut back to 40000. The default limit is the largest size_t, so the blob
// is read to its end.
std::string FbReadBlob(TcFbStatus& aStatus, IAttachment& aAttachment, ITransaction& aTransaction,
                       const ISC_QUAD& aBlobId, size_t aMaxBytes) {
    ISC_QUAD id = aBlobId;
    IBlob* blob = aAttachment.openBlob(aStatus.Get(), &aTransaction, &id, 0, nullptr);
    aStatus.Check();
    std::string bytes;
    char buffer[32768];
    for (;;) {
        unsigned length = 0;
        const int result = blob->getSegment(aStatus.Get(), sizeof buffer, buffer, &length);
        // RESULT_SEGMENT means that the segment is longer than the buffer and the next call brings
        // its next part; RESULT_OK means that it ended. Both deliver length bytes, so they are
        // treated alike.
        if (result == IStatus::RESULT_OK || result == IStatus::RESULT_SEGMENT) {
            bytes.append(buffer, length);
            if (bytes.size() >= aMaxBytes) {
                bytes.resize(aMaxBytes);
                break;
            }
            continue;
        }
        if (result == IStatus::RESULT_NO_DATA) break;
        // Raise throws, so the blob has to be released first or its reference would leak.
        blob->release();
        aStatus.Raise();
    }
    blob->close(aStatus.Get());
    // A close that succeeds gives up the interface itself, so release belongs to the failed case
    // alone; releasing after a good close would free it twice.
    if (aStatus.Failed()) {
        blob->release();
        aStatus.Raise();
    }
    return bytes;
}

// Creates the blob, sends the bytes in pieces and closes it; createBlob fills in the id. Empty
// input sends no segment but still yields the id of an empty blob, which is not the same as a null
// column.
ISC_QUAD FbWriteBlob(TcFbStatus& aStatus, IAttachment& aAttachment, ITransaction& aTransaction,
                     std::string_view aBytes) {
    ISC_QUAD id{};
    IBlob* blob = aAttachment.createBlob(aStatus.Get(), &aTransaction, &id, 0, nullptr);
    aStatus.Check();
    constexpr size_t kSegment = 32768;
    // Pieces of 32768 bytes stay below the 64 KB that a segment can hold. 70000 bytes go out as
    // 32768, 32768 and 4464.
    for (size_t offset = 0; offset < aBytes.size(); offset += kSegment) {
        const size_t length = std::min(kSegment, aBytes.size() - offset);
        blob->putSegment(aStatus.Get(), static_cast<unsigned>(length), aBytes.data() + offset);
        if (aStatus.Failed()) {
            // the refusal is taken from the status before the cancel uses it
            // again: a cancel that succeeds would leave an empty status behind
            try {
                aStatus.Raise();
            } catch (...) {
                // a cancel that succeeds frees the blob, one that fails does not
                blob->cancel(aStatus.Get());
                if (aStatus.Failed()) blob->release();
                throw;
            }
        }
    }
    blob->close(aStatus.Get());
    if (aStatus.Failed()) {
        blob->release();
        aStatus.Raise();
    }
    return id;
}

unsigned FbBytesPerCharacter(unsigned aCharSet) noexcept {
    // The low byte is the character set and the high byte the collation, which has no influence on
    // the width. Sets not listed count as one byte per character, and FixedText then takes the
    // column's bytes as they are.
    switch (aCharSet & 0xFF) {
    case 3: // UNICODE_FSS
        return 3;
    case 4:  // UTF8
    case 69: // GB18030
        return 4;
    case 5:  // SJIS_0208
    case 6:  // EUCJ_0208
    case 44: // KSC_5601
    case 56: // BIG_5
    case 57: // GB_2312
    case 67: // GBK
    case 68: // CP943C
        return 2;
    default:
        return 1;
    }
}

namespace {

// Wide enough for any scaled 64-bit value times a power of ten we use.
__extension__ typedef __int128 TInt128;

// Days from the engine's date origin (1858-11-17) to 1899-12-30.
constexpr int kDateOffset = 15018;
constexpr int64_t kTimeUnitsPerDay = 864000000; // 1/10000 s

// Being noreturn, it lets callers leave a variable unset in the catch block that ends here.
[[noreturn]] void RaiseConversion(const TcFbColumn& aColumn, const Variant& aValue) {
    throw EIBClientError(
        Format("Cannot convert the value \"%s\" for column %s.", {aValue.AsString(), aColumn.Name}),
        ibxeConversion);
}

// Shared by numbers out of range and by text or bytes longer than the column, so both carry the
// code ibxeStringTooLong.
[[noreturn]] void RaiseOverflow() {
    throw EIBClientError("arithmetic exception, numeric overflow, or string truncation", ibxeStringTooLong);
}

// An exponent of 0 gives 1. The result is not checked: 10^18 is the largest power an int64_t
// holds, so the exponent must not exceed 18.
int64_t Power10(int aExponent) {
    int64_t result = 1;
    for (int i = 0; i < aExponent; ++i)
        result *= 10;
    return result;
}

// Widens the column's integer to 64 bits. The default branch reads eight bytes, so the caller must
// have made sure that the type is one of the three integer types. Copying with memcpy makes no
// demand on the alignment of the buffer.
int64_t ReadInteger(const TcFbColumn& aColumn, const unsigned char* aData) {
    switch (aColumn.Type) {
    case SQL_SHORT: {
        int16_t v;
        std::memcpy(&v, aData, sizeof v);
        return v;
    }
    case SQL_LONG: {
        int32_t v;
        std::memcpy(&v, aData, sizeof v);
        return v;
    }
    default: {
        int64_t v;
        std::memcpy(&v, aData, sizeof v);
        return v;
    }
    }
}

// Exact decimal text of a scaled integer, trailing fraction zeros dropped.
std::string ScaledToText(int64_t aValue, int aScale) {
    if (aScale >= 0) return std::to_string(aValue * Power10(aScale));
    const bool negative = aValue < 0;
    // Work on the unsigned magnitude so that the smallest int64 is safe.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(aValue) : static_cast<uint64_t>(aValue);
    std::string digits = std::to_string(magnitude);
    const size_t decimals = static_cast<size_t>(-aScale);
    // Pads with zeros until one digit is left before the point. The value 5 with scale -3 becomes
    // "0005", which splits into "0" and "005" and gives "0.005".
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    std::string integerPart = digits.substr(0, digits.size() - decimals);
    std::string fraction = digits.substr(digits.size() - decimals);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string text = negative ? "-" : "";
    text += integerPart;
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

// Parses a decimal text into an integer scaled by 10^-aScale; rounds extra
// decimals half away from zero. False when the text is no plain decimal.
bool TextToScaled(std::string_view aText, int aScale, int64_t& aResult) {
    std::string_view text = TrimView(aText);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    // Digits are gathered as one integer while the fraction digits are counted. For "12.345" and
    // scale -2, value reaches 1234 and the 5 sets roundUp, giving 1235.
    const int decimals = -aScale;
    TInt128 value = 0;
    int fractionDigits = 0;
    bool seenPoint = false, seenDigit = false, roundUp = false;
    for (char c : text) {
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        seenDigit = true;
        if (seenPoint) {
            // The first digit beyond the scale alone decides the rounding. Counting it moves
            // fractionDigits past decimals, so later digits are checked for being digits and
            // otherwise ignored.
            if (fractionDigits == decimals) {
                if (fractionDigits == decimals && !roundUp) roundUp = c >= '5';
                ++fractionDigits;
                continue;
            }
            if (fractionDigits > decimals) continue;
            ++fractionDigits;
        }
        value = value * 10 + (c - '0');
        // Stopping at 2^64 keeps long input from overflowing the 128-bit value, and leaves room
        // for the scaling below: 2^64 times 10^18 still fits. The exact int64 range is tested at
        // the end, once the sign is known.
        if (value > (static_cast<TInt128>(1) << 64)) RaiseOverflow();
    }
    if (!seenDigit) return false;
    // Supplies the decimals the text did not have: "7.5" with scale -3 arrives as 75 with one
    // fraction digit and is multiplied by ten twice, giving 7500.
    for (int i = std::min(fractionDigits, decimals); i < decimals; ++i)
        value *= 10;
    // Rounding on the magnitude, before the sign is applied, is what makes it go away from zero:
    // "-1.5" with scale 0 becomes 2 and then -2.
    if (roundUp) value += 1;
    if (negative) value = -value;
    if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
        RaiseOverflow();
    aResult = static_cast<int64_t>(value);
    return true;
}

// Turns a variant into the integer the column stores, by the most exact way its type allows:
// integers and currency stay in integer arithmetic, plain decimal text is parsed digit by digit,
// and the rest goes through a double.
int64_t VariantToScaled(const TcFbColumn& aColumn, const Variant& aValue) {
    const int decimals = -aColumn.Scale;
    switch (aValue.Type()) {
    case VarType::Boolean:
    case VarType::Integer:
    case VarType::Int64: {
        const TInt128 v = static_cast<TInt128>(aValue.AsInt64()) * Power10(decimals);
        if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
            RaiseOverflow();
        return static_cast<int64_t>(v);
    }
    case VarType::Currency: {
        const int64_t scaled = aValue.AsCurrency();
        // A currency value is an integer with four decimals. A column with four or more needs a
        // multiplication, one with fewer a rounding division.
        if (decimals >= 4) {
            const TInt128 v = static_cast<TInt128>(scaled) * Power10(decimals - 4);
            if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
                RaiseOverflow();
            return static_cast<int64_t>(v);
        }
        const int64_t divisor = Power10(4 - decimals);
        const int64_t quotient = scaled / divisor, remainder = scaled % divisor;
        // Rounds half away from zero. For two decimals the divisor is 100: 12345 gives 123
        // remainder 45 and stays 123, while -12350 gives -123 remainder -50 and becomes -124.
        if (2 * std::llabs(remainder) >= divisor) return quotient + (scaled < 0 ? -1 : 1);
        return quotient;
    }
    case VarType::String: {
        int64_t result;
        // Text that is no plain decimal, such as "1e3", falls through to the conversion by double.
        if (TextToScaled(aValue.RawString(), aColumn.Scale, result)) return result;
        [[fallthrough]];
    }
    default: {
        double d;
        try {
            d = aValue.AsDouble();
        } catch (const Exception&) {
            RaiseConversion(aColumn, aValue);
        }
        const double scaled = std::round(d * static_cast<double>(Power10(decimals)));
        // The bound is 2^63 as a double, which is one more than the largest int64, hence the
        // strict comparison above. The negated form also refuses NaN, for which both comparisons
        // are false.
        if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18)) RaiseOverflow();
        return static_cast<int64_t>(scaled);
    }
    }
}

// Splits a date-time into the engine's day number and its time in 1/10000 s. The fraction counts
// forward from midnight even when the day is negative, so its absolute value is taken: -1.25 is
// day -1 at 06:00, stored as date 15017 and time 216000000.
void SplitDateTime(TDateTime aValue, ISC_DATE& aDate, ISC_TIME& aTime) {
    const double day = std::trunc(aValue);
    int64_t ms = std::llround(std::fabs(aValue - day) * 86400000.0);
    int64_t days = static_cast<int64_t>(day);
    if (ms >= 86400000) { // rounding reached midnight
        ms -= 86400000;
        days += aValue < 0 ? -1 : 1;
    }
    aDate = static_cast<ISC_DATE>(days + kDateOffset);
    aTime = static_cast<ISC_TIME>(ms * 10);
}

TDateTime JoinDateTime(ISC_DATE aDate, ISC_TIME aTime) {
    const double day = static_cast<double>(aDate - kDateOffset);
    // Milliseconds are the finest step the date-time value keeps.
    const double time = static_cast<double>(aTime / 10) / 86400000.0;
    // Mirrors SplitDateTime: before day 0 the time is subtracted, so date 15017 at 06:00 gives
    // -1.25 again and not -0.75.
    return day >= 0 ? day + time : day - time;
}

TDateTime VariantToDateTime(const TcFbColumn& aColumn, const Variant& aValue) {
    try {
        return aValue.AsDateTime();
    } catch (const Exception&) {
        RaiseConversion(aColumn, aValue);
    }
}

// The bytes of a text or byte value without a copy; others are converted into aScratch.
std::string_view VariantBytes(const Variant& aValue, std::string& aScratch) {
    // The view points into aValue or into aScratch, so both must outlive its use; callers
    // therefore declare the scratch string beside the view.
    if (aValue.Type() == VarType::Bytes || aValue.Type() == VarType::String) return aValue.RawString();
    aScratch = aValue.AsString();
    return aScratch;
}

// Text of a CHAR column: the engine pads multi-byte values to the column's
// byte length; the value keeps its declared number of characters.
std::string FixedText(const TcFbColumn& aColumn, const char* aData) {
    const unsigned perChar = FbBytesPerCharacter(aColumn.CharSet);
    if (perChar == 1) return std::string(aData, aColumn.Length);
    // Length counts bytes at the widest character. A three-character UTF8 column has 12 bytes;
    // "añb" fills 4 of them, and the walk stops after three characters, leaving out the 8 padding
    // blanks. Blanks within the declared three characters would stay.
    const unsigned characters = aColumn.Length / perChar;
    size_t end = 0;
    for (unsigned n = 0; n < characters && end < aColumn.Length; ++n) {
        const unsigned char lead = static_cast<unsigned char>(aData[end]);
        size_t step = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (perChar == 2) step = lead < 0x80 ? 1 : 2;
        end = std::min<size_t>(end + step, aColumn.Length);
    }
    return std::string(aData, end);
}

} // namespace

// A non-zero flag means null; FbEncodeValue writes -1 for it. The value bytes mean nothing in that
// case, so the decoders ask here first.
bool FbIsNull(const TcFbColumn& aColumn, const unsigned char* aMessage) noexcept {
    int16_t flag;
    std::memcpy(&flag, aMessage + aColumn.NullOffset, sizeof flag);
    return flag != 0;
}

// Text and blob columns are fetched through FbDecodeText, which in turn calls back here for
// floats, dates and booleans. The two sets of types must stay apart, or the calls would never end.
Variant FbDecodeValue(const TcFbColumn& aColumn, const unsigned char* aMessage, TcFbValueContext* aContext) {
    if (FbIsNull(aColumn, aMessage)) return Variant::Null();
    const unsigned char* data = aMessage + aColumn.Offset;
    switch (aColumn.Type) {
    case SQL_TEXT:
    case SQL_VARYING: {
        std::string text = FbDecodeText(aColumn, aMessage, aContext);
        if ((aColumn.CharSet & 0xFF) == 1) return Variant::FromBytes(std::move(text)); // OCTETS
        return Variant(std::move(text));
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const int64_t v = ReadInteger(aColumn, data);
        if (aColumn.Scale == 0)
            return aColumn.Type == SQL_INT64 ? Variant(v) : Variant(static_cast<int32_t>(v));
        // Up to four decimals fit a currency exactly: 12345 with scale -2 is multiplied by 100 to
        // 1234500, which is 123.45. A finer scale, or a product beyond 64 bits, is read as a
        // double from its exact text instead.
        if (aColumn.Scale >= -4) {
            const TInt128 scaled = static_cast<TInt128>(v) * Power10(4 + aColumn.Scale);
            if (scaled <= std::numeric_limits<int64_t>::max() &&
                scaled >= std::numeric_limits<int64_t>::min())
                return Variant::FromCurrency(static_cast<int64_t>(scaled));
        }
        return Variant(StrToFloat(ScaledToText(v, aColumn.Scale)));
    }
    case SQL_FLOAT: {
        float f;
        std::memcpy(&f, data, sizeof f);
        // The shortest text that gives the same float back, so that 0.1 reads as 0.1.
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
        // Nine significant digits are enough to identify a float, so the loop ends with a text
        // that reads back the same. Widening 0.1f directly would show 0.10000000149011612.
        for (int precision = 6; precision <= 9; ++precision) {
            std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(f));
            if (std::strtof(text, nullptr) == f) break;
        }
        return Variant(std::strtod(text, nullptr));
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double d;
        std::memcpy(&d, data, sizeof d);
        return Variant(d);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, data, sizeof ts);
        return Variant::FromDateTime(JoinDateTime(ts.timestamp_date, ts.timestamp_time));
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, data, sizeof d);
        return Variant::FromDateTime(JoinDateTime(d, 0));
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, data, sizeof t);
        // kDateOffset stands for day 0, so the result is the bare fraction of a day: 06:00 gives
        // 0.25.
        return Variant::FromDateTime(JoinDateTime(kDateOffset, t));
    }
    case SQL_BOOLEAN:
        return Variant(*data != 0);
    case SQL_BLOB: {
        std::string bytes = FbDecodeText(aColumn, aMessage, aContext);
        // Sub-type 1 is text; other blobs come back as bytes.
        if (aColumn.SubType == 1) return Variant(std::move(bytes));
        return Variant::FromBytes(std::move(bytes));
    }
    default:
        throw EIBClientError(Format("Unsupported column type %d of %s.", {aColumn.Type, aColumn.Name}),
                             ibxeConversion);
    }
}

// Null gives an empty text, so a caller that must tell the two apart asks FbIsNull. Text and blob
// bytes come back in the column's own character set, without conversion.
std::string FbDecodeText(const TcFbColumn& aColumn, const unsigned char* aMessage,
                         TcFbValueContext* aContext) {
    if (FbIsNull(aColumn, aMessage)) return {};
    const unsigned char* data = aMessage + aColumn.Offset;
    switch (aColumn.Type) {
    case SQL_TEXT:
        return FixedText(aColumn, reinterpret_cast<const char*>(data));
    case SQL_VARYING: {
        uint16_t length;
        std::memcpy(&length, data, sizeof length);
        return std::string(reinterpret_cast<const char*>(data) + 2, length);
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return ScaledToText(ReadInteger(aColumn, data), aColumn.Scale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FloatToStr(FbDecodeValue(aColumn, aMessage, aContext).AsDouble());
    case SQL_BLOB: {
        // The message holds just the blob's id, so without a context there is nothing to read it
        // through. Other column types decode with a null context.
        if (!aContext) throw EIBClientError("Blob read outside a transaction.", ibxeNotConnected);
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        return FbReadBlob(aContext->Status, aContext->Attachment, aContext->Transaction, id);
    }
    default:
        return FbDecodeValue(aColumn, aMessage, aContext).AsString();
    }
}

void FbEncodeValue(const TcFbColumn& aColumn, unsigned char* aMessage, const Variant& aValue,
                   TcFbValueContext* aContext) {
    // The flag is written before the value is converted. A null leaves the data bytes untouched,
    // and a conversion that throws leaves a flag of 0 beside the old data, so the message must not
    // be sent after an exception.
    int16_t flag = aValue.IsNull() ? -1 : 0;
    std::memcpy(aMessage + aColumn.NullOffset, &flag, sizeof flag);
    if (flag) return;
    unsigned char* data = aMessage + aColumn.Offset;
    switch (aColumn.Type) {
    case SQL_NULL:
        return;
    case SQL_TEXT: {
        std::string scratch;
        const std::string_view bytes = VariantBytes(aValue, scratch);
        if (bytes.size() > aColumn.Length) RaiseOverflow();
        std::memcpy(data, bytes.data(), bytes.size());
        // The engine expects the full length of a CHAR: OCTETS are filled with zero bytes, other
        // sets with blanks. Length is in bytes, not characters.
        std::memset(data + bytes.size(), (aColumn.CharSet & 0xFF) == 1 ? 0 : ' ',
                    aColumn.Length - bytes.size());
        return;
    }
    case SQL_VARYING: {
        std::string scratch;
        const std::string_view bytes = VariantBytes(aValue, scratch);
        if (bytes.size() > aColumn.Length) RaiseOverflow();
        const uint16_t length = static_cast<uint16_t>(bytes.size());
        // A VARCHAR starts with its length in two bytes, and the text follows directly;
        // FbDecodeText reads the same layout.
        std::memcpy(data, &length, sizeof length);
        std::memcpy(data + 2, bytes.data(), bytes.size());
        return;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        int64_t v;
        // For a column without decimals, text must be a plain decimal: "2.5" is rounded to 3, but
        // "1e3" is refused here, whereas a scaled column would take it by way of a double.
        if (aColumn.Scale == 0 && aValue.Type() == VarType::String) {
            if (!TextToScaled(aValue.RawString(), 0, v)) RaiseConversion(aColumn, aValue);
        } else {
            v = VariantToScaled(aColumn, aValue);
        }
        if (aColumn.Type == SQL_SHORT) {
            // The value has been scaled already, so the range applies to the stored integer: a
            // SMALLINT with scale -2 ends at 327.67.
            if (v < INT16_MIN || v > INT16_MAX) RaiseOverflow();
            const int16_t s = static_cast<int16_t>(v);
            std::memcpy(data, &s, sizeof s);
        } else if (aColumn.Type == SQL_LONG) {
            if (v < INT32_MIN || v > INT32_MAX) RaiseOverflow();
            const int32_t l = static_cast<int32_t>(v);
            std::memcpy(data, &l, sizeof l);
        } else {
            std::memcpy(data, &v, sizeof v);
        }
        return;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double d;
        try {
            d = aValue.AsDouble();
        } catch (const Exception&) {
            RaiseConversion(aColumn, aValue);
        }
        if (aColumn.Type == SQL_FLOAT) {
            const float f = static_cast<float>(d);
            std::memcpy(data, &f, sizeof f);
        } else {
            std::memcpy(data, &d, sizeof d);
        }
        return;
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        SplitDateTime(VariantToDateTime(aColumn, aValue), ts.timestamp_date, ts.timestamp_time);
        std::memcpy(data, &ts, sizeof ts);
        return;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        ISC_TIME t;
        SplitDateTime(VariantToDateTime(aColumn, aValue), d, t);
        std::memcpy(data, &d, sizeof d);
        return;
    }
    case SQL_TYPE_TIME: {
        // A time takes the time of day only, whatever date comes with it.
        ISC_DATE d;
        ISC_TIME t;
        SplitDateTime(VariantToDateTime(aColumn, aValue), d, t);
        std::memcpy(data, &t, sizeof t);
        return;
    }
    case SQL_BOOLEAN: {
        bool b;
        try {
            b = aValue.AsBoolean();
        } catch (const Exception&) {
            RaiseConversion(aColumn, aValue);
        }
        *data = b ? FB_TRUE : FB_FALSE;
        return;
    }
    case SQL_BLOB: {
        if (!aContext) throw EIBClientError("Blob write outside a transaction.", ibxeNotConnected);
        std::string scratch;
        // The blob is written to the server at once, within the context's transaction, and the
        // message gets its id.
        const ISC_QUAD id = FbWriteBlob(aContext->Status, aContext->Attachment, aContext->Transaction,
                                        VariantBytes(aValue, scratch));
        std::memcpy(data, &id, sizeof id);
        return;
    }
    default:
        throw EIBClientError(Format("Unsupported parameter type %d of %s.", {aColumn.Type, aColumn.Name}),
                             ibxeConversion);
    }
}

} // namespace vor
