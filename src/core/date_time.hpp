// TDateTime: days since 1899-12-30 as a double, the fraction being the time of
// day. The stored formats (streams, the in-memory database) depend on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vor {

using TDateTime = double;

constexpr double kMSecsPerDay = 86400000.0;
constexpr double kSecsPerDay = 86400.0;

//! Date format settings used by the text conversions; the defaults are the
//! system's: "dd-mm-yyyy" and "hh:nn:ss", "." as decimal separator.
struct TFormatSettings {
    char DateSeparator = '-';
    char TimeSeparator = ':';
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    std::string ShortDateFormat = "dd-mm-yyyy";
    std::string LongDateFormat = "d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string CurrencyString = "€";
    uint8_t CurrencyFormat = 2; //!< amounts: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    //! negative amounts: 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$",
    //! 7 "1$-", 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)"
    uint8_t NegCurrFormat = 12;
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    const char* ShortMonthNames[12] = {"jan", "feb", "mrt", "apr", "mei", "jun",
                                       "jul", "aug", "sep", "okt", "nov", "dec"};
    const char* LongMonthNames[12] = {"januari", "februari", "maart",     "april",   "mei",      "juni",
                                      "juli",    "augustus", "september", "oktober", "november", "december"};
    const char* ShortDayNames[7] = {"zo", "ma", "di", "wo", "do", "vr", "za"};
    const char* LongDayNames[7] = {"zondag",    "maandag", "dinsdag", "woensdag",
                                   "donderdag", "vrijdag", "zaterdag"};
};

//! The settings in force on this thread: the thread's own while it has
//! them (`SetThreadFormatSettings`), else the process-wide ones (read-mostly;
//! set once at program start).
TFormatSettings& FormatSettings();
//! Gives this thread formats of its own (not owned; null returns it to the
//! process-wide ones) and returns the thread's earlier ones (null: none).
//! A request thread uses this for a locale of its own.
TFormatSettings* SetThreadFormatSettings(TFormatSettings* aSettings) noexcept;

bool IsLeapYear(int aYear) noexcept;
int DaysInMonth(int aYear, int aMonth) noexcept;
bool TryEncodeDate(int aYear, int aMonth, int aDay, TDateTime& aResult) noexcept;
bool TryEncodeTime(int aHour, int aMin, int aSec, int aMSec, TDateTime& aResult) noexcept;
//! Raise `EConvertError` on an invalid date or time.
TDateTime EncodeDate(int aYear, int aMonth, int aDay);
TDateTime EncodeTime(int aHour, int aMin, int aSec, int aMSec);
TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec, int aMSec);
void DecodeDate(TDateTime aValue, int& aYear, int& aMonth, int& aDay) noexcept;
void DecodeTime(TDateTime aValue, int& aHour, int& aMin, int& aSec, int& aMSec) noexcept;
//! 1 = Sunday … 7 = Saturday.
int DayOfWeek(TDateTime aValue) noexcept;
//! The date part (whole days) and the time part of a value.
TDateTime DateOf(TDateTime aValue) noexcept;
TDateTime TimeOf(TDateTime aValue) noexcept;

//! Local time now.
TDateTime Now();
TDateTime Date();
TDateTime Time();

//! Days since the Unix epoch <-> TDateTime.
TDateTime UnixToDateTime(int64_t aSeconds) noexcept;
int64_t DateTimeToUnix(TDateTime aValue) noexcept;

//! Formats with the usual tokens: d dd ddd dddd m mm mmm mmmm yy yyyy h hh
//! n nn s ss z zzz am/pm a/p ampm c t tt / : and quoted literals.
std::string FormatDateTime(std::string_view aFormat, TDateTime aValue);
std::string DateToStr(TDateTime aValue);
std::string TimeToStr(TDateTime aValue);
std::string DateTimeToStr(TDateTime aValue);
//! Parses dates in the short date order (day-month-year by default) and ISO
//! "yyyy-mm-dd", with an optional time "hh:nn[:ss[.zzz]]".
bool TryStrToDate(std::string_view aText, TDateTime& aResult);
bool TryStrToTime(std::string_view aText, TDateTime& aResult);
bool TryStrToDateTime(std::string_view aText, TDateTime& aResult);
//! As above, raising `EConvertError` ("'%s' is not a valid date").
TDateTime StrToDate(std::string_view aText);
TDateTime StrToTime(std::string_view aText);
TDateTime StrToDateTime(std::string_view aText);

} // namespace vor
