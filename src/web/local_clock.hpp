// The local time now to the second, for what needs no more (expiry times,
// last-action times). The C library's local time takes its time-zone lock on
// every call, which the request threads of a busy server queue on; this takes
// it once a second per thread.
#pragma once

#include <string>

#include "core/date_time.hpp"

namespace vor {

TDateTime LocalNowToTheSecond();
//! The local time now as a log line shows it ("dd/mm/yyyy hh:nn:ss"), made once a second per thread.
const std::string& LogTimeNow();

} // namespace vor
