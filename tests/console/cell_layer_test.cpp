// The framebuffer's cells beside its pixels: after any sequence of console operations every
// glyph cell is exactly its glyph in its two colours, and the record of changes names every
// pixel and cell that changed. STUNDENRING_CELL_SEQUENCES sets how many random sequences run.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/font.h"
#include "console/scan_codes.h"
#include "fuzz/hooked_program.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring {
namespace {

// For each row of glyph bits, its eight pixels as one word: 0xFF in the bytes of the ink.
const std::array<std::uint64_t, 256>& ink_masks() {
    // Built once, on the first call, and shared by every later one. Bit 0x80 is the leftmost
    // pixel, so bits 0x81 give the bytes FF, six times 00, and FF.
    static const auto masks = [] {
        std::array<std::uint64_t, 256> made{};
        for (unsigned bits = 0; bits < 256; ++bits) {
            std::uint8_t pixels[8];
            for (unsigned x = 0; x < 8; ++x)
                pixels[x] = bits & (0x80u >> x) ? 0xFF : 0;
            // The word is copied from bytes in screen order, just as the shown pixels are loaded
            // in glyph_mismatch, so the two compare correctly whatever the byte order of the
            // machine.
            std::memcpy(&made[bits], pixels, sizeof pixels);
        }
        return made;
    }();
    return masks;
}

// Where a glyph cell's pixels are not its glyph in its colours: empty when they are.
std::string glyph_mismatch(const Framebuffer& screen, int column, int row) {
    // Column and row count from 0 here, unlike in the console's print calls.
    const Cell& cell = screen.cell(column, row);
    const Font font(screen.cell_height);
    // Multiplying by this word puts a colour into all eight bytes: colour 14 becomes 0x0E in each.
    // A colour fits in one byte, so nothing carries into the next.
    constexpr std::uint64_t every_byte = 0x0101010101010101ULL;
    const std::uint64_t ink = every_byte * cell.foreground, rest = every_byte * cell.background;
    for (int y = 0; y < screen.cell_height; ++y) {
        const std::uint64_t mask = ink_masks()[font.row(cell.byte, y)];
        // Foreground where the mask has ink and background elsewhere, so a whole row of the glyph
        // is compared in one step.
        const std::uint64_t expected = (ink & mask) | (rest & ~mask);
        std::uint64_t shown;
        std::memcpy(&shown, screen.row_pixels(row * screen.cell_height + y) + column * 8,
                    sizeof shown);
        if (shown != expected) {
            std::ostringstream where;
            where << "cell " << column << "," << row << " byte " << int{cell.byte} << " in "
                  << int{cell.foreground} << "/" << int{cell.background} << ", pixel row " << y;
            return where.str();
        }
    }
    return {};
}

// Checks the framebuffer against itself and against what it was at the last check: as a
// machine that follows the record of changes sees it.
class CellChecker {
public:
    // The first broken property, empty while all hold.
    const std::string& failure() const { return failure_; }

    // The text in after is added to a failure, to say which operations came before it. Each call
    // also becomes the baseline for the next one, so the calls must follow the console in order.
    void check(const Framebuffer& screen, const std::string& after) {
        // The first failure is kept, since later ones may only follow from it.
        if (!failure_.empty()) return;
        const int rows = screen.rows();
        // This comes first because the loops below, and the comparison with the last check, index
        // the cells by the full grid.
        if (screen.cells.size() != static_cast<std::size_t>(rows) * Framebuffer::columns) {
            fail(after, "the cells do not fill the grid");
            return;
        }
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < Framebuffer::columns; ++column) {
                // A cell that is no glyph, such as one a line has crossed, may hold any pixels.
                if (!screen.cell(column, row).is_glyph) continue;
                if (const std::string where = glyph_mismatch(screen, column, row); !where.empty()) {
                    fail(after, "a glyph cell is not its glyph: " + where);
                    return;
                }
            }
        }
        // Skipped on the first check, when nothing has been seen, and after a change of height,
        // when the saved pixels and cells have another size and cannot be compared row by row.
        if (seen_ && seen_.height == screen.height) check_changes(screen, after);
        // Taken only after the comparison, which still needs the old state. The generation is
        // saved with the pixels it belongs to, so that the next check asks for exactly the changes
        // made since this copy.
        seen_ = Seen{screen.height, screen.generation, screen.pixels, screen.cells};
    }

private:
    struct Seen {
        // 0 means that nothing has been seen yet; the bool conversion rests on it.
        int height = 0;
        std::uint64_t generation = 0;
        std::vector<std::uint8_t> pixels;
        std::vector<Cell> cells;
        explicit operator bool() const { return height != 0; }
    };

    // Outside the bands the record names since the last check, nothing may have changed.
    void check_changes(const Framebuffer& screen, const std::string& after) {
        const int h = screen.cell_height;
        std::vector<bool> named(static_cast<std::size_t>(screen.height), false);
        // The record may name more than has changed, but not less: only a change outside all of
        // its bands is a failure.
        std::vector<PixelRect> bands = screen.damage_since(seen_.generation);
        for (const PixelRect& band : bands) {
            for (int y = band.y; y < band.bottom(); ++y)
                named[static_cast<std::size_t>(y)] = true;
        }
        // right() and bottom() lie just past the band: one with x 32 and right 40 holds pixels 32
        // to 39.
        const auto in_band = [&](int x, int y) {
            for (const PixelRect& band : bands) {
                if (x >= band.x && x < band.right() && y >= band.y && y < band.bottom())
                    return true;
            }
            return false;
        };
        for (int y = 0; y < screen.height; ++y) {
            const std::uint8_t* now = screen.row_pixels(y);
            const std::uint8_t* before = seen_.pixels.data() + static_cast<std::size_t>(y) * 640;
            // Rows that are equal as a whole are passed over, so the search pixel by pixel runs
            // only where something differs.
            if (std::memcmp(now, before, Framebuffer::width) == 0) continue;
            for (int x = 0; x < Framebuffer::width; ++x) {
                if (now[x] != before[x] && !in_band(x, y)) {
                    fail(after, "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                    " changed outside the record");
                    return;
                }
            }
        }
        // Cells are compared as well as pixels because a cell can change while its pixels stay the
        // same, for instance when a space is printed again in another foreground colour.
        for (int row = 0; row < screen.rows(); ++row) {
            for (int column = 0; column < Framebuffer::columns; ++column) {
                const std::size_t at =
                    static_cast<std::size_t>(row) * Framebuffer::columns + column;
                if (screen.cells[at] == seen_.cells[at]) continue;
                // A machine looks again at every cell a band touches.
                bool touched = false;
                for (const PixelRect& band : bands) {
                    // Two half-open ranges overlap in both directions. Column 4 covers pixels 32
                    // to 39: a band that starts at 39 touches it, one that starts at 40 does not.
                    touched = touched || (band.x < (column + 1) * 8 && band.right() > column * 8 &&
                                          band.y < (row + 1) * h && band.bottom() > row * h);
                }
                if (!touched) {
                    fail(after, "cell " + std::to_string(column) + "," + std::to_string(row) +
                                    " changed outside the record");
                    return;
                }
            }
        }
    }

    // The log goes last because it starts on a new line with the seed.
    void fail(const std::string& after, const std::string& what) { failure_ = what + after; }

    Seen seen_;
    std::string failure_;
};

// One random sequence of console operations, each checked after it; the failure, if any, with
// the operations that led to it.
// One random sequence of console operations, the cell checker looking on after each of them
// and at every wait (the console waits inside an alert box and a line input, with the box or
// the field on the screen). Each operation adds itself to the log; one that finds a fault of
// its own returns it.
class Sequence {
public:
    // The seed opens the log, so every failure names the sequence to run again.
    explicit Sequence(std::uint64_t seed)
        : random_(seed), log_("\n  seed " + std::to_string(seed) + ":") {
        // The hook refers to this object's checker, console and log, so a Sequence must stay where
        // it was built. It is set in the body, when all the members exist.
        machine_.on_wait = [&] { checker_.check(console_.screen(), log_ + " (waiting)"); };
    }

    std::string run() {
        console_.set_screen_mode(std::array{3, 0x10, 0x12}[static_cast<std::size_t>(pick(0, 2))]);
        // The first check has nothing to compare with; it sets the baseline for the first
        // operation.
        checker_.check(console_.screen(), log_);
        using Operation = std::string (Sequence::*)();
        // Ten entries, matching the pick from 0 to 9 below; an operation added here needs a wider
        // pick to be reached.
        static constexpr std::array<Operation, 10> operations = {
            &Sequence::print, &Sequence::clear,   &Sequence::colour, &Sequence::circle,
            &Sequence::line,  &Sequence::cursor,  &Sequence::mode,   &Sequence::alert,
            &Sequence::input, &Sequence::position};
        const int count = pick(1, 24);
        // A check made during a wait may have failed inside the last operation, so the checker is
        // asked before each new one.
        for (int i = 0; i < count && checker_.failure().empty(); ++i) {
            const std::string failure = (this->*operations[static_cast<std::size_t>(pick(0, 9))])();
            // A fault the operation found itself has no log yet, while a failure from the checker
            // already carries it.
            if (!failure.empty()) return failure + log_;
            checker_.check(console_.screen(), log_);
        }
        return checker_.failure();
    }

private:
    // Both ends are included. The engine gives the same numbers everywhere, but the standard
    // leaves the distribution's method open, so a seed may stand for another sequence under
    // another standard library.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Mostly printable, sometimes a control byte the console acts on or any byte.
    std::string bytes(int most) {
        std::string text(static_cast<std::size_t>(pick(0, most)), ' ');
        for (char& c : text) {
            // Of twenty kinds, 0 gives one of four control bytes, 1 gives any byte from 0 to 255,
            // and the other eighteen give printable ASCII.
            const int kind = pick(0, 19);
            c = static_cast<char>(kind == 0   ? "\a\b\n\r"[pick(0, 3)]
                                  : kind == 1 ? pick(0, 255)
                                              : pick(32, 126));
        }
        return text;
    }

    // Steps are logged before the console is called, because the check at a wait takes the log as
    // it stands and should already name the operation that is running.
    void note(const std::ostringstream& step) { log_ += step.str(); }

    std::string print() {
        // Both ranges reach past the grid on either side, so positions the screen does not have
        // are tried too.
        const int column = pick(-1, 82), row = pick(-1, 32);
        const std::string text = bytes(pick(0, 1) == 0 ? 12 : 120);
        const bool line_end = pick(0, 3) == 0;
        std::ostringstream step;
        step << " print_at(" << column << "," << row << ",#" << text.size()
             << (line_end ? ",yes)" : ")");
        note(step);
        // Settled before printing, from the position and the bytes alone. The last column is left
        // out: ten bytes at column 70 end at 79 and count as plain, while ten at column 71 would
        // fill column 80 and do not.
        const bool plain = !line_end && column >= 1 && row >= 1 &&
                           row <= console_.screen().rows() &&
                           column + static_cast<int>(text.size()) <= Framebuffer::columns &&
                           text.find_first_of("\a\b\n\r") == std::string::npos;
        console_.print_at(column, row, {text}, line_end ? LineEnd::yes : LineEnd::no);
        // Text that neither moves nor wraps is in its cells as printed.
        for (std::size_t k = 0; plain && k < text.size(); ++k) {
            const Cell printed{static_cast<std::uint8_t>(text[k]),
                               static_cast<std::uint8_t>(console_.foreground()),
                               static_cast<std::uint8_t>(console_.background()), true};
            // Printing counts from 1 and the cells from 0.
            if (console_.screen().cell(column - 1 + static_cast<int>(k), row - 1) != printed)
                return "printed text is not in its cells";
        }
        return {};
    }

    std::string clear() {
        log_ += " clear";
        console_.clear_screen();
        return {};
    }

    std::string colour() {
        // Colours 16 and 17 lie past the sixteen of the graphics modes.
        const int colour = pick(0, 17);
        log_ += " colour(" + std::to_string(colour) + ")";
        console_.set_color(colour);
        return {};
    }

    std::string circle() {
        // The centre may lie off the screen and the radius may be zero or negative, so clipping
        // and empty circles come up as well.
        const int x = pick(-100, 740), y = pick(-100, 580), radius = pick(-2, 400);
        std::ostringstream step;
        step << " circle(" << x << "," << y << "," << radius << ")";
        note(step);
        console_.draw_circle(x, y, radius);
        return {};
    }

    std::string line() {
        const int x1 = pick(-200, 840), y1 = pick(-200, 680);
        // For each axis on its own, half of the lines end within 20 pixels of their start. The
        // rest end anywhere, off the screen included.
        const int x2 = pick(0, 1) == 0 ? x1 + pick(-20, 20) : pick(-200, 840);
        const int y2 = pick(0, 1) == 0 ? y1 + pick(-20, 20) : pick(-200, 680);
        std::ostringstream step;
        step << " line(" << x1 << "," << y1 << "," << x2 << "," << y2 << ")";
        note(step);
        console_.draw_line(x1, y1, x2, y2);
        return {};
    }

    std::string cursor() {
        // x is in pixels and need not be a multiple of 8, so the byte may be printed across two
        // cells.
        const PrintPosition at{pick(0, 650), pick(0, 31)};
        const auto byte = static_cast<std::uint8_t>(pick(0, 255));
        std::ostringstream step;
        step << " cursor(" << at.x << "," << at.row << "," << int{byte} << ")";
        note(step);
        console_.set_print_position(at);
        console_.print_exchanged(byte);
        return {};
    }

    std::string mode() {
        // 7 is tried only here; run does not start in it.
        const int mode = std::array{3, 0x10, 0x12, 7}[static_cast<std::size_t>(pick(0, 3))];
        log_ += " mode(" + std::to_string(mode) + ")";
        console_.set_screen_mode(mode);
        return {};
    }

    std::string alert() {
        std::string text = bytes(pick(0, 1) == 0 ? 30 : 200);
        for (int k = pick(0, 6); k > 0; --k)
            text[static_cast<std::size_t>(pick(0, static_cast<int>(text.size())))] = '|';
        // One box in four has no buttons and so follows other rules for its keys.
        const std::string buttons = pick(0, 3) == 0 ? "" : bytes(20);
        const int icon = pick(0, 4);
        std::ostringstream step;
        step << " alert(" << icon << ",#" << text.size() << ",#" << buttons.size();
        // Keys after the box has dropped what was typed before it: moves between the buttons,
        // then Return or Esc.
        int delay_ms = 1;
        for (int k = pick(0, 4); k > 0; --k) {
            const bool left = pick(0, 1) == 0;
            // Each key comes 1 ms after the one before: two arrows arrive at 1 and 2 ms, and the
            // closing key at 3.
            virtual_machine_.type_key_later(delay_ms++ * 1'000'000, 0,
                                            left ? scan::left : scan::right);
            step << (left ? ",<" : ",>");
        }
        // This key is needed in every case: without it an open box would wait for an answer that
        // nobody gives.
        virtual_machine_.type_key_later(delay_ms * 1'000'000, pick(0, 1) == 0 ? 13 : 27);
        step << ")";
        note(step);
        // A full copy, since the screen itself changes while the box is open.
        const Framebuffer before = console_.screen();
        console_.alert_box(icon, text, pick(-1, 3), buttons);
        // Cells and pixels must both come back: a box that restored only the pixels would leave
        // its own texts in the cells. A box refused for its size must pass this too.
        if (console_.screen().pixels != before.pixels || console_.screen().cells != before.cells)
            return "the box did not leave the screen as it found it";
        return {};
    }

    // A line input: typed keys, the cursor moved about, Return.
    std::string input() {
        // Counts the keys for the log, without the closing Return.
        std::size_t keys = 0;
        for (int k = pick(0, 12); k > 0; --k, ++keys) {
            // One key in five is Left and one is backspace; the other three are characters from 32
            // to 255, beyond ASCII too.
            switch (pick(0, 4)) {
                case 0:
                    virtual_machine_.type_key(0, scan::left);
                    break;
                case 1:
                    virtual_machine_.type_key(8);
                    break;
                default:
                    virtual_machine_.type_key(static_cast<std::uint8_t>(pick(32, 255)));
            }
        }
        // All keys are typed before the input starts, and Return must end them, or input_line
        // would go on waiting.
        virtual_machine_.type_key(13);
        log_ += " input(#" + std::to_string(keys) + ")";
        // What was typed is not looked at; the checker follows only what the input does to the
        // screen.
        std::string typed;
        console_.input_line(typed);
        return {};
    }

    std::string position() {
        const PrintPosition at{pick(0, 650), pick(0, 31)};
        std::ostringstream step;
        step << " position(" << at.x << "," << at.row << ")";
        note(step);
        console_.set_print_position(at);
        // The column and row given here lie within a grid of 80 by 30; in mode 0x10, which has 25
        // rows, rows 26 to 30 are below the screen.
        console_.print_at(pick(1, 80), pick(1, 30), {bytes(3)});
        return {};
    }

    // The order of the members matters: the hooked machine is built on the virtual one and the
    // console on the hooked one, so each must come after what it uses.
    std::mt19937_64 random_;
    std::string log_;
    VirtualMachine virtual_machine_;
    CellChecker checker_;
    testing::HookedMachine machine_{virtual_machine_};
    Console console_{machine_};
};

std::string run_sequence(std::uint64_t seed) {
    // Each seed gets its own machine and console, so a failing sequence can be repeated without
    // those before it.
    return Sequence(seed).run();
}

int sequence_count() {
    const char* asked = std::getenv("STUNDENRING_CELL_SEQUENCES");
    // 400 sequences when the variable is not set; 0 runs none.
    return asked != nullptr ? std::atoi(asked) : 400;
}

TEST(CellLayerTest, GlyphCellsAreTheirPixelsAfterAnySequenceOfOperations) {
    const int count = sequence_count();
    for (int i = 0; i < count; ++i) {
        // The seeds are 0 to count - 1, so every run with the same count tries the same ones, and
        // the test stops at the first that fails.
        const std::string failure = run_sequence(static_cast<std::uint64_t>(i));
        ASSERT_TRUE(failure.empty()) << failure;
    }
    std::printf("%d random sequences\n", count);
}

// Which cells hold glyphs after each way of drawing over printed text.
TEST(CellLayerTest, DrawingsOverTextAndTextOverDrawings) {
    struct Case {
        const char* what;
        // A plain function pointer, so the actions below can capture nothing and work only on the
        // console they are given.
        void (*act)(Console&);
        int column, row;  // from 1
        Cell expected;
    };
    // The A stands at column 5, row 5 in mode 0x10: pixels 32 to 39 across and 56 to 69 down. The
    // lines below are placed by these numbers: y 60 meets its ink, y 56 is its blank top row.
    constexpr Cell a{'A', 14, 0, true};
    const Case cases[] = {
        {"the text as printed", [](Console&) {}, 5, 5, a},
        {"a line through its ink", [](Console& c) { c.draw_line(32, 60, 40, 60); }, 5, 5,
         drawn_cell},
        {"a line over its blank pixels only", [](Console& c) { c.draw_line(32, 56, 39, 56); }, 5, 5,
         drawn_cell},
        {"a line in its own colours changes nothing",
         [](Console& c) {
             // Colour 0 on a pixel row that already holds only the background 0 changes no pixel,
             // so the cell remains a glyph.
             c.set_color(0);
             c.draw_line(32, 56, 39, 56);
         },
         5, 5, a},
        {"a circle beside it", [](Console& c) { c.draw_circle(100, 100, 3); }, 5, 5, a},
        {"printed over after a line",
         [](Console& c) {
             // The line takes the glyph away from the cell, and printing gives it back, because a
             // print sets all of the cell's pixels again.
             c.draw_line(32, 60, 40, 60);
             c.set_color(14);
             c.print_at(5, 5, {"A"});
         },
         5, 5, a},
        {"a scroll moves it up", [](Console& c) { c.print_at(1, 25, {""}, LineEnd::yes); }, 5, 4,
         a},
        {"and brings a blank row", [](Console& c) { c.print_at(1, 25, {""}, LineEnd::yes); }, 5, 25,
         Cell{' ', 0, 0, true}},
        {"a drawing scrolls with it",
         [](Console& c) {
             // The line crosses row 5, and the line end on row 25 scrolls everything up by one
             // row, so the drawn cell is then found in row 4.
             c.draw_line(32, 60, 40, 60);
             c.print_at(1, 25, {""}, LineEnd::yes);
         },
         5, 4, drawn_cell},
        {"the cursor exchanges the colours",
         [](Console& c) {
             // x counts pixels from 0 and the row counts from 1, so this is column 5, row 5, on
             // top of the A.
             c.set_print_position({32, 5});
             c.print_exchanged('A');
         },
         5, 5, Cell{'A', 0, 14, true}},
        {"clearing a screen a wipe left black",
         [](Console& c) {
             // Drawing the same line again in colour 0 turns every pixel black, yet the cells it
             // crossed still count as drawn. The second clear must reset them even though the
             // screen already looks empty; the diagonal crosses the checked cell from pixel 8,8 to
             // 13,13.
             c.clear_screen();
             c.draw_line(0, 0, 100, 100);
             c.set_color(0);
             c.draw_line(0, 0, 100, 100);
             c.clear_screen();
         },
         2, 1, Cell{}},
        {"a mode switch", [](Console& c) { c.set_screen_mode(0x12); }, 5, 5, Cell{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine and console for each case, so no drawing is left over from the one before.
        VirtualMachine machine;
        Console console(machine);
        console.set_screen_mode(0x10);
        console.set_color(14);
        console.print_at(5, 5, {"A"});
        c.act(console);
        EXPECT_EQ(console.screen().cell(c.column - 1, c.row - 1), c.expected);
    }
}

}  // namespace
}  // namespace stundenring
