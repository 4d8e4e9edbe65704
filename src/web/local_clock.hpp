// The local time now to the second, for what needs no more (expiry times,
// last-action times). The C library's local time takes its time-zone lock on
// every call, which the request threads of a busy server queue on; this takes
// it once a second per thread.
#pragma once

#include "core/date_time.hpp"

namespace vor {

TDateTime LocalNowToTheSecond();

} // namespace vor
