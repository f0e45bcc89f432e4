// The console's keyboard buffer and the key poll.
#include <algorithm>

#include "console/console.h"
#include "console/scan_codes.h"

namespace stundenring {

namespace {

// After a break, whose pauses the main cycle skips, a poll in a loop that does nothing but poll
// idles this long, so the cycle still moves on at a steady pace of rows.
constexpr std::int64_t break_poll_idle_ns = 40'000'000;

}  // namespace

void Console::key(std::uint8_t character, std::uint8_t scan_code) {
    if (keyboard_.size() >= keyboard_capacity) {
        machine_.beep();  // a full PC keyboard buffer beeps and drops the key
        return;
    }
    keyboard_.push_back(Key{character, scan_code});
    // The toggle belongs to the keyboard: it flips when Insert is pressed, read or not.
    if (character == 0 && scan_code == scan::insert) insert_toggle_ = !insert_toggle_;
}

std::size_t Console::key_room() const {
    const std::size_t used = keyboard_.size();
    return used < keyboard_capacity ? keyboard_capacity - used : keyboard_capacity;
}

void Console::discard_typed_keys() {
    // Keys typed while the program was busy may not have reached the buffer yet: take what
    // has arrived, as often as it fills the buffer, and drop it.
    do {
        keyboard_.clear();
        idle_until(machine_.monotonic_ns());
    } while (!keyboard_.empty());
}

void Console::break_request() {
    break_flag_ = true;
}

void Console::mouse(int x, int y, bool left_button) {
    if (left_button && !mouse_button_) presses_.push_back(Press{x, y});
    if (presses_.size() > keyboard_capacity) presses_.pop_front();
    mouse_x_ = x;
    mouse_y_ = y;
    mouse_button_ = left_button;
}

void Console::end_request(int exit_status) {
    if (!end_status_) end_status_ = exit_status;
}

void Console::idle_until(std::int64_t deadline_ns) {
    machine_.wait(deadline_ns, *this);
    waited_since_poll_ = true;
    if (end_status_) throw ProgramEnd{*end_status_};
}

Console::Key Console::read_key() {
    while (keyboard_.empty())
        idle_until(machine_.monotonic_ns() + input_wait_ns);
    const Key key = keyboard_.front();
    keyboard_.pop_front();
    return key;
}

void Console::present_frame() {
    idle_until(machine_.monotonic_ns() + frame_ns);
}

std::int64_t Console::poll_idle_deadline_ns() {
    const std::int64_t now_ns = machine_.monotonic_ns();
    // Only a poll right after an empty one is in a loop that does nothing but poll (the
    // menu's); the first poll of a screen takes what has arrived.
    if (!last_poll_empty_) return now_ns;
    if (break_flag_) return now_ns + break_poll_idle_ns;
    // Nothing on the screen of such a loop can change before the clock's next second: the
    // hundredths are cut, so this wakes at most 10 ms after it begins.
    const int hundredths = std::clamp(machine_.local_time().time.hundredths, 0, 99);
    return now_ns + (100 - hundredths) * 10'000'000LL;
}

std::string Console::poll_key() {
    // A key typed meanwhile is taken at once, and a key typed during the idle time ends it.
    // Right after a wait (the main cycle pauses) the machine has just delivered what arrived:
    // the poll takes only that, without a call of its own, and the clock is read when it would
    // have been.
    if (keyboard_.empty() && !waited_since_poll_) idle_until(poll_idle_deadline_ns());
    waited_since_poll_ = false;
    last_poll_empty_ = keyboard_.empty();
    if (keyboard_.empty()) return {};
    const Key key = keyboard_.front();
    keyboard_.pop_front();
    if (key.character != 0) return std::string(1, static_cast<char>(key.character));
    return std::string{'\0', static_cast<char>(key.scan_code)};
}

}  // namespace stundenring
