// The console's keyboard buffer and the key poll.
#include "console/console.h"
#include "console/scan_codes.h"

namespace stundenring {

void Console::key(std::uint8_t character, std::uint8_t scan_code) {
    if (keyboard_.size() >= keyboard_capacity) {
        machine_.beep();  // a full PC keyboard buffer beeps and drops the key
        return;
    }
    keyboard_.push_back(Key{character, scan_code});
    // The toggle belongs to the keyboard: it flips when Insert is pressed, read or not.
    if (character == 0 && scan_code == scan::insert) insert_toggle_ = !insert_toggle_;
}

void Console::arrived(std::span<const InputEvent> events) {
    input_queue_.add(events);
    take_queued_input();
}

void Console::take_queued_input() {
    while (const std::optional<InputEvent> event = input_queue_.take()) {
        switch (event->kind) {
            case InputEvent::key:
            case InputEvent::typed:  // the queue hands a text on one key at a time
                key(event->character, event->scan_code);
                break;
            case InputEvent::mouse:
                mouse(event->x, event->y, event->left_button);
                break;
            case InputEvent::break_request:
                break_request();
                break;
        }
    }
}

void Console::discard_typed_keys() {
    // Keys typed while the program was busy may not have reached the buffer yet: take what
    // has arrived, as often as it fills the buffer, and drop it.
    do {
        keyboard_.clear();
        wait_until(machine_.monotonic_ns());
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

Console::Key Console::read_key() {
    while (keyboard_.empty())
        wait_for_input();
    const Key key = keyboard_.front();
    keyboard_.pop_front();
    return key;
}

std::string Console::poll_key() {
    // A key typed meanwhile is taken at once, and a key typed during the idle time ends it.
    wait_before_poll();
    if (keyboard_.empty()) return {};
    const Key key = keyboard_.front();
    keyboard_.pop_front();
    if (key.character != 0) return std::string(1, static_cast<char>(key.character));
    return std::string{'\0', static_cast<char>(key.scan_code)};
}

}  // namespace stundenring
