#include "platform/terminal/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::colour_depth;
using platform::terminal_graphics;

std::map<std::string, std::string> environment;
const char* read_environment(const char* name) {
  const auto found = environment.find(name);
  return found == environment.end() ? nullptr : found->second.c_str();
}

TEST(TerminalCapabilities, ColoursComeFromColortermAndTerm) {
  struct colour_case {
    std::map<std::string, std::string> environment;
    bool shows;
    colour_depth colours;
    const char* why_not;
  };
  const colour_case cases[] = {
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, true, colour_depth::direct, ""},
      {{{"TERM", "xterm"}, {"COLORTERM", "24bit"}}, true, colour_depth::direct, ""},
      {{{"TERM", "xterm-256color"}}, true, colour_depth::palette_256, ""},
      {{{"TERM", "tmux-256color"}}, true, colour_depth::palette_256, ""},
      {{{"TERM", "xterm-direct"}}, true, colour_depth::direct, ""},
      {{{"TERM", "xterm"}}, true, colour_depth::palette_16, ""},
      {{{"TERM", "linux"}}, true, colour_depth::palette_16, ""},
      {{{"TERM", "dumb"}}, false, colour_depth::none, "this terminal (TERM=dumb) shows no colour"},
      {{{"TERM", "vt100"}},
       false,
       colour_depth::none,
       "this terminal (TERM=vt100) shows no colour"},
      {{{"TERM", "xterm-mono"}},
       false,
       colour_depth::none,
       "this terminal (TERM=xterm-mono) shows no colour"},
      // TERM's word comes first: COLORTERM, often inherited, does not give colour back.
      {{{"TERM", "dumb"}, {"COLORTERM", "truecolor"}},
       false,
       colour_depth::none,
       "this terminal (TERM=dumb) shows no colour"},
      {{{"TERM", "vt100"}, {"COLORTERM", "24bit"}},
       false,
       colour_depth::none,
       "this terminal (TERM=vt100) shows no colour"},
      {{{"TERM", "xterm-mono"}, {"COLORTERM", "truecolor"}},
       false,
       colour_depth::none,
       "this terminal (TERM=xterm-mono) shows no colour"},
      {{}, false, colour_depth::none, "TERM is not set, so the terminal's colours are unknown"},
      // A person's choice wins, also over a terminal without colour.
      {{{"TERM", "xterm-256color"}, {"KORVAN_TERMINAL_GRAPHICS", "cells-16"}},
       true,
       colour_depth::palette_16,
       ""},
      {{{"TERM", "dumb"}, {"KORVAN_TERMINAL_GRAPHICS", "cells"}},
       true,
       colour_depth::palette_16,
       ""},
      {{{"TERM", "xterm"}, {"KORVAN_TERMINAL_GRAPHICS", "pictures"}},
       false,
       colour_depth::palette_16,
       "KORVAN_TERMINAL_GRAPHICS is 'pictures'; it can be sixel, kitty, cells, cells-24bit, "
       "cells-256, cells-16"},
      {{{"TERM", "xterm"}, {"KORVAN_TERMINAL_SHAPES", "round"}},
       false,
       colour_depth::palette_16,
       "KORVAN_TERMINAL_SHAPES is 'round'; it can be quadrants, sextants, halves"},
  };
  for (const colour_case& c : cases) {
    environment = c.environment;
    const platform::terminal_choice choice = platform::choose_from_environment(read_environment);
    const std::string what = c.environment.count("TERM") ? c.environment.at("TERM") : "no TERM";
    EXPECT_EQ(choice.shows, c.shows) << what;
    if (c.shows || choice.graphics_forced) {
      EXPECT_EQ(choice.colours, c.colours) << what;
    }
    EXPECT_EQ(choice.why_not, c.why_not) << what;
    // A value that is none of the variable's is the person's mistake, told apart.
    EXPECT_EQ(choice.bad_setting, std::string(c.why_not).starts_with("KORVAN_")) << what;
    EXPECT_EQ(choice.shows_no_colour, std::string(c.why_not).starts_with("this terminal")) << what;
  }
}

TEST(TerminalCapabilities, GraphicsAsTheTerminalAnswers) {
  environment = {{"TERM", "xterm"}};
  const platform::terminal_choice asked = platform::choose_from_environment(read_environment);
  platform::terminal_answers answers;
  auto take = [&](std::vector<int> attributes) {
    answers = {};
    platform::take_answer(answers, {platform::terminal_key::attributes, {}, attributes});
  };
  // A sixel terminal (a VT340's attributes) and the colour registers it says it has: a
  // palette frame needs 256.
  const struct {
    std::vector<int> registers;  // the answer {item, status, value}, none when empty
    terminal_graphics graphics;
  } sixel_cases[] = {
      {{}, terminal_graphics::sixel},
      {{1, 0, 16}, terminal_graphics::cells},
      {{1, 0, 255}, terminal_graphics::cells},
      {{1, 0, 256}, terminal_graphics::sixel},
      {{1, 0, 1024}, terminal_graphics::sixel},
      {{1, 3, 16}, terminal_graphics::sixel},  // a failed answer tells nothing
  };
  for (const auto& c : sixel_cases) {
    take({63, 1, 2, 4, 6});
    if (!c.registers.empty())
      platform::take_answer(answers, {platform::terminal_key::graphics_setting, {}, c.registers});
    EXPECT_EQ(platform::graphics_for(asked, answers), c.graphics)
        << testing::PrintToString(c.registers);
  }
  take({62, 22});  // no sixel
  EXPECT_EQ(platform::graphics_for(asked, answers), terminal_graphics::cells);
  platform::take_answer(answers, {platform::terminal_key::image_answer, {}, {1}});
  EXPECT_EQ(platform::graphics_for(asked, answers), terminal_graphics::kitty);
  // A key is no answer.
  EXPECT_FALSE(platform::take_answer(answers, {platform::terminal_key::key, "a", {}}));

  // Forced: whatever the terminal says.
  environment = {{"TERM", "xterm"}, {"KORVAN_TERMINAL_GRAPHICS", "sixel"}};
  const platform::terminal_choice forced = platform::choose_from_environment(read_environment);
  take({62});
  EXPECT_EQ(platform::graphics_for(forced, answers), terminal_graphics::sixel);

  // The question ends with the device attributes, which every terminal answers.
  environment = {{"TERM", "xterm"}};
  const std::string query = platform::capability_query(asked, true);
  EXPECT_EQ(query.substr(query.size() - 3), "\x1b[c");
  EXPECT_NE(query.find("\x1b_Gi=31,"), std::string::npos);
  EXPECT_NE(query.find("\x1b[?1;3;256S"), std::string::npos);
  EXPECT_NE(query.find("\x1b[14t"), std::string::npos);
  EXPECT_EQ(platform::capability_query(asked, false).find("\x1b[14t"), std::string::npos);
  // Graphics a person chose are not asked about: only the size, and for sixel the
  // registers, then the attributes that end the answers.
  EXPECT_EQ(platform::capability_query(forced, true), "\x1b[?1;3;256S\x1b[14t\x1b[16t\x1b[c");
  environment = {{"TERM", "xterm"}, {"KORVAN_TERMINAL_GRAPHICS", "kitty"}};
  const platform::terminal_choice kitty = platform::choose_from_environment(read_environment);
  EXPECT_EQ(platform::capability_query(kitty, true), "\x1b[14t\x1b[16t\x1b[c");
}

// The cell's size: the system's pixels first, then the terminal's answer of the cell, then
// its area over the cells; a size no font has is not believed, whoever tells it.
TEST(TerminalCapabilities, CellSizeFromTheMostDirectPlausibleReport) {
  struct cell_case {
    platform::pane_size pane;
    int cell_width, cell_height, area_width, area_height;  // the terminal's answers
    platform::cell_size expected;
  };
  const cell_case cases[] = {
      // Only the area answer: 800x480 on 80x24 cells is 10 wide, 20 tall.
      {{80, 24, 0, 0}, 0, 0, 800, 480, {10, 20}},
      {{100, 25, 0, 0}, 0, 0, 700, 450, {7, 18}},
      // The system's pixels win over any answer.
      {{80, 24, 640, 384}, 9, 18, 800, 480, {8, 16}},
      // The cell answer wins over the area.
      {{80, 24, 0, 0}, 9, 18, 800, 480, {9, 18}},
      // Nothing told: the assumed cell.
      {{80, 24, 0, 0}, 0, 0, 0, 0, {10, 20}},
      {{0, 0, 0, 0}, 0, 0, 800, 480, {10, 20}},
      // Absurd reports are passed over.
      {{80, 24, 0, 0}, 999999, 999999, 800, 480, {10, 20}},
      {{80, 24, 0, 0}, 0, 0, 999999, 999999, {10, 20}},
      {{80, 24, 65535, 65535}, 0, 0, 0, 0, {10, 20}},
      {{3000, 1000, 65535, 65535}, 9, 18, 0, 0, {21, 65}},
      {{80, 24, 0, 0}, 257, 20, 0, 0, {10, 20}},
      {{80, 24, 0, 0}, 256, 512, 0, 0, {256, 512}},
      // Smaller than a pixel: a pane of more cells than pixels.
      {{80, 24, 40, 24}, 0, 0, 0, 0, {10, 20}},
  };
  for (const cell_case& c : cases) {
    platform::terminal_answers answers;
    answers.cell_width = c.cell_width;
    answers.cell_height = c.cell_height;
    answers.area_width = c.area_width;
    answers.area_height = c.area_height;
    const platform::cell_size got = platform::choose_cell_size(c.pane, answers);
    EXPECT_EQ(got.width, c.expected.width) << c.pane.columns << "x" << c.pane.rows << " cell "
                                           << c.cell_width << " area " << c.area_width;
    EXPECT_EQ(got.height, c.expected.height) << c.pane.columns << "x" << c.pane.rows << " cell "
                                             << c.cell_width << " area " << c.area_width;
  }
  // The answers as the terminal sends them, height first.
  platform::terminal_answers answers;
  platform::take_answer(answers, {platform::terminal_key::text_area_pixels, {}, {480, 800}});
  EXPECT_EQ(platform::choose_cell_size({80, 24, 0, 0}, answers), (platform::cell_size{10, 20}));
  platform::take_answer(answers, {platform::terminal_key::cell_pixels, {}, {17, 8}});
  EXPECT_EQ(platform::choose_cell_size({80, 24, 0, 0}, answers), (platform::cell_size{8, 17}));
}

}  // namespace
