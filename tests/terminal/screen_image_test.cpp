// The kept terminal picture: what it reads again, the small-terminal note, the frame pacing.
#include "machines/terminal/screen_image.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring::terminal {
namespace {

TEST(ScreenImageTest, ReadsOnlyWhatChangedAndNothingForTheSameGeneration) {
    VirtualMachine machine;
    Console console(machine);
    console.set_screen_mode(0x10);
    const CellReader reader;
    ScreenImage image;
    EXPECT_TRUE(image.update(console.screen(), reader));
    EXPECT_EQ(image.rows(), 25);
    EXPECT_EQ(image.cell_height(), 14);
    EXPECT_FALSE(image.update(console.screen(), reader));

    console.set_color(3);
    console.print_at(70, 1, {"12:34:56"});
    EXPECT_FALSE(image.is_current(console.screen()));
    EXPECT_TRUE(image.update(console.screen(), reader));
    EXPECT_TRUE(image.is_current(console.screen()));
    EXPECT_EQ(image.at(69, 0), (TerminalCell{U'1', 3, 0}));
    EXPECT_EQ(image.at(76, 0), (TerminalCell{U'6', 3, 0}));

    // The same text again moves the generation but changes no cell.
    console.print_at(70, 1, {"12:34:56"});
    EXPECT_FALSE(image.update(console.screen(), reader));

    // A new mode is read from scratch in its own geometry.
    console.set_screen_mode(0x12);
    EXPECT_TRUE(image.update(console.screen(), reader));
    EXPECT_EQ(image.rows(), 30);
    EXPECT_EQ(image.at(69, 0), (TerminalCell{U' ', 0, 0}));
}

TEST(ScreenImageTest, ForgetReadsEveryCellAgain) {
    VirtualMachine machine;
    Console console(machine);
    console.set_screen_mode(0x10);
    const CellReader reader;
    ScreenImage image;
    image.update(console.screen(), reader);
    Framebuffer copy = console.screen();
    copy.row_pixels(0)[0] = 15;  // a change the generation does not tell
    EXPECT_FALSE(image.update(copy, reader));
    image.forget();
    EXPECT_TRUE(image.update(copy, reader));
    EXPECT_NE(image.at(0, 0), (TerminalCell{U' ', 0, 0}));
}

TEST(ScreenImageTest, TerminalCellsAndTheNote) {
    VirtualMachine machine;
    Console console(machine);
    console.set_screen_mode(0x10);
    console.set_color(4);
    console.print_at(1, 20, {"X"});
    console.print_at(79, 25, {"Y"});  // column 80 would scroll
    const CellReader reader;
    ScreenImage image;
    image.update(console.screen(), reader);
    const TerminalCell note_start{small_terminal_note[0], note_foreground, note_background};
    const TerminalCell black{U' ', 0, 0};
    struct Case {
        TerminalSize size;
        int column, row;
        TerminalCell expected;
    };
    const Case cases[] = {
        {{25, 80}, 0, 19, {U'X', 4, 0}},
        {{25, 80}, 78, 24, {U'Y', 4, 0}},
        {{40, 120}, 78, 24, {U'Y', 4, 0}},
        {{40, 120}, 100, 3, black},  // beyond the framebuffer
        {{40, 120}, 0, 30, black},
        {{20, 60}, 0, 19, note_start},  // the note covers the last row
        {{20, 60}, 59, 19, {U' ', note_foreground, note_background}},  // past its end
        {{20, 60}, 0, 18, black},
        {{25, 79}, 0, 24, note_start},
        {{24, 80}, 0, 19, {U'X', 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size.columns << "x" << c.size.rows << " at " << c.column << "," << c.row);
        EXPECT_EQ(terminal_cell(image, c.size, c.column, c.row), c.expected);
    }
    EXPECT_FALSE(is_too_small({25, 80}));
    EXPECT_TRUE(is_too_small({25, 79}));
    EXPECT_TRUE(is_too_small({24, 200}));
    EXPECT_LE(small_terminal_note.size(), 60u) << "the whole note fits a 60-column terminal";
}

TEST(ScreenImageTest, PresentDue) {
    constexpr std::int64_t ms = 1'000'000;
    struct Case {
        bool changed;
        std::int64_t now, last, deadline;
        bool expected;
    };
    const Case cases[] = {
        {false, 100 * ms, 0, 200 * ms, false},       // nothing to show
        {true, 100 * ms, 99 * ms, 101 * ms, false},  // a short wait soon after a present
        {true, 100 * ms, 80 * ms, 101 * ms, true},   // a frame has passed
        {true, 100 * ms, 99 * ms, 200 * ms, true},   // a long wait shows first
        {true, 100 * ms, 99 * ms, 100 * ms + frame_ns, false},
        {true, 100 * ms, 99 * ms, 100 * ms + frame_ns + 1, true},
        {true, 100 * ms, 100 * ms - frame_ns, 100 * ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.changed << " " << c.now << " " << c.last << " " << c.deadline);
        EXPECT_EQ(present_due(c.changed, c.now, c.last, c.deadline), c.expected);
    }
}

}  // namespace
}  // namespace stundenring::terminal
