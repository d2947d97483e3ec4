#pragma once
// The page's vga look (platform/monitor_look.h): the frame shown last is kept here, and
// the page asks for it in the look at its screen's size (korvan_look_frame), after the
// run as well as during it.
#include "platform/frame_render.h"

namespace platform {

// The native frame the page shows now.
void keep_shown_frame(const native_frame& frame);

}  // namespace platform
