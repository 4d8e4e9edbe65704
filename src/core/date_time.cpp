/*
 * Converts between TDateTime, a count of days from 1899-12-30 whose fraction is the time of day,
 * and calendar fields, Unix seconds and text. Decoding goes through one split into whole days and
 * rounded milliseconds, so date, time and weekday agree with each other. Formatting decodes a
 * value once and then walks the format string, calling itself for the formats held in the
 * settings. Parsing reads digits from the front of a shrinking view and leaves range checks to the
 * encoders. Text conversions in both directions take separators and date order or names from the
 * current thread's settings, or from one shared object if the thread has none.
 */
#include "core/date_time.hpp"

#include <chrono>
#include <cmath>
#include <ctime>

#include "core/exceptions.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {
// Null means this thread uses the shared settings. The pointer is only borrowed: nothing here
// copies or frees the object.
thread_local TFormatSettings* tThreadFormatSettings = nullptr;
} // namespace

TFormatSettings& FormatSettings() {
    if (tThreadFormatSettings) return *tThreadFormatSettings;
    // Built on the first call that needs it, which the language makes thread safe. The reference
    // handed out is mutable, so a change shows in every thread without its own settings.
    static TFormatSettings settings;
    return settings;
}

// Returns the earlier pointer so that a caller can put it back when done. The new object must
// outlive its use here; passing null returns the thread to the shared settings.
TFormatSettings* SetThreadFormatSettings(TFormatSettings* aSettings) noexcept {
    TFormatSettings* previous = tThreadFormatSettings;
    tThreadFormatSettings = aSettings;
    return previous;
}

bool IsLeapYear(int aYear) noexcept {
    return (aYear % 4 == 0) && (aYear % 100 != 0 || aYear % 400 == 0);
}

int DaysInMonth(int aYear, int aMonth) noexcept {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Checked before the table is indexed; a bad month yields 0 days rather than an error.
    if (aMonth < 1 || aMonth > 12) return 0;
    return days[aMonth - 1] + (aMonth == 2 && IsLeapYear(aYear) ? 1 : 0);
}

// Days from 0001-01-01 to 1899-12-30.
static constexpr int kDateDelta = 693594;

// On failure aResult is left untouched. The month is tested before DaysInMonth is asked, and 29
// February passes only in a leap year.
bool TryEncodeDate(int aYear, int aMonth, int aDay, TDateTime& aResult) noexcept {
    if (aYear < 1 || aYear > 9999 || aMonth < 1 || aMonth > 12 || aDay < 1 ||
        aDay > DaysInMonth(aYear, aMonth))
        return false;
    int days = aDay;
    for (int m = 1; m < aMonth; ++m)
        days += DaysInMonth(aYear, m);
    const int y = aYear - 1;
    // Adds the days of all full years before aYear, with their leap days. For 1899-12-30, y is
    // 1898: 692770 + 474 - 18 + 4 = 693230, plus day 364 of the year gives 693594, which
    // kDateDelta brings to 0.
    days += y * 365 + y / 4 - y / 100 + y / 400;
    aResult = static_cast<double>(days - kDateDelta);
    return true;
}

bool TryEncodeTime(int aHour, int aMin, int aSec, int aMSec, TDateTime& aResult) noexcept {
    // Second 60 is refused, which is why Now() caps a leap second before encoding.
    if (aHour < 0 || aHour > 23 || aMin < 0 || aMin > 59 || aSec < 0 || aSec > 59 || aMSec < 0 || aMSec > 999)
        return false;
    aResult = (aHour * 3600000.0 + aMin * 60000.0 + aSec * 1000.0 + aMSec) / kMSecsPerDay;
    return true;
}

TDateTime EncodeDate(int aYear, int aMonth, int aDay) {
    TDateTime r;
    if (!TryEncodeDate(aYear, aMonth, aDay, r)) throw EConvertError("Invalid argument to date encode");
    return r;
}

TDateTime EncodeTime(int aHour, int aMin, int aSec, int aMSec) {
    TDateTime r;
    if (!TryEncodeTime(aHour, aMin, aSec, aMSec, r)) throw EConvertError("Invalid argument to time encode");
    return r;
}

TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec, int aMSec) {
    // Both calls throw on bad fields, so the sign rule below only sees valid parts. Day -1 at
    // 06:00 becomes -1.25, not -0.75.
    TDateTime d = EncodeDate(aYear, aMonth, aDay);
    TDateTime t = EncodeTime(aHour, aMin, aSec, aMSec);
    // Before 1899-12-30 the time fraction counts away from zero.
    return d >= 0 ? d + t : d - t;
}

// Splits a value into whole days and milliseconds of the day, the way the
// stored formats define it: the fraction's magnitude is the time of day.
static void SplitDateTime(TDateTime aValue, int64_t& aDays, int64_t& aMSecs) noexcept {
    // Rounding to whole milliseconds absorbs the binary error of the fraction, so an encoded 10:00
    // does not decode as 09:59:59.999.
    double ms = std::round(std::fabs(aValue) * kMSecsPerDay);
    int64_t total = static_cast<int64_t>(ms);
    aDays = total / 86400000;
    aMSecs = total % 86400000;
    // Only the day takes the sign; the milliseconds stay positive. -1.25 gives day -1 and 21600000
    // ms, which is 06:00.
    if (aValue < 0) aDays = -aDays;
}

void DecodeDate(TDateTime aValue, int& aYear, int& aMonth, int& aDay) noexcept {
    int64_t days, ms;
    SplitDateTime(aValue, days, ms);
    int64_t t = days + kDateDelta - 1; // days since 0001-01-01, 0-based
    // Dates before year 1 come back as all zeros, so users of the month must expect 0.
    if (t < 0) {
        aYear = aMonth = aDay = 0;
        return;
    }
    int y = 1;
    const int64_t d400 = 146097, d100 = 36524, d4 = 1461;
    y += static_cast<int>(t / d400) * 400;
    t %= d400;
    int64_t i = t / d100;
    // The last day of a 400-year cycle would otherwise open a fifth century. For 2000-12-31, t is
    // 146096 and 146096 / 36524 is 4; held at 3, the remaining steps reach day 366 of 2000.
    if (i == 4) i = 3;
    y += static_cast<int>(i) * 100;
    t -= i * d100;
    y += static_cast<int>(t / d4) * 4;
    t %= d4;
    i = t / 365;
    // The same cap for the 366th day of a leap year: 1460 / 365 is 4, but the day still belongs to
    // the fourth year.
    if (i == 4) i = 3;
    y += static_cast<int>(i);
    t -= i * 365;
    int m = 1;
    // t is now the zero-based day of the year, so the loop stops by December and leaves the
    // zero-based day of the month.
    while (t >= DaysInMonth(y, m)) {
        t -= DaysInMonth(y, m);
        ++m;
    }
    aYear = y;
    aMonth = m;
    aDay = static_cast<int>(t) + 1;
}

void DecodeTime(TDateTime aValue, int& aHour, int& aMin, int& aSec, int& aMSec) noexcept {
    int64_t days, ms;
    SplitDateTime(aValue, days, ms);
    aHour = static_cast<int>(ms / 3600000);
    aMin = static_cast<int>(ms / 60000 % 60);
    aSec = static_cast<int>(ms / 1000 % 60);
    aMSec = static_cast<int>(ms % 1000);
}

// Yields 1 for Sunday up to 7 for Saturday, the range that the day name lookup in FormatInto
// relies on.
int DayOfWeek(TDateTime aValue) noexcept {
    int64_t days, ms;
    SplitDateTime(aValue, days, ms);
    // 1899-12-30 was a Saturday (7).
    int64_t r = (days + 6) % 7;
    // The remainder takes the sign of the dividend: day -7 gives -1, which becomes 6 and so
    // Saturday again.
    if (r < 0) r += 7;
    return static_cast<int>(r) + 1;
}

TDateTime DateOf(TDateTime aValue) noexcept {
    return std::trunc(aValue);
}
TDateTime TimeOf(TDateTime aValue) noexcept {
    // Taking the magnitude matches the stored form for negative values: -1.25 has the time 0.25.
    return std::fabs(aValue - std::trunc(aValue));
}

TDateTime UnixToDateTime(int64_t aSeconds) noexcept {
    // 25569 is the day number of 1970-01-01, the Unix epoch. No time zone is applied in either
    // direction.
    return 25569.0 + static_cast<double>(aSeconds) / kSecsPerDay;
}
int64_t DateTimeToUnix(TDateTime aValue) noexcept {
    // Rounds to the nearest second, since a fraction of a day seldom holds a second exactly.
    return static_cast<int64_t>(std::llround((aValue - 25569.0) * kSecsPerDay));
}

TDateTime Now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    // The local time of a second is asked of the C library once per thread:
    // each call takes the library's time-zone lock, which the threads of a
    // busy server would otherwise queue on many times a request.
    thread_local std::time_t cachedSecond = -1;
    thread_local std::tm local{};
    // The cached fields cover whole seconds only; the milliseconds are taken fresh from ms on each
    // call. Being thread local, the cache needs no lock.
    if (secs != cachedSecond) {
        localtime_r(&secs, &local);
        cachedSecond = secs;
    }
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          std::min(local.tm_sec, 59), static_cast<int>(ms % 1000));
}

TDateTime Date() {
    return DateOf(Now());
}
TDateTime Time() {
    return TimeOf(Now());
}

// ---- formatting ----

namespace {

struct Parts {
    // n holds the minutes and z the milliseconds, as in the format letters; dow runs from 1 to 7.
    int y, m, d, h, n, s, z, dow;
};

Parts Decode(TDateTime aValue) {
    Parts p{};
    DecodeDate(aValue, p.y, p.m, p.d);
    DecodeTime(aValue, p.h, p.n, p.s, p.z);
    p.dow = DayOfWeek(aValue);
    return p;
}

std::string Pad(int aValue, int aWidth) {
    std::string s = std::to_string(aValue);
    while (static_cast<int>(s.size()) < aWidth)
        s.insert(s.begin(), '0');
    return s;
}

// Appends to aOut. The formats in the settings may themselves contain 'c', 't' or 'ddddd', so
// aDepth limits the nesting: at depth 2 these specifiers add nothing, which stops a format that
// refers to itself.
void FormatInto(std::string& aOut, std::string_view aFormat, const Parts& p, int aDepth) {
    const TFormatSettings& fs = FormatSettings();
    // An "am/pm" anywhere in the format switches the hours to 12-hour form.
    const bool twelve = StartsText("am/pm", aFormat) ||
                        UpperCase(aFormat).find("AM/PM") != std::string::npos ||
                        UpperCase(aFormat).find("A/P") != std::string::npos ||
                        UpperCase(aFormat).find("AMPM") != std::string::npos;
    // Remembers that an hour came just before, because "m" and "mm" mean minutes after an hour and
    // the month elsewhere.
    bool lastWasHour = false;
    size_t i = 0;
    while (i < aFormat.size()) {
        char c = aFormat[i];
        char u = UpCase(c);
        size_t run = 1;
        // A run ignores case, so "Yyyy" is one four-letter specifier.
        while (i + run < aFormat.size() && UpCase(aFormat[i + run]) == u)
            ++run;
        if (c == '"' || c == '\'') {
            size_t end = aFormat.find(c, i + 1);
            // An unclosed quote takes the rest of the format as literal text; i then passes the
            // end and the loop stops.
            if (end == std::string_view::npos) end = aFormat.size();
            aOut.append(aFormat.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        switch (u) {
        case 'Y':
            aOut += run <= 2 ? Pad(p.y % 100, 2) : Pad(p.y, 4);
            i += run;
            break;
        case 'M':
            // In "hh:mm" this prints minutes, in "yyyy-mm" the month. Three or more letters are a
            // month name even after an hour.
            if (lastWasHour && run <= 2) {
                aOut += run == 1 ? std::to_string(p.n) : Pad(p.n, 2);
            } else if (run == 1) {
                aOut += std::to_string(p.m);
            } else if (run == 2) {
                aOut += Pad(p.m, 2);
            } else if (run == 3) {
                // The month is 0 for values before year 1, which would index outside the names.
                if (p.m >= 1 && p.m <= 12) aOut += fs.ShortMonthNames[p.m - 1];
            } else {
                if (p.m >= 1 && p.m <= 12) aOut += fs.LongMonthNames[p.m - 1];
            }
            lastWasHour = false;
            i += run;
            break;
        case 'D':
            if (run == 1)
                aOut += std::to_string(p.d);
            else if (run == 2)
                aOut += Pad(p.d, 2);
            else if (run == 3)
                aOut += fs.ShortDayNames[p.dow - 1];
            else if (run == 4)
                aOut += fs.LongDayNames[p.dow - 1];
            else if (aDepth < 2)
                FormatInto(aOut, run == 5 ? fs.ShortDateFormat : fs.LongDateFormat, p, aDepth + 1);
            i += run;
            break;
        case 'H': {
            int h = p.h;
            if (twelve) {
                // Maps 0 to 12 and 13 to 1.
                h %= 12;
                if (h == 0) h = 12;
            }
            aOut += run == 1 ? std::to_string(h) : Pad(h, 2);
            lastWasHour = true;
            i += run;
            continue;
        }
        case 'N':
            aOut += run == 1 ? std::to_string(p.n) : Pad(p.n, 2);
            i += run;
            break;
        case 'S':
            aOut += run == 1 ? std::to_string(p.s) : Pad(p.s, 2);
            i += run;
            break;
        case 'Z':
            aOut += run >= 3 ? Pad(p.z, 3) : std::to_string(p.z);
            i += run;
            break;
        case 'T':
            if (aDepth < 2)
                FormatInto(aOut, run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, aDepth + 1);
            i += run;
            break;
        case 'C':
            if (aDepth < 2) {
                FormatInto(aOut, fs.ShortDateFormat, p, aDepth + 1);
                // At exact midnight the time is left out, so "c" prints the date alone, unlike
                // DateTimeToStr.
                if (p.h || p.n || p.s || p.z) {
                    aOut += ' ';
                    FormatInto(aOut, fs.LongTimeFormat, p, aDepth + 1);
                }
            }
            i += 1;
            break;
        case 'A':
            // The first two forms print fixed lower-case letters; only "ampm" uses the strings
            // from the settings. Any other "a" is copied as text.
            if (StartsText("am/pm", aFormat.substr(i))) {
                aOut += p.h < 12 ? "am" : "pm";
                i += 5;
            } else if (StartsText("a/p", aFormat.substr(i))) {
                aOut += p.h < 12 ? "a" : "p";
                i += 3;
            } else if (StartsText("ampm", aFormat.substr(i))) {
                aOut += p.h < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
            } else {
                aOut += c;
                i += 1;
            }
            break;
        case '/':
            aOut += fs.DateSeparator;
            i += 1;
            break;
        case ':':
            aOut += fs.TimeSeparator;
            i += 1;
            break;
        default:
            aOut += c;
            i += 1;
            break;
        }
        // A space, colon or point keeps the hour in mind, so "h: mm" still gives minutes, while
        // "h-mm" gives the month. Quoted text skips this line and keeps it too.
        if (u != 'H' && u != ' ' && u != ':' && u != '.') lastWasHour = false;
    }
}

} // namespace

std::string FormatDateTime(std::string_view aFormat, TDateTime aValue) {
    std::string out;
    Parts p = Decode(aValue);
    FormatInto(out, aFormat.empty() ? std::string_view("c") : aFormat, p, 0);
    return out;
}

std::string DateToStr(TDateTime aValue) {
    return FormatDateTime(FormatSettings().ShortDateFormat, aValue);
}
std::string TimeToStr(TDateTime aValue) {
    return FormatDateTime(FormatSettings().LongTimeFormat, aValue);
}
std::string DateTimeToStr(TDateTime aValue) {
    return FormatDateTime(FormatSettings().ShortDateFormat + " " + FormatSettings().LongTimeFormat, aValue);
}

// ---- parsing ----

namespace {

// Consumes up to aMaxDigits digits from the front of t and leaves the rest for the caller to
// accept or reject. Callers pass at most 9, which an int can hold. Without a digit it returns
// false.
bool ReadNumber(std::string_view& t, int& aValue, int aMaxDigits) {
    int digits = 0;
    aValue = 0;
    while (!t.empty() && t.front() >= '0' && t.front() <= '9' && digits < aMaxDigits) {
        aValue = aValue * 10 + (t.front() - '0');
        t.remove_prefix(1);
        ++digits;
    }
    return digits > 0;
}

// Needs hours and minutes; seconds, a fraction and AM or PM are optional. TryEncodeTime makes the
// final range check.
bool ParseTime(std::string_view t, TDateTime& aResult) {
    t = TrimView(t);
    int h, n = 0, s = 0, z = 0;
    if (!ReadNumber(t, h, 2)) return false;
    if (t.empty() || (t.front() != ':' && t.front() != FormatSettings().TimeSeparator)) return false;
    t.remove_prefix(1);
    if (!ReadNumber(t, n, 2)) return false;
    if (!t.empty() && (t.front() == ':' || t.front() == FormatSettings().TimeSeparator)) {
        t.remove_prefix(1);
        if (!ReadNumber(t, s, 2)) return false;
        if (!t.empty() && (t.front() == '.' || t.front() == ',')) {
            t.remove_prefix(1);
            std::string_view digits = t;
            int raw;
            if (!ReadNumber(t, raw, 9)) return false;
            // The digit count gives the fraction its scale: ".5" is 500 ms and ".05" is 50 ms,
            // though both read as 5.
            size_t count = digits.size() - t.size();
            double frac = raw / std::pow(10.0, static_cast<double>(count));
            z = static_cast<int>(std::lround(frac * 1000));
            // ".9996" rounds to 1000, which TryEncodeTime would refuse.
            if (z > 999) z = 999;
        }
    }
    t = TrimView(t);
    if (!t.empty()) {
        if (SameText(t, "AM") || SameText(t, "PM")) {
            if (h < 1 || h > 12) return false;
            // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
            h = (h % 12) + (SameText(t, "PM") ? 12 : 0);
        } else {
            return false;
        }
    }
    return TryEncodeTime(h, n, s, z, aResult);
}

bool ParseDate(std::string_view t, TDateTime& aResult) {
    t = TrimView(t);
    int a, b, c;
    std::string_view start = t;
    if (!ReadNumber(t, a, 4)) return false;
    // Digits are counted, not the value compared, so a leading group of four, as in "2024-03-05",
    // marks year-first order whatever the settings say.
    const size_t firstDigits = start.size() - t.size();
    if (t.empty()) return false;
    char sep = t.front();
    if (sep != '-' && sep != '/' && sep != '.' && sep != FormatSettings().DateSeparator) return false;
    t.remove_prefix(1);
    if (!ReadNumber(t, b, 2)) return false;
    // The second separator must equal the first, so "5/3-2024" fails.
    if (t.empty() || t.front() != sep) return false;
    t.remove_prefix(1);
    std::string_view before = t;
    if (!ReadNumber(t, c, 4)) return false;
    const size_t lastDigits = before.size() - t.size();
    if (!TrimView(t).empty()) return false;
    int y, m, d;
    if (firstDigits == 4) { // ISO order
        y = a;
        m = b;
        d = c;
    } else {
        // Order of the short date format: day first unless it starts with m or y.
        const char first =
            UpCase(FormatSettings().ShortDateFormat.empty() ? 'D' : FormatSettings().ShortDateFormat[0]);
        if (first == 'M') {
            m = a;
            d = b;
        } else {
            d = a;
            m = b;
        }
        y = c;
        // Short years below 50 fall in the 2000s: 49 is 2049 and 50 is 1950. Three or four digits
        // are taken as written.
        if (lastDigits <= 2) y += y < 50 ? 2000 : 1900;
    }
    return TryEncodeDate(y, m, d, aResult);
}

} // namespace

bool TryStrToDate(std::string_view aText, TDateTime& aResult) {
    return ParseDate(aText, aResult);
}
bool TryStrToTime(std::string_view aText, TDateTime& aResult) {
    return ParseTime(aText, aResult);
}

bool TryStrToDateTime(std::string_view aText, TDateTime& aResult) {
    std::string_view t = TrimView(aText);
    size_t split = t.find_first_of(" T");
    if (split == std::string_view::npos) {
        // A lone part is tried as a date, giving midnight, and then as a time, giving a fraction
        // on day zero.
        if (ParseDate(t, aResult)) return true;
        return ParseTime(t, aResult);
    }
    TDateTime d, tm;
    if (!ParseDate(t.substr(0, split), d) || !ParseTime(t.substr(split + 1), tm)) return false;
    // The same sign rule as EncodeDateTime, so parsed and encoded values before 1899-12-30 match.
    // aResult is written only once both halves have parsed.
    aResult = d >= 0 ? d + tm : d - tm;
    return true;
}

TDateTime StrToDate(std::string_view aText) {
    TDateTime r;
    if (!TryStrToDate(aText, r)) throw EConvertError(Format("'%s' is not a valid date", {aText}));
    return r;
}

TDateTime StrToTime(std::string_view aText) {
    TDateTime r;
    if (!TryStrToTime(aText, r)) throw EConvertError(Format("'%s' is not a valid time", {aText}));
    return r;
}

TDateTime StrToDateTime(std::string_view aText) {
    TDateTime r;
    // The throwing forms add only the exception to their Try counterparts, so both accept the same
    // text.
    if (!TryStrToDateTime(aText, r))
        throw EConvertError(Format("'%s' is not a valid date and time", {aText}));
    return r;
}

} // namespace vor
