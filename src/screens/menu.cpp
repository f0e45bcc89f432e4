// The main menu. Its items come with the keyboard's line input and alert box; until then the
// space bar leads straight back to the live overview.
#include "screens/menu.h"

namespace stundenring {

ScreenId main_menu(AppState&, Console&) {
    return ScreenId::main_screen_entry;
}

}  // namespace stundenring
