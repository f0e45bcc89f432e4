// The own-time run's ends.
#include "screens/own_time.h"

namespace stundenring {

ScreenId clock_restore(AppState&, Console&) {
    return ScreenId::main_screen_entry;
}

}  // namespace stundenring
