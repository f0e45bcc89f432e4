// The command line: help, version, and everything else refused.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"

namespace stundenring {
namespace {

TEST(CommandLineTest, AnswersHelpAndVersionAndRefusesTheRest) {
    struct Case {
        std::vector<std::string_view> arguments;
        bool run_program;
        int exit_status;
        std::string_view output_start;
        std::string_view error_start;
    };
    const Case cases[] = {
        {{}, true, 0, "", ""},
        {{"--help"}, false, 0, "Aufruf: stundenring", ""},
        {{"--version"}, false, 0, "stundenring 1.01\n", ""},
        {{"-x"}, false, 2, "", "stundenring: unknown option '-x'"},
        {{"Berlin"}, false, 2, "", "stundenring: unexpected argument 'Berlin'"},
        {{"--help", "--version"}, false, 2, "", "stundenring: too many arguments"},
        {{""}, false, 2, "", "stundenring: unexpected argument ''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : std::string(c.arguments[0]));
        const CommandLineAnswer answer = read_command_line(c.arguments);
        EXPECT_EQ(answer.run_program, c.run_program);
        EXPECT_EQ(answer.exit_status, c.exit_status);
        EXPECT_TRUE(answer.output.starts_with(c.output_start)) << answer.output;
        EXPECT_TRUE(answer.error.starts_with(c.error_start)) << answer.error;
        if (!c.error_start.empty()) {
            EXPECT_EQ(answer.error.find('\n'), answer.error.size() - 1) << "one line";
        }
    }
}

TEST(CommandLineTest, TrueZonesIsAnOptionOfTheRun) {
    struct Case {
        std::vector<std::string_view> arguments;
        bool run_program;
        bool true_zones;
        std::string_view error_start;
    };
    const Case cases[] = {
        {{}, true, false, ""},
        {{"--true-zones"}, true, true, ""},
        {{"--true-zones", "--true-zones"}, true, true, ""},
        {{"--true-zones", "-x"}, false, false, "stundenring: unknown option '-x'"},
        {{"Berlin", "--true-zones"}, false, false, "stundenring: unexpected argument 'Berlin'"},
        {{"--true-zones", "--help"}, false, false, "stundenring: too many arguments"},
        {{"--true-zone"}, false, false, "stundenring: unknown option '--true-zone'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLineAnswer answer = read_command_line(c.arguments);
        EXPECT_EQ(answer.run_program, c.run_program);
        EXPECT_EQ(answer.true_zones, c.true_zones);
        EXPECT_EQ(answer.exit_status, c.error_start.empty() ? 0 : 2);
        EXPECT_TRUE(answer.error.starts_with(c.error_start)) << answer.error;
    }
    EXPECT_NE(
        read_command_line(std::vector<std::string_view>{"--help"}).output.find("--true-zones"),
        std::string::npos);
}

}  // namespace
}  // namespace stundenring
