// Reads an X window dump (xwd, ZPixmap, 24 or 32 bits per pixel) and checks that the
// window test's still picture is on the screen: the lit area is 4:3, its halves are red
// and green, its top-left corner blue and its bottom-right corner white, all pure. With
// "text", the text screen's yellow must be on the screen instead; with "white", bright
// white text (korvan5's farewell).
//   xwd_colours DUMP [text | white]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/xwd_dump.h"

using xwd::colour;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view wanted = argc > 2 ? argv[2] : "";
  const bool text = wanted == "text" || wanted == "white";
  const colour ink = wanted == "white" ? colour{255, 255, 255} : colour{255, 255, 85};
  xwd::dump dump;
  std::string why_not;
  if (!xwd::read_dump(argv[1], dump, why_not)) {
    std::fprintf(stderr, "%s\n", why_not.c_str());
    return 1;
  }
  const int width = dump.width, height = dump.height;
  auto at = [&](int x, int y) { return dump.at(x, y); };

  // The lit area: every pixel that is not black.
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < int(height); ++y) {
    for (int x = 0; x < int(width); ++x) {
      const colour c = at(x, y);
      if (c.red || c.green || c.blue) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) {
    std::fprintf(stderr, "the screen is black\n");
    return 1;
  }
  if (text) {
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        const colour c = at(x, y);
        if (c.red == ink.red && c.green == ink.green && c.blue == ink.blue) return 0;
      }
    }
    std::fprintf(stderr, "no %s text on the screen\n", wanted == "white" ? "white" : "yellow");
    return 1;
  }
  const int w = right - left + 1, h = bottom - top + 1;
  std::printf("lit area %dx%d at %d,%d on a %dx%d screen\n", w, h, left, top, width, height);
  int failures = 0;
  if (std::abs(w * 3 - h * 4) > 4) {
    std::fprintf(stderr, "not 4:3\n");
    ++failures;
  }
  const struct {
    const char* name;
    double x, y;
    colour expected;
  } probes[] = {{"left half", 0.25, 0.5, {255, 0, 0}},
                {"right half", 0.75, 0.5, {0, 255, 0}},
                {"top-left corner", 0.03, 0.03, {0, 0, 255}},
                {"bottom-right corner", 0.97, 0.97, {255, 255, 255}}};
  for (const auto& p : probes) {
    const colour c = at(left + int(p.x * w), top + int(p.y * h));
    if (c.red != p.expected.red || c.green != p.expected.green || c.blue != p.expected.blue) {
      std::fprintf(stderr, "%s is %d,%d,%d\n", p.name, c.red, c.green, c.blue);
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
