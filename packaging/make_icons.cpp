// Makes the programs' icons from the bundled art: a square part of one picture of each
// program in rounded corners, at every size asked for:
//   korvan-make-icons OUTPUT_DIR NAME5 NAME4 SIZE...
// writes OUTPUT_DIR/SIZExSIZE/apps/NAME5.png (korvan5) and NAME4.png (korvan4);
//   korvan-make-icons --window FILE SIZE
// writes the window's icons of that size as RGBA bytes in C++, for the window to set.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/canvas.h"
#include "assets/ice_palette.h"
#include "assets/pictures.h"
#include "assets/ramp_palette.h"
#include "platform/frame_render.h"

namespace packaging {
namespace {

// The square of a 320x200 picture that becomes an icon, in the picture's own pixels: the
// art is painted in square pixels (the planet is round in them), and so are icons.
struct icon_art {
  assets::canvas picture;
  assets::palette colours;
  int left, top, side;
  double contrast = 1;  // about mid-grey, after the averaging
};

// korvan5: the ringed planet of the loading screen, clear of the lettering and the bar;
// korvan4: the moonlit peak under the aurora of the landscape.
icon_art korvan5_art() { return {assets::loading_screen(), assets::ramp_palette(), 131, 0, 150}; }
icon_art korvan4_art() { return {assets::ice_landscape(), assets::ice_palette(), 150, 0, 168}; }

// Tuned by eye for the small sizes, where the whole square averages to a blue smudge: a
// closer square on the peak and the moon, and more contrast, so the shape still reads.
icon_art small_icon_art(icon_art art, bool is_korvan4) {
  if (is_korvan4) {
    art.left = 190;
    art.top = 8;
    art.side = 110;
    art.contrast = 1.35;
  } else {
    art.contrast = 1.2;
  }
  return art;
}
constexpr int largest_small_size = 24;

double to_linear(std::uint8_t value) {
  const double v = value / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::uint8_t from_linear(double v) {
  const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255));
}

// Whether a point of the unit square lies inside the square with rounded corners.
bool inside_rounded_square(double x, double y) {
  constexpr double radius = 0.14;
  const double dx = std::max({radius - x, x - (1 - radius), 0.0});
  const double dy = std::max({radius - y, y - (1 - radius), 0.0});
  return dx * dx + dy * dy <= radius * radius;
}

// RGBA rows of a size x size icon. Each icon pixel averages a grid of samples in linear
// light, so that the pictures' dithering shrinks to the colour it stands for.
std::vector<std::uint8_t> render(const icon_art& art, int size) {
  std::array<std::array<double, 3>, 256> linear{};
  for (int i = 0; i < 256; ++i) {
    const platform::rgb8 c = platform::widen(art.colours[i]);
    linear[i] = {to_linear(c.red), to_linear(c.green), to_linear(c.blue)};
  }
  const int samples =
      std::clamp(static_cast<int>(std::ceil(static_cast<double>(art.side) / size)) * 2, 4, 16);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::array<double, 3> sum{};
      int covered = 0;
      for (int sy = 0; sy < samples; ++sy)
        for (int sx = 0; sx < samples; ++sx) {
          const double u = (x + (sx + 0.5) / samples) / size;
          const double v = (y + (sy + 0.5) / samples) / size;
          if (!inside_rounded_square(u, v)) continue;
          const int px =
              std::clamp(static_cast<int>(art.left + u * art.side), 0, assets::screen_width - 1);
          const int py =
              std::clamp(static_cast<int>(art.top + v * art.side), 0, assets::screen_height - 1);
          const auto& colour = linear[assets::get(art.picture, px, py)];
          for (int k = 0; k < 3; ++k) sum[k] += colour[k];
          ++covered;
        }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      for (int k = 0; k < 3; ++k) {
        const std::uint8_t shown = covered ? from_linear(sum[k] / covered) : 0;
        out[k] = static_cast<std::uint8_t>(
            std::lround(std::clamp((shown - 127.5) * art.contrast + 127.5, 0.0, 255.0)));
      }
      out[3] = static_cast<std::uint8_t>(std::lround(255.0 * covered / (samples * samples)));
    }
  return rgba;
}

void write_png(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr))
    throw std::runtime_error("cannot write " + path.string() + ": " + image.message);
}

// The window's icons, the same pictures as the menu's, as constant arrays.
void write_window_icons(const std::filesystem::path& path, int size) {
  std::string text = "// Made by korvan-make-icons: the windows' icons, " + std::to_string(size) +
                     "x" + std::to_string(size) +
                     " RGBA.\nconstexpr int window_icon_size = " + std::to_string(size) + ";\n";
  const struct {
    const char* name;
    icon_art art;
  } icons[] = {{"korvan5_window_icon", korvan5_art()}, {"korvan4_window_icon", korvan4_art()}};
  for (const auto& icon : icons) {
    text += std::string("constexpr unsigned char ") + icon.name + "[] = {";
    const std::vector<std::uint8_t> rgba = render(icon.art, size);
    for (std::size_t i = 0; i < rgba.size(); ++i)
      text += (i % 24 == 0 ? "\n" : "") + std::to_string(rgba[i]) + ",";
    text += "\n};\n";
  }
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file || std::fputs(text.c_str(), file) < 0 || std::fclose(file) != 0)
    throw std::runtime_error("cannot write " + path.string());
}

}  // namespace
}  // namespace packaging

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::string(argv[1]) == "--window") {
      packaging::write_window_icons(argv[2], std::stoi(argv[3]));
      return 0;
    }
    if (argc < 5) {
      std::fprintf(stderr, "usage: %s OUTPUT_DIR NAME5 NAME4 SIZE...\n", argv[0]);
      return 2;
    }
    const std::filesystem::path folder = argv[1];
    const packaging::icon_art five = packaging::korvan5_art();
    const packaging::icon_art four = packaging::korvan4_art();
    for (int i = 4; i < argc; ++i) {
      const int size = std::stoi(argv[i]);
      if (size < 8 || size > 1024) throw std::runtime_error("bad size " + std::string(argv[i]));
      const std::filesystem::path apps =
          folder / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
      std::filesystem::create_directories(apps);
      const bool small = size <= packaging::largest_small_size;
      packaging::write_png(
          apps / (std::string(argv[2]) + ".png"),
          packaging::render(small ? packaging::small_icon_art(five, false) : five, size), size);
      packaging::write_png(
          apps / (std::string(argv[3]) + ".png"),
          packaging::render(small ? packaging::small_icon_art(four, true) : four, size), size);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
}
