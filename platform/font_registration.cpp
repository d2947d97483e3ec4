// Kept apart from the glyph tables so that users of glyph() alone need not link the
// display model.
#include "display/display.h"
#include "platform/font.h"

namespace platform {

void register_font_with_display() { display::set_glyph_source(glyph); }

}  // namespace platform
