// Writes the screens the window end-to-end test expects, as the virtual machine shows them.
//
// Usage: window_reference DIRECTORY. Each screen becomes DIRECTORY/NAME.pgm, one palette index
// a pixel (a binary PGM, which Python reads without help); overview_whole.txt holds the text
// of the whole overview, farewell_button.txt says where the farewell box's button is.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/virtual_program.h"

namespace {

using stundenring::testing::VirtualProgram;
using stundenring::testing::write_pgm;

constexpr std::int64_t ms = 1'000'000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_reference DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    VirtualProgram program;
    program.run_passes(2);
    bool written = write_pgm(program.machine.screen(), directory + "/overview.pgm");
    {
        // Every row of the overview, and its text a line a row, so that the digits can be read
        // from a picture of it.
        VirtualProgram whole;
        whole.run_passes(30);
        written = written && write_pgm(whole.machine.screen(), directory + "/overview_whole.pgm");
        std::ofstream text(directory + "/overview_whole.txt");
        for (int row = 1; row <= whole.machine.screen().rows(); ++row)
            text << whole.machine.row_text(row) << '\n';
        written = written && text;
    }
    program.machine.type_text(" ");
    program.run_for_ns(200 * ms);
    written = written && write_pgm(program.machine.screen(), directory + "/menu.pgm");
    program.machine.type_text("2\x84");  // ä, as the window's text input delivers it
    program.run_for_ns(200 * ms);
    written = written && write_pgm(program.machine.screen(), directory + "/own_time.pgm");
    program.machine.type_text("\b05\r07\r");  // the own-time run at 05:07
    program.run_for_ns(200 * ms);
    written = written && write_pgm(program.machine.screen(), directory + "/own_time_run.pgm");
    program.run_for_ns(5000 * ms);  // every row of the run printed
    written = written && write_pgm(program.machine.screen(), directory + "/own_time_run_whole.pgm");

    // The date and time screen, before anything is typed.
    VirtualProgram date_time;
    date_time.run_passes(2);
    date_time.machine.type_text(" 3");
    date_time.run_for_ns(500 * ms);
    written = written && write_pgm(date_time.machine.screen(), directory + "/date_time.pgm");

    // The farewell box, and where its button is: "column row" of its first cell.
    VirtualProgram farewell;
    farewell.run_passes(2);
    farewell.machine.type_text(" 0");
    farewell.run_for_ns(500 * ms);
    written = written && write_pgm(farewell.machine.screen(), directory + "/farewell.pgm");
    std::ofstream button(directory + "/farewell_button.txt");
    for (int row = 1; row <= farewell.machine.screen().rows(); ++row) {
        const auto at = farewell.machine.row_text(row).find("ENDE");
        if (at != std::string::npos) button << at + 1 << ' ' << row << '\n';
    }
    return written && button ? 0 : 1;
}
