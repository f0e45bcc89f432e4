// The date and time the page shows. The page links one of two: the browser's local time, or,
// in the test page, a start time its address names.
#pragma once

#include <cstdint>

#include "console/machine.h"

namespace stundenring::web {

// The local date and time now; monotonic_ns is the machine's monotonic clock at this moment.
LocalDateTime page_local_time(std::int64_t monotonic_ns);

}  // namespace stundenring::web
