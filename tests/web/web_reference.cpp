// Writes the screens the browser test expects, as the virtual machine shows them.
//
// Usage: web_reference DIRECTORY DD.MM.YYYY-HH:MM:SS. The clock starts at that time, as the
// test page's does. Each screen becomes DIRECTORY/NAME.pgm, one palette index a pixel;
// farewell_button.txt says where the farewell box's button is ("column row"), printed.txt
// holds the page menu item 4 prints.
#include <cstdio>
#include <fstream>
#include <string>

#include "machines/web/browser_refusals.h"
#include "support/virtual_program.h"

namespace {

using stundenring::LocalDateTime;
using stundenring::testing::VirtualProgram;
using stundenring::testing::write_pgm;

constexpr std::int64_t ms = 1'000'000;
// Enough passes for the overview to have printed every one of its 22 city rows.
constexpr int all_rows_passes = 23;
constexpr std::int64_t all_rows_ns = all_rows_passes * 165 * ms;

}  // namespace

int main(int argc, char** argv) {
    LocalDateTime start;
    if (argc != 3 || std::sscanf(argv[2], "%d.%d.%d-%d:%d:%d", &start.date.day, &start.date.month,
                                 &start.date.year, &start.time.hour, &start.time.minute,
                                 &start.time.second) != 6) {
        std::fprintf(stderr, "usage: web_reference DIRECTORY DD.MM.YYYY-HH:MM:SS\n");
        return 2;
    }
    const std::string directory = argv[1];
    const auto write = [&](const VirtualProgram& program, const char* name) {
        return write_pgm(program.machine.screen(), directory + "/" + name + ".pgm");
    };

    VirtualProgram program(start);
    program.run_passes(all_rows_passes);
    bool written = write(program, "overview");
    program.machine.type_text(" ");
    program.run_for_ns(200 * ms);
    written = written && write(program, "menu");
    program.machine.type_text("2\x84");  // ä
    program.run_for_ns(200 * ms);
    written = written && write(program, "own_time");
    program.machine.type_text("\b05\r07\r");  // the own-time run at 05:07
    program.run_for_ns(all_rows_ns);
    written = written && write(program, "own_time_run");

    // "süd" composed by a soft keyboard, a Backspace, the "d" again and Return: the hour line
    // entered, the minute prompt waiting.
    VirtualProgram composed(start);
    composed.run_passes(2);
    composed.machine.type_text(" ");
    composed.run_for_ns(200 * ms);
    composed.machine.type_text("2s\x81" "d\bd\r");
    composed.run_for_ns(200 * ms);
    written = written && write(composed, "own_time_composed");

    // A paste of 100 digits after the umlaut arrives whole in the own-time prompt.
    VirtualProgram paste(start);
    paste.run_passes(2);
    paste.machine.type_text(" ");
    paste.run_for_ns(200 * ms);
    paste.machine.type_text("2\x84");
    paste.run_for_ns(200 * ms);
    // Typed a part at a time, so that none of it overflows the keyboard buffer: a paste that
    // arrives whole.
    for (int i = 0; i < 10; ++i) {
        paste.machine.type_text("1234567890");
        paste.run_for_ns(50 * ms);
    }
    paste.run_for_ns(500 * ms);
    written = written && write(paste, "own_time_paste");
    // 10 000 digits and a Return: the line keeps what it holds, the Return after it counts.
    for (int i = 10; i < 1000; ++i) {
        paste.machine.type_text("1234567890");
        paste.run_for_ns(50 * ms);
    }
    paste.machine.type_text("\r");
    paste.run_for_ns(500 * ms);
    written = written && write(paste, "own_time_long_paste");

    // Menu item 4: the page printed, and the box of a browser that cannot print.
    VirtualProgram printing(start);
    printing.run_passes(2);
    printing.machine.type_text(" 4");
    printing.run_for_ns(500 * ms);
    std::ofstream page(directory + "/printed.txt", std::ios::binary);
    for (const std::string& printed : printing.machine.printed_pages()) page << printed;
    printing.machine.fail_prints(std::string(stundenring::web::cannot_print_reason));
    printing.machine.type_text("4");
    printing.run_for_ns(500 * ms);
    written = written && page && write(printing, "cannot_print");

    // Menu item 3: the box of a browser, which cannot set the clock.
    VirtualProgram clock(start);
    clock.run_passes(2);
    const std::string cannot_set(stundenring::web::cannot_set_clock_reason);
    clock.machine.refuse_clock_sets(cannot_set, cannot_set);
    clock.machine.type_text(" 3");
    clock.run_for_ns(200 * ms);
    clock.machine.type_text("01.01.2000\r23:59:00\r");
    clock.run_for_ns(500 * ms);
    written = written && write(clock, "cannot_set_clock");

    VirtualProgram farewell(start);
    farewell.run_passes(2);
    farewell.machine.type_text(" 0");
    farewell.run_for_ns(500 * ms);
    written = written && write(farewell, "farewell");
    std::ofstream button(directory + "/farewell_button.txt");
    for (int row = 1; row <= farewell.machine.screen().rows(); ++row) {
        const auto at = farewell.machine.row_text(row).find("ENDE");
        if (at != std::string::npos) button << at + 1 << ' ' << row << '\n';
    }
    return written && button ? 0 : 1;
}
