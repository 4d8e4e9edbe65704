/*
 * Serves the current time from two separate per-thread caches, each renewed when std::time reports
 * a different second, also after the clock is set back.
 */
#include "web/local_clock.hpp"

#include <ctime>

#include "web/web_util.hpp"

namespace vor {

TDateTime LocalNowToTheSecond() {
    thread_local std::time_t cachedSecond = -1;
    thread_local TDateTime cachedNow = 0;
    const std::time_t second = std::time(nullptr);
    if (second != cachedSecond) {
        cachedNow = Now();
        cachedSecond = second;
    }
    return cachedNow;
}

const std::string& LogTimeNow() {
    thread_local std::time_t cachedSecond = -1;
    thread_local std::string cachedText;
    const std::time_t second = std::time(nullptr);
    if (second != cachedSecond) {
        cachedText = FormatFixedDateTime("dd/mm/yyyy hh:nn:ss", Now());
        cachedSecond = second;
    }
    // The reference is to this thread's cache, whose text a later call may replace.
    return cachedText;
}

} // namespace vor
