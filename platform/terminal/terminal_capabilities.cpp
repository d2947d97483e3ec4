/*
 * Works out how pictures can be shown on a terminal, in two stages that share a terminal_choice
 * and a terminal_answers. First choose_from_environment settles colours, cell shapes and any
 * forced graphics from environment variables. Then capability_query builds the questions for what
 * is still open, take_answer collects the decoded replies one at a time, and choose_cell_size and
 * graphics_for draw their conclusions from them. An answer that never came stays at 0 or false,
 * and both of these functions have a fallback for that.
 */
#include "platform/terminal/terminal_capabilities.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

// The size test comes first because the subtraction would wrap round for a text shorter than the
// ending.
bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Terminals whose entries describe no colour at all.
bool monochrome(std::string_view term) {
  static constexpr std::array<std::string_view, 7> names = {"vt52",  "vt100", "vt102", "vt220",
                                                            "vt320", "vt420", "vt510"};
  return std::find(names.begin(), names.end(), term) != names.end() || ends_with(term, "-mono") ||
         ends_with(term, "-m");
}

// The order of the tests decides. With TERM=xterm-256color, COLORTERM=truecolor gives direct
// colour and an unset COLORTERM gives palette_256; plain xterm ends in the last branch with 16
// colours. COLORTERM is looked at before the empty TERM, so it is enough by itself.
void colours_from(terminal_choice& choice, const char* term_value, const char* colorterm_value) {
  // An unset variable arrives as nullptr, from which a string_view must not be built; it is
  // treated like an empty one.
  const std::string_view term = term_value ? term_value : "";
  const std::string_view colorterm = colorterm_value ? colorterm_value : "";
  // Mended: TERM's word comes first: a terminal whose entry has no colour has none, whatever
  // COLORTERM (often inherited from the terminal that started this one) says.
  if (term == "dumb" || monochrome(term)) {
    choice.colours = colour_depth::none;
    choice.shows_no_colour = true;
    choice.why_not = "this terminal (TERM=" + std::string(term) + ") shows no colour";
  } else if (colorterm == "truecolor" || colorterm == "24bit") {
    choice.colours = colour_depth::direct;
  } else if (term.empty()) {
    // shows_no_colour stays false here: the colours are unknown, not known to be missing.
    choice.colours = colour_depth::none;
    choice.why_not = "TERM is not set, so the terminal's colours are unknown";
  } else if (ends_with(term, "-direct")) {
    choice.colours = colour_depth::direct;
  } else if (term.find("256color") != std::string_view::npos) {
    choice.colours = colour_depth::palette_256;
  } else {
    choice.colours = colour_depth::palette_16;
  }
}

}  // namespace

// A person's setting overrides what TERM and COLORTERM say, so the colours are worked out first
// and then corrected. A value that is not recognised returns at once with shows false and
// bad_setting true; an empty value counts as not set.
terminal_choice choose_from_environment(environment_reader read) {
  terminal_choice choice;
  colours_from(choice, read("TERM"), read("COLORTERM"));

  const char* graphics_value = read("KORVAN_TERMINAL_GRAPHICS");
  const std::string_view graphics = graphics_value ? graphics_value : "";
  struct named_graphics {
    std::string_view name;
    terminal_graphics graphics;
    colour_depth colours;  // none: as the environment says
  };
  static constexpr named_graphics named[] = {
      {"sixel", terminal_graphics::sixel, colour_depth::none},
      {"kitty", terminal_graphics::kitty, colour_depth::none},
      {"cells", terminal_graphics::cells, colour_depth::none},
      {"cells-24bit", terminal_graphics::cells, colour_depth::direct},
      {"cells-256", terminal_graphics::cells, colour_depth::palette_256},
      {"cells-16", terminal_graphics::cells, colour_depth::palette_16},
  };
  if (!graphics.empty()) {
    const auto* found = std::find_if(std::begin(named), std::end(named),
                                     [&](const named_graphics& n) { return n.name == graphics; });
    if (found == std::end(named)) {
      choice.shows = false;
      choice.bad_setting = true;
      choice.why_not = "KORVAN_TERMINAL_GRAPHICS is '" + std::string(graphics) + "'; it can be " +
                       std::string(graphics_values);
      return choice;
    }
    choice.graphics_forced = true;
    choice.forced = found->graphics;
    // A name with a depth in it wins over the environment: cells-16 gives 16 colours even where
    // COLORTERM says truecolor. The other names keep the depth already found.
    if (found->colours != colour_depth::none) {
      choice.colours = found->colours;
    } else if (choice.colours == colour_depth::none) {
      choice.colours = colour_depth::palette_16;  // asked for a picture: the safest colours
    }
    // colours_from may have refused the terminal already. With TERM=vt100 and the value "cells",
    // the picture is now shown in 16 colours, so the refusal and its reason must go.
    choice.why_not.clear();
    choice.shows_no_colour = false;
  }

  const char* shapes_value = read("KORVAN_TERMINAL_SHAPES");
  const std::string_view shapes = shapes_value ? shapes_value : "";
  if (shapes == "sextants") {
    choice.shapes = cell_shapes::sextants;
  } else if (shapes == "halves") {
    choice.shapes = cell_shapes::halves;
  } else if (!shapes.empty() && shapes != "quadrants") {
    choice.shows = false;
    choice.bad_setting = true;
    choice.why_not = "KORVAN_TERMINAL_SHAPES is '" + std::string(shapes) + "'; it can be " +
                     std::string(shapes_values);
    return choice;
  }

  // When this is false, why_not still holds the reason colours_from gave, because a forced choice
  // has always set some colour depth by now.
  choice.shows = choice.colours != colour_depth::none;
  return choice;
}

std::string capability_query(const terminal_choice& choice, bool ask_pixels) {
  std::string query;
  const bool asked_graphics = !choice.graphics_forced;
  // The registers are requested for forced sixel and also when nothing is forced, since sixel may
  // still turn out to be the choice; forced kitty or cells skip them.
  const bool sixel = asked_graphics || choice.forced == terminal_graphics::sixel;
  // A 1x1 image that is only checked, never kept; its answer names the image number.
  if (asked_graphics)
    query += "\x1b_Gi=" + std::to_string(image_query_id) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  // Sixel terminals that have fewer colour registers than a palette take more on request.
  if (sixel) query += "\x1b[?1;3;256S";
  if (ask_pixels) query += "\x1b[14t\x1b[16t";
  query += "\x1b[c";
  return query;
}

// Each answer fills only its own fields, so the order of arrival does not matter. A malformed
// answer is still consumed with true but leaves its fields unchanged or false; false hands the
// input back as something typed.
bool take_answer(terminal_answers& answers, const terminal_key& input) {
  const std::vector<int>& v = input.values;
  switch (input.kind) {
    case terminal_key::attributes:
      // For example, the values 62, 4, 22 name sixel by the 4 in second place, while a 4 in first
      // place would only be the class.
      answers.attributes_seen = true;
      // The first number is the terminal's class; the features follow.
      answers.sixel = v.size() > 1 && std::find(v.begin() + 1, v.end(), 4) != v.end();
      return true;
    case terminal_key::image_answer:
      answers.images = !v.empty() && v[0] == 1;
      return true;
    case terminal_key::text_area_pixels:
      // Height comes before width in both size answers.
      if (v.size() == 2 && v[0] > 0 && v[1] > 0) {
        answers.area_height = v[0];
        answers.area_width = v[1];
      }
      return true;
    case terminal_key::cell_pixels:
      if (v.size() == 2 && v[0] > 0 && v[1] > 0) {
        answers.cell_height = v[0];
        answers.cell_width = v[1];
      }
      return true;
    // A refused or short answer leaves the count at 0, which graphics_for reads as not told.
    case terminal_key::graphics_setting:
      // Item 1 is the number of colour registers; status 0 is success.
      if (v.size() >= 3 && v[0] == 1 && v[1] == 0) answers.colour_registers = v[2];
      return true;
    case terminal_key::key:
    case terminal_key::interrupt:
    case terminal_key::quit:
    case terminal_key::pause:
    case terminal_key::suspend:
      return false;
  }
  return false;
}

bool plausible_cell(int width, int height) {
  return width >= 1 && height >= 1 && width <= largest_cell_width && height <= largest_cell_height;
}

// Each source is tried only if the one before gave no plausible cell. A pane of 80x24 cells and
// 800x480 pixels gives 10x20 at once. Pixels reported as 0 divide to 0, which plausible_cell
// refuses, so the next source gets its turn. The divisions round down, and the tests for positive
// columns and rows keep them from dividing by zero.
cell_size choose_cell_size(const pane_size& pane, const terminal_answers& answers) {
  if (pane.columns > 0 && pane.rows > 0) {
    const int width = pane.pixel_width / pane.columns, height = pane.pixel_height / pane.rows;
    if (plausible_cell(width, height)) return {width, height};
  }
  if (plausible_cell(answers.cell_width, answers.cell_height))
    return {answers.cell_width, answers.cell_height};
  if (pane.columns > 0 && pane.rows > 0) {
    const int width = answers.area_width / pane.columns, height = answers.area_height / pane.rows;
    if (plausible_cell(width, height)) return {width, height};
  }
  return {assumed_cell_width, assumed_cell_height};
}

terminal_graphics graphics_for(const terminal_choice& choice, const terminal_answers& answers) {
  // A forced choice holds even when the answers do not confirm it.
  if (choice.graphics_forced) return choice.forced;
  if (answers.images) return terminal_graphics::kitty;
  // A palette frame needs 256 registers; a terminal that did not say keeps its own count,
  // which the sixel terminals that answer nothing here have in plenty.
  if (answers.sixel && (answers.colour_registers == 0 || answers.colour_registers >= 256))
    return terminal_graphics::sixel;
  // Also reached by a sixel terminal that reported from 1 to 255 registers.
  return terminal_graphics::cells;
}

}  // namespace platform
