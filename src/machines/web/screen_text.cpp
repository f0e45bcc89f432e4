// Reading the framebuffer's cells as the screens lay them out: the frame's header and hint, the
// two blocks of places, the menu, a line input, an alert box.
#include "machines/web/screen_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "console/cp437.h"

namespace stundenring::web {

namespace {

// Where the frame puts its parts, columns and rows from 0.
constexpr int header_row = 0;
constexpr int date_column = 56, date_length = 10;
// Leaving out the seconds keeps the heading the same for a whole minute.
constexpr int time_column = 69, minute_length = 5;  // hh:mm of hh:mm:ss
constexpr int hint_row = 22, hint_column = 61, hint_length = 16;
constexpr int first_body_row = 2, last_body_row = 20;  // between the two rules
// The two blocks of places: eleven rows each from row 6, the label, the time, the marker.
constexpr int first_place_row = 6, place_rows = 11;
// A block is 20 + 6 + 2 = 28 cells wide, so the two cover columns 0 to 27 and 44 to 71.
constexpr std::array<int, 2> place_columns = {0, 44};
constexpr int label_length = 20, time_length = 6, marker_length = 2;
constexpr int lower_rule_row = 21;
// Box texts are black on the box's grey; nothing else on a screen is printed on grey.
constexpr std::uint8_t box_background = 7;

// The hints are CP437 and are compared with the raw cells, before any conversion to UTF-8. Each is
// exactly hint_length characters long; a longer one could never match.
constexpr std::string_view hint_live = "Menue?=LEERTASTE";
constexpr std::string_view hint_wait = "BITTE WARTEN !!!";
constexpr std::string_view hint_menu = "Bitte ausw\x84hlen!";

// The header's seconds, columns from 0: the only cells that change every second.
constexpr int seconds_column = time_column + 6, seconds_length = 2;

// The CP437 bytes of `length` cells from (column, row); a drawing reads as a blank.
std::string cells_text(const Framebuffer& screen, int column, int row, int length) {
    std::string text;
    // Stops at the right edge, so the result may be shorter than asked for.
    for (int c = column; c < column + length && c < Framebuffer::columns; ++c) {
        const Cell& cell = screen.cell(c, row);
        // One byte a cell: positions in the text are still columns. After conversion to UTF-8 they
        // no longer would be, so the cutting and searching by column is done first.
        text += cell.is_glyph && !cell.is_blank() ? static_cast<char>(cell.byte) : ' ';
    }
    return text;
}

// Strips blanks and the characters of `also` from both ends and leaves those inside: with ".",
// "Berlin....." becomes "Berlin".
std::string trimmed(std::string_view text, std::string_view also = "") {
    const auto keep = [&](char c) { return c != ' ' && also.find(c) == std::string_view::npos; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && !keep(text[begin])) ++begin;
    while (end > begin && !keep(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string utf8(std::string_view cp437) { return cp437_to_utf8(cp437); }

std::string row_text(const Framebuffer& screen, int row) {
    return utf8(trimmed(cells_text(screen, 0, row, Framebuffer::columns)));
}

std::string hint_of(const Framebuffer& screen) {
    return trimmed(cells_text(screen, hint_column, hint_row, hint_length));
}

// A blank does not count even on grey, so that box_texts can measure the gaps between words and
// between texts.
bool is_box_cell(const Cell& cell) {
    return cell.is_glyph && !cell.is_blank() && cell.background == box_background;
}

// The box's texts on one row: its grey runs, apart where two or more blanks part them.
std::vector<std::string> box_texts(const Framebuffer& screen, int row) {
    std::vector<std::string> texts;
    std::string run;
    int blanks = 0;
    for (int column = 0; column <= Framebuffer::columns; ++column) {
        const bool boxed = column < Framebuffer::columns && is_box_cell(screen.cell(column, row));
        if (boxed) {
            // Only a single blank can be waiting here, since a second one would have ended the
            // run. "Ja  Nein" thus gives two texts, while words one blank apart stay together.
            if (!run.empty() && blanks > 0) run.append(static_cast<std::size_t>(blanks), ' ');
            run += static_cast<char>(screen.cell(column, row).byte);
            blanks = 0;
        } else if (!run.empty() && ++blanks >= 2) {
            // The run ends at its last printed cell, as waiting blanks are added only when more
            // text follows.
            texts.push_back(utf8(run));
            run.clear();
            blanks = 0;
        }
    }
    return texts;
}

// Looks at every row, since a box may stand anywhere. Leaves `text` untouched and returns false
// when no box text is found.
bool read_box(const Framebuffer& screen, ScreenText& text) {
    bool found = false;
    for (int row = 0; row < screen.rows(); ++row) {
        std::vector<std::string> texts = box_texts(screen, row);
        if (texts.empty()) continue;
        found = true;
        // The texts on the row that has the screen's attention are the buttons; those on other
        // rows are the box's message.
        std::vector<std::string>& into = row == screen.attention.row ? text.buttons : text.box_lines;
        into.insert(into.end(), texts.begin(), texts.end());
    }
    if (found) text.kind = ScreenText::Kind::box;
    return found;
}

// Reads the left block from top to bottom, then the right one. The dots that lead from a label to
// its time are trimmed off with the blanks.
void read_places(const Framebuffer& screen, ScreenText& text) {
    for (const int column : place_columns) {
        for (int row = first_place_row; row < first_place_row + place_rows; ++row) {
            const std::string label = trimmed(cells_text(screen, column, row, label_length), ".");
            if (label.empty()) continue;  // an own list of places may leave rows empty
            text.places.push_back(
                {utf8(label),
                 utf8(trimmed(cells_text(screen, column + label_length, row, time_length))),
                 utf8(trimmed(cells_text(screen, column + label_length + time_length, row,
                                         marker_length)))});
        }
    }
}

// The text before the line on its row, from where the prompt begins after a wider gap.
std::string prompt_before(const Framebuffer& screen, CellPlace start) {
    const std::string before = cells_text(screen, 0, start.row, start.column);
    // Searching back from the last printed character passes over blanks between the prompt and the
    // input. The nearest three blanks before it part the prompt from whatever else stands on the
    // row; with no such gap, the whole text before the input is the prompt.
    const std::size_t gap = before.rfind("   ", before.find_last_not_of(' '));
    return utf8(trimmed(gap == std::string::npos ? std::string_view(before)
                                                 : std::string_view(before).substr(gap)));
}

// The typed line from its start, over the rows it fills to their end.
std::string typed_line(const Framebuffer& screen, CellPlace start) {
    // A line begun in column 70 gives ten cells here. If the last of them is not blank, the line
    // is taken to go on in column 0 of the next row, and so on down the screen.
    std::string line = cells_text(screen, start.column, start.row, Framebuffer::columns);
    for (int row = start.row + 1; row < screen.rows() && line.back() != ' '; ++row)
        line += cells_text(screen, 0, row, Framebuffer::columns);
    // For an empty line the search gives npos, and npos + 1 is 0, so everything is erased. Blanks
    // typed at the end are lost too.
    line.erase(line.find_last_not_of(' ') + 1);
    return utf8(line);
}

// Expects UTF-8. Bytes from 0x80 up pass unchanged; the unsigned cast keeps them from counting as
// negative and so being escaped as control characters.
void append_json_string(std::string& json, std::string_view text) {
    json += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", c);
            json += escaped.data();
        } else {
            json += c;
        }
    }
    json += '"';
}

void append_json_strings(std::string& json, const std::vector<std::string>& texts) {
    json += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) json += ',';
        append_json_string(json, texts[i]);
    }
    json += ']';
}

}  // namespace

// The hint alone tells the overview from the other screens of this mode, whether it is live or
// still waiting.
bool shows_overview(const Framebuffer& screen) {
    if (screen.mode != VideoMode::ega_640x350) return false;
    const std::string hint = hint_of(screen);
    return hint == hint_live || hint == hint_wait;
}

// Reads fixed rows without asking what is shown; shows_overview() answers that. Only blanks at the
// line ends are cut: the leading ones keep the columns aligned in the copied text.
std::string overview_copy(const Framebuffer& screen) {
    std::string copy;
    const auto line = [&](int row) {
        std::string text = cells_text(screen, 0, row, Framebuffer::columns);
        text.erase(text.find_last_not_of(' ') + 1);
        copy += utf8(text) + '\n';
    };
    line(header_row);
    line(header_row + 1);
    copy += '\n';
    for (int row = first_place_row; row < first_place_row + place_rows; ++row)
        line(row);
    copy += '\n';
    line(lower_rule_row);
    return copy;
}

std::uint64_t screen_text_fingerprint(const Framebuffer& screen) {
    // FNV-1a over what a reading looks at.
    std::uint64_t hash = 14695981039346656037u;
    // Takes a whole 64-bit value at a time; the multiplication wraps, as unsigned arithmetic may.
    const auto mix = [&](std::uint64_t value) {
        hash ^= value;
        hash *= 1099511628211u;
    };
    mix(static_cast<std::uint64_t>(screen.mode));
    // Column in the upper half, row in the lower. The 32-bit cast keeps a negative row from
    // spreading its sign over the column.
    mix(static_cast<std::uint64_t>(screen.attention.column) << 32 |
        static_cast<std::uint32_t>(screen.attention.row));
    // All ones stand for no line input, so that its start or end changes the result even when no
    // cell does.
    mix(screen.line_start ? static_cast<std::uint64_t>(screen.line_start->column) << 32 |
                                static_cast<std::uint32_t>(screen.line_start->row)
                          : ~std::uint64_t{0});
    for (int row = 0; row < screen.rows(); ++row) {
        for (int column = 0; column < Framebuffer::columns; ++column) {
            // Without this gap the fingerprint would change every second: from 12:34:56 to
            // 12:34:57 it stays the same, at 12:35:00 it changes.
            if (row == header_row && column >= seconds_column &&
                column < seconds_column + seconds_length)
                continue;
            const Cell& cell = screen.cell(column, row);
            // Byte, foreground, background and glyph flag each get their own bits, so that a
            // change of colour alone is noticed; box texts are known by their background.
            mix(static_cast<std::uint64_t>(cell.byte) | cell.foreground << 8 |
                cell.background << 16 | static_cast<std::uint64_t>(cell.is_glyph) << 24);
        }
    }
    return hash;
}

ScreenText read_screen_text(const Framebuffer& screen) {
    ScreenText text;
    // The intro's picture and the text mode at the end hold nothing to read.
    if (screen.mode != VideoMode::ega_640x350) return text;
    // Kept in CP437 for the comparison with hint_menu below; the result gets the UTF-8 form.
    const std::string hint = hint_of(screen);
    text.hint = utf8(hint);
    text.heading = utf8(trimmed(cells_text(screen, date_column, header_row, date_length) + ' ' +
                                cells_text(screen, time_column, header_row, minute_length)));
    // The box comes first because the screen under it may still show its own hint and would be
    // read as an overview or a menu. With a box, places, prompt and lines are not read.
    if (read_box(screen, text)) return text;

    const bool overview = shows_overview(screen);
    // Rows already read as places or as the prompt, so that they do not appear again among the
    // lines.
    std::vector<int> skipped;
    if (overview) {
        text.kind = ScreenText::Kind::overview;
        read_places(screen, text);
        for (int row = first_place_row; row < first_place_row + place_rows; ++row)
            skipped.push_back(row);
    } else if (screen.line_start) {
        text.kind = ScreenText::Kind::prompt;
        text.prompt = prompt_before(screen, *screen.line_start);
        text.typed = typed_line(screen, *screen.line_start);
        skipped.push_back(screen.line_start->row);
    } else if (hint == hint_menu) {
        text.kind = ScreenText::Kind::menu;
    }
    for (int row = first_body_row; row <= last_body_row; ++row) {
        if (std::find(skipped.begin(), skipped.end(), row) != skipped.end()) continue;
        std::string line = row_text(screen, row);
        // A row of nothing but dashes is a rule, not text; a dash within a text does no harm.
        if (!line.empty() && line.find_first_not_of('-') != std::string::npos)
            text.lines.push_back(std::move(line));
    }
    return text;
}

std::string screen_text_json(const ScreenText& text) {
    // Indexed by the value of text.kind, so the names must stand in the order of ScreenText::Kind,
    // and a new kind needs its name here.
    static constexpr std::array<std::string_view, 5> kinds = {"other", "overview", "menu",
                                                             "prompt", "box"};
    // All keys are written every time, with empty strings or lists where the screen has nothing,
    // so a reader need not test for them.
    std::string json = "{\"kind\":";
    append_json_string(json, kinds[static_cast<std::size_t>(text.kind)]);
    json += ",\"heading\":";
    append_json_string(json, text.heading);
    json += ",\"lines\":";
    append_json_strings(json, text.lines);
    json += ",\"places\":[";
    for (std::size_t i = 0; i < text.places.size(); ++i) {
        if (i > 0) json += ',';
        // A place is an array, not an object: label, time and marker are known by their position.
        append_json_strings(json, {text.places[i].label, text.places[i].time,
                                   text.places[i].marker});
    }
    json += "],\"prompt\":";
    append_json_string(json, text.prompt);
    json += ",\"typed\":";
    append_json_string(json, text.typed);
    json += ",\"boxLines\":";
    append_json_strings(json, text.box_lines);
    json += ",\"buttons\":";
    append_json_strings(json, text.buttons);
    json += ",\"hint\":";
    append_json_string(json, text.hint);
    json += '}';
    return json;
}

}  // namespace stundenring::web
