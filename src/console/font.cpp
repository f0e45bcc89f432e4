// Checks on the generated glyph tables that the console relies on.
#include "console/font.h"

namespace stundenring {

static_assert(sizeof glyphs_8x14 == 256 * 14 && sizeof glyphs_8x16 == 256 * 16,
              "one row byte per pixel row of every glyph");

}  // namespace stundenring
