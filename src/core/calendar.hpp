// Calendar routines: ISO 8601 week numbers, Easter and the fixed set of public
// holidays, and counting and adding working days and working hours.
//
// Working days are Monday to Friday except the holidays 1 January, 30 April,
// Easter Sunday and Monday, Ascension Day, Whit Sunday and Monday, 25 and 26
// December. A working day runs from 08:30 to 17:00 (8.5 hours). A "day" below
// is the whole part of a date-time value.
//
// The non-working days of the years used so far are kept in one process-wide
// sorted list, filled on first use and extended as later dates need; it is
// guarded by a lock, so the routines may be called from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/date_time.hpp"

namespace vor {

//! Start and end of the working day as day fractions.
constexpr double kWorkDayStart = 8.5 / 24;
constexpr double kWorkDayEnd = 17.0 / 24;
constexpr double kWorkDayLength = kWorkDayEnd - kWorkDayStart;

int YearOfDate(TDateTime aDate) noexcept;
//! 53 when 1 January is a Thursday, or a Wednesday in a leap year; else 52.
int WeeksInYear(int aYear) noexcept;
//! The Monday that starts ISO week aWeekNr of aYear.
TDateTime GetFirstDateInWeek(int aYear, int aWeekNr) noexcept;
//! The ISO week of a date and the year that week belongs to.
void GetWeekOfDate(TDateTime aDate, int& aYear, int& aWeek) noexcept;
//! Easter Sunday (the formula holds for 1900 to 2099).
TDateTime EasterSunday(int aYear) noexcept;

//! Appends the non-working days (weekends, then the holidays on weekdays) of
//! the years aFirstYear to aLastYear to aList, year by year.
void AddNonWorkingDays(std::vector<int32_t>& aList, int aFirstYear, int aLastYear);
//! A copy of the process-wide list (sorted day numbers), first extended to
//! cover the years of both dates.
std::vector<int32_t> GetNonWorkingDays(TDateTime aDate1, TDateTime aDate2);
//! Frees the process-wide list (program end); it is rebuilt on the next use.
void FreeNonWorkingDays();

//! Number of non-working days d with aStart <= d <= aEnd.
int CountNonWorkingDays(TDateTime aStart, TDateTime aEnd);
//! The day itself when it is a working day, else the next working day.
TDateTime GetFirstWorkingDay(TDateTime aDate);
bool IsWorkingDay(TDateTime aDate);
//! Working days from start to end: (end day - start day) minus the non-working
//! days in between, at least 0; negative when the end lies before the start.
int GetAgeInWorkingDays(TDateTime aStartDate, TDateTime aEndDate);
//! The day that many working days later (earlier when negative); no time.
TDateTime AddWorkingDays(TDateTime aStartDate, int aAddWorkingDays);
//! The date-time that many working hours later. A start outside working hours
//! moves to 08:30 of that day (before) or of the next working day (after).
TDateTime AddWorkingHours(TDateTime aDateTime, double aNrOfHours);

//! The first day of the date's month; with aThreshold > 0 and the day of the
//! month >= aThreshold, the first day of the next month.
TDateTime FirstDayOfMonth(TDateTime aDate, int aThreshold);
//! The same month and day aYears later, clamped to the month's last day; no time.
TDateTime AddYear(TDateTime aDate, int aYears);
//! Drops seconds and milliseconds.
TDateTime TruncToMinutes(TDateTime aDateTime);
//! A span in days as whole minutes, rounded to nearest (ties to even).
int64_t DateTimeToMinutes(TDateTime aSpan) noexcept;
TDateTime MinutesToDateTime(int64_t aMinutes) noexcept;

} // namespace vor
