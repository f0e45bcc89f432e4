// The page's clock: the browser's.
#include <emscripten/emscripten.h>

#include "machines/web/page_clock.h"

namespace stundenring::web {

namespace {

EM_JS(double, stundenring_page_now, (), { return Date.now(); });

}  // namespace

double page_utc_ms(std::int64_t) {
    return stundenring_page_now();
}

}  // namespace stundenring::web
