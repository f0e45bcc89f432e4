// Fuzzes the alert box: reading its texts, its size rule, its shortcuts, and showing it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/alert_box.h"
#include "console/console.h"
#include "fuzz_support.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring::fuzz {
namespace {

// The lines a text stands for, counted apart from the parser: "|" splits, "\" escapes.
std::size_t count_lines(std::string_view text) {
    text = text.substr(0, alert_text_limit);
    std::size_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == '|') {
            ++lines;
        }
    }
    return lines;
}

void check_content(const AlertContent& content, std::string_view text, std::string_view buttons,
                   std::uint8_t character) {
    const std::string context = quoted(text) + " / " + quoted(buttons);
    require(content.lines.size() == count_lines(text), "one line for each unescaped |", context);
    require(content.icon >= 0 && content.icon <= 3, "the icon is one of four", context);
    std::size_t label_bytes = 0;
    for (const AlertButton& button : content.buttons) {
        label_bytes += button.label.size();
        require(button.underlined < static_cast<int>(button.label.size()),
                "the underlined byte is in the label", context);
        const std::uint8_t expected =
            button.underlined < 0
                ? 0
                : static_cast<std::uint8_t>(
                      static_cast<std::uint8_t>(button.label[button.underlined]) & ~0x20u);
        require(button.shortcut == expected, "the shortcut is the underlined byte, upper case",
                context);
    }
    require(label_bytes <= alert_buttons_limit, "labels come from the first 240 bytes", context);

    for (const int cell_height : {14, 16}) {
        if (const auto size = alert_size(content, cell_height)) {
            require(content.lines.size() <= alert_max_lines, "a shown box has at most 16 lines",
                    context);
            require(size->width < 631 && size->width >= 16 && size->height > 0,
                    "a shown box fits across the screen", context);
        }
    }
    const int chosen = alert_shortcut_button(content, character);
    require(chosen >= 0 && chosen <= static_cast<int>(content.buttons.size()),
            "a shortcut chooses one of the buttons or none", context);
    if (chosen > 0) {
        require(
            content.buttons[static_cast<std::size_t>(chosen - 1)].shortcut == (character & ~0x20u),
            "the chosen button has the key as its shortcut", context);
    }
}

struct Screen {
    VirtualMachine machine;
    Console console{machine};
};

// Shows the box over some text, closes it with a key or a click, and checks that the screen
// under it comes back as it was.
void check_shown(Screen& screen, Bytes& bytes, int icon, std::string_view text,
                 std::string_view buttons, int default_button) {
    static constexpr int modes[] = {0x10, 0x12, 3};
    screen.console.set_screen_mode(modes[bytes.byte() % 3]);
    screen.console.set_color(bytes.byte());
    // Something to cover, without the control bytes that would move or beep.
    std::string under(text.substr(0, 80));
    for (char& c : under)
        c = static_cast<std::uint8_t>(c) < 32 ? '.' : c;
    for (int row = 1; row <= 25; row += 3)
        screen.console.print_at(1, row, {under});
    const std::vector<std::uint8_t> before = screen.console.screen().pixels;

    const AlertContent content = parse_alert(icon, text, buttons);
    const auto size = alert_size(content, screen.console.screen().cell_height);
    const std::uint8_t how = bytes.byte();
    const std::uint8_t character = bytes.byte();
    if (size) {
        // A key, or a click anywhere; Esc afterwards so that a miss still closes the box.
        if (how % 2 == 0) {
            screen.machine.type_key(character, character == 0 ? bytes.byte() : 0);
        } else {
            const int x = bytes.word() % 700 - 30;
            screen.machine.click(x, bytes.word() % 520 - 20);
        }
        screen.machine.type_key_later(50'000'000, 27);
    }
    const int result = screen.console.alert_box(icon, text, default_button, buttons);
    const auto n = static_cast<int>(content.buttons.size());
    const std::string context = quoted(text) + " / " + quoted(buttons);
    require(size || result == 0, "a box too big to show answers 0", context);
    require((result >= 0 && result <= std::max(n, 1)) || result == default_button,
            "the answer is a button, 0, or the default", context);
    require(screen.console.screen().pixels == before, "the screen under the box comes back",
            context);
    // Whatever the box did not take must not reach the next input.
    screen.machine.advance_ns(100'000'000);
    while (!screen.console.poll_key().empty()) {
    }
}

}  // namespace
}  // namespace stundenring::fuzz

// Input: icon, default button, a key for the shortcut check, where the text ends, whether the
// box is shown, eight bytes for how it is drawn and closed, then the text and the buttons.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stundenring;
    fuzz::Bytes bytes(data, size);
    const int icon = static_cast<std::int8_t>(bytes.byte());
    const int default_button = static_cast<std::int8_t>(bytes.byte());
    const std::uint8_t character = bytes.byte();
    const std::uint16_t split = bytes.word();
    const std::uint8_t shown = bytes.byte();
    std::string_view rest = bytes.rest();
    const std::string_view draw_bytes = rest.substr(0, std::min<std::size_t>(rest.size(), 8));
    rest.remove_prefix(draw_bytes.size());
    const std::size_t text_size = rest.empty() ? 0 : split % (rest.size() + 1);
    const std::string_view text = rest.substr(0, text_size);
    const std::string_view buttons = rest.substr(text_size);

    const AlertContent content = parse_alert(icon, text, buttons);
    fuzz::check_content(content, text, buttons, character);

    // Showing costs a screen's worth of pixels: for one input in four.
    if (shown % 4 == 0) {
        static const auto screen = std::make_unique<fuzz::Screen>();
        fuzz::Bytes draw(reinterpret_cast<const std::uint8_t*>(draw_bytes.data()),
                         draw_bytes.size());
        fuzz::check_shown(*screen, draw, icon, text, buttons, default_button);
    }
    return 0;
}
