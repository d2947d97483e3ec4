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
      {{{"TERM", "dumb"}}, false, colour_depth::none, "the terminal (TERM=dumb) shows no colour"},
      {{{"TERM", "vt100"}}, false, colour_depth::none, "the terminal (TERM=vt100) shows no colour"},
      {{{"TERM", "xterm-mono"}},
       false,
       colour_depth::none,
       "the terminal (TERM=xterm-mono) shows no colour"},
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
  const std::string query = platform::capability_query(true);
  EXPECT_EQ(query.substr(query.size() - 3), "\x1b[c");
  EXPECT_NE(query.find("\x1b_Gi=31,"), std::string::npos);
  EXPECT_NE(query.find("\x1b[14t"), std::string::npos);
  EXPECT_EQ(platform::capability_query(false).find("\x1b[14t"), std::string::npos);
}

}  // namespace
