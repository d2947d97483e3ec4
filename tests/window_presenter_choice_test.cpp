// The choice of presenter as far as it is made from the environment: which video drivers
// the window may try, what KORVAN_PRESENTER names, and what --help tells.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "fixtures.h"
#include "platform/build_info.h"
#include "platform/play.h"
#include "platform/window/video_driver.h"

namespace {

struct driver_case {
  const char* sdl_videodriver;
  const char* display;
  const char* wayland_display;
  std::vector<std::string> names;
  const char* why_none;  // "" when names are expected
};

TEST(WindowPresenterChoice, TriesOnlyDriversThatShowAWindow) {
  const driver_case cases[] = {
      {nullptr, ":0", nullptr, {"x11"}, ""},
      {nullptr, nullptr, "wayland-0", {"wayland"}, ""},
      {nullptr, ":0", "wayland-0", {"x11", "wayland"}, ""},
      {nullptr, "", "", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {nullptr, nullptr, nullptr, {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      // The user's own list wins, less what shows nothing.
      {"KMSDRM", nullptr, nullptr, {"KMSDRM"}, ""},
      {"wayland,dummy,x11", ":0", nullptr, {"wayland", "x11"}, ""},
      {"offscreen", ":0", nullptr, {}, "SDL_VIDEODRIVER=offscreen names no driver"},
      {"Dummy,evdev", ":0", nullptr, {}, "SDL_VIDEODRIVER=Dummy,evdev names no driver"},
  };
  for (const driver_case& c : cases) {
    const platform::video_drivers d =
        platform::video_drivers_to_try(c.sdl_videodriver, c.display, c.wayland_display);
    SCOPED_TRACE(std::string(c.sdl_videodriver ? c.sdl_videodriver : "-") + " " +
                 (c.display ? c.display : "-") + " " +
                 (c.wayland_display ? c.wayland_display : "-"));
    EXPECT_EQ(d.names, c.names);
    if (c.names.empty()) {
      EXPECT_NE(d.why_none.find(c.why_none), std::string::npos) << d.why_none;
    }
  }
}

// The presenters' words joined as the messages join them: "a, b, c" or "a, b or c".
std::string names_joined(const char* last) {
  const std::vector<std::string_view> names = platform::presenter_names();
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += i + 1 == names.size() ? last : ", ";
    joined += names[i];
  }
  return joined;
}

// The three words stay, window before terminal as an unset choice tries them, none the
// last; a presenter added is one more word, which its own test names.
TEST(WindowPresenterChoice, PresenterVariableNamesThreeChoices) {
  const std::vector<std::string_view> names = platform::presenter_names();
  const auto place = [&](std::string_view name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  EXPECT_LT(place("window"), place("terminal")) << names_joined(", ");
  EXPECT_EQ(place("none") + 1, std::ssize(names)) << names_joined(", ");
  const struct {
    const char* value;
    std::optional<std::string_view> asked;  // empty: the first that can be had
  } cases[] = {
      {nullptr, ""},          {"", ""},
      {"window", "window"},   {"terminal", "terminal"},
      {"none", "none"},       {"Window", std::nullopt},
      {"auto", std::nullopt}, {"terminal ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::presenter_asked(c.value), c.asked) << (c.value ? c.value : "unset");
  }
}

// A presenter asked for that cannot be had (a window without a display, the terminal
// without one) ends the run at once with status 2 and says why; none is no mistake.
TEST(WindowPresenterChoice, AForcedPresenterThatCannotBeHadExitsWithTwo) {
  if (!child_process::available) GTEST_SKIP() << child_process::why_unavailable;
  const struct {
    const char* value;
    int status;
    std::string message;
  } cases[] = {
      {"window", 2, "KORVAN_PRESENTER=window, but no window can be opened"},
      {"terminal", 2, "KORVAN_PRESENTER=terminal, but the terminal cannot show the run"},
      // Today "... is none of window, terminal, none".
      {"windows", 2, "KORVAN_PRESENTER=windows is none of " + names_joined(", ") + "\n"},
  };
  fixtures::scratch_folder folder;
  const char* before = std::getenv("KORVAN_PRESENTER");
  const std::optional<std::string> kept =
      before ? std::optional<std::string>(before) : std::nullopt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("KORVAN_PRESENTER", c.value, 1);
    const child_process::result r = child_process::run({std::string(KORVAN_BUILD_DIR) + "/korvan4"},
                                                       folder.path, child_process::output::file);
    if (kept)
      setenv("KORVAN_PRESENTER", kept->c_str(), 1);
    else
      unsetenv("KORVAN_PRESENTER");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status) << r.error_output;
    EXPECT_NE(r.error_output.find(c.message), std::string::npos) << r.error_output;
  }
}

// A look that is neither sharp nor vga is a mistake of the start too.
TEST(WindowPresenterChoice, AnUnknownLookExitsWithTwo) {
  if (!child_process::available) GTEST_SKIP() << child_process::why_unavailable;
  fixtures::scratch_folder folder;
  const char* before = std::getenv("KORVAN_LOOK");
  const std::optional<std::string> kept =
      before ? std::optional<std::string>(before) : std::nullopt;
  setenv("KORVAN_LOOK", "crt", 1);
  const child_process::result r = child_process::run({std::string(KORVAN_BUILD_DIR) + "/korvan4"},
                                                     folder.path, child_process::output::file);
  if (kept)
    setenv("KORVAN_LOOK", kept->c_str(), 1);
  else
    unsetenv("KORVAN_LOOK");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 2) << r.error_output;
  EXPECT_NE(r.error_output.find("korvan4: KORVAN_LOOK must be sharp or vga, not 'crt'"),
            std::string::npos)
      << r.error_output;
}

TEST(WindowPresenterChoice, HelpTellsKeysPresentersEnvironmentAndData) {
  const platform::program p{"korvan4", "korvan4", {"KORVAN4 "}, nullptr};
  const platform::program_guide guide{"a demo", "ice.map, scape.pic",
                                      "  Esc               ends the scroller\n"};
  const std::string help = platform::help_text(p, guide);
  for (const std::string& wanted :
       {std::string("korvan4 ") + platform::build_info::version, std::string("--version"),
        std::string("ice.map, scape.pic"), std::string(platform::build_info::installed_data_folder),
        std::string("Esc               ends the scroller"), std::string("Ctrl+Q"),
        std::string("Pause, Ctrl+P"), std::string("PrintScreen, F12"), std::string("F11"),
        // Today "window, terminal or none".
        "KORVAN_PRESENTER  " + names_joined(" or ") + ": show the run there",
        std::string("korvan-record"), std::string("KORVAN_LOOK       sharp (the default) or vga"),
        std::string("v                 the look"), std::string("exit status 2")}) {
    EXPECT_NE(help.find(wanted), std::string::npos) << "no '" << wanted << "' in:\n" << help;
  }
  for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
    end = help.find('\n', start);
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }
}

}  // namespace
