// Drawing and wiping the intro's clock face.
#include "screens/intro.h"

#include <cmath>

namespace stundenring {

namespace {

constexpr int centre_x = 300, centre_y = 200;
constexpr int brown = 6, black = 0;
constexpr double last_radius = 205;
// The wipe draws as fast as circles can be drawn; showing it every few circles lets a
// person see it grow, about 0.85 s in all at 60 frames a second.
constexpr int circles_per_frame = 4;

}  // namespace

void draw_clock_face(Console& console, int x, int y, double scale) {
    const auto scaled = [scale](int length) {
        return static_cast<int>(std::lround(length * scale));
    };
    console.draw_circle(x, y, scaled(200));
    console.draw_circle(x, y, scaled(195));
    console.draw_line(x, y, x, y - scaled(170));
    console.draw_line(x, y, x + scaled(80), y + scaled(75));
}

ScreenId intro(AppState& state, Console& console) {
    console.clear_screen();
    console.set_screen_mode(0x12);
    console.set_color(brown);
    draw_clock_face(console, centre_x, centre_y, 1);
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
