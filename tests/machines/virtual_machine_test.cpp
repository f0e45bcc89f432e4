// The virtual machine's actions: where in a program's waits a test acts at an instant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machines/virtual/virtual_machine.h"

namespace stundenring {
namespace {

// Notes what reaches the program, and when, in ns from the start.
class NotingSink final : public InputSink {
public:
    explicit NotingSink(VirtualMachine& machine) : machine_(machine), start_ns_(machine.now_ns()) {}
    void key(std::uint8_t character, std::uint8_t) override {
        note(std::string("key ") + static_cast<char>(character));
    }
    std::size_t key_room() const override { return 16; }
    void break_request() override { note("break"); }
    void mouse(int, int, bool) override {}
    void end_request(int) override {}
    void clock_step() override { note("clock step"); }

    void note(const std::string& what) {
        notes.push_back(what + " at " + std::to_string(machine_.now_ns() - start_ns_));
    }
    std::int64_t start_ns() const { return start_ns_; }
    std::vector<std::string> notes;

private:
    VirtualMachine& machine_;
    std::int64_t start_ns_;
};

TEST(VirtualMachineTest, AnActionRunsOnceTheProgramWaitsPastItsInstant) {
    VirtualMachine machine;
    NotingSink program(machine);
    machine.type_key_later(100, 'a');
    machine.act_later(100, [&] {
        program.note("step");
        machine.step_wall_clock(1);
    });
    machine.act_later(100, [&] {
        program.note("end");
        machine.shut_down();
    });
    // A wait until the instant does not pass it: the key due then comes, the actions wait.
    machine.wait(program.start_ns() + 100, program);
    program.note("awake");
    // The next wait would pass it: the actions run in their order, the step is heard at once,
    // and the second ends the program.
    machine.wait(program.start_ns() + 300, program);
    EXPECT_THROW(machine.wait(program.start_ns() + 300, program), VirtualMachine::Shutdown);
    EXPECT_EQ(program.notes,
              (std::vector<std::string>{"key a at 100", "awake at 100", "step at 100",
                                        "clock step at 100", "end at 100"}));
}

}  // namespace
}  // namespace stundenring
