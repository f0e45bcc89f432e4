// The keyboard buffer against a machine whose keys wait in the system's queue, as a terminal's
// do: the room it offers, pastes into a line, and the alert box's discard.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "machines/virtual/virtual_machine.h"
#include "support/forwarding_machine.h"

namespace stundenring {
namespace {

// The virtual machine's clock and screen, but typed keys wait in a queue, and each wait hands
// over no more of them than the console has room for. Keys typed `later` come when the
// program next sleeps: a wait whose deadline has passed only takes what has arrived.
class QueueMachine final : public testing::ForwardingMachine {
public:
    std::deque<std::uint8_t> typed;
    std::deque<std::uint8_t> later;
    std::vector<std::size_t> rooms;  // what the console offered at each wait

    void wait(std::int64_t deadline_ns, InputSink& input) override {
        const std::size_t room = input.key_room();
        rooms.push_back(room);
        if (typed.empty() && deadline_ns > inner_.now_ns()) {
            typed.swap(later);
            if (typed.empty()) inner_.advance_ns(deadline_ns - inner_.now_ns());
        }
        for (std::size_t i = 0; i < room && !typed.empty(); ++i) {
            input.key(typed.front(), 0);
            typed.pop_front();
        }
    }
};

std::string pattern(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('A' + i % 26);
    return text;
}

TEST(KeyboardTest, PastesIntoALineArriveWholeAndInOrder) {
    for (const std::size_t length : {65, 100, 255, 256, 10'000}) {
        SCOPED_TRACE(length);
        QueueMachine machine;
        Console console{machine};
        console.set_screen_mode(0x10);
        const std::string pasted = pattern(length) + "\r";
        machine.typed.assign(pasted.begin(), pasted.end());
        std::string line;
        console.input_line(line);
        EXPECT_EQ(line, pattern(std::min<std::size_t>(length, 255)));
        EXPECT_TRUE(machine.typed.empty());  // the Return after the paste ended the line
        EXPECT_EQ(machine.beep_count(), static_cast<int>(length > 255 ? length - 255 : 0));
        for (const std::size_t room : machine.rooms) {
            EXPECT_GT(room, 0u);
            EXPECT_LE(room, Console::keyboard_capacity);
        }
    }
}

TEST(KeyboardTest, RoomIsWhatTheBufferHoldsFreeAndAFullOneDropsWithABeep) {
    QueueMachine machine;
    Console console{machine};
    machine.typed.assign(70, 'a');
    EXPECT_EQ(console.poll_key(), "a");  // 64 taken, 6 still wait in the system
    EXPECT_EQ(machine.typed.size(), 6u);
    // A pause: one free place takes one more key; then the buffer is full, the program is
    // not reading, and the rest is dropped.
    console.pause_ticks(1);
    ASSERT_GE(machine.rooms.size(), 3u);
    EXPECT_EQ(std::vector<std::size_t>(machine.rooms.begin(), machine.rooms.begin() + 3),
              (std::vector<std::size_t>{64, 1, 64}));
    EXPECT_TRUE(machine.typed.empty());
    EXPECT_EQ(machine.beep_count(), 5);
    int left = 0;
    while (!console.poll_key().empty())
        ++left;
    EXPECT_EQ(left, static_cast<int>(Console::keyboard_capacity));
}

TEST(KeyboardTest, TheAlertBoxDropsEverythingTypedBeforeItOpened) {
    for (const std::size_t typed : {1, 64, 65, 200}) {
        SCOPED_TRACE(typed);
        QueueMachine machine;
        Console console{machine};
        console.set_screen_mode(0x10);
        machine.typed.assign(typed, '\r');
        machine.later = {27};  // Esc, typed once the box is open
        EXPECT_EQ(console.alert_box(1, "Drucker nicht bereit", 1, "OK"), 0);
        EXPECT_TRUE(machine.typed.empty() && machine.later.empty());
    }
}

}  // namespace
}  // namespace stundenring
