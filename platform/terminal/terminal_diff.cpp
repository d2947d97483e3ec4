/*
 * Lays a text screen out as a grid of terminal cells and works out the escape output that takes
 * the terminal from one grid to another. text_grid builds the grid, limit_colours reduces its
 * colours to the depth's, and frame_changes compares two grids and feeds the differing cells to a
 * writer, which tracks the terminal's colours and cursor for that one call. Colours go to numbers
 * through palette_index and back through palette_colour; the cache behind palette_index is the
 * only state kept between calls. text_screen_lines needs no grid and reads the text page directly.
 */
#include "platform/terminal/terminal_diff.h"

#include <algorithm>
#include <array>

#include "platform/font.h"

namespace platform {
namespace {

// The sixteen colours in the order of the terminals' colour numbers (black, red, green,
// yellow, blue, magenta, cyan, white, then the bright ones), as the PC showed them: the
// Linux console's own palette, and close to most terminals' defaults.
constexpr std::array<rgb8, 16> sixteen_colours = {{{0, 0, 0},
                                                   {170, 0, 0},
                                                   {0, 170, 0},
                                                   {170, 85, 0},
                                                   {0, 0, 170},
                                                   {170, 0, 170},
                                                   {0, 170, 170},
                                                   {170, 170, 170},
                                                   {85, 85, 85},
                                                   {255, 85, 85},
                                                   {85, 255, 85},
                                                   {255, 255, 85},
                                                   {85, 85, 255},
                                                   {255, 85, 255},
                                                   {85, 255, 255},
                                                   {255, 255, 255}}};

// The levels of the 256-colour palette's 6x6x6 cube.
constexpr std::array<int, 6> cube_levels = {0, 95, 135, 175, 215, 255};

// Serves only to compare distances, so no root is taken; channels of 0 to 255 give 195075 at most,
// well inside an int.
int squared_distance(rgb8 a, rgb8 b) {
  const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

// Returns the level's index, not its value. A tie keeps the lower level: 115 is 20 away from both
// 95 and 135 and gives 1.
int nearest_cube_level(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(cube_levels[i] - value) < std::abs(cube_levels[best] - value)) best = i;
  return best;
}

// Appends only the parameters, without the ESC [ before or the m after, so that a caller can join
// two colours with a semicolon in one sequence.
void append_colour(std::string& out, bool foreground, rgb8 c, colour_depth depth) {
  if (depth == colour_depth::direct) {
    out += foreground ? "38;2;" : "48;2;";
    out += std::to_string(c.red);
    out += ';';
    out += std::to_string(c.green);
    out += ';';
    out += std::to_string(c.blue);
    return;
  }
  const int index = palette_index(c, depth);
  if (depth == colour_depth::palette_256) {
    out += foreground ? "38;5;" : "48;5;";
    out += std::to_string(index);
    return;
  }
  // The first eight are 30 to 37 (background 40 to 47), the bright ones 90 to 97 (100 to 107):
  // index 9 as foreground gives 30 + 60 + 9 - 8 = 91.
  out += std::to_string((foreground ? 30 : 40) + (index < 8 ? index : 60 + index - 8));
}

bool is_blank_glyph(char32_t glyph) { return glyph == U' ' || glyph == U'\u00A0'; }

// Moves the cursor and writes cells, keeping track of the colours and the position the
// terminal has now so that nothing is sent twice.
struct writer {
  colour_depth depth = colour_depth::direct;
  std::string out;
  // Empty means the terminal's colour is unknown; that compares unequal to every colour, so the
  // first cell that needs one sends it.
  std::optional<rgb8> foreground, background;
  // Empty means the cursor's place is unknown, which makes the next move an absolute one.
  std::optional<cell_position> at;
  int columns = 0;

  void move_to(cell_position to) {
    if (at == to) return;
    // Going right within a row takes the shorter relative move: column 4 to 9 is ESC [ 5 C.
    // Everything else names row and column, counted from 1.
    if (at && at->row == to.row && to.column > at->column) {
      out += "\x1b[" + std::to_string(to.column - at->column) + "C";
    } else {
      out += "\x1b[" + std::to_string(to.row + 1) + ";" + std::to_string(to.column + 1) + "H";
    }
    at = to;
  }

  // Writes at the terminal's cursor, so move_to must have brought it to the cell first. A blank
  // never sends its foreground, as that would not show.
  void put(const terminal_cell& cell) {
    const bool blank = is_blank_glyph(cell.glyph);
    const bool new_foreground = !blank && foreground != cell.foreground;
    const bool new_background = background != cell.background;
    if (new_foreground || new_background) {
      out += "\x1b[";
      if (new_foreground) append_colour(out, true, cell.foreground, depth);
      if (new_foreground && new_background) out += ';';
      if (new_background) append_colour(out, false, cell.background, depth);
      out += 'm';
      // Recorded only when sent: after a blank the terminal still has the older foreground, and
      // the next glyph must be compared with that one.
      if (new_foreground) foreground = cell.foreground;
      background = cell.background;
    }
    if (blank) {
      out += ' ';
    } else {
      append_utf8(out, cell.glyph);
    }
    // With automatic wrapping off the cursor stays in the last column; trust no position
    // there.
    if (at && at->column + 1 < columns) {
      ++at->column;
    } else {
      at.reset();
    }
  }
};

}  // namespace

namespace {

int nearest_palette_index(rgb8 colour, colour_depth depth) {
  if (depth == colour_depth::palette_256) {
    // The cube or the grey ramp, whichever is nearer; never the first sixteen, whose
    // colours each terminal sets its own way.
    const int r = nearest_cube_level(colour.red), g = nearest_cube_level(colour.green),
              b = nearest_cube_level(colour.blue);
    // The cube starts at 16 with red weighing most: {255, 0, 0} has levels 5, 0, 0 and gives 16 +
    // 180 = 196.
    const int cube = 16 + 36 * r + 6 * g + b;
    const int mean = (colour.red + colour.green + colour.blue) / 3;
    // The ramp runs 8, 18, up to 238, and subtracting 3 rounds to the nearest step: mean 12 gives
    // step 0, 13 gives step 1. The clamp catches bright means, as 255 would give 25.
    const int step = std::clamp((mean - 3) / 10, 0, 23);
    const int grey = 232 + step;
    return squared_distance(colour, palette_colour(grey, depth)) <
                   squared_distance(colour, palette_colour(cube, depth))
               ? grey
               : cube;
  }
  int best = 0;
  for (int i = 1; i < 16; ++i)
    if (squared_distance(colour, sixteen_colours[i]) <
        squared_distance(colour, sixteen_colours[best]))
      best = i;
  return best;
}

}  // namespace

int palette_index(rgb8 colour, colour_depth depth) {
  // Remembered: a screen has few colours, and each is asked for again at every frame.
  struct remembered {
    std::uint32_t key = 0;
    int index = 0;
  };
  // One table for all callers, kept without a lock, so calls belong on one thread at a time.
  static std::array<remembered, 4096> cache;
  // Bit 31 is set in every real key, so the zero key of an unused slot matches none, not even
  // black. Bit 30 keeps the two palettes' answers apart.
  const std::uint32_t key = 1u << 31 | (depth == colour_depth::palette_256 ? 1u << 30 : 0u) |
                            std::uint32_t(colour.red) << 16 | std::uint32_t(colour.green) << 8 |
                            colour.blue;
  // The product wraps at 32 bits and its top 12 bits pick one of the 4096 slots. Colours that
  // share a slot overwrite each other, which costs a new search but never gives a wrong index.
  remembered& slot = cache[(key * 2654435761u) >> 20];
  if (slot.key != key) slot = {key, nearest_palette_index(colour, depth)};
  return slot.index;
}

rgb8 palette_colour(int index, colour_depth depth) {
  if (depth == colour_depth::palette_16 || index < 16) return sixteen_colours[index & 15];
  if (index >= 232) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  // Undoes the numbering of nearest_palette_index: 208 leaves 192, whose levels 5, 2, 0 give {255,
  // 135, 0}.
  const int cube = index - 16;
  return {static_cast<std::uint8_t>(cube_levels[cube / 36]),
          static_cast<std::uint8_t>(cube_levels[cube / 6 % 6]),
          static_cast<std::uint8_t>(cube_levels[cube % 6])};
}

rgb8 shown_colour(rgb8 colour, colour_depth depth) {
  if (depth == colour_depth::direct || depth == colour_depth::none) return colour;
  return palette_colour(palette_index(colour, depth), depth);
}

// Works in place, and a second pass changes nothing, since each palette colour is its own nearest
// entry.
void limit_colours(cell_grid& grid, colour_depth depth) {
  if (depth == colour_depth::direct || depth == colour_depth::none) return;
  for (terminal_cell& cell : grid.cells) {
    cell.foreground = shown_colour(cell.foreground, depth);
    cell.background = shown_colour(cell.background, depth);
  }
}

bool looks_same(const terminal_cell& a, const terminal_cell& b) {
  if (a.background != b.background) return false;
  const bool blank_a = is_blank_glyph(a.glyph), blank_b = is_blank_glyph(b.glyph);
  if (blank_a || blank_b) return blank_a && blank_b;
  return a.glyph == b.glyph && a.foreground == b.foreground;
}

// Negative sizes become 0. The cell count is columns times rows, which the indexing in text_grid
// and frame_changes relies on.
cell_grid blank_grid(int columns, int rows) {
  cell_grid grid;
  grid.columns = std::max(columns, 0);
  grid.rows = std::max(rows, 0);
  grid.cells.assign(static_cast<std::size_t>(grid.columns) * grid.rows, terminal_cell{});
  return grid;
}

cell_grid text_grid(const display::display_state& state, bool blink_on, int columns, int rows) {
  cell_grid grid = blank_grid(columns, rows);
  const int text_columns = state.mode->text_columns;
  const int text_rows = state.mode->text_rows;
  // Any mode is doubled when it fits twice: 40 text columns need 80 terminal columns, 80 need 160.
  const int cell_width = text_columns * 2 <= columns ? 2 : 1;
  const int left = std::max(0, (columns - text_columns * cell_width) / 2);
  const int top = std::max(0, (rows - text_rows) / 2);
  const auto& page = state.text_pages[state.visible_page];

  for (int r = 0; r < text_rows && top + r < rows; ++r) {
    for (int c = 0; c < text_columns; ++c) {
      const int column = left + c * cell_width;
      if (column + cell_width > columns) break;
      const display::text_cell source = page[r * text_columns + c];
      // Bit 7 of the attribute is blink, bits 4 to 6 the background, bits 0 to 3 the foreground:
      // 0x9E blinks in colour 14 on colour 1. Only the glyph is hidden; the background stays.
      const bool hidden = (source.attribute & 0x80) != 0 && !blink_on;
      terminal_cell cell;
      cell.background = widen(state.palette[source.attribute >> 4 & 7]);
      cell.foreground = widen(state.palette[source.attribute & 15]);
      cell.glyph = hidden ? U' ' : unicode_of(source.character);
      terminal_cell* out = &grid.cells[static_cast<std::size_t>(top + r) * columns + column];
      out[0] = cell;
      // The right half is a blank in the same background, so that the colour runs on without gaps.
      if (cell_width == 2) out[1] = terminal_cell{U' ', cell.foreground, cell.background};
    }
  }

  if (state.cursor_visible) {
    // The state counts the cursor's row and column from 1, the grid from 0.
    const int r = state.cursor_row - 1;
    // A cursor in the pending-wrap position stands in the last column.
    const int c = std::min(state.cursor_column, text_columns) - 1;
    const cell_position at{top + r, left + c * cell_width};
    // A cursor outside the visible part leaves grid.cursor empty, and frame_changes then hides it.
    if (r >= 0 && r < text_rows && c >= 0 && at.row < rows && at.column < columns) grid.cursor = at;
  }
  return grid;
}

std::string frame_changes(const cell_grid& shown, const cell_grid& next, colour_depth depth) {
  writer w;
  w.depth = depth;
  w.columns = next.columns;
  const bool whole = shown.columns != next.columns || shown.rows != next.rows ||
                     shown.cells.size() != next.cells.size();
  if (whole) {
    // The colours are reset before the clear, because many terminals clear with the current
    // background.
    w.out += "\x1b[0m\x1b[H\x1b[2J";
    w.at = cell_position{0, 0};
  }

  const bool cursor_was_shown = !whole && shown.cursor.has_value();
  bool hid_cursor = false;
  for (int row = 0; row < next.rows; ++row) {
    const std::size_t base = static_cast<std::size_t>(row) * next.columns;
    for (int column = 0; column < next.columns; ++column) {
      const terminal_cell& cell = next.cells[base + column];
      if (!whole && looks_same(shown.cells[base + column], cell)) continue;
      // Hidden once, just before the first changed cell, so that the cursor is not seen jumping
      // about while cells are drawn. An unchanged frame never gets here and sends nothing.
      if (cursor_was_shown && !hid_cursor) {
        w.out += "\x1b[?25l";
        hid_cursor = true;
      }
      // A short run of unchanged cells on the way costs less written again than skipped.
      if (w.at && w.at->row == row && w.at->column < column) {
        // Tried on a copy, because put also changes the tracked colours and position; adopting the
        // copy keeps these in step with its output.
        writer trial = w;
        for (int c = w.at->column; c < column; ++c) trial.put(next.cells[base + c]);
        // ESC, [ and C are three bytes, plus the digits. A gap of 4 cells in the current colours
        // costs 4 bytes either way and is rewritten; a gap of 5 is skipped.
        const std::size_t skip_cost = std::to_string(column - w.at->column).size() + 3;
        if (trial.out.size() - w.out.size() <= skip_cost) w = std::move(trial);
      }
      w.move_to({row, column});
      w.put(cell);
    }
  }

  // Read before the cursor output below is added. Drawing leaves the cursor behind the last cell
  // written, so it must be put back even when its own place has not changed.
  const bool drew = !w.out.empty();
  if (next.cursor) {
    if (drew || !shown.cursor || *shown.cursor != *next.cursor) w.move_to(*next.cursor);
    if (whole || hid_cursor || !shown.cursor) w.out += "\x1b[?25h";
  } else if (whole || shown.cursor) {
    w.out += "\x1b[?25l";
  }
  return w.out;
}

std::string text_screen_lines(const display::display_state& state, colour_depth depth) {
  std::string out;
  // The mode may be null here, unlike in text_grid, which reads it unchecked.
  if (!state.mode || state.mode->width > 0) return out;
  const int text_columns = state.mode->text_columns;
  const int text_rows = state.mode->text_rows;
  const auto& page = state.text_pages[state.visible_page];
  // A blank counts when its background is not colour 0, since it then shows as a coloured bar.
  auto significant = [&](const display::text_cell& cell) {
    return !is_blank_character(cell.character) || (cell.attribute >> 4 & 7) != 0;
  };
  auto row_end = [&](int r) {
    int end = text_columns;
    while (end > 0 && !significant(page[r * text_columns + end - 1])) --end;
    return end;
  };
  int last_row = text_rows;
  while (last_row > 0 && row_end(last_row - 1) == 0) --last_row;

  for (int r = 0; r < last_row; ++r) {
    // Starts empty in each row, because the reset at the end of the row before has undone the
    // colours.
    std::optional<std::uint8_t> attribute;
    const int end = row_end(r);
    for (int c = 0; c < end; ++c) {
      const display::text_cell cell = page[r * text_columns + c];
      // The blink bit is masked off: it changes no colour here, and blinking characters are always
      // written.
      if (attribute != (cell.attribute & 0x7F)) {
        attribute = cell.attribute & 0x7F;
        out += "\x1b[";
        append_colour(out, true, widen(state.palette[cell.attribute & 15]), depth);
        out += ';';
        append_colour(out, false, widen(state.palette[cell.attribute >> 4 & 7]), depth);
        out += 'm';
      }
      append_utf8(out, unicode_of(cell.character));
    }
    // Reset before the line break, so that a background does not spill into the next line. A row
    // with nothing written has set no colours.
    if (end > 0) out += "\x1b[0m";
    out += "\r\n";
  }
  return out;
}

}  // namespace platform
