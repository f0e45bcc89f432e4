// Drawing and wiping the intro's clock face.
#include "screens/intro.h"

namespace stundenring {

namespace {

constexpr int centre_x = 300, centre_y = 200;
constexpr int brown = 6, black = 0;
constexpr double last_radius = 205;
// The wipe draws as fast as circles can be drawn; showing it every few circles lets a
// person see it grow, about 0.85 s in all at 60 frames a second.
constexpr int circles_per_frame = 4;

}  // namespace

ScreenId intro(AppState& state, Console& console) {
    console.clear_screen();
    console.set_screen_mode(0x12);
    console.set_color(brown);
    console.draw_circle(centre_x, centre_y, 200);
    console.draw_circle(centre_x, centre_y, 195);
    console.draw_line(centre_x, centre_y, 300, 30);
    console.draw_line(centre_x, centre_y, 380, 275);
    console.print_at(28, 20, {"S T U N D E N R I N G"}, LineEnd::yes);
    console.print_at(28, 22, {"     Vers. 1,O1"}, LineEnd::yes);
    console.pause_ticks(10);
    int drawn = 0;
    do {
        console.set_color(black);
        console.draw_circle(centre_x, centre_y, coordinate(state.wipe_radius));
        state.wipe_radius += 1;
        if (++drawn % circles_per_frame == 0) console.present_frame();
    } while (state.wipe_radius != last_radius);
    console.clear_screen();
    return ScreenId::start_up;
}

}  // namespace stundenring
