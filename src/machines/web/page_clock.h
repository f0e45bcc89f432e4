// The instant the page's clock reads. The page links one of two: the browser's clock, or, in the
// test page, a start its address names.
#pragma once

#include <cstdint>

namespace stundenring::web {

// Milliseconds since 1970-01-01 00:00 UTC; monotonic_ns is the machine's monotonic clock now.
double page_utc_ms(std::int64_t monotonic_ns);

}  // namespace stundenring::web
