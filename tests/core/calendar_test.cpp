// Week numbers, Easter, working days and working hours.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/calendar.hpp"

using namespace vor;

namespace {

// Adds a tenth of a second before formatting. Times are fractions of a day in floating point, so a
// computed 09:30 can lie a hair below the minute and would print as 09:29.
std::string Show(TDateTime aValue) {
    return FormatDateTime("yyyy-mm-dd hh:nn", aValue + 1.0 / 86400 / 10);
}
TDateTime D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
TDateTime DT(int y, int m, int d, int h, int n) {
    return EncodeDateTime(y, m, d, h, n, 0, 0);
}

// "year-week" of a date.
std::string Week(TDateTime aDate) {
    int year = 0, week = 0;
    GetWeekOfDate(aDate, year, week);
    return std::to_string(year) + "-" + std::to_string(week);
}

} // namespace

// The cases fix a working day from 08:30 to 17:00, which is 8.5 hours. Monday 16:00 plus 2 hours
// uses one hour until 17:00 and the other from 08:30 on Tuesday, giving 09:30; 17 hours are
// exactly two working days. A start in the weekend moves to Monday but keeps its time of day, so
// Saturday 10:00 plus 1 hour is Monday 11:00.
TEST(Calendar, Cases) {
    // 2021-12-24 is a Friday, 2023-12-25 a Monday, 2024-03-02 a Saturday,
    // 2024-03-04 a Monday, 2024-03-01 a Friday.
    struct Case {
        // Printed when a case fails, as the cases share one assertion.
        const char* what;
        // Results are turned into text so that dates, counts and yes/no answers fit in one table;
        // a bool comes out of std::to_string as 0 or 1.
        std::string actual;
        // Good Friday counts as a working day here and Easter Monday does not. Thursday 28 March
        // 2024 plus 2 is therefore Friday 29 March and then Tuesday 2 April, and March 2024 has
        // just its five Saturdays and five Sundays off. Halves of a minute round to the even
        // number: 90 seconds give 2 and 30 seconds give 0.
        const char* expected;
    } cases[] = {
        {"Easter 2019", Show(EasterSunday(2019)), "2019-04-21 00:00"},
        {"Easter 2024", Show(EasterSunday(2024)), "2024-03-31 00:00"},
        {"Easter 2025", Show(EasterSunday(2025)), "2025-04-20 00:00"},
        {"week of 31 December 2020", Week(D(2020, 12, 31)), "2020-53"},
        {"week of 1 January 2021", Week(D(2021, 1, 1)), "2020-53"},
        {"week of 3 January 2021", Week(D(2021, 1, 3)), "2020-53"},
        {"week of 4 January 2021", Week(D(2021, 1, 4)), "2021-1"},
        {"week of 29 December 2014", Week(D(2014, 12, 29)), "2015-1"},
        {"week of 28 December 2014", Week(D(2014, 12, 28)), "2014-52"},
        {"week of 30 December 2024", Week(D(2024, 12, 30)), "2025-1"},
        {"week of 15 June 2024", Week(D(2024, 6, 15)), "2024-24"},
        {"weeks in 2020", std::to_string(WeeksInYear(2020)), "53"},
        {"weeks in 2021", std::to_string(WeeksInYear(2021)), "52"},
        {"weeks in 2015", std::to_string(WeeksInYear(2015)), "53"},
        {"first day of week 1 of 2015", Show(GetFirstDateInWeek(2015, 1)), "2014-12-29 00:00"},
        {"first day of week 53 of 2020", Show(GetFirstDateInWeek(2020, 53)), "2020-12-28 00:00"},
        {"first working day of a Saturday", Show(GetFirstWorkingDay(DT(2024, 3, 2, 14, 0))),
         "2024-03-04 00:00"},
        {"first working day of Friday 24 December", Show(GetFirstWorkingDay(D(2021, 12, 24))),
         "2021-12-24 00:00"},
        {"first working day of Monday 25 December", Show(GetFirstWorkingDay(D(2023, 12, 25))),
         "2023-12-27 00:00"},
        {"first working day over New Year", Show(GetFirstWorkingDay(D(2017, 12, 30))), "2018-01-02 00:00"},
        {"Easter Monday is no working day", std::to_string(IsWorkingDay(D(2024, 4, 1))), "0"},
        {"Ascension Day 2024", std::to_string(IsWorkingDay(D(2024, 5, 9))), "0"},
        {"an ordinary Tuesday", std::to_string(IsWorkingDay(DT(2024, 3, 5, 23, 0))), "1"},
        {"age Friday to Monday", std::to_string(GetAgeInWorkingDays(D(2024, 3, 1), D(2024, 3, 4))), "1"},
        {"age Monday back to Friday", std::to_string(GetAgeInWorkingDays(D(2024, 3, 4), D(2024, 3, 1))),
         "-1"},
        {"age within a weekend", std::to_string(GetAgeInWorkingDays(D(2024, 3, 2), D(2024, 3, 3))), "0"},
        {"age over Easter", std::to_string(GetAgeInWorkingDays(D(2024, 3, 28), D(2024, 4, 2))), "2"},
        {"non-working days in March 2024", std::to_string(CountNonWorkingDays(D(2024, 3, 1), D(2024, 3, 31))),
         "10"},
        {"Monday minus one working day", Show(AddWorkingDays(D(2024, 3, 4), -1)), "2024-03-01 00:00"},
        {"Saturday plus none", Show(AddWorkingDays(D(2024, 3, 2), 0)), "2024-03-04 00:00"},
        {"Thursday plus 2 over Easter", Show(AddWorkingDays(D(2024, 3, 28), 2)), "2024-04-02 00:00"},
        {"over the years", Show(AddWorkingDays(D(2024, 12, 23), 3)), "2024-12-30 00:00"},
        {"Monday 16:00 plus 2 hours", Show(AddWorkingHours(DT(2024, 3, 4, 16, 0), 2)), "2024-03-05 09:30"},
        {"Saturday 10:00 plus 1 hour", Show(AddWorkingHours(DT(2024, 3, 2, 10, 0), 1)), "2024-03-04 11:00"},
        {"Monday 07:00 plus 1 hour", Show(AddWorkingHours(DT(2024, 3, 4, 7, 0), 1)), "2024-03-04 09:30"},
        {"Monday 18:00 plus 1 hour", Show(AddWorkingHours(DT(2024, 3, 4, 18, 0), 1)), "2024-03-05 09:30"},
        {"Monday 09:00 plus 17 hours", Show(AddWorkingHours(DT(2024, 3, 4, 9, 0), 17)), "2024-03-06 09:00"},
        {"first of the month", Show(FirstDayOfMonth(D(2024, 12, 20), 0)), "2024-12-01 00:00"},
        {"past the threshold", Show(FirstDayOfMonth(D(2024, 12, 20), 15)), "2025-01-01 00:00"},
        {"29 February plus a year", Show(AddYear(DT(2024, 2, 29, 10, 0), 1)), "2025-02-28 00:00"},
        {"truncated to minutes", FormatDateTime("hh:nn:ss.zzz", TruncToMinutes(EncodeTime(10, 11, 59, 999))),
         "10:11:00.000"},
        {"90 seconds in minutes", std::to_string(DateTimeToMinutes(90.0 / 86400)), "2"},
        {"30 seconds in minutes", std::to_string(DateTimeToMinutes(30.0 / 86400)), "0"},
        {"one day in minutes", std::to_string(DateTimeToMinutes(MinutesToDateTime(1440))), "1440"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

// Eight threads count over neighbouring spans of three years, from 2030-2032 for the first down to
// 2009-2011 for the last. The shared list thus has to grow at either end, in whatever order the
// threads happen to run.
TEST(Calendar, NonWorkingListGrowsBothWaysFromManyThreads) {
    // Starts from an empty list, since earlier tests may already have filled in some years.
    FreeNonWorkingDays();
    std::vector<std::thread> threads;
    // Sized before the threads start: each writes its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<int> counts(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &counts] {
            // Each thread extends the list to other years while counting.
            const int year = 2030 - 3 * t;
            counts[static_cast<size_t>(t)] = CountNonWorkingDays(D(year, 1, 1), D(year + 2, 12, 31));
        });
    // The counts may be read only after every thread has finished.
    for (auto& t : threads)
        t.join();
    std::vector<int32_t> all = GetNonWorkingDays(D(2009, 1, 1), D(2032, 1, 1));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    // In a sorted list equal days are neighbours, so this finds any duplicate, such as a year
    // added by two threads or a holiday entered again as a Sunday.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (int t = 0; t < 8; ++t) {
        // Must stay the same formula as in the threads, or the counts are compared with other
        // years.
        const int year = 2030 - 3 * t;
        std::vector<int32_t> own;
        // Builds the same three years in a local vector, as a reference apart from the list the
        // threads extended together. Its size must equal the count, because the thread counted
        // from 1 January to 31 December of whole years.
        AddNonWorkingDays(own, year, year + 2);
        EXPECT_EQ(counts[static_cast<size_t>(t)], static_cast<int>(own.size())) << year;
    }
}
