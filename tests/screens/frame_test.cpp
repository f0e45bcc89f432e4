// The frame of the full screens, the own-time banner and the header time.
#include <gtest/gtest.h>

#include "machines/virtual/virtual_machine.h"
#include "screens/frame.h"

namespace stundenring {
namespace {

// Draws the frame, the own-time banner and the header time on a virtual machine, then reads text
// and colours back from its screen cells. Each test starts from the same fixed clock and screen
// mode. The console works on the machine, so the machine must be declared first.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.set_wall_clock({CalendarDate{24, 12, 1995}, TimeOfDay{14, 7, 31, 50}});
        console.set_screen_mode(0x10);
    }
    VirtualMachine machine;
    Console console{machine};
};

TEST_F(FrameTest, DrawsHeaderRulesAndHintInTheirCellsAndColours) {
    const std::string rule(76, '-');
    struct Case {
        std::string_view hint;
        std::string shown;
    };
    const Case cases[] = {
        {hint_live, "Menue?=LEERTASTE"},
        {hint_wait, "BITTE WARTEN !!!"},
        {hint_menu, "Bitte ausw\x84hlen!"},
        {hint_input, "******=*********"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Leaves something in row 10, so that the empty row checked below proves the frame clears
        // the screen.
        console.print_at(30, 10, {"old content"});
        draw_frame(console, c.hint);
        EXPECT_EQ(machine.row_text(1),
                  " STUNDENRING" + std::string(44, ' ') + "24.12.1995   14:07:31");
        EXPECT_EQ(machine.row_text(2), " " + rule);
        EXPECT_EQ(machine.row_text(10), "");
        EXPECT_EQ(machine.row_text(22), " " + rule);
        EXPECT_EQ(machine.row_text(23), std::string(61, ' ') + c.shown);
        EXPECT_EQ(machine.foreground(1, 1, 80), 3);
        EXPECT_EQ(machine.foreground(1, 2, 80), 3);
        EXPECT_EQ(machine.foreground(1, 22, 80), 3);
        EXPECT_EQ(machine.foreground(62, 23, 16), 4);
        EXPECT_EQ(console.foreground(), 3);
    }
}

TEST_F(FrameTest, BannerShowsTheFirstFiveCharactersOfTheEnteredTime) {
    struct Case {
        std::string entered_time;
        std::string shown;
    };
    // The text is cut, not read as a time: "5:30:09" gives "5:30:" with its second colon, and
    // shorter entries stay whole.
    const Case cases[] = {{"05:07:09", "05:07"}, {"5:30:09", "5:30:"}, {"::09", "::09"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered_time);
        draw_frame(console, hint_wait);
        AppState state;
        state.entered_time = c.entered_time;
        show_own_time_banner(state, console);
        EXPECT_EQ(state.entered_hhmm, c.shown);
        // The value is padded to 11 columns: five characters are followed by six blanks.
        EXPECT_EQ(machine.text(1, 4, 40), " Angenommene Ortszeit (MEZ): " + c.shown +
                                              std::string(11 - c.shown.size(), ' '));
        EXPECT_EQ(machine.foreground(2, 4, 40), 3);
    }
}

TEST_F(FrameTest, HeaderTimeIsReprintedInPlaceInCyan) {
    draw_frame(console, hint_live);
    console.set_color(8);
    machine.set_wall_clock({CalendarDate{25, 12, 1995}, TimeOfDay{0, 0, 1, 0}});
    refresh_header_time(console);
    // The clock has moved to the 25th, but the date stays at the 24th, since only the eight
    // columns from 70 on are rewritten.
    EXPECT_EQ(machine.text(57, 1, 21), "24.12.1995   00:00:01");
    EXPECT_EQ(machine.foreground(70, 1, 8), 3);
}

}  // namespace
}  // namespace stundenring
