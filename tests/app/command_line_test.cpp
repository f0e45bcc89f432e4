// The command line: help, version, the run's options, and everything else refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace stundenring {
namespace {

// Runs read_command_line over argument lists and compares its answer: whether the program runs,
// the exit status, the two texts and the options. The table-driven tests declare their own Case
// type and loop over the rows, with a trace that names the arguments of a failing row. Expected
// texts are compared as beginnings, so an empty expectation matches any text. joined builds the
// trace for two of the tests and puts quotes around each argument, so that an empty one can still
// be seen.
std::string joined(const std::vector<std::string_view>& arguments) {
    // Stays only for an empty list: the first argument replaces it, and later ones are appended
    // after a space.
    std::string text = "(none)";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        text = (i == 0 ? "" : text + " ") + "'" + std::string(arguments[i]) + "'";
    return text;
}

// The rows also fix what wins. A help request beats a version request in either order, and a
// question beats an unknown option, even one that stands before it: --bogus Berlin --help still
// exits with 0. After -- nothing is read as an option any more, so --help there is an unexpected
// argument and gives status 2.
TEST(CommandLineTest, AnswersHelpAndVersionTakesTheRunOptionsAndRefusesTheRest) {
    constexpr auto automatic = Presentation::automatic;
    constexpr auto terminal = Presentation::terminal;
    constexpr auto window = Presentation::window;
    // The options are filled by position: presentation, true zones, plain. So {terminal, false,
    // true} means the terminal, no true zones and plain output, and members left out keep their
    // defaults. A new member of RunOptions placed before these would shift the rows' values.
    struct Case {
        std::vector<std::string_view> arguments;
        bool run_program;
        int exit_status;
        std::string_view output_start;
        std::string_view error_start;
        RunOptions options;
    };
    // --plain by itself already selects the terminal, so --terminal beside it changes nothing,
    // while --window beside it is refused in either order. The same option given twice, as
    // --window is here, counts as given once.
    const Case cases[] = {
        {{}, true, 0, "", "", {automatic}},
        {{"--help"}, false, 0, "Aufruf/Usage: stundenring", "", {}},
        {{"-h"}, false, 0, "Aufruf/Usage: stundenring", "", {}},
        {{"--version"}, false, 0, "stundenring 1.01\n", "", {}},
        {{"-V"}, false, 0, "stundenring 1.01\n", "", {}},
        {{"--terminal"}, true, 0, "", "", {terminal}},
        {{"--window"}, true, 0, "", "", {window}},
        {{"--window", "--window"}, true, 0, "", "", {window}},
        {{"--terminal", "--true-zones"}, true, 0, "", "", {terminal, true}},
        {{"--true-zones", "--window"}, true, 0, "", "", {window, true}},
        {{"--plain"}, true, 0, "", "", {terminal, false, true}},
        {{"--terminal", "--plain"}, true, 0, "", "", {terminal, false, true}},
        {{"--plain", "--window"},
         false,
         2,
         "",
         "stundenring: --plain und --window schließen einander aus / --plain and --window "
         "exclude each other",
         {}},
        {{"--window", "--plain"},
         false,
         2,
         "",
         "stundenring: --plain und --window schließen einander aus / --plain and --window "
         "exclude each other",
         {}},
        {{"--terminal", "--window"},
         false,
         2,
         "",
         "stundenring: --terminal und --window schließen einander aus / --terminal and --window "
         "exclude each other",
         {}},
        {{"--window", "--terminal"},
         false,
         2,
         "",
         "stundenring: --terminal und --window schließen einander aus / --terminal and --window "
         "exclude each other",
         {}},
        {{"-x"}, false, 2, "", "stundenring: unbekannte Option '-x' / unknown option '-x'", {}},
        {{"-hV"}, false, 2, "", "stundenring: unbekannte Option '-hV' / unknown option '-hV'", {}},
        {{"--term"},
         false,
         2,
         "",
         "stundenring: unbekannte Option '--term' / unknown option '--term'",
         {}},
        {{"--terminal", "-x"},
         false,
         2,
         "",
         "stundenring: unbekannte Option '-x' / unknown option '-x'",
         {}},
        {{"Berlin"},
         false,
         2,
         "",
         "stundenring: unerwartetes Argument 'Berlin' / unexpected argument 'Berlin'",
         {}},
        {{"--window", "Berlin"},
         false,
         2,
         "",
         "stundenring: unerwartetes Argument 'Berlin' / unexpected argument 'Berlin'",
         {}},
        {{"--help", "--version"}, false, 0, "Aufruf/Usage: stundenring", "", {}},
        {{"--version", "-h"}, false, 0, "Aufruf/Usage: stundenring", "", {}},
        {{"-h", "--terminal"}, false, 0, "Aufruf/Usage: stundenring", "", {}},
        {{"--bogus", "Berlin", "--help"}, false, 0, "Aufruf/Usage: stundenring", "", {}},
        {{"--window", "-V"}, false, 0, "stundenring 1.01\n", "", {}},
        {{"-V", "-x"}, false, 0, "stundenring 1.01\n", "", {}},
        {{"--"}, true, 0, "", "", {automatic}},
        {{"--window", "--"}, true, 0, "", "", {window}},
        {{"--", "--help"},
         false,
         2,
         "",
         "stundenring: unerwartetes Argument '--help' / unexpected argument '--help'",
         {}},
        {{"--", "--"}, false, 2, "", "stundenring: unerwartetes Argument '--'", {}},
        {{""}, false, 2, "", "stundenring: unerwartetes Argument '' / unexpected argument ''", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const CommandLineAnswer answer = read_command_line(c.arguments);
        EXPECT_EQ(answer.run_program, c.run_program);
        EXPECT_EQ(answer.exit_status, c.exit_status);
        EXPECT_TRUE(answer.output.starts_with(c.output_start)) << answer.output;
        EXPECT_TRUE(answer.error.starts_with(c.error_start)) << answer.error;
        // The first newline must also be the last character. A non-empty text without any newline
        // fails too, because find then returns npos, which is not size() - 1.
        if (!c.error_start.empty()) {
            EXPECT_EQ(answer.error.find('\n'), answer.error.size() - 1) << "one line";
        }
        // In rows that do not run, {} is only a filler, so their options are not compared.
        if (c.run_program) {
            EXPECT_EQ(answer.options, c.options);
        }
    }
}

// Unlike the test above, this one checks the option in rows that do not run as well: once a line
// is refused or answered with the help, true_zones must be false, even when --true-zones came
// before the argument that decided it.
TEST(CommandLineTest, TrueZonesIsAnOptionOfTheRun) {
    struct Case {
        std::vector<std::string_view> arguments;
        bool run_program;
        bool true_zones;
        std::string_view error_start;
    };
    // --true-zone shows that a shortened name is not completed to the option it resembles but
    // refused as unknown.
    const Case cases[] = {
        {{}, true, false, ""},
        {{"--true-zones"}, true, true, ""},
        {{"--true-zones", "--true-zones"}, true, true, ""},
        {{"--true-zones", "-x"},
         false,
         false,
         "stundenring: unbekannte Option '-x' / unknown option '-x'"},
        {{"Berlin", "--true-zones"},
         false,
         false,
         "stundenring: unerwartetes Argument 'Berlin' / unexpected argument 'Berlin'"},
        {{"--true-zones", "--help"}, false, false, ""},
        {{"--true-zone"},
         false,
         false,
         "stundenring: unbekannte Option '--true-zone' / unknown option '--true-zone'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLineAnswer answer = read_command_line(c.arguments);
        EXPECT_EQ(answer.run_program, c.run_program);
        EXPECT_EQ(answer.options.true_zones, c.true_zones);
        // The status follows from the expected error: 0 for a run or an answered question, 2 for a
        // refusal.
        EXPECT_EQ(answer.exit_status, c.error_start.empty() ? 0 : 2);
        EXPECT_TRUE(answer.error.starts_with(c.error_start)) << answer.error;
    }
    EXPECT_NE(
        read_command_line(std::vector<std::string_view>{"--help"}).output.find("--true-zones"),
        std::string::npos);
}

// --places takes its file from the next argument or from behind an equals sign. The next argument
// is taken whatever it looks like, so --terminal and even --help become file names there. Of
// several files the last one wins, a missing or empty name is refused, and --no-places is refused
// beside --places in either order.
TEST(CommandLineTest, PlacesOptionsNameTheFileOrRefuseItAndWritePlacesAnswers) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::optional<std::string> places_file;
        bool no_places;
        std::string_view error_start;
    };
    const Case cases[] = {
        {{}, std::nullopt, false, ""},
        {{"--places", "orte"}, "orte", false, ""},
        {{"--places=orte"}, "orte", false, ""},
        {{"--places", "--terminal"}, "--terminal", false, ""},
        {{"--terminal", "--places", "a", "--places", "b"}, "b", false, ""},
        {{"--no-places", "--true-zones"}, std::nullopt, true, ""},
        {{"--places"}, std::nullopt, false, "stundenring: --places ohne Datei / --places without"},
        {{"--places="}, std::nullopt, false, "stundenring: --places mit leerem Dateinamen"},
        {{"--places", ""}, std::nullopt, false, "stundenring: --places mit leerem Dateinamen"},
        {{"--places", "orte", "--no-places"},
         std::nullopt,
         false,
         "stundenring: --places und --no-places schlie\xC3\x9F"
         "en einander aus / --places and "
         "--no-places exclude each other"},
        {{"--no-places", "--places=orte"}, std::nullopt, false, "stundenring: --places und"},
        {{"--places", "--help"}, "--help", false, ""},  // a file's name, no question
        {{"--", "--places", "orte"}, std::nullopt, false, "stundenring: unerwartetes Argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const CommandLineAnswer answer = read_command_line(c.arguments);
        // The table holds only runs and refusals, so an empty error_start also says that the
        // program is to run. Questions such as --write-places, which neither run nor fail, are
        // therefore checked below the loop.
        EXPECT_EQ(answer.run_program, c.error_start.empty());
        EXPECT_TRUE(answer.error.starts_with(c.error_start)) << answer.error;
        // A refused row's file and flag are fillers; --places orte --no-places, for one, makes no
        // promise about which of the two is left in the options.
        if (answer.run_program) {
            EXPECT_EQ(answer.options.places_file, c.places_file);
            EXPECT_EQ(answer.options.no_places, c.no_places);
        }
    }
    // --write-places is answered like a question: the list goes to the output, the status is 0 and
    // the program does not run.
    const CommandLineAnswer written =
        read_command_line(std::vector<std::string_view>{"--write-places"});
    EXPECT_FALSE(written.run_program);
    EXPECT_EQ(written.exit_status, 0);
    // The newlines at both ends of the searched text make it a whole line, so the zone, the blanks
    // between and the label must match exactly.
    EXPECT_NE(written.output.find("\nEurope/Berlin         Berlin\n"), std::string::npos)
        << written.output;
    // A question wins over the run's options, and the help over the old places.
    EXPECT_EQ(
        read_command_line(std::vector<std::string_view>{"--terminal", "--write-places"}).output,
        written.output);
    EXPECT_TRUE(read_command_line(std::vector<std::string_view>{"--write-places", "-h"})
                    .output.starts_with("Aufruf/Usage:"));
    const std::string help = read_command_line(std::vector<std::string_view>{"--help"}).output;
    // FILE belongs to the searched text: the help has to show that --places takes a value.
    for (const char* option : {"--places FILE", "--no-places", "--write-places"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// Both limits are checked on the text itself, so a new option in the help has to fit in without a
// 24th line or a line over 80 characters.
TEST(CommandLineTest, HelpNamesEveryOptionWithin80ColumnsAnd23Lines) {
    const std::vector<std::string_view> help = {"--help"};
    const std::string text = read_command_line(help).output;
    // So that its top stays on an 80x24 terminal below the command that asked for it.
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 23) << text;
    // Short and long forms are searched as one text, so the help must show them side by side, as
    // in -h, --help.
    for (const char* option :
         {"--terminal", "--plain", "--window", "--true-zones", "-h, --help", "-V, --version"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
    // Bytes, not columns: the help is ASCII.
    std::size_t line_start = 0;
    // Relies on a newline at the end of the text: the last step then sets line_start to
    // text.size(), which ends the loop. The newline itself is not counted, so a line of exactly 80
    // characters passes.
    while (line_start < text.size()) {
        const std::size_t line_end = text.find('\n', line_start);
        EXPECT_LE(line_end - line_start, 80u) << text.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
    }
}

}  // namespace
}  // namespace stundenring
