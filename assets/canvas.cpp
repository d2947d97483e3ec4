/*
 * Converts a canvas to and from its 64007-byte picture form and renders canvases as indexed
 * images. The reader checks its input against a header built by the writer, so the two cannot
 * disagree. Both image writers fill a frame from the same helper with attributes, not colours, and
 * leave the colours to the frame's palette.
 */
#include "assets/canvas.h"

#include <algorithm>
#include <stdexcept>

#include "platform/frame_render.h"
#include "platform/output_file.h"
#include "tools/png_writer.h"

namespace assets {

std::string picture_file_bytes(const canvas& c) {
  std::string bytes;
  bytes.reserve(7 + c.pixels.size());
  // Low byte first: 64000 is 0xFA00 and goes out as 00 FA. Bits above the sixteenth are lost.
  const auto word = [&bytes](unsigned value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  };
  bytes.push_back(static_cast<char>(253));
  word(0xA000);
  word(0);
  word(static_cast<unsigned>(c.pixels.size()));
  bytes.append(reinterpret_cast<const char*>(c.pixels.data()), c.pixels.size());
  return bytes;
}

canvas canvas_from_picture_file(const std::string& bytes) {
  const canvas blank;
  const std::string header = picture_file_bytes(blank).substr(0, 7);
  // The exact size is required before the copy, which would otherwise overrun the pixels or leave
  // some at zero.
  if (bytes.size() != header.size() + blank.pixels.size() || bytes.compare(0, 7, header) != 0)
    throw std::runtime_error("not a whole mode-13 picture file");
  canvas c;
  std::copy(bytes.begin() + 7, bytes.end(), c.pixels.begin());
  return c;
}

namespace {

platform::native_frame frame_of(int width, int height, const palette& colours) {
  platform::native_frame frame;
  frame.width = width, frame.height = height;
  // Attribute 0 fills whatever the caller does not paint, such as the gap between two panels.
  frame.indices.assign(static_cast<std::size_t>(width) * height, 0);
  for (const display::rgb6& colour : colours) frame.palette.push_back(platform::widen(colour));
  return frame;
}

}  // namespace

void write_preview_png(const std::string& path, const canvas& c, const palette& colours) {
  platform::native_frame frame = frame_of(screen_width, screen_height, colours);
  std::copy(c.pixels.begin(), c.pixels.end(), frame.indices.begin());
  platform::write_whole_file(path, tools::encode_png(frame));
}

void write_comparison_png(const std::string& path, const canvas& before, const canvas& after,
                          const palette& colours) {
  constexpr int panel_width = 960, panel_height = 720, gap = 16;
  platform::native_frame frame = frame_of(2 * panel_width + gap, panel_height, colours);
  for (int y = 0; y < panel_height; ++y) {
    std::uint8_t* row = frame.indices.data() + static_cast<std::size_t>(y) * frame.width;
    // Each source column covers 3 panel columns, but a source row covers 3 or 4 panel rows: y 0 to
    // 3 show row 0, y 8 to 10 show row 2.
    const int source_y = y * screen_height / panel_height;
    for (int x = 0; x < panel_width; ++x) {
      const int source_x = x * screen_width / panel_width;
      row[x] = get(before, source_x, source_y);
      row[panel_width + gap + x] = get(after, source_x, source_y);
    }
  }
  platform::write_whole_file(path, tools::encode_png(frame));
}

}  // namespace assets
