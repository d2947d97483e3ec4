#include "platform/window/screenshot.h"

#include <png.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/output_file.h"

namespace platform {
namespace {

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
  return ".";
}

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file: a shell assignment of a
// quoted path, either absolute or starting with $HOME.
std::filesystem::path pictures_from_user_dirs(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=";
    const std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
    std::string value = line.substr(at + key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.rfind("$HOME", 0) == 0) {
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      return rest.empty() ? home_folder() : home_folder() / rest;
    }
    if (!value.empty() && value[0] == '/') return value;
  }
  return {};
}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

}  // namespace

std::filesystem::path pictures_folder() {
  if (const char* set = std::getenv("XDG_PICTURES_DIR"); set && set[0] == '/') return set;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path config_folder =
      config && config[0] == '/' ? std::filesystem::path(config) : home_folder() / ".config";
  std::filesystem::path named = pictures_from_user_dirs(config_folder / "user-dirs.dirs");
  // The folder of the home itself is what user-dirs.dirs names for a disabled entry.
  if (!named.empty() && named != home_folder()) return named;
  return home_folder() / "Pictures";
}

void write_rgb_png(const std::filesystem::path& file, const std::vector<rgb8>& pixels, int width,
                   int height) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) {
    throw std::runtime_error("no picture to save");
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("out of memory for the PNG");
  }
  static_assert(sizeof(rgb8) == 3);
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) {
    rows[y] =
        const_cast<png_bytep>(reinterpret_cast<const png_byte*>(&pixels[std::size_t(y) * width]));
  }
  std::vector<std::uint8_t> bytes;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot make the PNG for " + file.string());
  }
  png_set_write_fn(png, &bytes, append_bytes, no_flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  // Mended: a full disk left a truncated picture under the name; now it is whole or not
  // there at all.
  write_whole_file(file.string(), bytes);
}

std::filesystem::path save_screenshot(const native_frame& frame, int width, int height,
                                      std::string_view name, look shown) {
  const std::filesystem::path folder = pictures_folder();
  std::filesystem::create_directories(folder);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = std::string(name) + "-" + stamp;
  std::filesystem::path file = folder / (base + ".png");
  for (int n = 2; std::filesystem::exists(file); ++n) {
    file = folder / (base + "-" + std::to_string(n) + ".png");
  }
  write_rgb_png(file, scale_in_look(frame, width, height, shown), width, height);
  return file;
}

}  // namespace platform
