/*
 * Draws a frame in the vga look and presents it, either straight into the window's surface or,
 * when there is a renderer, through a pixel buffer and a streaming texture. Both public overloads
 * lead to one template that picks the path; each path plans the look for the output size, draws
 * the rows that changed and shows them. An empty result means nothing was drawn here and the
 * caller has to draw the frame. What carries over between frames lives in look_drawing, whose
 * drawn_any is cleared whenever the target may not hold the last picture.
 */
#include "platform/window/look_drawing.h"

#include <SDL2/SDL.h>

namespace platform {
namespace {

// Where the window surface's format keeps each colour byte of a 32-bit pixel.
std::optional<pixel_layout> layout_of(const SDL_PixelFormat* f) {
  // Shifts must be whole bytes, since the layout is given in byte offsets; a 16-bit surface is
  // refused here.
  if (f->BytesPerPixel != 4 || f->Rshift % 8 || f->Gshift % 8 || f->Bshift % 8) return {};
  const int used = f->Rshift / 8 + f->Gshift / 8 + f->Bshift / 8;
  // The four offsets 0 to 3 add up to 6, so with red, green and blue at shifts 16, 8 and 0 the
  // used sum is 2 + 1 + 0 = 3 and the spare byte is 3.
  const int spare = 6 - used;  // the byte that is neither red, green nor blue
  // A shift divided by 8 equals the byte's place in memory only on a little-endian machine.
  if (SDL_BYTEORDER != SDL_LIL_ENDIAN) return {};
  return pixel_layout{4, f->Rshift / 8, f->Gshift / 8, f->Bshift / 8, spare};
}

// Frame: an indexed native_frame, or a colour_frame (motion's blend).
template <typename Frame>
std::optional<bool> draw_on_window_surface(look_drawing& d, SDL_Window* window, const Frame& frame,
                                           bool& full_redraw) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return std::nullopt;
  const std::optional<pixel_layout> layout = layout_of(surface->format);
  if (!layout) return std::nullopt;
  plan_monitor_look(d.monitor, frame.width, frame.height, surface->w, surface->h, *layout);
  if (!d.monitor.fits) return std::nullopt;
  // SDL can hand out a new surface after a resize, and the sharp path may have painted over this
  // one; in either case the rows drawn earlier can't be relied on.
  if (full_redraw || surface != d.planned_surface || !d.drew_last) d.monitor.drawn_any = false;
  d.planned_surface = surface;
  full_redraw = false;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const row_span rows = draw_monitor_look(
      d.monitor, frame, static_cast<std::uint8_t*>(surface->pixels), surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (rows.empty()) return false;
  if (rows.first == 0 && rows.end == surface->h) {
    SDL_UpdateWindowSurface(window);
  } else {
    // The span is half open: rows 10 to 14 give a height of 4.
    const SDL_Rect changed{0, rows.first, surface->w, rows.end - rows.first};
    SDL_UpdateWindowSurfaceRects(window, &changed, 1);
  }
  return true;
}

template <typename Frame>
std::optional<bool> draw_on_renderer(look_drawing& d, SDL_Renderer* renderer, const Frame& frame,
                                     bool& full_redraw) {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0 || width <= 0 || height <= 0)
    return std::nullopt;
  plan_monitor_look(d.monitor, frame.width, frame.height, width, height, xrgb_layout);
  if (!d.monitor.fits) return std::nullopt;
  // The texture and the buffer change size together, and both start without a picture, so
  // drawn_any is cleared with them.
  if (!d.texture || d.texture_width != width || d.texture_height != height) {
    if (d.texture) SDL_DestroyTexture(d.texture);
    d.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
    if (!d.texture) return std::nullopt;
    d.texture_width = width, d.texture_height = height;
    d.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    d.monitor.drawn_any = false;
  }
  if (!d.drew_last) d.monitor.drawn_any = false;
  full_redraw = false;
  const row_span rows = draw_monitor_look(d.monitor, frame, d.pixels.data(), width * 4);
  if (!rows.empty()) {
    // The upload starts at the first changed row: at width 640, row 10 begins 10 * 640 * 4 = 25600
    // bytes into the buffer.
    const SDL_Rect changed{0, rows.first, width, rows.end - rows.first};
    SDL_UpdateTexture(d.texture, &changed,
                      d.pixels.data() + static_cast<std::size_t>(rows.first) * width * 4,
                      width * 4);
  }
  // A renderer's output is drawn whole at every present.
  SDL_RenderCopy(renderer, d.texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  // True even when no row changed, because the output was presented again.
  return true;
}

template <typename Frame>
std::optional<bool> draw_frame_in_look(look_drawing& d, SDL_Window* window, SDL_Renderer* renderer,
                                       const Frame& frame, bool& full_redraw) {
  std::optional<bool> drawn;
  if (d.chosen == look::vga && frame.width > 0) {
    drawn = renderer ? draw_on_renderer(d, renderer, frame, full_redraw)
                     : draw_on_window_surface(d, window, frame, full_redraw);
    // Matching heights show that the plan was made for this frame, so a missing surface or texture
    // isn't reported as scanlines that don't fit.
    if (!drawn && d.monitor.source_height == frame.height && !d.monitor.fits)
      say_shown_sharp(frame.height, d.monitor.shown.bottom - d.monitor.shown.top);
  }
  // Going back to the sharp path, the whole output still shows the look and must be painted over
  // once.
  if (!drawn && d.drew_last) full_redraw = true;
  d.drew_last = drawn.has_value();
  return drawn;
}

}  // namespace

std::optional<bool> draw_in_look(look_drawing& d, SDL_Window* window, SDL_Renderer* renderer,
                                 const native_frame& frame, bool& full_redraw) {
  return draw_frame_in_look(d, window, renderer, frame, full_redraw);
}

std::optional<bool> draw_in_look(look_drawing& d, SDL_Window* window, SDL_Renderer* renderer,
                                 const colour_frame& picture, bool& full_redraw) {
  return draw_frame_in_look(d, window, renderer, picture, full_redraw);
}

void release_look_drawing(look_drawing& d) {
  // Call this before the renderer is destroyed, as SDL frees a renderer's textures with it. The
  // null pointer makes a second call harmless and a later draw create a new texture.
  if (d.texture) SDL_DestroyTexture(d.texture);
  d.texture = nullptr;
}

}  // namespace platform
