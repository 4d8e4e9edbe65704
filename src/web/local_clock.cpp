#include "web/local_clock.hpp"

#include <ctime>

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

} // namespace vor
