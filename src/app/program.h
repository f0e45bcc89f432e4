// The program: its state and the loop that runs one screen after another.
#pragma once

#include <functional>

#include "console/console.h"
#include "core/app_state.h"
#include "core/screen_id.h"

namespace stundenring {

class Program {
public:
    // With zones, every row shows its place's true local time instead of a fixed offset.
    explicit Program(Console& console, const CityZones* true_zones = nullptr) : console_(console) {
        state_.true_zones = true_zones;
    }

    // Runs the screens from the intro (or `first`) until one ends the program; returns the
    // exit status. Screens never call each other, so however long it runs the stack does
    // not grow.
    int run(ScreenId first = ScreenId::intro);

    AppState& state() { return state_; }

    // Called as each screen is left, with the screen it leaves for: lets a test follow a run.
    std::function<void(ScreenId next, const AppState& state)> on_screen_exit;

private:
    ScreenId run_screen(ScreenId screen);

    Console& console_;
    AppState state_{};
};

}  // namespace stundenring
