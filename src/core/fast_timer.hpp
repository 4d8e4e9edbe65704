// A high-resolution stopwatch over the monotonic clock.
#pragma once

#include <cstdint>
#include <string>

namespace vor {

class TcFastTimer {
public:
    //! Stops, then starts timing from now.
    void Start();
    //! When running, keeps the elapsed time and stops.
    void Stop();
    bool Started() const noexcept { return fStartCounter != 0; }
    //! Seconds since `Start` while running; the kept time after `Stop`.
    double ElapsedTime();
    //! `ElapsedTime` with two or three decimals ("1.50", "0.123").
    std::string ElapsedTimeStr();

private:
    int64_t fFrequency = 0;
    int64_t fStartCounter = 0;
    double fElapsedTime = 0;
};

//! Seconds with two or three decimals ("#####0.00#"): 1.5 gives "1.50", 0.1234 "0.123".
std::string FormatElapsedTime(double aSeconds);

} // namespace vor
