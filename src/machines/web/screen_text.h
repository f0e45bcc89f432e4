// The screen as a screen reader takes it: what the page's text layer beside the canvas holds,
// read from the framebuffer's cells alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/framebuffer.h"

namespace stundenring::web {

// One place of the overview: its label without the dots, its time, its day marker ("+1").
struct PlaceText {
    std::string label;
    std::string time;
    std::string marker;
    bool operator==(const PlaceText&) const = default;
};

// Texts in UTF-8, blanks runs kept as the screen shows them only inside the overview's copy.
struct ScreenText {
    enum class Kind { other, overview, menu, prompt, box };
    Kind kind = Kind::other;
    // The header's date and time to the minute ("31.12.2026 22:31"): its seconds would make the
    // text change every second.
    std::string heading;
    // The screen's own lines besides the frame and the places, top to bottom: the own time's
    // banner, the menu's items, the explanation of an input screen.
    std::vector<std::string> lines;
    std::vector<PlaceText> places;
    // A line input: the text before its line on the row, and the line typed so far.
    std::string prompt;
    std::string typed;
    // An alert box: its lines and its buttons.
    std::vector<std::string> box_lines;
    std::vector<std::string> buttons;
    // The red hint under the screen ("Menue?=LEERTASTE").
    std::string hint;
    bool operator==(const ScreenText&) const = default;
};

ScreenText read_screen_text(const Framebuffer& screen);

// What the text can depend on, as one number: every cell but the header's seconds, the
// attention and where a typed line begins. Cheap enough for every frame, where reading the
// text is not.
std::uint64_t screen_text_fingerprint(const Framebuffer& screen);

// Whether the screen is the overview (the live one or an own-time run).
bool shows_overview(const Framebuffer& screen);
// The overview's rows as the printer gets them, in UTF-8: title with date and time, the rule,
// the two blocks of places side by side, the rule.
std::string overview_copy(const Framebuffer& screen);

// The text as one JSON object for the page, with the field names of ScreenText.
std::string screen_text_json(const ScreenText& text);

}  // namespace stundenring::web
