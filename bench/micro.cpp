// Micro-benchmarks of the hot paths: a pass (also in true local times), the machines' frame
// work, the decimal formatting.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "console/console.h"
#include "core/main_screen.h"
#include "core/number_format.h"
#include "core/true_zones.h"
#include "machines/linux/system_zones.h"
#include "machines/terminal/screen_image.h"
#include "machines/virtual/virtual_machine.h"
#include "machines/window/window_machine.h"
#include "screens/frame.h"
#include "support/virtual_program.h"

namespace {

using namespace stundenring;

// Passes run in one lockstep step, so that handing the step to the program thread is a
// negligible share of a pass.
constexpr int passes_per_step = 1000;

// One pass of the live overview on the virtual machine: the poll, the clock text, the header
// time and one city row. Timed in wall time because the program runs on its own thread.
void time_main_cycle_passes(benchmark::State& state, const CityZones* true_zones) {
    testing::VirtualProgram run(testing::default_start, ScreenId::start_up, true_zones);
    int passes = 1;
    run.run_passes(passes);  // the frame is drawn: only passes from here on
    for (auto _ : state) {
        passes += passes_per_step;
        run.run_passes(passes);
    }
    if (run.exit_status()) state.SkipWithError("the program ended");
    state.SetItemsProcessed(state.iterations() * passes_per_step);
    state.counters["us_per_pass"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * passes_per_step,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void main_cycle_pass(benchmark::State& state) {
    time_main_cycle_passes(state, nullptr);
}
BENCHMARK(main_cycle_pass)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same pass with --true-zones: the place's local time through its zone's rules.
void main_cycle_pass_true_zones(benchmark::State& state) {
    const CityZones zones(linux_system::SystemZones::from_environment());  // once, as at start-up
    time_main_cycle_passes(state, &zones);
}
BENCHMARK(main_cycle_pass_true_zones)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same pass with seven own places: fifteen of the 22 passes print no row.
void main_cycle_pass_own_places(benchmark::State& state) {
    std::vector<Place> places;
    for (const char* zone :
         {"America/Chicago", "Asia/Kolkata", "America/Chicago", "Pacific/Kiritimati",
          "Pacific/Pago_Pago", "Europe/Berlin", "Australia/Eucla"})
        places.push_back({"Ort.................", zone, 0});
    const CityZones zones(linux_system::SystemZones::from_environment(), places);
    time_main_cycle_passes(state, &zones);
}
BENCHMARK(main_cycle_pass_own_places)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The true local time of one row alone: the zone's offset at the instant, hour, minutes, marker.
void select_city_true_zones(benchmark::State& state) {
    const CityZones zones(linux_system::SystemZones::from_environment());
    AppState app;
    std::int64_t utc_seconds = 1'798'074'900;
    for (auto _ : state) {
        select_city_at(app, zones, ShownMoment{utc_seconds, CalendarDate{23, 12, 2026}});
        benchmark::DoNotOptimize(app.minute_text);
        app.city_index = app.city_index == city_count - 1 ? 0 : app.city_index + 1;
        utc_seconds += 165;
    }
}
BENCHMARK(select_city_true_zones);

// One turn of the menu loop on the virtual machine: the header time printed with its new
// second, one key poll that idles until the next.
void menu_loop_turn(benchmark::State& state) {
    testing::VirtualProgram run(testing::default_start, ScreenId::start_up);
    run.run_passes(1);
    run.machine.type_key(' ');
    run.run_for_ns(100'000'000);  // in the menu now
    // Each poll idles until the clock's next second: a step of 1000 s is 1000 turns.
    constexpr int turns_per_step = 1000;
    for (auto _ : state)
        run.run_for_ns(turns_per_step * 1'000'000'000LL);
    if (run.exit_status()) state.SkipWithError("the program ended");
    state.counters["us_per_turn"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * turns_per_step,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(menu_loop_turn)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The overview as the live cycle leaves it, and the same screen with one city row reprinted
// with another minute: the two pictures a steady terminal alternates between.
struct TwoOverviews {
    Framebuffer before;
    Framebuffer after;
    int changed_row = 8;
};

TwoOverviews two_overviews() {
    testing::VirtualProgram run(testing::default_start, ScreenId::start_up);
    run.run_passes(23);  // every city row printed once
    TwoOverviews pictures;
    pictures.before = run.machine.screen();
    run.stop();
    VirtualMachine scratch;
    Console console(scratch);
    console.set_screen_mode(0x10);
    console.set_color(7);
    // The pixels and cells of the changed row come from printing it anew on a screen of the
    // same mode.
    console.print_at(2, pictures.changed_row, {"Berlin..............  14.08"}, LineEnd::yes);
    pictures.after = pictures.before;
    const std::size_t band = static_cast<std::size_t>(Framebuffer::width) * 14;
    const std::size_t at = band * (pictures.changed_row - 1);
    std::memcpy(pictures.after.pixels.data() + at, console.screen().pixels.data() + at, band);
    const auto row_cells =
        console.screen().cells.begin() + Framebuffer::columns * (pictures.changed_row - 1);
    std::copy(row_cells, row_cells + Framebuffer::columns,
              pictures.after.cells.begin() + Framebuffer::columns * (pictures.changed_row - 1));
    pictures.after.generation = pictures.before.generation + 1;
    return pictures;
}

// The terminal machine's diff, told of a change anywhere: every cell pictured and compared with
// its picture as shown.
void terminal_diff_one_row(benchmark::State& state) {
    TwoOverviews pictures = two_overviews();
    terminal::ScreenImage image;
    image.update(pictures.before);
    Framebuffer* frames[2] = {&pictures.after, &pictures.before};
    std::uint64_t generation = pictures.after.generation;
    int next = 0;
    for (auto _ : state) {
        Framebuffer& frame = *frames[next];
        frame.generation = ++generation;
        benchmark::DoNotOptimize(image.update(frame).size());
        next ^= 1;
    }
}
BENCHMARK(terminal_diff_one_row)->Unit(benchmark::kMicrosecond);

class NoInput final : public InputSink {
    void key(std::uint8_t, std::uint8_t) override {}
    std::size_t key_room() const override { return 64; }
    void break_request() override {}
    void mouse(int, int, bool) override {}
    void end_request(int) override {}
};

// The window machine shows a whole new 640x350 frame, as after a mode switch: the palette
// conversion and the stretch to 4:3 into its window surface. On SDL's offscreen driver, so
// that no X server takes part.
void window_whole_frame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // SDL_VIDEODRIVER=x11 measures a real display
    std::unique_ptr<window::WindowMachine> machine;
    try {
        machine = std::make_unique<window::WindowMachine>(std::string{});  // SDL_VIDEODRIVER
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        for (auto _ : state) {
        }
        return;
    }
    TwoOverviews pictures = two_overviews();
    Framebuffer* frames[2] = {&pictures.after, &pictures.before};
    int next = 0;
    for (auto _ : state) {
        // A new mode is shown at once and converted whole, whatever changed.
        machine->show_mode(*frames[next]);
        next ^= 1;
    }
}
BENCHMARK(window_whole_frame)->Unit(benchmark::kMicrosecond);

// What the window paints of one pass: the changed digits of the header time and one city row,
// converted and stretched into a window of this size (sending them to the display not counted).
void paint_pass(benchmark::State& state, window::Size window) {
    TwoOverviews pictures = two_overviews();
    const window::PictureStretch stretch(350, window::picture_rect(window));
    std::vector<std::uint32_t> window_pixels(static_cast<std::size_t>(window.width) *
                                             window.height);
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<std::uint32_t>(i) * 0x111111u;
    const int row_top = (pictures.changed_row - 1) * 14;
    const PixelRect changes[] = {{8 * 75, 0, 16, 14}, {8, row_top, 8 * 26, 14}};
    Framebuffer* frames[2] = {&pictures.after, &pictures.before};
    int next = 0;
    for (auto _ : state) {
        for (const PixelRect& change : changes)
            stretch.paint(*frames[next], stretch.window_area(change), colours, window_pixels.data(),
                          window.width);
        benchmark::DoNotOptimize(window_pixels.data());
        next ^= 1;
    }
}

// Enlarged, nearest: 1280x960.
void window_pass_painted(benchmark::State& state) {
    paint_pass(state, {1280, 960});
}
BENCHMARK(window_pass_painted)->Unit(benchmark::kMicrosecond);

// Shrunk in width and averaged: full screen on an 800x400 display.
void window_pass_painted_shrunk(benchmark::State& state) {
    paint_pass(state, {800, 400});
}
BENCHMARK(window_pass_painted_shrunk)->Unit(benchmark::kMicrosecond);

void format_decimal_hour(benchmark::State& state) {
    double hour = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_decimal(hour, 0));
        hour = hour == 23 ? 0 : hour + 1;
    }
}
BENCHMARK(format_decimal_hour);

void format_decimal_fraction(benchmark::State& state) {
    double value = 7.05;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_decimal(value, 2));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(format_decimal_fraction);

void number_to_text_whole(benchmark::State& state) {
    double value = 14;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number_to_text(value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(number_to_text_whole);

void number_to_text_fraction(benchmark::State& state) {
    double value = 1.0 / 3.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number_to_text(value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(number_to_text_fraction);

}  // namespace

BENCHMARK_MAIN();
