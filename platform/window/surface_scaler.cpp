/*
 * Scales a picture into the window's surface in two passes: source rows across into scaled_rows,
 * then those rows down onto the window's. The surface_scaler passed in carries the sampling, the
 * scaled rows and the picture drawn last from call to call, so after a full draw only source rows
 * that changed go through the first pass. A new size or surface rebuilds the sampling and forces a
 * full draw.
 */
#include "platform/window/surface_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

// Every source row is scaled across once, and each window row is a copy of one of them or
// a blend of two.
std::vector<axis_sample> sampled_axis(int source, int target) {
  std::vector<axis_sample> samples;
  samples.reserve(target);
  // The weight becomes a whole number of 256ths: 0.25 gives 64, and 1.0 gives 256, which is the
  // second pixel alone.
  for (const sharp_sample& s : sharp_axis(source, target))
    samples.push_back({s.first, s.second, static_cast<std::uint32_t>(std::lround(s.weight * 256))});
  return samples;
}

// Mixes two channels per multiplication, held in alternate bytes. A sum of products is at most 255
// * 256 = 65280, so it fits the 16 bits each channel has and never carries into the next. Channels
// 200 and 100 with w = 64 give (200 * 192 + 100 * 64) >> 8 = 175.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t even = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8 & 0xFF00FF;
  const std::uint32_t odd =
      ((a >> 8 & 0xFF00FF) * (256 - w) + (b >> 8 & 0xFF00FF) * w) & 0xFF00FF00;
  return even | odd;
}

}  // namespace

bool draw_on_surface(surface_scaler& s, SDL_Window* window, const native_frame& frame,
                     const SDL_Rect& target) {
  return draw_colours_on_surface(s, window, colours_of(frame), target);
}

bool draw_colours_on_surface(surface_scaler& s, SDL_Window* window, const colour_frame& frame,
                             const SDL_Rect& target) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  // Returning here leaves full_redraw as it was, so a pending full draw is still owed.
  if (!surface || surface->format->BytesPerPixel != 4 || frame.width <= 0) return false;
  if (static_cast<std::size_t>(target.w) != s.across.size() ||
      static_cast<std::size_t>(target.h) != s.down.size() || frame.width != s.sampled_width ||
      frame.height != s.sampled_height || surface != s.sampled_surface) {
    s.across = sampled_axis(frame.width, target.w);
    s.down = sampled_axis(frame.height, target.h);
    s.sampled_width = frame.width;
    s.sampled_height = frame.height;
    s.sampled_surface = surface;
    s.scaled_rows.assign(static_cast<std::size_t>(frame.height) * target.w, 0);
    // The row loop below writes only inside the target, so the borders are blackened here.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    s.full_redraw = true;
  }
  // Only the source rows that differ from the frame drawn last are scaled and sent
  // again: a scroller changes a band, a pause nothing.
  const bool all_rows = s.full_redraw || s.drawn.pixels.size() != frame.pixels.size();
  s.full_redraw = false;
  s.dirty_rows.assign(frame.height, all_rows);
  bool any_dirty = all_rows;
  if (!all_rows) {
    for (int y = 0; y < frame.height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * frame.width;
      // Equal pixel counts, tested in all_rows, keep this comparison inside the kept picture.
      s.dirty_rows[y] = std::memcmp(frame.pixels.data() + row, s.drawn.pixels.data() + row,
                                    frame.width * sizeof(rgb8)) != 0;
      any_dirty = any_dirty || s.dirty_rows[y];
    }
  }
  // The frame drawn, kept for the next comparison: only its changed rows are copied.
  if (all_rows) {
    s.drawn = frame;
  } else {
    for (int y = 0; y < frame.height; ++y) {
      if (!s.dirty_rows[y]) continue;
      const std::size_t row = static_cast<std::size_t>(y) * frame.width;
      std::copy_n(frame.pixels.begin() + row, frame.width, s.drawn.pixels.begin() + row);
    }
  }
  if (!any_dirty) return false;

  s.packed_row.resize(frame.width);
  const SDL_PixelFormat& format = *surface->format;
  for (int y = 0; y < frame.height; ++y) {
    if (!s.dirty_rows[y]) continue;
    const rgb8* in = &frame.pixels[static_cast<std::size_t>(y) * frame.width];
    // SDL_MapRGB's arithmetic for a format of 32 bits, without a call per pixel.
    for (int x = 0; x < frame.width; ++x)
      s.packed_row[x] = std::uint32_t(in[x].red >> format.Rloss) << format.Rshift |
                        std::uint32_t(in[x].green >> format.Gloss) << format.Gshift |
                        std::uint32_t(in[x].blue >> format.Bloss) << format.Bshift | format.Amask;
    const std::uint32_t* colours = s.packed_row.data();
    std::uint32_t* out = &s.scaled_rows[static_cast<std::size_t>(y) * target.w];
    for (int x = 0; x < target.w; ++x) {
      const axis_sample& h = s.across[x];
      const std::uint32_t a = colours[h.first];
      out[x] = h.weight ? blend(a, colours[h.second], h.weight) : a;
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  int first_changed = target.h, last_changed = -1;
  for (int y = 0; y < target.h; ++y) {
    const axis_sample& v = s.down[y];
    // A window row can blend two source rows, so a change in either redraws it; the unchanged one
    // is still in scaled_rows from an earlier draw.
    if (!s.dirty_rows[v.first] && !s.dirty_rows[v.second]) continue;
    first_changed = std::min(first_changed, y);
    last_changed = y;
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 (target.y + y) * surface->pitch) +
                target.x;
    const std::uint32_t* upper = &s.scaled_rows[static_cast<std::size_t>(v.first) * target.w];
    if (!v.weight) {
      std::copy(upper, upper + target.w, out);
      continue;
    }
    const std::uint32_t* lower = &s.scaled_rows[static_cast<std::size_t>(v.second) * target.w];
    for (int x = 0; x < target.w; ++x) out[x] = blend(upper[x], lower[x], v.weight);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // A full draw may have blackened the borders too, so the whole window is sent.
  if (all_rows) {
    SDL_UpdateWindowSurface(window);
  } else {
    // One rectangle spans the first to the last changed row, with any unchanged rows between: rows
    // 10 and 50 give a height of 41.
    const SDL_Rect changed{target.x, target.y + first_changed, target.w,
                           last_changed - first_changed + 1};
    SDL_UpdateWindowSurfaceRects(window, &changed, 1);
  }
  return true;
}

}  // namespace platform
