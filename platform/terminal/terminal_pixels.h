#pragma once
// A graphics frame as real pixels on terminals that show them: sixel images, or the
// image protocol's compressed RGB images. The picture is scaled sharply to the pane's
// size in pixels (nearest pixels; a one-pixel line that shrinking would drop is kept)
// and sent as one image per row of cells, only the rows whose pixels changed.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame_render.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_cells.h"

namespace platform {

// The terminal in cells and the size of one cell in pixels.
struct pixel_geometry {
  int columns = 0, rows = 0;
  int cell_width = 0, cell_height = 0;
  friend bool operator==(const pixel_geometry&, const pixel_geometry&) = default;
};

// Where the picture lies. It is 4:3, as large as fits above the bottom row (kept free
// for the pause line, and so that no image reaches the last line, where a sixel
// terminal would scroll), centred. The images start at a cell's corner and cover whole
// cells: one per cell row, image_columns cells wide.
struct pixel_layout {
  int first_column = 0, first_row = 0;    // the cell of the first image's top left corner
  int image_columns = 0, image_rows = 0;  // the cells the images cover
  // The picture inside the images, in pixels from the first image's top left corner.
  int left = 0, top = 0, width = 0, height = 0;
};
// The picture is at most this large: the 4:3 picture that fills a 4K screen's height.
constexpr int largest_picture_width = 2880, largest_picture_height = 2160;
pixel_layout lay_out_pixels(const pixel_geometry& geometry);

// An image of palette indices; index `border` (past the frame's palette) is black.
struct indexed_image {
  int width = 0, height = 0;
  std::vector<std::uint16_t> indices;
  std::vector<rgb8> palette;  // the frame's palette, then black for the border
};

// The image of cell row `row` of the layout (0 for the first), the frame scaled into it.
indexed_image band_image(const native_frame& frame, const pixel_layout& layout,
                         const pixel_geometry& geometry, const std::vector<axis_span>& across,
                         const std::vector<axis_span>& down, int row);

// A sixel image of the indices: its own colour registers (at most 256), pixels of no
// colour left as they were.
std::string sixel_image(const indexed_image& image);

// The image protocol's sequence that shows the image, as image number `id`, over
// `columns` x 1 cells at the cursor, the cursor staying: zlib-compressed RGB in base64,
// in chunks.
std::string kitty_image(const indexed_image& image, int id, int columns);

// The image protocol's sequences that carry `data` (base64) in pieces of at most 4096
// characters: the first after `keys` (its control data, each key ending in a comma),
// every piece with m=1 but the last, which has m=0.
std::string kitty_chunks(const std::string& keys, const std::string& data);

// Removes every image the image protocol shows, and their data.
constexpr char kitty_delete_all[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

// The picture on the terminal, kept from frame to frame: the last frame, and how it was
// laid out.
struct pixel_picture {
  native_frame last;
  pixel_geometry geometry;
  pixel_layout layout;
  std::vector<axis_span> across, down;
  bool drawn = false;
};

// The bytes that bring the terminal's picture up to the frame: the images of the cell
// rows whose pixels changed (all of them after a change of size), each after a cursor
// move to its place.
std::string update_pixel_picture(pixel_picture& picture, const native_frame& frame,
                                 const pixel_geometry& geometry, terminal_graphics graphics);

}  // namespace platform
