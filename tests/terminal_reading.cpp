// Reads a terminal pane (tmux capture-pane -p -e) as a person would look at it: each
// cell's block shape in its colours becomes small pixels of brightness, and the fixture
// text whose drawing looks most like them is the one that is shown. Prints the number of
// that text and the two likenesses.
//   terminal_reading CAPTURE COLUMNS ROWS
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/terminal/terminal_cells.h"
#include "tests/terminal_fixture_text.h"
#include "tests/terminal_screen_reading.h"

namespace {

struct colour {
  double red = 0, green = 0, blue = 0;
};

colour of_256(int i) {
  const platform::rgb8 c = terminal_screen::xterm_colour(i);
  return {double(c.red), double(c.green), double(c.blue)};
}

colour sixteen(int i) { return of_256(i); }

// The quarters of a cell (top left, top right, bottom left, bottom right) that a block
// character covers; -1 for a character that is no block.
int quarters(char32_t g) {
  switch (g) {
    case U' ':
      return 0;
    case U'\u2598':
      return 1;
    case U'\u259D':
      return 2;
    case U'\u2580':
      return 3;
    case U'\u2596':
      return 4;
    case U'\u258C':
      return 5;
    case U'\u259E':
      return 6;
    case U'\u259B':
      return 7;
    case U'\u2597':
      return 8;
    case U'\u259A':
      return 9;
    case U'\u2590':
      return 10;
    case U'\u259C':
      return 11;
    case U'\u2584':
      return 12;
    case U'\u2599':
      return 13;
    case U'\u259F':
      return 14;
    case U'\u2588':
      return 15;
    default:
      return -1;
  }
}

double brightness(const colour& c) { return (c.red + c.green + c.blue) / 3; }

// Likeness of two images of equal size: their correlation.
double likeness(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= a.size();
  mb /= b.size();
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string s{std::istreambuf_iterator<char>(in), {}};
  const int columns = std::atoi(argv[2]), rows = std::atoi(argv[3]);

  // Two by two small pixels per cell, their brightness.
  std::vector<double> seen(static_cast<std::size_t>(columns) * 2 * rows * 2, 0);
  colour foreground{170, 170, 170}, background;
  int row = 0, column = 0;
  for (std::size_t i = 0; i < s.size() && row < rows;) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      ++row;
      column = 0;
      ++i;
      continue;
    }
    if (c == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7e)) ++end;
      if (end < s.size() && s[end] == 'm') {
        std::vector<int> p{0};
        for (std::size_t k = i + 2; k < end; ++k)
          s[k] == ';' ? p.push_back(0) : void(p.back() = p.back() * 10 + (s[k] - '0'));
        for (std::size_t k = 0; k < p.size(); ++k) {
          const int a = p[k];
          if (a == 0) foreground = {170, 170, 170}, background = {};
          if ((a == 38 || a == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            (a == 38 ? foreground : background) = {double(p[k + 2]), double(p[k + 3]),
                                                   double(p[k + 4])};
            k += 4;
          } else if ((a == 38 || a == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (a == 38 ? foreground : background) = of_256(p[k + 2]);
            k += 2;
          } else if (a >= 30 && a <= 37) {
            foreground = sixteen(a - 30);
          } else if (a >= 90 && a <= 97) {
            foreground = sixteen(a - 90 + 8);
          } else if (a >= 40 && a <= 47) {
            background = sixteen(a - 40);
          } else if (a >= 100 && a <= 107) {
            background = sixteen(a - 100 + 8);
          }
        }
      }
      i = end + 1;
      continue;
    }
    const char32_t g = terminal_screen::read_utf8(s, i);
    if (column >= columns) continue;
    const int q = quarters(g);
    for (int k = 0; k < 4; ++k) {
      // A character that is no block shows about half its foreground.
      const double b = q < 0 ? (brightness(foreground) + brightness(background)) / 2
                             : brightness(q >> k & 1 ? foreground : background);
      seen[static_cast<std::size_t>(row * 2 + k / 2) * columns * 2 + column * 2 + k % 2] = b;
    }
    ++column;
  }

  // Each text drawn as the fixture draws it, then averaged into the same small pixels
  // over the picture's area.
  const platform::picture_area area = platform::fit_picture(columns, rows);
  double scores[2];
  for (int t = 0; t < 2; ++t) {
    std::vector<double> screen(320 * 200, 0);
    fixture_text::draw(fixture_text::texts[t], [&](int x, int y) { screen[y * 320 + x] = 255; });
    std::vector<double> drawn(seen.size(), 0);
    const int width = area.columns * 2, height = area.rows * 2;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        double sum = 0;
        int n = 0;
        for (int sy = y * 200 / height; sy < (y + 1) * 200 / height; ++sy)
          for (int sx = x * 320 / width; sx < (x + 1) * 320 / width; ++sx)
            sum += screen[sy * 320 + sx], ++n;
        drawn[static_cast<std::size_t>(area.top * 2 + y) * columns * 2 + area.left * 2 + x] =
            n ? sum / n : 0;
      }
    scores[t] = likeness(seen, drawn);
  }
  std::printf("%d %.3f %.3f\n", scores[1] > scores[0] ? 1 : 0, scores[0], scores[1]);
  return 0;
}
