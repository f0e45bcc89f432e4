// The alert box: reading its texts, its size rule, its look on the text grid and its keys.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "console/alert_box.h"
#include "console/scan_codes.h"
#include "support/virtual_program.h"

namespace stundenring {
namespace {

// In the text a backslash keeps the bar or backslash after it as a plain character, so the first
// line is a|b and the second starts with one backslash; the two bars at the end give two empty
// lines. In the buttons an underscore marks the character after it as the shortcut, and the one at
// the end of x_ marks nothing and is dropped.
TEST(AlertBoxTest, SplitsLinesAndButtonsWithEscapesAndShortcuts) {
    const AlertContent content = parse_alert(5, "a\\|b|\\\\c||", "_Ja|_nein|Abbruch|x_");
    EXPECT_EQ(content.icon, 1);
    EXPECT_EQ(content.lines, (std::vector<std::string>{"a|b", "\\c", "", ""}));
    ASSERT_EQ(content.buttons.size(), 4u);
    EXPECT_EQ(content.buttons[0].label, "Ja");
    // The shortcut is kept in upper case, so _nein gives N.
    EXPECT_EQ(content.buttons[0].shortcut, 'J');
    EXPECT_EQ(content.buttons[1].shortcut, 'N');
    // An index into the label without its underscore: 0 is the first character.
    EXPECT_EQ(content.buttons[1].underlined, 0);
    EXPECT_EQ(content.buttons[2].label, "Abbruch");
    EXPECT_EQ(content.buttons[2].shortcut, 0);
    EXPECT_EQ(content.buttons[3].label, "x");
    // Answers count buttons from 1, which leaves 0 free to say that no button takes the character.
    EXPECT_EQ(alert_shortcut_button(content, 'n'), 2);
    EXPECT_EQ(alert_shortcut_button(content, ' '), 3);  // the first button without a shortcut
    EXPECT_EQ(alert_shortcut_button(content, 'q'), 0);

    // Text that is too long is cut at its limit, not refused, and the buttons have a limit of
    // their own.
    EXPECT_EQ(parse_alert(0, std::string(800, 'x'), "").lines[0].size(), alert_text_limit);
    EXPECT_EQ(parse_alert(0, "", std::string(300, 'y')).buttons[0].label.size(),
              alert_buttons_limit);
    // An empty button string gives no button at all, not one button with an empty label.
    EXPECT_TRUE(parse_alert(0, "x", "").buttons.empty());
}

// alert_key is tried here without a console: it takes the selection and one key, and gives back an
// answer, which closes the box, or nullopt together with the selection that now holds.
TEST(AlertBoxTest, KeysAnswerOrMoveTheSelection) {
    const AlertContent three = parse_alert(0, "?", "_Ja|_Nein|Abbruch");
    const AlertContent none = parse_alert(0, "!", "");
    // Keys that are no character come with character 0, and then the scan code decides.
    constexpr std::uint8_t no_character = 0;
    struct Case {
        const char* what;
        // A reference, so the contents above must outlive the cases.
        const AlertContent& content;
        // Counted from 1. A default that names no button may be any other number, and it stays as
        // it is until an arrow moves it onto the first or last button.
        int selected;
        std::uint8_t character, scan_code;
        std::optional<int> answer;
        int selected_after;
    };
    const Case cases[] = {
        {"Return answers the selection", three, 2, 13, 0, 2, 2},
        {"Return answers a default outside the buttons", three, -7, 13, 0, -7, -7},
        {"Return without buttons is 1", none, 0, 13, 0, 1, 0},
        {"Esc is 0", three, 2, 27, 0, 0, 2},
        {"a shortcut, either case", three, 1, 'n', 0, 2, 1},
        {"the space bar is the button without a shortcut", three, 1, ' ', 0, 3, 1},
        {"another character does nothing", three, 1, 'x', 0, std::nullopt, 1},
        {"Right moves on", three, 1, no_character, scan::right, std::nullopt, 2},
        {"Right wraps to the first", three, 3, no_character, scan::right, std::nullopt, 1},
        {"Left wraps to the last", three, 1, no_character, scan::left, std::nullopt, 3},
        {"Left from outside the buttons is the last", three, 9, no_character, scan::left,
         std::nullopt, 3},
        {"Right from outside the buttons is the first", three, 0, no_character, scan::right,
         std::nullopt, 1},
        {"arrows without buttons do nothing", none, 0, no_character, scan::right, std::nullopt, 0},
        {"another key does nothing", three, 2, no_character, scan::home, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AlertKeyResult result = alert_key(c.content, c.selected, c.character, c.scan_code);
        EXPECT_EQ(result.answer, c.answer);
        EXPECT_EQ(result.selected, c.selected_after);
    }
}

// In these cases the width is the wider of the text, at 8 pixels a character plus 40 for an icon,
// and the button row, with 16 added. So 76 characters make 76 * 8 + 16 = 624 and pass, while 77
// make 632 and are refused.
TEST(AlertBoxTest, SizeRuleRefusesBoxesTooWideOrTooTall) {
    struct Case {
        int icon;
        std::string text, buttons;
        std::optional<int> width;
    };
    // Every button is as wide as the longest label needs: Abbruch takes 7 * 8 + 16 = 72 pixels, so
    // Ja and Nein take 72 as well.
    const Case cases[] = {
        {1, std::string(80, 'x'), "OK", std::nullopt},  // would be 696 pixels
        {0, std::string(76, 'x'), "OK", 624},
        {0, std::string(77, 'x'), "OK", std::nullopt},  // 632
        {1, "ab", "ENDE", 8 * 2 + 40 + 16},
        {0, "ab", "_Ja|_Nein|Abbruch", 3 * 72 + 2 * 8 + 16},  // the button row is wider
        {0, std::string(15, '|'), "", 16},                    // 16 lines
        {0, std::string(16, '|'), "", std::nullopt},          // 17 lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text.size() << " bytes, icon " << c.icon);
        // 14 is the cell height in screen mode 0x10, which the tests on a running console use.
        const auto size = alert_size(parse_alert(c.icon, c.text, c.buttons), 14);
        EXPECT_EQ(size.has_value(), c.width.has_value());
        // The width is read only when both sides have one; a mismatch has been reported just
        // above, and the loop goes on to the next case.
        if (size && c.width) {
            EXPECT_EQ(size->width, *c.width);
        }
    }
    // Two lines of text with a button make six rows of 14 pixels, 84 in all.
    EXPECT_EQ(alert_size(parse_alert(1, "a|b", "ENDE"), 14)->height, (2 + 2) * 14 + 2 * 14);
}

// The box on the screen of a console run in lockstep with the test.
class AlertBoxFlowTest : public ::testing::Test {
protected:
    // Returns while the box is still waiting for a key, so the program must own copies of the
    // texts: references to these parameters would dangle once this method has returned.
    void open(int icon, std::string text, int default_button, std::string buttons) {
        run.start([=, this] {
            run.console.set_screen_mode(0x10);
            // The colour, the full row of stars and the print position are there for the box to
            // give back when it closes.
            run.console.set_color(3);
            run.console.print_at(1, 12, {std::string(80, '*')});
            run.console.print_at(5, 5, {"before"});
            run.console.pause_ticks(1);  // what was typed so far is in the keyboard buffer
            result = run.console.alert_box(icon, text, default_button, buttons);
            return 0;
        });
        run.run_for_ns(150'000'000);  // past the pause: the box is open
    }
    // After the key the program runs on for 20 ms of virtual time, so that it has dealt with the
    // key before the test reads the result.
    void press(std::uint8_t character, std::uint8_t scan_code = 0) {
        run.machine.type_key(character, scan_code);
        run.run_for_ns(20'000'000);
    }
    // The text cell where `text` first shows.
    std::pair<int, int> find(const std::string& text) const {
        // Cells count from 1 while the string's positions count from 0, hence the + 1. That leaves
        // row 0 to mean that the text is not on the screen.
        for (int row = 1; row <= 25; ++row) {
            const auto at = run.machine.row_text(row).find(text);
            if (at != std::string::npos) return {static_cast<int>(at) + 1, row};
        }
        return {0, 0};
    }
    testing::VirtualRun run;
    // Stays -1 until the box answers. The tests of this fixture use no default of -1, so an answer
    // cannot be mistaken for it.
    int result = -1;
};

TEST_F(AlertBoxFlowTest, ShowsItsTextsOnTheGridAndRestoresTheScreen) {
    open(1, "Stundenring-Team|STUNDENRING Version 1,01", 1, "ENDE");
    const auto [column, row] = find("Stundenring-Team");
    ASSERT_NE(row, 0);
    // The second line starts in the same column, one row further down.
    EXPECT_EQ(run.machine.text(column, row + 1, 24), "STUNDENRING Version 1,01");
    // The box prints in its own colours, 0 on 7, although the program had set colour 3.
    EXPECT_EQ(run.machine.cell(column, row), (Cell{'S', 0, 7, true}));
    EXPECT_NE(find("ENDE").second, 0);
    EXPECT_TRUE(run.machine.pointer_visible());
    // The box must cover part of the stars; otherwise finding them whole after the key would prove
    // no restore.
    EXPECT_NE(run.machine.row_text(12), std::string(80, '*'));
    press(13);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(run.machine.pointer_visible());
    EXPECT_EQ(run.machine.row_text(12), std::string(80, '*'));
    // The word fills columns 5 to 10, so the next print position is column 11, which starts at
    // pixel 80.
    EXPECT_EQ(run.console.print_position(), (PrintPosition{10 * 8, 5}));  // after "before"
    EXPECT_EQ(run.console.foreground(), 3);
}

TEST(AlertBoxKeysTest, OneButtonBoxAnswersReturnSpaceClickAndEsc) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> keys;  // ignored ones first, the answer last
        bool click;
        int result;
    };
    // A digit does not choose a button, and the e of ENDE is no shortcut because no underscore
    // marks it: had it answered, that case would end with 1 and not with the 0 of Esc.
    const Case cases[] = {
        {"Return", {{'x', 0}, {0, scan::f1}, {'1', 0}, {13, 0}}, false, 1},
        {"space", {{0, scan::down}, {' ', 0}}, false, 1},
        {"shortcut-less letter", {{'e', 0}, {27, 0}}, false, 0},
        {"Esc", {{27, 0}}, false, 0},
        {"click", {}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::VirtualRun run;
        int result = -1;
        run.machine.type_key(13);  // typed before the box opened: discarded
        run.start([&] {
            run.console.set_screen_mode(0x10);
            run.console.pause_ticks(1);
            result = run.console.alert_box(1, "Zeile eins|Zeile zwei", 1, "ENDE");
            return 0;
        });
        run.run_for_ns(150'000'000);
        // The Return typed beforehand would have answered 1.
        EXPECT_EQ(result, -1);
        for (const auto& [character, scan_code] : c.keys) {
            run.machine.type_key(static_cast<std::uint8_t>(character),
                                 static_cast<std::uint8_t>(scan_code));
            run.run_for_ns(20'000'000);
        }
        if (c.click) {
            run.machine.click(2, 2);  // outside the button: ignored
            run.run_for_ns(20'000'000);
            EXPECT_EQ(result, -1);
            // The box chooses its own place, so the button is looked up by its label on the
            // screen.
            std::pair<int, int> cell{};
            for (int row = 1; row <= 25; ++row) {
                const auto at = run.machine.row_text(row).find("ENDE");
                if (at != std::string::npos) cell = {static_cast<int>(at) + 1, row};
            }
            // From a cell counted from 1 to the pixel in its middle: column 10 and row 12 would
            // give x 76, within 72 to 79, and y 161, within 154 to 167.
            run.machine.click(cell.first * 8 - 4, cell.second * 14 - 7);
            run.run_for_ns(20'000'000);
        }
        EXPECT_EQ(result, c.result);
    }
}

// Keys that reached the machine while the program was busy (printing), but not yet the
// keyboard buffer, were typed before the box opened: none of them acts on it, however many.
TEST(AlertBoxKeysTest, KeysTypedWhileBusyHaveNoEffect) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> typed;
    };
    // Return and Esc in turn, so a single key let through would close the box with 2 or 0.
    std::vector<std::pair<int, int>> flood;
    for (int i = 0; i < 200; ++i)
        flood.emplace_back(i % 2 == 0 ? 13 : 27, 0);
    const Case cases[] = {
        {"Return", {{13, 0}}},
        {"Esc", {{27, 0}}},
        {"space", {{' ', 0}}},
        {"shortcut", {{'n', 0}}},
        {"Right and Return", {{0, scan::right}, {13, 0}}},
        {"more than the buffer holds", flood},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::VirtualRun run;
        int result = -1;
        run.start([&] {
            run.console.set_screen_mode(0x10);
            run.console.pause_ticks(1);
            for (const auto& [character, scan_code] : c.typed)  // no wait in between
                run.machine.type_key(static_cast<std::uint8_t>(character),
                                     static_cast<std::uint8_t>(scan_code));
            result = run.console.alert_box(2, "Drucken?", 2, "_Ja|_Nein|Abbruch");
            return 0;
        });
        run.run_for_ns(150'000'000);
        EXPECT_EQ(result, -1);
        // Had an earlier Right moved the selection on from 2, this Return would answer 3.
        run.machine.type_key(13);
        run.run_for_ns(20'000'000);
        EXPECT_EQ(result, 2);  // the default: the selection never moved
    }
}

TEST_F(AlertBoxFlowTest, LeftAndRightMoveTheSelectionAroundTheButtons) {
    // The selection goes from 1 to 3, back to 1 and on to 2, which Return then answers.
    open(2, "Weiter?", 1, "_Ja|_Nein|Abbruch");
    press(0, scan::left);  // from the first to the last
    press(0, scan::right);
    press(0, scan::right);
    EXPECT_EQ(result, -1);
    press(13);
    EXPECT_EQ(result, 2);
}

TEST_F(AlertBoxFlowTest, ShortcutsChooseTheirButtonInEitherCase) {
    // The default 0 names no button, so the answer 2 can only come from the shortcut.
    open(3, "Weiter?", 0, "_Ja|_Nein|Abbruch");
    press('n');
    EXPECT_EQ(result, 2);
}

TEST_F(AlertBoxFlowTest, ADefaultOutsideTheButtonsIsReturnedUnchanged) {
    // There are only two buttons; Return hands back the 7 as given, not the nearest button.
    open(0, "Weiter?", 7, "_Ja|_Nein");
    press(13);
    EXPECT_EQ(result, 7);
}

TEST(AlertBoxDefaultTest, ReturnGivesTheDefaultUnchangedWhateverItsValue) {
    // The limits of int would show a default that is clamped or narrowed on its way through the
    // box.
    const int defaults[] = {-1, -2, std::numeric_limits<int>::min(), 0, 1,
                            2,  3,  std::numeric_limits<int>::max()};
    for (const int default_button : defaults) {
        SCOPED_TRACE(default_button);
        testing::VirtualRun run;
        std::optional<int> result;  // every int may be an answer
        run.start([&] {
            run.console.set_screen_mode(0x10);
            result = run.console.alert_box(0, "Weiter?", default_button, "_Ja|_Nein");
            return 0;
        });
        run.run_for_ns(150'000'000);
        EXPECT_FALSE(result.has_value());
        run.machine.type_key(13);
        run.run_for_ns(20'000'000);
        EXPECT_EQ(result, default_button);
    }
}

TEST_F(AlertBoxFlowTest, ABoxWithoutButtonsClosesOnAClick) {
    open(0, "Nur Text", 0, "");
    // In the corner of the screen. A box with a button ignores a click that misses it, but without
    // buttons the click closes the box with 1, as Return does.
    run.machine.click(1, 1);
    run.run_for_ns(20'000'000);
    EXPECT_EQ(result, 1);
}

TEST_F(AlertBoxFlowTest, WaitsForTheMouseButtonToBeReleased) {
    run.machine.move_mouse_later(0, 100, 100, true);
    open(0, "Nur Text", 0, "");
    press(13);
    EXPECT_EQ(result, -1);  // still held: the box does not look at keys yet
    run.machine.move_mouse_later(0, 100, 100, false);
    // No further key is typed: the release alone lets the box go on to its answer.
    run.run_for_ns(20'000'000);
    EXPECT_EQ(result, 1);
}

TEST(AlertBoxRefusalTest, ABoxTooBigReturnsZeroAndShowsNothing) {
    testing::VirtualRun run;
    int result = -1;
    run.start([&] {
        run.console.set_screen_mode(0x10);
        // 80 characters and an icon need 696 pixels, more than the 640 of the screen.
        result = run.console.alert_box(1, std::string(80, 'x'), 1, "OK");
        return 0;
    });
    // No virtual time is run between the start and this check: a refused box answers without
    // waiting, with the same 0 as Esc.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(run.machine.row_text(12), "");
}

}  // namespace
}  // namespace stundenring
