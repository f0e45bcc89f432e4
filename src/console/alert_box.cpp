// The alert box: parsing, size, drawing on the text grid, and its modal input loop.
#include "console/alert_box.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "console/console.h"
#include "console/font.h"
#include "console/scan_codes.h"

namespace stundenring {

namespace {

// Shows a modal message box over the current screen and returns the number of the chosen button,
// counted from 1. Free functions turn the texts into an AlertContent, measure it, place it and
// interpret clicks and keys without touching the screen; Console members draw and wait.
// Console::alert_box ties them together: parse, size, geometry, save what lies beneath, draw, wait
// for an answer, restore. The geometry must come from the same content and cell height as the
// size, because drawing and hit testing both rely on it. Key and mouse input reaches the loop
// through the console's queues.
constexpr std::uint8_t black = 0, red = 4, grey = 7, yellow = 14, light_cyan = 11, white = 15;
constexpr int bevel = 2;

}  // namespace

AlertContent parse_alert(int icon, std::string_view text, std::string_view buttons) {
    AlertContent content;
    // Only the low two bits count, so 4 gives no icon and 5 gives icon 1.
    content.icon = icon & 3;
    text = text.substr(0, alert_text_limit);
    buttons = buttons.substr(0, alert_buttons_limit);

    // There is at least one line, even for an empty text. As an example, the bytes a\|b|c give the
    // two lines "a|b" and "c".
    content.lines.emplace_back();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that is the last byte, also after the cut to the limit, has nothing to
        // protect and is kept as text.
        if (text[i] == '\\' && i + 1 < text.size()) {
            content.lines.back() += text[++i];
        } else if (text[i] == '|') {
            content.lines.emplace_back();
        } else {
            content.lines.back() += text[i];
        }
    }

    if (buttons.empty()) return content;
    content.buttons.emplace_back();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // Fetched anew for each byte, because adding a button may move the vector's elements and
        // leave an older reference dangling.
        AlertButton& button = content.buttons.back();
        if (buttons[i] == '|') {
            content.buttons.emplace_back();
        } else if (buttons[i] == '_') {
            // An underscore at the end or just before "|" is dropped. "_Ja|_Nein" gives the labels
            // "Ja" and "Nein" with the shortcuts J and N.
            if (i + 1 < buttons.size() && buttons[i + 1] != '|') {
                const auto byte = static_cast<std::uint8_t>(buttons[++i]);
                // The first mark in a label decides; later ones lose their underscore but their
                // letter stays in the label.
                if (button.underlined < 0) {
                    // Clearing bit 5 turns 'j' (0x6A) into 'J' (0x4A). Other bytes change too,
                    // such as '1' to 0x11, but alert_shortcut_button folds the typed byte alike,
                    // so they still match.
                    button.shortcut = static_cast<std::uint8_t>(byte & ~0x20u);
                    button.underlined = static_cast<int>(button.label.size());
                }
                button.label += static_cast<char>(byte);
            }
        } else {
            button.label += buttons[i];
        }
    }
    return content;
}

// For a 20-byte line with an icon and the buttons "Ja" and "Nein", the text needs 160 + 40 = 200
// pixels and the buttons 2 * 48 + 8 = 104, so the width is 216. With cells 16 high the height is 3
// * 16 + 2 * 16 = 80.
std::optional<AlertSize> alert_size(const AlertContent& content, int cell_height) {
    if (content.lines.size() > alert_max_lines) return std::nullopt;
    std::size_t longest_line = 0, longest_label = 0;
    for (const std::string& line : content.lines)
        longest_line = std::max(longest_line, line.size());
    for (const AlertButton& b : content.buttons)
        longest_label = std::max(longest_label, b.label.size());
    const auto n = static_cast<long long>(content.buttons.size());
    const long long text_width =
        8LL * static_cast<long long>(longest_line) + (content.icon != 0 ? alert_icon_width + 8 : 0);
    // Buttons share one width: the longest label plus a blank cell on either side.
    const long long button_width = 8LL * (static_cast<long long>(longest_label) + 2);
    const long long row_width = n == 0 ? 0 : n * button_width + (n - 1) * 8;
    const long long width = std::max(text_width, row_width) + 16;
    // Widths here are multiples of 8, so the widest box that passes is 624 pixels: a line of 76
    // bytes, or 71 beside an icon.
    if (width >= 631) return std::nullopt;
    const auto lines = static_cast<int>(content.lines.size());
    // The two extra rows are the blank ones above and below the text; buttons add two more.
    const int height = (lines + 2) * cell_height + (n > 0 ? 2 * cell_height : 0);
    return AlertSize{static_cast<int>(width), height};
}

int alert_shortcut_button(const AlertContent& content, std::uint8_t character) {
    // Upper case by clearing bit 5: the space bar becomes 0, the shortcut of no "_".
    const auto wanted = static_cast<std::uint8_t>(character & ~0x20u);
    // When two buttons share a shortcut, the first one wins.
    for (std::size_t i = 0; i < content.buttons.size(); ++i) {
        if (content.buttons[i].shortcut == wanted) return static_cast<int>(i) + 1;
    }
    return 0;
}

AlertGeometry alert_geometry(const AlertContent& content, AlertSize size, int cell_height,
                             int screen_height) {
    const int h = cell_height;
    AlertGeometry box{};
    box.width = size.width;
    box.height = size.height;
    // Rounded down to whole cells, as save_area requires. On a screen 640 by 480 with 16-pixel
    // cells, the 216 by 80 box stands at x = 208 and y = 192.
    box.x =
        (Framebuffer::width - box.width) / 2 / Framebuffer::cell_width * Framebuffer::cell_width;
    box.y = std::max(0, (screen_height - box.height) / 2 / h * h);
    // One is added because text rows count from 1, and one for the blank row at the top: y = 192
    // with 16-pixel cells gives row 14.
    box.first_row = box.y / h + 2;
    box.text_x = box.x + 8 + (content.icon != 0 ? alert_icon_width + 8 : 0);
    const int n = static_cast<int>(content.buttons.size());
    box.longest_label = 0;
    for (const AlertButton& b : content.buttons)
        box.longest_label = std::max(box.longest_label, b.label.size());
    box.button_width = 8 * (static_cast<int>(box.longest_label) + 2);
    // Without buttons this is -8, which does no harm as the button positions are then neither
    // drawn nor hit.
    const int row_width = n * box.button_width + (n - 1) * 8;
    box.first_button_x = box.x + (box.width - row_width) / 2 / 8 * 8;
    box.label_row = box.first_row + static_cast<int>(content.lines.size()) + 1;
    box.button_height = h + h / 2;
    // The button reaches a quarter cell above its label and about as much below. With label row 16
    // and 16-pixel cells it spans 236 to 259 around the label's 240 to 255.
    box.button_y = (box.label_row - 1) * h - h / 4;
    return box;
}

int alert_clicked_button(const AlertContent& content, const AlertGeometry& box, int x, int y) {
    const int n = static_cast<int>(content.buttons.size());
    if (n == 0) return 1;
    int chosen = 0;
    for (int i = 0; i < n; ++i) {
        const int bx = box.button_x(i);
        // The outermost pixel on each side does not count: a button 48 wide at x = 264 answers
        // from 265 to 310. Buttons stand 8 pixels apart, so at most one can match.
        if (x > bx && x < bx + box.button_width - 1 && y > box.button_y &&
            y < box.button_y + box.button_height - 1)
            chosen = i + 1;
    }
    return chosen;
}

// Return and Esc are tested before the shortcuts, and the arrows count only when the key carries
// no character.
AlertKeyResult alert_key(const AlertContent& content, int selected, std::uint8_t character,
                         std::uint8_t scan_code) {
    const int n = static_cast<int>(content.buttons.size());
    if (character == 13) return {n == 0 ? 1 : selected, selected};
    if (character == 27) return {0, selected};
    if (character != 0) {
        const int chosen = alert_shortcut_button(content, character);
        // A key that matches no button must become an empty answer, not 0, since 0 is the answer
        // of Esc.
        return {chosen != 0 ? std::optional<int>(chosen) : std::nullopt, selected};
    }
    if (n > 0 && (scan_code == scan::left || scan_code == scan::right)) {
        // Moves wrap around: with three buttons, Right goes from 3 to 1 and Left from 1 to 3. From
        // a default outside the buttons, Left goes to the last and Right to the first.
        const bool valid = selected >= 1 && selected <= n;
        if (scan_code == scan::left) return {std::nullopt, valid && selected > 1 ? selected - 1 : n};
        return {std::nullopt, valid && selected < n ? selected + 1 : 1};
    }
    return {std::nullopt, selected};
}

void Console::fill_rect(int x, int y, int width, int height, std::uint8_t colour) {
    for (int row = std::max(0, y); row < std::min(screen_.height, y + height); ++row) {
        std::uint8_t* line = screen_.row_pixels(row);
        std::fill(line + std::max(0, x), line + std::min(Framebuffer::width, x + width), colour);
    }
    mark_drawn({x, y, width, height});
}

// Draws nested one-pixel frames, each a pixel further in. The black sides come after the white
// ones and so take the bottom-left and top-right corners.
void Console::draw_bevel(int x, int y, int width, int height, int thickness) {
    for (int t = 0; t < thickness; ++t) {
        fill_rect(x + t, y + t, width - 2 * t, 1, white);
        fill_rect(x + t, y + t, 1, height - 2 * t, white);
        fill_rect(x + t, y + height - 1 - t, width - 2 * t, 1, black);
        fill_rect(x + width - 1 - t, y + t, 1, height - 2 * t, black);
    }
}

void Console::paint_text(int x, int row, std::string_view text, std::uint8_t foreground,
                         std::uint8_t background) {
    // paint_cell draws at position_, so the print position is borrowed here and put back, leaving
    // the program's own printing where it was.
    const PrintPosition saved = position_;
    position_ = PrintPosition{x, row};
    for (const char c : text) {
        if (position_.x >= Framebuffer::width) break;
        paint_cell(static_cast<std::uint8_t>(c), foreground, background);
        position_.x += Framebuffer::cell_width;
    }
    position_ = saved;
}

void Console::draw_icon(int icon, int x, int y) {
    // Pictograms of 32 pixels by two cell heights, drawn from their shapes pixel by pixel.
    const int w = alert_icon_width, h = 2 * screen_.cell_height;
    // The middle lies between two pixels (15.5 for a width of 32), which keeps the left and right
    // halves mirror images.
    const double cx = (w - 1) / 2.0;
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            const double u = (px - cx) / (w / 2.0);  // -1..1 across
            const double v = (py + 0.5) / h;         // 0..1 down
            std::uint8_t colour = grey;
            bool inside = false, edge = false, mark = false;
            if (icon == 1 || icon == 2) {
                const double depth = icon == 1 ? v : 1.0 - v;  // 0 at the apex
                // The triangle widens evenly from its apex, which is at the top for icon 1 and at
                // the bottom for icon 2.
                inside = std::abs(u) <= depth;
                edge = inside && (std::abs(u) > depth - 0.12 || depth > 0.93);
                if (icon == 1) {
                    mark = std::abs(u) < 0.09 && ((v > 0.35 && v < 0.72) || (v > 0.79 && v < 0.88));
                } else {
                    // The question mark is an elliptic ring without its lower left part, then a
                    // short stem and a dot below it.
                    const double ru = u / 0.28, rv = (v - 0.27) / 0.14;
                    const double ring = ru * ru + rv * rv;
                    mark =
                        (ring > 0.45 && ring < 1.0 && (v < 0.30 || u > 0)) ||
                        (std::abs(u) < 0.09 && ((v > 0.38 && v < 0.52) || (v > 0.58 && v < 0.66)));
                }
                if (inside) colour = mark ? black : edge ? black : icon == 1 ? yellow : light_cyan;
            } else {
                const double du = std::abs(u), dv = std::abs(v * 2 - 1);
                // The limit on the sum cuts the corners off a square, which leaves an octagon; the
                // mark is a horizontal bar across its middle.
                inside = du <= 1 && dv <= 1 && du + dv <= 1.45;
                edge = inside && (du > 0.9 || dv > 0.9 || du + dv > 1.33);
                mark = dv < 0.16 && du < 0.62;
                if (inside) colour = edge ? black : mark ? white : red;
            }
            const int sx = x + px, sy = y + py;
            if (sx >= 0 && sy >= 0 && sx < Framebuffer::width && sy < screen_.height)
                screen_.row_pixels(sy)[sx] = colour;
        }
    }
    mark_drawn({x, y, w, h});
}

void Console::wait_for_mouse_release() {
    while (mouse_button_)
        wait_for_input();
}

// The area must lie wholly on the screen, as nothing is clipped here. Pixels and cells are stored
// row by row, the order in which restore_area reads them back.
Console::SavedArea Console::save_area(const PixelRect& area) const {
    SavedArea saved{area, {}, {}};
    saved.pixels.reserve(static_cast<std::size_t>(area.width) * area.height);
    for (int y = area.y; y < area.bottom(); ++y) {
        const std::uint8_t* line = screen_.row_pixels(y) + area.x;
        saved.pixels.insert(saved.pixels.end(), line, line + area.width);
    }
    const int h = screen_.cell_height;
    assert(area.x % Framebuffer::cell_width == 0 && area.width % Framebuffer::cell_width == 0 &&
           area.y % h == 0 && area.bottom() % h == 0 && "the area covers whole cells");
    // Rows and columns count from 0 here, unlike the text rows of paint_text, which count from 1.
    for (int row = area.y / h; row < area.bottom() / h; ++row) {
        for (int column = area.x / Framebuffer::cell_width;
             column < area.right() / Framebuffer::cell_width; ++column)
            saved.cells.push_back(screen_.cell(column, row));
    }
    return saved;
}

void Console::restore_area(const SavedArea& saved) {
    const PixelRect& area = saved.area;
    auto from = saved.pixels.begin();
    for (int y = area.y; y < area.bottom(); ++y, from += area.width)
        std::copy(from, from + area.width, screen_.row_pixels(y) + area.x);
    const int h = screen_.cell_height;
    auto cell = saved.cells.begin();
    for (int row = area.y / h; row < area.bottom() / h; ++row) {
        for (int column = area.x / Framebuffer::cell_width;
             column < area.right() / Framebuffer::cell_width; ++column)
            screen_.cell(column, row) = *cell++;
    }
    mark_changed(area);
}

void Console::draw_alert(const AlertContent& content, const AlertGeometry& box) {
    fill_rect(box.x, box.y, box.width, box.height, grey);
    draw_bevel(box.x, box.y, box.width, box.height, bevel);
    const int h = screen_.cell_height;
    if (content.icon != 0) draw_icon(content.icon, box.x + 8, (box.first_row - 1) * h);
    for (std::size_t i = 0; i < content.lines.size(); ++i)
        paint_text(box.text_x, box.first_row + static_cast<int>(i), content.lines[i], black, grey);
}

void Console::draw_alert_buttons(const AlertContent& content, const AlertGeometry& box,
                                 int selected) {
    const int n = static_cast<int>(content.buttons.size());
    const int h = screen_.cell_height;
    for (int i = 0; i < n; ++i) {
        const AlertButton& button = content.buttons[i];
        const int bx = box.button_x(i);
        // Clearing three pixels beyond the button wipes the frame of an earlier selection. The
        // 8-pixel gap leaves room for two such margins, so a neighbour's frame survives.
        fill_rect(bx - 3, box.button_y - 3, box.button_width + 6, box.button_height + 6, grey);
        draw_bevel(bx, box.button_y, box.button_width, box.button_height, bevel);
        if (i + 1 == selected)
            draw_bevel(bx - 3, box.button_y - 3, box.button_width + 6, box.button_height + 6, 1);
        // Centred in whole cells: with a longest label of 4, "Ja" moves one cell further right.
        // The difference cannot go below zero because longest_label is the maximum.
        const int label_x =
            bx + 8 * (1 + static_cast<int>(box.longest_label - button.label.size()) / 2);
        paint_text(label_x, box.label_row, button.label, black, grey);
        if (button.underlined >= 0) {
            // Below the cell, so the letter itself still reads as a glyph.
            fill_rect(label_x + 8 * button.underlined, box.label_row * h, 8, 1, black);
        }
        // A default that names no button draws no frame, so attention goes to the first button
        // instead.
        if (i + 1 == selected || (i == 0 && (selected < 1 || selected > n)))
            attend({label_x / Framebuffer::cell_width, box.label_row - 1});
    }
    if (n == 0) attend({box.text_x / Framebuffer::cell_width, box.first_row - 1});
    publish_changes();
}

int Console::alert_answer(const AlertContent& content, const AlertGeometry& box,
                          int default_button) {
    int selected = default_button;
    // What came while the button was held is answered first, then each input as it comes.
    for (bool first = true;; first = false) {
        if (!first) wait_for_input();
        while (!presses_.empty()) {
            const Press press = presses_.front();
            presses_.pop_front();
            // Presses outside the buttons give 0 and are dropped. Presses are handled before keys,
            // and whatever is still queued when an answer is found stays queued.
            if (const int chosen = alert_clicked_button(content, box, press.x, press.y))
                return chosen;
        }
        while (!keyboard_.empty()) {
            const Key key = keyboard_.front();
            keyboard_.pop_front();
            // Any number may be the answer (Return gives the default unchanged, even a
            // negative one), so "no answer yet" is an empty optional rather than a number.
            const AlertKeyResult result = alert_key(content, selected, key.character, key.scan_code);
            if (result.answer) return *result.answer;
            if (result.selected != selected) {
                selected = result.selected;
                draw_alert_buttons(content, box, selected);
            }
        }
    }
}

int Console::alert_box(int icon, std::string_view text, int default_button,
                       std::string_view buttons) {
    const AlertContent content = parse_alert(icon, text, buttons);
    const auto size = alert_size(content, screen_.cell_height);
    // A box too big to show returns 0, the same as Esc, before anything is drawn or any input is
    // discarded.
    if (!size) return 0;
    const AlertGeometry box = alert_geometry(content, *size, screen_.cell_height, screen_.height);

    // What lies under the box: its pixels and the whole cells they make up, so that the text
    // under it is text again afterwards.
    const SavedArea under =
        save_area({box.x, box.y, box.width, std::min(screen_.height, box.y + box.height) - box.y});
    const CellPlace attention_before = screen_.attention;
    draw_alert(content, box);
    draw_alert_buttons(content, box, default_button);

    // Keys typed before the box appeared must not answer it. Presses are cleared again after the
    // release, but keys typed during that wait are kept for alert_answer.
    discard_typed_keys();
    presses_.clear();
    wait_for_mouse_release();
    presses_.clear();
    machine_.show_pointer(true);
    const int answer = alert_answer(content, box, default_button);
    machine_.show_pointer(false);

    restore_area(under);
    attend(attention_before);
    publish_changes();
    // The click that answered may still be held; waiting for its release keeps it from reaching
    // the caller as a held button.
    wait_for_mouse_release();
    return answer;
}

}  // namespace stundenring
