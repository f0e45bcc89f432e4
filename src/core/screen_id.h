// The names of the screens; every screen returns the name of the one to run next.
#pragma once

namespace stundenring {

enum class ScreenId {
    intro,
    start_up,
    main_screen_entry,
    main_screen_redraw,
    main_menu,
    own_time_entry,
    clock_restore,
    date_and_time,
    end,
};

}  // namespace stundenring
