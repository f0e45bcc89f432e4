// Fuzzes the whole program on the virtual machine with keys, clicks, breaks and wall-clock
// changes: it keeps running, shows a known screen, and sets the clock only from menu item 3.
#include <array>
#include <cstdint>
#include <string>

#include "console/clock_text.h"
#include "console/scan_codes.h"
#include "fuzz_support.h"
#include "hooked_program.h"

namespace stundenring::fuzz {
namespace {

constexpr std::int64_t ms = 1'000'000;
// Skipping virtual time is free, but not what the program does in it: an input stops after
// this much of it, enough for an own-time run (21.3 s) with its way in and out.
constexpr std::int64_t virtual_time_limit_ns = 30'000 * ms;
// And after this many waits: the menu polls without a pause, and so does the overview after a
// break. An own-time run takes 130 waits, 30 s of the overview about 360.
constexpr int wait_budget = 800;

// Keys that move between screens and edit lines, so the fuzzer need not guess them.
struct Key {
    std::uint8_t character, scan_code;
};
constexpr std::array<Key, 26> useful_keys = {{
    {' ', 0},       {'0', 0},       {'1', 0},          {'2', 0},         {'3', 0},
    {'4', 0},       {'5', 0},       {'9', 0},          {13, 0},          {27, 0},
    {8, 0},         {'.', 0},       {':', 0},          {'/', 0},         {',', 0},
    {'a', 0},       {0x84, 0},      {0, scan::left},   {0, scan::right}, {0, scan::home},
    {0, scan::end}, {0, scan::del}, {0, scan::insert}, {0, scan::up},    {0, scan::down},
    {0, scan::f1},
}};
static_assert(useful_keys.size() == 26);
constexpr std::array<std::int64_t, 6> run_durations_ns = {1 * ms,    20 * ms,   200 * ms,
                                                          1000 * ms, 5000 * ms, 25000 * ms};

const std::string date_screen_line =
    "\x8E"
    "ndern von Systemdatum und -Uhrzeit des PC";
const std::string known_hints[] = {"Menue?=LEERTASTE", "BITTE WARTEN !!!", "Bitte ausw\x84hlen!",
                                   "******=*********"};

class Run {
public:
    Run(ScreenId first, const std::uint8_t* data, std::size_t size)
        : first_(first), bytes_(data, size) {
        auto& machine = program_.virtual_machine();
        program_.machine.on_wait = [this] {
            // Unwinds the program as a shutdown does; the input ends there.
            if (++waits_ > wait_budget) throw VirtualMachine::Shutdown{};
        };
        // A clock set must come from the date and time screen, from the line typed there.
        const auto on_date_screen = [&machine] {
            return machine.text(2, 4, static_cast<int>(date_screen_line.size())) ==
                       date_screen_line &&
                   machine.text(62, 23, 16) == "******=*********";
        };
        program_.machine.on_set_date = [this, on_date_screen](const CalendarDate& date) {
            require(on_date_screen(), "the date is set only from the date and time screen");
            require(++date_sets_ <= threes_typed_, "each date set follows a 3 typed");
            const std::string& line = program_.state().new_date_text;
            require(read_clock_date(line) == date, "the date set is the line typed",
                    quoted(line) + " set " + date_text(date));
        };
        program_.machine.on_set_time = [this, on_date_screen](const TimeOfDay& time) {
            require(on_date_screen(), "the time is set only from the date and time screen");
            require(++time_sets_ <= threes_typed_, "each time set follows a 3 typed");
            const std::string& line = program_.state().new_time_text;
            require(read_clock_time(line) == time, "the time set is the line typed",
                    quoted(line) + " set " + time_text(time));
        };
        program_.start(first);
    }

    void play() {
        while (!bytes_.empty() && !stopped() && program_.run.elapsed_ns() < virtual_time_limit_ns)
            step();
        if (!stopped()) run_for(1000 * ms);
        const std::size_t sets = program_.virtual_machine().clock_sets().size();
        require(sets == static_cast<std::size_t>(date_sets_ + time_sets_),
                "every clock set went through the watched machine");
    }

private:
    bool stopped() const { return program_.run.exit_status().has_value() || waits_ > wait_budget; }

    void type(std::uint8_t character, std::uint8_t scan_code = 0) {
        if (character == '3') ++threes_typed_;
        program_.virtual_machine().type_key(character, scan_code);
    }

    void step() {
        VirtualMachine& machine = program_.virtual_machine();
        const std::uint8_t op = bytes_.byte();
        switch (op % 16) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 5: {
                const Key key = useful_keys[bytes_.byte() % useful_keys.size()];
                type(key.character, key.scan_code);
                break;
            }
            case 6:
            case 7: {
                const std::uint8_t character = bytes_.byte();
                type(character, character == 0 ? bytes_.byte() : 0);
                break;
            }
            case 8:
                type(0, bytes_.byte());
                break;
            case 9: {
                const int x = bytes_.word() % 680 - 20;
                machine.click(x, bytes_.word() % 520 - 20);
                break;
            }
            case 10:
                machine.request_break();
                break;
            case 11:
                machine.fail_prints(bytes_.byte() % 2 ? "lp: Error - No default destination." : "");
                break;
            case 12: {
                const CalendarDate date{1 + bytes_.byte() % 28, 1 + bytes_.byte() % 12,
                                        1980 + bytes_.byte() % 120};
                const TimeOfDay time{bytes_.byte() % 24, bytes_.byte() % 60, bytes_.byte() % 60,
                                     bytes_.byte() % 100};
                machine.set_wall_clock(LocalDateTime{date, time});
                break;
            }
            default:
                run_for(run_durations_ns[bytes_.byte() % run_durations_ns.size()]);
                break;
        }
    }

    void run_for(std::int64_t duration_ns) {
        program_.run.run_for_ns(duration_ns);
        if (waits_ <= wait_budget) check_screen();
    }

    void check_screen() {
        const VirtualMachine& machine = program_.virtual_machine();
        const VideoMode mode = machine.screen().mode;
        if (const auto status = program_.run.exit_status()) {
            require(*status == 0, "the program ends only by its farewell, with status 0",
                    std::to_string(*status));
            require(mode == VideoMode::text_80x25, "the program leaves text mode behind");
            for (int row = 1; row <= 25; ++row)
                require(machine.row_text(row).empty(), "the text mode left behind is empty");
            return;
        }
        if (mode == VideoMode::vga_640x480) {
            require(first_ == ScreenId::intro && program_.state().wipe_radius <= 205,
                    "640x480 shows only the intro");
            return;
        }
        require(mode == VideoMode::ega_640x350, "the screens run in 640x350");
        require(machine.text(2, 1, 11) == "STUNDENRING", "the frame's title is up",
                quoted(machine.row_text(1)));
        const std::string hint = machine.text(62, 23, 16);
        bool known = false;
        for (const std::string& h : known_hints)
            known = known || hint == h;
        require(known, "the hint is a known screen's", quoted(hint));
    }

    ScreenId first_;
    Bytes bytes_;
    int threes_typed_ = 0;
    int date_sets_ = 0;
    int time_sets_ = 0;
    int waits_ = 0;
    testing::HookedProgram program_;  // last, so that its program unwinds before the rest goes
};

}  // namespace
}  // namespace stundenring::fuzz

// Input: the first byte picks the intro or the overview to start from, then each operation is
// a byte and its arguments (see Run::step). Past the input, one more second runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stundenring;
    if (size == 0) return 0;
    const ScreenId first = data[0] % 8 == 0 ? ScreenId::intro : ScreenId::start_up;
    fuzz::Run run(first, data + 1, size - 1);
    run.play();
    return 0;
}
