#include "platform/terminal/terminal_diff.h"

#include <algorithm>
#include <cmath>

#include "platform/font.h"

namespace platform {
namespace {

constexpr rgb8 black{0, 0, 0};

bool is_blank_glyph(char32_t glyph) { return glyph == U' ' || glyph == U'\u00A0'; }

// One axis of the area average: for each target pixel, the source pixels it covers and
// how much of each (the weights of a pixel sum to 1).
struct coverage {
  int first = 0;
  std::vector<float> weights;
};

std::vector<coverage> area_axis(int source, int target) {
  std::vector<coverage> axis(target);
  const double step = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    const double from = i * step, to = (i + 1) * step;
    const int first = static_cast<int>(std::floor(from));
    const int last = std::min(source - 1, static_cast<int>(std::ceil(to)) - 1);
    axis[i].first = first;
    for (int s = first; s <= last; ++s) {
      const double covered = std::min<double>(to, s + 1) - std::max<double>(from, s);
      axis[i].weights.push_back(static_cast<float>(covered / step));
    }
  }
  return axis;
}

struct colour_sum {
  float red = 0, green = 0, blue = 0;
};

std::uint8_t channel(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Moves the cursor and writes cells, keeping track of the colours and the position the
// terminal has now so that nothing is sent twice.
struct writer {
  std::string out;
  std::optional<rgb8> foreground, background;
  std::optional<cell_position> at;
  int columns = 0;

  void move_to(cell_position to) {
    if (at == to) return;
    if (at && at->row == to.row && to.column > at->column) {
      out += "\x1b[" + std::to_string(to.column - at->column) + "C";
    } else {
      out += "\x1b[" + std::to_string(to.row + 1) + ";" + std::to_string(to.column + 1) + "H";
    }
    at = to;
  }

  static void append_colour(std::string& s, int selector, rgb8 c) {
    s += std::to_string(selector);
    s += ";2;";
    s += std::to_string(c.red);
    s += ';';
    s += std::to_string(c.green);
    s += ';';
    s += std::to_string(c.blue);
  }

  void put(const terminal_cell& cell) {
    const bool blank = is_blank_glyph(cell.glyph);
    const bool new_foreground = !blank && foreground != cell.foreground;
    const bool new_background = background != cell.background;
    if (new_foreground || new_background) {
      out += "\x1b[";
      if (new_foreground) append_colour(out, 38, cell.foreground);
      if (new_foreground && new_background) out += ';';
      if (new_background) append_colour(out, 48, cell.background);
      out += 'm';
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

bool looks_same(const terminal_cell& a, const terminal_cell& b) {
  if (a.background != b.background) return false;
  const bool blank_a = is_blank_glyph(a.glyph), blank_b = is_blank_glyph(b.glyph);
  if (blank_a || blank_b) return blank_a && blank_b;
  return a.glyph == b.glyph && a.foreground == b.foreground;
}

cell_grid blank_grid(int columns, int rows) {
  cell_grid grid;
  grid.columns = std::max(columns, 0);
  grid.rows = std::max(rows, 0);
  grid.cells.assign(static_cast<std::size_t>(grid.columns) * grid.rows, terminal_cell{});
  return grid;
}

picture_area fit_picture(int columns, int rows) {
  picture_area area;
  const int pixel_rows = 2 * rows;
  if (columns <= 0 || rows <= 0) return area;
  if (static_cast<long>(columns) * 3 > static_cast<long>(pixel_rows) * 4) {
    area.height = pixel_rows;
    area.width = std::max(1, static_cast<int>(std::lround(pixel_rows * 4.0 / 3.0)));
  } else {
    area.width = columns;
    area.height = 2 * std::max(1, static_cast<int>(std::lround(columns * 3.0 / 8.0)));
    area.height = std::min(area.height, pixel_rows);
  }
  area.left = (columns - area.width) / 2;
  area.top = (rows - area.height / 2) / 2 * 2;
  return area;
}

cell_grid graphics_grid(const native_frame& frame, int columns, int rows) {
  cell_grid grid = blank_grid(columns, rows);
  const picture_area area = fit_picture(columns, rows);
  if (area.width <= 0 || frame.width <= 0 || frame.height <= 0) return grid;

  // Averaged across first (each source row into the area's width), then down.
  const std::vector<coverage> across = area_axis(frame.width, area.width);
  const std::vector<coverage> down = area_axis(frame.height, area.height);
  std::vector<colour_sum> narrowed(static_cast<std::size_t>(frame.height) * area.width);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* source = &frame.indices[static_cast<std::size_t>(y) * frame.width];
    for (int x = 0; x < area.width; ++x) {
      colour_sum sum;
      const coverage& c = across[x];
      for (std::size_t k = 0; k < c.weights.size(); ++k) {
        const rgb8 p = frame.palette[source[c.first + k]];
        sum.red += p.red * c.weights[k];
        sum.green += p.green * c.weights[k];
        sum.blue += p.blue * c.weights[k];
      }
      narrowed[static_cast<std::size_t>(y) * area.width + x] = sum;
    }
  }
  std::vector<rgb8> pixels(static_cast<std::size_t>(area.width) * area.height);
  for (int y = 0; y < area.height; ++y) {
    const coverage& c = down[y];
    for (int x = 0; x < area.width; ++x) {
      colour_sum sum;
      for (std::size_t k = 0; k < c.weights.size(); ++k) {
        const colour_sum& s = narrowed[static_cast<std::size_t>(c.first + k) * area.width + x];
        sum.red += s.red * c.weights[k];
        sum.green += s.green * c.weights[k];
        sum.blue += s.blue * c.weights[k];
      }
      pixels[static_cast<std::size_t>(y) * area.width + x] = {channel(sum.red), channel(sum.green),
                                                              channel(sum.blue)};
    }
  }

  for (int y = 0; y < area.height; y += 2) {
    const int row = (area.top + y) / 2;
    if (row >= rows) break;
    for (int x = 0; x < area.width; ++x) {
      const rgb8 upper = pixels[static_cast<std::size_t>(y) * area.width + x];
      const rgb8 lower =
          y + 1 < area.height ? pixels[static_cast<std::size_t>(y + 1) * area.width + x] : black;
      terminal_cell& cell = grid.cells[static_cast<std::size_t>(row) * columns + area.left + x];
      // Both halves alike: a blank in that colour shows the same with fewer bytes.
      cell = upper == lower ? terminal_cell{U' ', upper, lower}
                            : terminal_cell{upper_half_block, upper, lower};
    }
  }
  return grid;
}

bool blink_phase_on(machine::dots time) { return (time / machine::dots_per_refresh) / 16 % 2 == 0; }

cell_grid text_grid(const display::display_state& state, bool blink_on, int columns, int rows) {
  cell_grid grid = blank_grid(columns, rows);
  const int text_columns = state.mode->text_columns;
  const int text_rows = state.mode->text_rows;
  const int cell_width = text_columns * 2 <= columns ? 2 : 1;
  const int left = std::max(0, (columns - text_columns * cell_width) / 2);
  const int top = std::max(0, (rows - text_rows) / 2);
  const auto& page = state.text_pages[state.visible_page];

  for (int r = 0; r < text_rows && top + r < rows; ++r) {
    for (int c = 0; c < text_columns; ++c) {
      const int column = left + c * cell_width;
      if (column + cell_width > columns) break;
      const display::text_cell source = page[r * text_columns + c];
      const bool hidden = (source.attribute & 0x80) != 0 && !blink_on;
      terminal_cell cell;
      cell.background = widen(state.palette[source.attribute >> 4 & 7]);
      cell.foreground = widen(state.palette[source.attribute & 15]);
      cell.glyph = hidden ? U' ' : unicode_of(source.character);
      terminal_cell* out = &grid.cells[static_cast<std::size_t>(top + r) * columns + column];
      out[0] = cell;
      if (cell_width == 2) out[1] = terminal_cell{U' ', cell.foreground, cell.background};
    }
  }

  if (state.cursor_visible) {
    const int r = state.cursor_row - 1;
    // A cursor in the pending-wrap position stands in the last column.
    const int c = std::min(state.cursor_column, text_columns) - 1;
    const cell_position at{top + r, left + c * cell_width};
    if (r >= 0 && r < text_rows && c >= 0 && at.row < rows && at.column < columns) grid.cursor = at;
  }
  return grid;
}

std::string frame_changes(const cell_grid& shown, const cell_grid& next) {
  writer w;
  w.columns = next.columns;
  const bool whole = shown.columns != next.columns || shown.rows != next.rows ||
                     shown.cells.size() != next.cells.size();
  if (whole) {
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
      if (cursor_was_shown && !hid_cursor) {
        w.out += "\x1b[?25l";
        hid_cursor = true;
      }
      // A short run of unchanged cells on the way costs less written again than skipped.
      if (w.at && w.at->row == row && w.at->column < column) {
        writer trial = w;
        for (int c = w.at->column; c < column; ++c) trial.put(next.cells[base + c]);
        const std::size_t skip_cost = std::to_string(column - w.at->column).size() + 3;
        if (trial.out.size() - w.out.size() <= skip_cost) w = std::move(trial);
      }
      w.move_to({row, column});
      w.put(cell);
    }
  }

  const bool drew = !w.out.empty();
  if (next.cursor) {
    if (drew || !shown.cursor || *shown.cursor != *next.cursor) w.move_to(*next.cursor);
    if (whole || hid_cursor || !shown.cursor) w.out += "\x1b[?25h";
  } else if (whole || shown.cursor) {
    w.out += "\x1b[?25l";
  }
  return w.out;
}

std::string text_screen_lines(const display::display_state& state) {
  std::string out;
  if (!state.mode || state.mode->width > 0) return out;
  const int text_columns = state.mode->text_columns;
  const int text_rows = state.mode->text_rows;
  const auto& page = state.text_pages[state.visible_page];
  auto significant = [&](const display::text_cell& cell) {
    const bool blank = cell.character == 0 || cell.character == 32 || cell.character == 255;
    return !blank || (cell.attribute >> 4 & 7) != 0;
  };
  auto row_end = [&](int r) {
    int end = text_columns;
    while (end > 0 && !significant(page[r * text_columns + end - 1])) --end;
    return end;
  };
  int last_row = text_rows;
  while (last_row > 0 && row_end(last_row - 1) == 0) --last_row;

  for (int r = 0; r < last_row; ++r) {
    std::optional<std::uint8_t> attribute;
    const int end = row_end(r);
    for (int c = 0; c < end; ++c) {
      const display::text_cell cell = page[r * text_columns + c];
      if (attribute != (cell.attribute & 0x7F)) {
        attribute = cell.attribute & 0x7F;
        out += "\x1b[";
        writer::append_colour(out, 38, widen(state.palette[cell.attribute & 15]));
        out += ';';
        writer::append_colour(out, 48, widen(state.palette[cell.attribute >> 4 & 7]));
        out += 'm';
      }
      append_utf8(out, unicode_of(cell.character));
    }
    if (end > 0) out += "\x1b[0m";
    out += "\r\n";
  }
  return out;
}

void append_utf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

}  // namespace platform
