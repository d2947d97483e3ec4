#pragma once
// What a terminal can show: its colours, told by the environment (COLORTERM, TERM), and
// pixel graphics, learnt by asking the terminal itself; and what a person chose instead
// (KORVAN_TERMINAL_GRAPHICS, KORVAN_TERMINAL_SHAPES).
#include <string>
#include <string_view>

#include "platform/terminal/terminal_keys.h"

namespace platform {

enum class colour_depth { none, palette_16, palette_256, direct };

// How a frame reaches the terminal: character cells in colour, or real pixels in sixel
// or in the image protocol that carries compressed RGB.
enum class terminal_graphics { cells, sixel, kitty };

// The shapes of a graphics cell: two pixels down, two by two, or two by three.
enum class cell_shapes { halves, quadrants, sextants };

struct terminal_choice {
  bool shows = true;    // false: no picture at all, for the reason in why_not
  std::string why_not;  // also set for a choice that cannot be understood
  colour_depth colours = colour_depth::direct;
  cell_shapes shapes = cell_shapes::quadrants;
  bool shows_no_colour = false;  // TERM names a terminal without colour
  bool bad_setting = false;      // a KORVAN_TERMINAL_* value is none of its values
  bool graphics_forced = false;  // a person chose the graphics: only the size is asked
  terminal_graphics forced = terminal_graphics::cells;
};

// Reads one environment variable; nullptr when it is not set.
using environment_reader = const char* (*)(const char*);

// The choice the environment makes: the colours from COLORTERM and TERM, and a
// person's own choice of graphics and shapes.
terminal_choice choose_from_environment(environment_reader read);

// The questions put to the terminal at the start: whether the image protocol takes an
// image, for sixel a palette of 256 colour registers, the text area's size in pixels
// (when the system does not know it), and last the primary device attributes, which
// every terminal answers: when their answer has come, every answer that will come has.
// Graphics a person chose are not asked about: for them only the size (and for sixel the
// registers) and the attributes that end the answers.
std::string capability_query(const terminal_choice& choice, bool ask_pixels);

// What the terminal answered.
struct terminal_answers {
  bool attributes_seen = false;         // the device attributes came: the questions are done
  bool sixel = false;                   // its attributes name sixel graphics
  bool images = false;                  // the image protocol took the query's image
  int area_width = 0, area_height = 0;  // the text area in pixels, 0 when not told
  int cell_width = 0, cell_height = 0;  // one cell in pixels, 0 when not told
  int colour_registers = 0;             // sixel colour registers, 0 when not told
};

// Takes one decoded input into the answers; false when it is no answer (a key).
bool take_answer(terminal_answers& answers, const terminal_key& input);

// Host: what a terminal or the system reports of its size is believed only up to these
// bounds, far above any real font and screen: anyone who can put bytes into the input can
// answer the questions, and an absurd size would make pictures of gigabytes.
constexpr int largest_cell_width = 256, largest_cell_height = 512;
constexpr int most_columns = 2048, most_rows = 1024;
// The size of one cell in pixels where nothing tells it.
constexpr int assumed_cell_width = 10, assumed_cell_height = 20;

// What the system says of the pane (TIOCGWINSZ): its cells, and its pixels or 0.
struct pane_size {
  int columns = 0, rows = 0;
  int pixel_width = 0, pixel_height = 0;
};

struct cell_size {
  int width = 0, height = 0;
  friend bool operator==(const cell_size&, const cell_size&) = default;
};

// A cell of this size is believed: at least one pixel, at most the largest bounds.
bool plausible_cell(int width, int height);

// The size of one cell in pixels: the system's pixels over its cells where that is
// plausible, else the terminal's answer of the cell, else its text area over the cells
// (pane.columns x pane.rows), else the assumed 10x20.
cell_size choose_cell_size(const pane_size& pane, const terminal_answers& answers);

// The graphics the terminal gets: the person's choice, else the image protocol where it
// took the query, else sixel where the attributes name it and a whole palette fits,
// else character cells.
terminal_graphics graphics_for(const terminal_choice& choice, const terminal_answers& answers);

// The values KORVAN_TERMINAL_GRAPHICS takes, for messages and help.
constexpr std::string_view graphics_values =
    "sixel, kitty, cells, cells-24bit, cells-256, cells-16";
constexpr std::string_view shapes_values = "quadrants, sextants, halves";

}  // namespace platform
