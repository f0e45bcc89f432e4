// The console's input queue: what a wait hands on of what the machines handed over, and the
// keyboard against a machine that hands over everything at once, as the window and page do.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/input_queue.h"
#include "machines/virtual/virtual_machine.h"
#include "support/forwarding_machine.h"

namespace stundenring {
namespace {

InputEvent key(char character) {
    return {InputEvent::key, static_cast<std::uint8_t>(character)};
}
InputEvent typed(std::string text) {
    return {InputEvent::typed, 0, 0, 0, 0, false, std::move(text)};
}
InputEvent mouse(int x, int y, bool left_button) {
    return {InputEvent::mouse, 0, 0, x, y, left_button};
}
InputEvent break_request() {
    return {InputEvent::break_request};
}

// What a wait handed on, one word each: a key's character, m(x,y,button) and "!" for a break.
std::string take_all(InputQueue& queue) {
    std::string taken;
    while (const auto event = queue.take()) {
        if (!taken.empty()) taken += ' ';
        switch (event->kind) {
            case InputEvent::key:
            case InputEvent::typed:
                taken += static_cast<char>(event->character);
                break;
            case InputEvent::mouse:
                taken += "m(" + std::to_string(event->x) + "," + std::to_string(event->y) + "," +
                         (event->left_button ? "1" : "0") + ")";
                break;
            case InputEvent::break_request:
                taken += '!';
                break;
        }
    }
    return taken;
}

TEST(InputQueueTest, AWaitHandsOnInOrderAsFarAsItsLimitsAllow) {
    struct Wait {
        std::size_t keys;        // what the wait may take
        std::string expected;    // what it handed on
        std::size_t room_after;  // key_room() after it
    };
    struct Case {
        const char* name;
        std::vector<InputEvent> arrived;
        std::vector<Wait> waits;
    };
    std::vector<InputEvent> clicks;  // presses and releases: none is a move
    for (int i = 0; i < 300; ++i)
        clicks.push_back(mouse(i, 0, i % 2 == 0));
    const auto clicks_text = [](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i)
            text += (i > from ? " m(" : "m(") + std::to_string(i) + ",0," +
                    (i % 2 == 0 ? "1" : "0") + ")";
        return text;
    };
    const Case cases[] = {
        {"keys within the room pass at once", {key('a'), key('b')}, {{3, "a b", 1}}},
        {"keys beyond the room wait, in order",
         {key('a'), key('b'), key('c')},
         {{2, "a b", 0}, {5, "c", 4}}},
        {"a paste is split across waits and arrives whole",
         {typed("hello")},
         {{3, "h e l", 0}, {3, "l o", 1}}},
        {"texts in a row are one; an empty one is nothing",
         {typed("ab"), typed(""), typed("cd")},
         {{4, "a b c d", 0}}},
        {"a click and a break behind waiting keys wait behind them",
         {key('a'), key('b'), mouse(1, 2, true), break_request()},
         {{1, "a", 0}, {5, "b m(1,2,1) !", 4}}},
        {"clicks and breaks take no key room",
         {mouse(1, 2, true), break_request(), key('a')},
         {{0, "m(1,2,1) !", 0}, {1, "a", 0}}},
        {"a run of moves keeps its last position; presses and releases stay where they were",
         {key('a'), mouse(1, 1, false), mouse(2, 2, false), mouse(3, 3, true), mouse(4, 4, true),
          mouse(5, 5, true), mouse(6, 6, false)},
         {{0, "", 0}, {9, "a m(2,2,0) m(3,3,1) m(5,5,1) m(6,6,0)", 8}}},
        {"a wait hands on 256 events at most",
         clicks,
         {{1, clicks_text(0, 256), 0}, {1, clicks_text(256, 300), 1}}},
        {"nothing waiting: the room is the wait's", {}, {{7, "", 7}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        InputQueue queue;
        queue.add(test.arrived);
        std::size_t wait = 0;
        for (const Wait& expected : test.waits) {
            SCOPED_TRACE(wait++);
            queue.begin_wait(expected.keys);
            EXPECT_EQ(take_all(queue), expected.expected);
            EXPECT_EQ(queue.key_room(), expected.room_after);
        }
        EXPECT_TRUE(queue.empty());
    }
}

TEST(InputQueueTest, BeyondItsBoundMoreIsLostButATextNever) {
    InputQueue queue;
    const std::vector<InputEvent> keys(InputQueue::queue_limit + 10, key('k'));
    queue.add(keys);
    queue.add(std::vector<InputEvent>{typed(std::string(5000, 't'))});
    std::string taken;
    while (!queue.empty()) {
        queue.begin_wait(64);
        while (const auto event = queue.take())
            taken += static_cast<char>(event->character);
    }
    EXPECT_EQ(taken, std::string(InputQueue::queue_limit, 'k') + std::string(5000, 't'));
}

// The virtual machine's clock and screen, but what was typed is handed over at the next wait
// all at once, without counting, as the window and the page do. Keys typed `later` come when
// the program next sleeps.
class HandingMachine final : public testing::ForwardingMachine {
public:
    std::string typed;
    std::string later;

    void wait(std::int64_t deadline_ns, InputSink& input) override {
        if (typed.empty() && deadline_ns > inner_.now_ns()) {
            typed.swap(later);
            if (typed.empty()) inner_.advance_ns(deadline_ns - inner_.now_ns());
        }
        if (typed.empty()) return;
        const std::vector<InputEvent> arrived{
            InputEvent{InputEvent::typed, 0, 0, 0, 0, false, std::exchange(typed, {})}};
        input.arrived(arrived);
    }
};

std::string pattern(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('A' + i % 26);
    return text;
}

TEST(InputQueueTest, APasteHandedOverWholeArrivesWholeInALine) {
    for (const std::size_t length : {65, 255, 256, 10'000}) {
        SCOPED_TRACE(length);
        HandingMachine machine;
        Console console{machine};
        console.set_screen_mode(0x10);
        machine.typed = pattern(length) + "\r";
        std::string line;
        console.input_line(line);
        EXPECT_EQ(line, pattern(std::min<std::size_t>(length, 255)));
        EXPECT_EQ(machine.beep_count(), static_cast<int>(length > 255 ? length - 255 : 0));
    }
}

TEST(InputQueueTest, AFullBufferDropsWithABeepWhatTheProgramDoesNotRead) {
    HandingMachine machine;
    Console console{machine};
    machine.typed = std::string(70, 'a');
    EXPECT_EQ(console.poll_key(), "a");  // 64 taken, 6 wait with the console
    // A pause: one free place takes one more key; then the buffer is full, the program is
    // not reading, and the rest is dropped.
    console.pause_ticks(1);
    EXPECT_EQ(machine.beep_count(), 5);
    int left = 0;
    while (!console.poll_key().empty())
        ++left;
    EXPECT_EQ(left, static_cast<int>(Console::keyboard_capacity));
}

TEST(InputQueueTest, TheAlertBoxDropsEverythingHandedOverBeforeItOpened) {
    for (const std::size_t count : {1, 64, 65, 200}) {
        SCOPED_TRACE(count);
        HandingMachine machine;
        Console console{machine};
        console.set_screen_mode(0x10);
        machine.typed.assign(count, '\r');
        machine.later.assign(1, 27);  // Esc, typed once the box is open
        EXPECT_EQ(console.alert_box(1, "Drucker nicht bereit", 1, "OK"), 0);
    }
}

}  // namespace
}  // namespace stundenring
