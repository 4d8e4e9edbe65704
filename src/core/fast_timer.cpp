#include "core/fast_timer.hpp"

#include <chrono>

#include "core/date_time.hpp"
#include "core/format.hpp"

namespace vor {

namespace {

// Nanoseconds of the monotonic clock; never 0, which marks a stopped timer.
int64_t Counter() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return ns == 0 ? 1 : ns;
}

} // namespace

void TcFastTimer::Start() {
    Stop();
    fFrequency = 1000000000;
    fStartCounter = Counter();
}

void TcFastTimer::Stop() {
    if (!Started()) return;
    ElapsedTime();
    fFrequency = 0;
    fStartCounter = 0;
}

double TcFastTimer::ElapsedTime() {
    if (Started())
        fElapsedTime = static_cast<double>(Counter() - fStartCounter) / static_cast<double>(fFrequency);
    return fElapsedTime;
}

std::string TcFastTimer::ElapsedTimeStr() {
    return FormatElapsedTime(ElapsedTime());
}

std::string FormatElapsedTime(double aSeconds) {
    // Three decimals, the third dropped when it is a zero.
    std::string text = FormatFloatFixed(aSeconds, 3);
    if (!text.empty() && text.back() == '0') text.pop_back();
    const size_t dot = text.find('.');
    if (dot != std::string::npos) text[dot] = FormatSettings().DecimalSeparator;
    return text;
}

} // namespace vor
