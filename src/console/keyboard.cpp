// The console's keyboard buffer and the key poll.
#include "console/console.h"
#include "console/scan_codes.h"

namespace stundenring {

namespace {

// The idle time a poll hands back in a loop that does nothing but poll (the menu's); input
// wakes it at once. Longer than a display frame, so that the machine shows a change before it
// sleeps, and long enough that such a loop wakes only 25 times a second: a wake costs a
// terminal about 60 us and a window about 110 us of a core, nearly all of it the kernel's and
// SDL's.
constexpr std::int64_t poll_idle_ns = 40'000'000;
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
        idle_until(machine_.monotonic_ns() + key_wait_ns);
    const Key key = keyboard_.front();
    keyboard_.pop_front();
    return key;
}

void Console::present_frame() {
    idle_until(machine_.monotonic_ns() + frame_ns);
}

std::string Console::poll_key() {
    // A key typed meanwhile is taken at once. A loop that waited since its last poll (the main
    // cycle pauses) only takes what has arrived, so that it reads the clock when it would have.
    if (keyboard_.empty())
        idle_until(machine_.monotonic_ns() + (waited_since_poll_ ? 0 : poll_idle_ns));
    waited_since_poll_ = false;
    if (keyboard_.empty()) return {};
    const Key key = keyboard_.front();
    keyboard_.pop_front();
    if (key.character != 0) return std::string(1, static_cast<char>(key.character));
    return std::string{'\0', static_cast<char>(key.scan_code)};
}

}  // namespace stundenring
