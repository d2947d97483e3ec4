#include "platform/web/web_look.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/monitor_look.h"

namespace platform {
namespace {

native_frame shown_frame;
monitor_look look_of_page;
std::vector<std::uint8_t> page_pixels;  // RGBA, the screen's size
// What korvan_look_frame tells the page: the pixels, and the rows [first, end) it changed.
std::int32_t look_answer[3];

}  // namespace

void keep_shown_frame(const native_frame& frame) { shown_frame = frame; }

}  // namespace platform

extern "C" {

// The frame shown last in the vga look at width x height, every row of it when
// `everything` (the screen was cleared or drawn sharp meanwhile), else the rows that
// changed since the last call. Returns the address of three numbers: the RGBA pixels'
// address, the first changed row and the row after the last; 0 when the look's
// scanlines do not fit this size (the page draws sharp; standard error says so once).
EMSCRIPTEN_KEEPALIVE std::int32_t* korvan_look_frame(int width, int height, int everything) {
  using namespace platform;
  if (shown_frame.width <= 0 || width <= 0 || height <= 0) return nullptr;
  if (plan_monitor_look(look_of_page, shown_frame.width, shown_frame.height, width, height,
                        rgba_layout))
    page_pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  if (!look_of_page.fits) {
    say_shown_sharp(shown_frame.height, look_of_page.shown.bottom - look_of_page.shown.top);
    return nullptr;
  }
  if (everything) look_of_page.drawn_any = false;
  const row_span rows = draw_monitor_look(look_of_page, shown_frame, page_pixels.data(), width * 4);
  look_answer[0] = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(page_pixels.data()));
  look_answer[1] = rows.first;
  look_answer[2] = rows.end;
  return look_answer;
}
}
