/*
 * Answers week, holiday and working-time questions, mostly by arithmetic on whole day numbers.
 * AddWorkingHours builds on AddWorkingDays, which tries target days against GetAgeInWorkingDays,
 * which in turn subtracts what CountNonWorkingDays finds in the shared sorted list. Cover must
 * run, with the lock held, before that list is searched. The lock is not recursive, so a function
 * holding it must not call another that takes it.
 */
#include "core/calendar.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace vor {

namespace {

// Working weekdays indexed by DayOfWeek - 1 (Sunday first).
constexpr bool kWorkingWeekday[7] = {false, true, true, true, true, true, false};

int DayNumber(TDateTime aDate) noexcept {
    return static_cast<int>(std::trunc(aDate));
}

bool IsWorkingWeekday(int aDay) noexcept {
    return kWorkingWeekday[DayOfWeek(aDay) - 1];
}

// The process-wide list of non-working days and the years it covers.
struct NonWorkingDays {
    std::mutex lock;
    std::unique_ptr<std::vector<int32_t>> days;
    int firstYear = 0;
    int lastYear = 0;

    // Extends the list (lock held) to cover the years aFrom to aTo.
    void Cover(int aFrom, int aTo) {
        if (aTo < aFrom) std::swap(aFrom, aTo);
        if (!days) {
            days = std::make_unique<std::vector<int32_t>>();
            AddNonWorkingDays(*days, aFrom, aTo);
            firstYear = aFrom;
            lastYear = aTo;
        } else if (aFrom < firstYear || aTo > lastYear) {
            if (aFrom < firstYear) {
                AddNonWorkingDays(*days, aFrom, firstYear - 1);
                firstYear = aFrom;
            }
            if (aTo > lastYear) {
                // Starts right after the years already held, so the range has no gaps: with 2020
                // to 2021 covered, a request for 2024 adds 2022 to 2024.
                AddNonWorkingDays(*days, lastYear + 1, aTo);
                lastYear = aTo;
            }
        } else {
            return;
        }
        // Kept sorted (and free of the rare coinciding holidays) for the searches.
        std::sort(days->begin(), days->end());
        days->erase(std::unique(days->begin(), days->end()), days->end());
    }

    bool Contains(int aDay) {
        const int year = YearOfDate(aDay);
        Cover(year, year);
        return std::binary_search(days->begin(), days->end(), aDay);
    }
};

NonWorkingDays& List() {
    static NonWorkingDays list;
    return list;
}

} // namespace

int YearOfDate(TDateTime aDate) noexcept {
    int y, m, d;
    DecodeDate(aDate, y, m, d);
    return y;
}

int WeeksInYear(int aYear) noexcept {
    const int jan1 = DayOfWeek(EncodeDate(aYear, 1, 1)); // 1 = Sunday
    // A week belongs to the year that holds its Thursday, so 53 weeks need 53 Thursdays: 2015
    // began on one, and leap year 2020 ended on one.
    if (jan1 == 5) return 53;
    if (IsLeapYear(aYear) && jan1 == 4) return 53;
    return 52;
}

TDateTime GetFirstDateInWeek(int aYear, int aWeekNr) noexcept {
    // Offsets that move 1 January to the Monday of the week holding the
    // year's first Thursday, indexed Sunday first.
    static constexpr int kOffset[7] = {1, 0, -1, -2, -3, 3, 2};
    const TDateTime jan1 = EncodeDate(aYear, 1, 1);
    // 1 January 2021 was a Friday, so offset 3 gives Monday 4 January; 2020 began on a Wednesday,
    // so offset -2 gives 30 December 2019.
    return jan1 + kOffset[DayOfWeek(jan1) - 1] + 7.0 * (aWeekNr - 1);
}

void GetWeekOfDate(TDateTime aDate, int& aYear, int& aWeek) noexcept {
    const int year = YearOfDate(aDate);
    const int first = DayNumber(GetFirstDateInWeek(year, 1));
    const int day = DayNumber(aDate);
    // 1 January 2021 lies before 4 January, where week 1 starts, so it falls in week 53 of 2020.
    if (day < first) {
        aYear = year - 1;
        aWeek = WeeksInYear(year - 1);
        return;
    }
    aYear = year;
    aWeek = (day - first) / 7 + 1;
    // 31 December 2019 comes out as week 53 of a 52-week year and so becomes week 1 of 2020.
    if (aWeek > WeeksInYear(year)) {
        aWeek -= WeeksInYear(year);
        aYear = year + 1;
    }
}

TDateTime EasterSunday(int aYear) noexcept {
    // d is a day counted from 1 March as 1, so 32 is 1 April. For 2025, 2025 % 19 = 11 gives (204
    // - 121) % 30 + 21 = 44, then 44 + 7 - 2576 % 7 = 51, which is 20 April.
    int d = ((204 - 11 * (aYear % 19)) % 30) + 21;
    if (d > 48) d--;
    d = d + 7 - ((aYear + aYear / 4 + d + 1) % 7);
    return d > 31 ? EncodeDate(aYear, 4, d - 31) : EncodeDate(aYear, 3, d);
}

void AddNonWorkingDays(std::vector<int32_t>& aList, int aFirstYear, int aLastYear) {
    for (int year = aFirstYear; year <= aLastYear; ++year) {
        const int first = DayNumber(EncodeDate(year, 1, 1));
        const int last = DayNumber(EncodeDate(year, 12, 31));
        for (int day = first; day <= last; ++day)
            if (!IsWorkingWeekday(day)) aList.push_back(day);
        const int easter = DayNumber(EasterSunday(year));
        const int holidays[] = {first,
                                DayNumber(EncodeDate(year, 4, 30)),
                                easter,
                                easter + 1,
                                easter + 39,
                                easter + 49,
                                easter + 50,
                                DayNumber(EncodeDate(year, 12, 25)),
                                DayNumber(EncodeDate(year, 12, 26))};
        // Holidays on a weekend are already in the list from the day loop above, so only those on
        // weekdays are added.
        for (int day : holidays)
            if (IsWorkingWeekday(day)) aList.push_back(day);
    }
}

std::vector<int32_t> GetNonWorkingDays(TDateTime aDate1, TDateTime aDate2) {
    NonWorkingDays& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    list.Cover(YearOfDate(aDate1), YearOfDate(aDate2));
    return *list.days;
}

void FreeNonWorkingDays() {
    NonWorkingDays& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    list.days.reset();
}

int CountNonWorkingDays(TDateTime aStart, TDateTime aEnd) {
    NonWorkingDays& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    list.Cover(YearOfDate(aStart), YearOfDate(aEnd));
    const auto& days = *list.days;
    const auto from = std::lower_bound(days.begin(), days.end(), DayNumber(aStart));
    const auto to = std::upper_bound(days.begin(), days.end(), DayNumber(aEnd));
    return to > from ? static_cast<int>(to - from) : 0;
}

// Sunday 31 December 2023 steps to Monday 1 January 2024, a holiday, and then to Tuesday 2
// January. Contains takes no lock, so it can be called under this guard.
TDateTime GetFirstWorkingDay(TDateTime aDate) {
    NonWorkingDays& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    int day = DayNumber(aDate);
    // Each day stepped onto is checked against the list of its own year, so a
    // step over New Year sees the next year's holidays.
    while (!IsWorkingWeekday(day) || list.Contains(day))
        ++day;
    return day;
}

bool IsWorkingDay(TDateTime aDate) {
    return DayNumber(GetFirstWorkingDay(aDate)) == DayNumber(aDate);
}

int GetAgeInWorkingDays(TDateTime aStartDate, TDateTime aEndDate) {
    const bool swapped = aStartDate > aEndDate;
    if (swapped) std::swap(aStartDate, aEndDate);
    // Friday to the next Monday gives 3 - 2 = 1 when neither is a holiday. Both end days are
    // counted, so Saturday to Sunday gives 1 - 2 = -1, which the next line raises to 0.
    int result = (DayNumber(aEndDate) - DayNumber(aStartDate)) - CountNonWorkingDays(aStartDate, aEndDate);
    if (result < 0) result = 0;
    return swapped ? -result : result;
}

TDateTime AddWorkingDays(TDateTime aStartDate, int aAddWorkingDays) {
    int target = DayNumber(aStartDate) + aAddWorkingDays;
    if (aAddWorkingDays < 0) {
        // In a week without holidays, Monday minus 1 tries Sunday and Saturday, both at age 0, and
        // stops at Friday with -1.
        while (GetAgeInWorkingDays(aStartDate, target) > aAddWorkingDays)
            --target;
    } else {
        // Matters when adding 0: a start on a Saturday then moves to the next working day, and the
        // loop below does not run.
        target = DayNumber(GetFirstWorkingDay(target));
        while (GetAgeInWorkingDays(aStartDate, target) < aAddWorkingDays)
            ++target;
    }
    return target;
}

TDateTime AddWorkingHours(TDateTime aDateTime, double aNrOfHours) {
    TDateTime start = aDateTime;
    const TDateTime day = DayNumber(start);
    const double time = start - day;
    if (time < kWorkDayStart)
        start = day + kWorkDayStart;
    else if (time > kWorkDayEnd)
        start = AddWorkingDays(day, 1) + kWorkDayStart;

    const double span = aNrOfHours / 24;
    // Ten hours from Monday 09:00 make one whole day of 8.5 hours and a rest of 1.5 hours, giving
    // Tuesday 10:30.
    const int whole = static_cast<int>(std::trunc(span / kWorkDayLength));
    const TDateTime base = AddWorkingDays(start, whole);
    const double rest = span - whole * kWorkDayLength;
    const double startTime = start - DayNumber(start);
    if (startTime + rest <= kWorkDayEnd) return base + startTime + rest;
    // Friday 16:00 plus 2 hours runs one hour past 17:00, and that hour is carried to 09:30 on the
    // next working day.
    return AddWorkingDays(base, 1) + kWorkDayStart + (startTime + rest - kWorkDayEnd);
}

TDateTime FirstDayOfMonth(TDateTime aDate, int aThreshold) {
    int y, m, d;
    DecodeDate(aDate, y, m, d);
    if (aThreshold > 0 && d >= aThreshold) {
        // With a threshold of 15, 20 December 2023 rolls over to 1 January 2024.
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return EncodeDate(y, m, 1);
}

TDateTime AddYear(TDateTime aDate, int aYears) {
    int y, m, d;
    DecodeDate(aDate, y, m, d);
    y += aYears;
    // 29 February 2024 plus one year gives 28 February 2025.
    return EncodeDate(y, m, std::min(d, DaysInMonth(y, m)));
}

TDateTime TruncToMinutes(TDateTime aDateTime) {
    int h, n, s, ms;
    DecodeTime(aDateTime, h, n, s, ms);
    const TDateTime day = DateOf(aDateTime);
    const TDateTime time = EncodeTime(h, n, 0, 0);
    // Below day 0 the time fraction counts away from zero: -2.25 is day -2 at 06:00, so the time
    // is subtracted.
    return day < 0 ? day - time : day + time;
}

int64_t DateTimeToMinutes(TDateTime aSpan) noexcept {
    // Rounding rather than truncating keeps a 30-minute span at 30 when its day fraction falls
    // slightly below 30 / 1440.
    return static_cast<int64_t>(std::nearbyint(aSpan * 1440.0));
}

TDateTime MinutesToDateTime(int64_t aMinutes) noexcept {
    return static_cast<double>(aMinutes) / 1440.0;
}

} // namespace vor
