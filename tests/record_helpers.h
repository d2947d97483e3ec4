#pragma once
// What the recorder's tests share (tests/record_*_test.cpp): frames of their own, the
// reading back of what korvan-record writes (GIF, y4m, frame files), BT.601's colours to
// check the videos against, and whole runs of build/korvan-record on fixture data.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "golden.h"
#include "machine/clock.h"
#include "platform/frame_render.h"
#include "tools/picture_times.h"

namespace record_helpers {

namespace fs = std::filesystem;
using machine::dots;
using platform::native_frame;
using platform::rgb8;

using fixtures::read_file;
using golden::fnv;
using golden::fnv_start;
using golden::hex;

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  const std::string bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

inline std::vector<fs::path> files_in(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension && entry.path().filename() != "frames.txt")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

inline dots at_seconds(double s) { return std::llround(s * machine::dots_per_second); }
inline dots at_centiseconds(double cs) { return std::llround(cs * tools::dots_per_centisecond); }

inline native_frame small_frame(int width, int height, std::uint8_t seed) {
  native_frame f;
  f.width = width, f.height = height;
  for (int i = 0; i < 16; ++i)
    f.palette.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(seed * 7),
                         static_cast<std::uint8_t>(255 - i)});
  for (int i = 0; i < width * height; ++i)
    f.indices.push_back(static_cast<std::uint8_t>((i / 3 + seed) % 16));
  return f;
}

inline std::uint64_t frame_hash(const native_frame& f) {
  std::uint64_t h = fnv_start;
  h = fnv(h, &f.width, sizeof f.width);
  h = fnv(h, &f.height, sizeof f.height);
  h = fnv(h, f.palette.data(), f.palette.size() * sizeof(rgb8));
  return fnv(h, f.indices.data(), f.indices.size());
}

// ---- Reading back what the tool writes ----------------------------------------------------

struct decoded_gif {
  int width = 0, height = 0;
  std::vector<int> delays;
  std::vector<std::vector<rgb8>> pictures;  // what is on view after each frame
};

inline decoded_gif decode_gif(const fs::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr);
  decoded_gif out;
  if (!gif) return out;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  out.width = gif->SWidth, out.height = gif->SHeight;
  std::vector<rgb8> canvas(static_cast<std::size_t>(out.width) * out.height, rgb8{0, 0, 0});
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    out.delays.push_back(control.DelayTime);
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    for (int y = 0; y < image.ImageDesc.Height; ++y)
      for (int x = 0; x < image.ImageDesc.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
        canvas[(image.ImageDesc.Top + y) * out.width + image.ImageDesc.Left + x] = {c.Red, c.Green,
                                                                                    c.Blue};
      }
    out.pictures.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return out;
}

// A picture's planes in the limited range of BT.601, from the standard's formulas in reals:
// the video tests' expected colours, written apart from the writers' integer conversion.
// Unrounded; each chroma sample from the mean colour of its 2x2 block.
struct bt601_planes {
  std::vector<double> luma, blue, red;
};

inline bt601_planes bt601(const std::vector<rgb8>& pixels, int width, int height) {
  const auto brightness = [](double r, double g, double b) {
    return 0.299 * r + 0.587 * g + 0.114 * b;
  };
  bt601_planes out;
  for (const rgb8& p : pixels)
    out.luma.push_back(16 + 219 * brightness(p.red, p.green, p.blue) / 255);
  for (int cy = 0; cy < (height + 1) / 2; ++cy)
    for (int cx = 0; cx < (width + 1) / 2; ++cx) {
      double r = 0, g = 0, b = 0;
      int n = 0;
      for (int y = 2 * cy; y < std::min(2 * cy + 2, height); ++y)
        for (int x = 2 * cx; x < std::min(2 * cx + 2, width); ++x, ++n) {
          const rgb8 p = pixels[static_cast<std::size_t>(y) * width + x];
          r += p.red, g += p.green, b += p.blue;
        }
      r /= n, g /= n, b /= n;
      const double y = brightness(r, g, b);
      out.blue.push_back(128 + 224 * (b - y) / 1.772 / 255);
      out.red.push_back(128 + 224 * (r - y) / 1.402 / 255);
    }
  return out;
}

// How far planes laid out one after another (Y, Cb, Cr) lie from the reference rounded to
// whole levels: the largest difference of a sample and the mean difference of each plane.
struct plane_difference {
  double largest = 0, luma = 0, blue = 0, red = 0;
};

inline plane_difference difference(const std::uint8_t* planes, const bt601_planes& reference) {
  plane_difference d;
  const auto plane = [&](const std::vector<double>& wanted, double& mean) {
    for (double w : wanted) {
      const double e = std::abs(*planes++ - std::round(w));
      d.largest = std::max(d.largest, e);
      mean += e;
    }
    mean /= static_cast<double>(wanted.size());
  };
  plane(reference.luma, d.luma);
  plane(reference.blue, d.blue);
  plane(reference.red, d.red);
  return d;
}

// The frames of a y4m stream: the header's rate and each frame's planes.
struct decoded_y4m {
  std::string header;
  std::vector<std::string> frames;
};

inline decoded_y4m read_y4m(const fs::path& path, int width, int height) {
  const std::string bytes = read_file(path);
  decoded_y4m out;
  const std::size_t end_of_header = bytes.find('\n');
  out.header = bytes.substr(0, end_of_header);
  const std::size_t planes = width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
  for (std::size_t at = end_of_header + 1; at < bytes.size(); at += 6 + planes) {
    EXPECT_EQ(bytes.substr(at, 6), "FRAME\n");
    out.frames.push_back(bytes.substr(at + 6, planes));
  }
  return out;
}

// The lines of DIR/frames.txt: the virtual time of each frame, in dots.
inline std::vector<dots> frame_times(const fs::path& folder) {
  std::ifstream in(folder / "frames.txt");
  std::vector<dots> times;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    long number = 0;
    double seconds = 0;
    long long time = 0;
    fields >> number >> seconds >> time;
    EXPECT_EQ(number, static_cast<long>(times.size()));
    times.push_back(time);
  }
  return times;
}

// ---- Whole runs of the tool ---------------------------------------------------------------

struct tool_run {
  int status;
  std::string out, err;
};

// Runs build/korvan-record in the current folder with no standard input.
inline tool_run run_tool(const std::string& arguments,
                         const std::string& redirect_out = "out.txt") {
  const std::string command = std::string(KORVAN_BUILD_DIR) + "/korvan-record " + arguments + " >" +
                              redirect_out + " 2>err.txt </dev/null";
  const int raw = std::system(command.c_str());
  tool_run run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", read_file("err.txt")};
  if (fs::exists("out.txt")) run.out = read_file("out.txt");
  return run;
}

inline std::string record_line(const std::vector<int>& values) {
  std::string line;
  for (std::size_t k = 0; k < values.size(); ++k)
    line += std::to_string(values[k]) + (k + 1 < values.size() ? "," : "\r\n");
  return line;
}

inline std::vector<std::uint8_t> pattern(int seed) {
  std::vector<std::uint8_t> pixels(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      pixels[y * 320 + x] = static_cast<std::uint8_t>(x / 20 * 16 + y / 13 + seed);
  return pixels;
}

// korvan5's data: four patterned pictures and `records` columns of distinct attributes.
inline void write_korvan5_data(const fs::path& folder, int records = 3) {
  fs::create_directory(folder);
  const char* names[] = {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"};
  for (int i = 0; i < 4; ++i)
    fixtures::write_file(folder / names[i], fixtures::picture_file(pattern(i * 5)));
  std::string scroller;
  for (int r = 0; r < records; ++r) {
    std::vector<int> column;
    for (int k = 0; k < 12; ++k) column.push_back(50 + 20 * (r % 3) + k);
    scroller += record_line(column);
  }
  fixtures::write_file(folder / "korvan5.scr", scroller);
}

// korvan4's data: a grey map, a landscape whose bottom band holds a few glints, and
// `columns` scroller columns that tell their number: the top six rows its hundreds
// (plus one), the bottom six the rest (plus one).
inline void write_korvan4_data(const fs::path& folder, int columns) {
  fs::create_directory(folder);
  std::string map;
  for (int i = 0; i < 255; ++i) map += record_line({i / 4 * 4, i / 4 * 4, (i * 4) % 256});
  fixtures::write_file(folder / "ice.map", map);
  std::vector<std::uint8_t> scape = pattern(3);
  for (int y = 187; y < 200; ++y)
    for (int x = 0; x < 320; ++x) scape[y * 320 + x] = x % 40 == 0 ? 90 : 10;
  fixtures::write_file(folder / "scape.pic", fixtures::picture_file(scape));
  fixtures::write_file(folder / "later.pic", fixtures::picture_file(pattern(40)));
  std::string scroller;
  for (int c = 0; c < columns; ++c) {
    std::vector<int> column(6, 1 + c / 100);
    column.resize(12, 1 + c % 100);
    scroller += record_line(column);
  }
  fixtures::write_file(folder / "korvan4.txt", scroller);
}

inline std::uint8_t at(const native_frame& f, int x, int y) { return f.indices[y * f.width + x]; }

struct WholeRun : ::testing::Test {
  fixtures::scratch_folder folder;
};

}  // namespace record_helpers
