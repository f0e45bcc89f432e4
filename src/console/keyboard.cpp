// The console's keyboard buffer and the key poll.
#include "console/console.h"
#include "console/scan_codes.h"

namespace stundenring {

namespace {

// The idle time one poll hands back: short enough that a spinning loop still reacts at once.
constexpr std::int64_t poll_idle_ns = 1'000'000;
// A blocking read sleeps this long at a time; input wakes it at once.
constexpr std::int64_t key_wait_ns = 1'000'000'000;
constexpr std::int64_t frame_ns = 1'000'000'000 / 60;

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
    if (end_status_) throw ProgramEnd{*end_status_};
}

Console::Key Console::read_key() {
    while (keyboard_.empty())
        idle_until(machine_.monotonic_ns() + key_wait_ns);
    const Key key = keyboard_.front();
    keyboard_.pop_front();
    return key;
}

void Console::present_frame() {
    idle_until(machine_.monotonic_ns() + frame_ns);
}

std::string Console::poll_key() {
    idle_until(machine_.monotonic_ns() + poll_idle_ns);
    if (keyboard_.empty()) return {};
    const Key key = keyboard_.front();
    keyboard_.pop_front();
    if (key.character != 0) return std::string(1, static_cast<char>(key.character));
    return std::string{'\0', static_cast<char>(key.scan_code)};
}

}  // namespace stundenring
