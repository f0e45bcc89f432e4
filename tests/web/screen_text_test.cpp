// The page's text layer read from the real screens, as a screen reader gets them.
#include "machines/web/screen_text.h"

#include <gtest/gtest.h>

#include "support/virtual_program.h"

namespace stundenring::web {
namespace {

using testing::VirtualProgram;
using Kind = ScreenText::Kind;

// Runs the program on a virtual machine, types keys into it and checks what the text layer reads
// from the screen then showing. text_of() turns the current framebuffer into a ScreenText, whose
// kind says which of its fields matter. Within a test the steps build on each other, because the
// program keeps its place in menus and prompts between them. The fingerprint test instead compares
// hashes of whole screens, and the JSON test fills a ScreenText by hand. Times are virtual
// nanoseconds, so this constant turns milliseconds into them.
constexpr std::int64_t ms = 1'000'000;

ScreenText text_of(const VirtualProgram& program) {
    return read_screen_text(program.machine.screen());
}

TEST(ScreenTextTest, TheOverviewIsItsHeadingAndTwentyTwoPlacesInReadingOrder) {
    VirtualProgram program;  // 24.12.1995 14:07:31
    // The city rows appear one after another over several passes; a run too short would leave
    // places missing from the text.
    program.run_passes(30);
    const ScreenText text = text_of(program);
    EXPECT_EQ(text.kind, Kind::overview);
    EXPECT_EQ(text.heading, "24.12.1995 14:07") << "no seconds: they would change every second";
    EXPECT_EQ(text.hint, "Menue?=LEERTASTE");
    // ASSERT, not EXPECT: the lines below index up to places[21], which a shorter list would not
    // have.
    ASSERT_EQ(text.places.size(), 22u);
    EXPECT_EQ(text.places[0], (PlaceText{"New York", "8.07", ""}));
    EXPECT_EQ(text.places[2], (PlaceText{"Rio de Janairo", "10.07", ""}));
    EXPECT_EQ(text.places[5], (PlaceText{"Berlin", "14.07", ""}));
    EXPECT_EQ(text.places[11].label, "Nairobi") << "the right block after the left";
    EXPECT_EQ(text.places[21].label, "Denver");
    EXPECT_TRUE(text.lines.empty());
    // The copy is the printer's page: title, rule, the two blocks side by side, rule.
    EXPECT_TRUE(shows_overview(program.machine.screen()));
    const std::string copy = overview_copy(program.machine.screen());
    // The expected start stops after the minutes' colon, so the check does not depend on how many
    // seconds the passes took.
    EXPECT_TRUE(copy.starts_with(" STUNDENRING" + std::string(44, ' ') + "24.12.1995   14:07:"))
        << copy;
    EXPECT_NE(copy.find("\nNew York............  8.07"), std::string::npos) << copy;
    EXPECT_EQ(std::count(copy.begin(), copy.end(), '\n'), 16);
}

// One program is led through the menu, the date and time prompts, the overview, the own-time run
// and the farewell box. Each step starts on the screen the one before left, so a key added or
// removed shifts everything after it.
TEST(ScreenTextTest, TheMenuThePromptsAndTheFarewellBox) {
    VirtualProgram program;
    program.run_passes(3);
    program.type(" ");
    ScreenText text = text_of(program);
    EXPECT_EQ(text.kind, Kind::menu);
    EXPECT_EQ(text.hint, "Bitte ausw\u00e4hlen!");
    EXPECT_EQ(text.lines, (std::vector<std::string>{
                              "Auswahlmenue", "1 = Stundenring, \u00dcbersicht",
                              "2 = Stundenring, Zeit selbst eingeben",
                              "3 = Systemzeit und -Datum \u00e4ndern",
                              "4 = Stundenring \u00dcbersicht drucken", "0 = Programm beenden"}));
    EXPECT_TRUE(text.places.empty());

    program.type("3");
    text = text_of(program);
    EXPECT_EQ(text.kind, Kind::prompt);
    EXPECT_EQ(text.prompt, "NEUES DATUM >>>");
    EXPECT_EQ(text.typed, "");
    EXPECT_EQ(text.lines.front(), "\u00c4ndern von Systemdatum und -Uhrzeit des PC");
    // No Return yet: the half-typed date must show up as typed. The 95 below completes it to
    // 24.12.1995, and its Return moves on to the time prompt, where typed is empty again.
    program.type("24.12.19");
    EXPECT_EQ(text_of(program).typed, "24.12.19") << "what is typed is read back";
    program.type_line("95");
    text = text_of(program);
    EXPECT_EQ(text.prompt, "NEUE UHRZEIT >>");
    EXPECT_EQ(text.typed, "");
    // An empty line answers the time prompt too, and the overview comes back.
    program.type_line("");
    program.run_for_ns(100 * ms);
    EXPECT_EQ(text_of(program).kind, Kind::overview);

    // The space opens the menu from the overview and the 2 picks the own-time entry, so both keys
    // are needed here.
    program.type(" 2");
    text = text_of(program);
    EXPECT_EQ(text.kind, Kind::prompt);
    EXPECT_EQ(text.prompt, "Bitte neue Zeit eingeben STUNDE =");
    program.type_line("12");
    EXPECT_EQ(text_of(program).prompt, "MINUTEN =");
    program.type_line("34");
    program.run_passes(40);
    text = text_of(program);
    EXPECT_EQ(text.kind, Kind::overview);
    EXPECT_EQ(text.hint, "BITTE WARTEN !!!");
    EXPECT_EQ(text.lines, (std::vector<std::string>{"Angenommene Ortszeit (MEZ): 12:34"}));
    // The time entered counts as MEZ, so Berlin shows 12.34 itself.
    EXPECT_EQ(text.places[5], (PlaceText{"Berlin", "12.34", ""}));

    // The own-time overview asks the user to wait, so thirty virtual seconds pass before the menu
    // is called again.
    program.run_for_ns(30'000 * ms);
    program.type(" 0");
    text = text_of(program);
    EXPECT_EQ(text.kind, Kind::box);
    EXPECT_EQ(text.box_lines,
              (std::vector<std::string>{"Stundenring-Team", "STUNDENRING Version 1,01"}));
    EXPECT_EQ(text.buttons, (std::vector<std::string>{"ENDE"}));
    program.type("\r");
    EXPECT_EQ(text_of(program).kind, Kind::other) << "text mode at the end";
}

TEST(ScreenTextTest, TheFingerprintLeavesOutOnlyTheHeadersSeconds) {
    VirtualProgram program;
    program.run_passes(30);
    // The program starts at 14:07:31, so the passes and the extra second below stay within one
    // minute; a minute change would rightly alter the fingerprint.
    const std::uint64_t before = screen_text_fingerprint(program.machine.screen());
    program.run_for_ns(1000 * ms);
    EXPECT_EQ(screen_text_fingerprint(program.machine.screen()), before)
        << "a second later only the seconds changed";
    // A copy, so the program's own screen stays as it was. It is taken anew before each change, so
    // that every comparison tests one difference alone: a character, the attention place, the line
    // start.
    Framebuffer changed = program.machine.screen();
    changed.cell(72, 0).byte = '9';  // a minute
    EXPECT_NE(screen_text_fingerprint(changed), before);
    changed = program.machine.screen();
    changed.attention.column += 1;
    EXPECT_NE(screen_text_fingerprint(changed), before);
    changed = program.machine.screen();
    changed.line_start = CellPlace{55, 13};
    EXPECT_NE(screen_text_fingerprint(changed), before);
    program.type(" ");
    EXPECT_NE(screen_text_fingerprint(program.machine.screen()), before);
    EXPECT_FALSE(shows_overview(program.machine.screen()));
}

TEST(ScreenTextTest, JsonEscapesAndNamesEveryField) {
    ScreenText text;
    text.kind = Kind::box;
    text.box_lines = {"a \"quoted\" \\ line"};
    text.buttons = {"OK"};
    text.places = {{"New York", "8.07", "+1"}};
    text.hint = "x\ny";
    EXPECT_EQ(screen_text_json(text),
              "{\"kind\":\"box\",\"heading\":\"\",\"lines\":[],\"places\":[[\"New York\","
              "\"8.07\",\"+1\"]],\"prompt\":\"\",\"typed\":\"\",\"boxLines\":[\"a \\\"quoted\\\" "
              "\\\\ line\"],\"buttons\":[\"OK\"],\"hint\":\"x\\u000ay\"}");
}

}  // namespace
}  // namespace stundenring::web
