// The capture tool: its writers in-process, and whole runs of build/korvan-record on
// fixture data, hashed against stored sequences and checked by meaning.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "fixtures.h"
#include "machine/clock.h"
#include "platform/presenter.h"
#include "services/reals.h"
#include "tools/capture_presenter.h"
#include "tools/gif_writer.h"
#include "tools/output_file.h"
#include "tools/png_writer.h"
#include "tools/y4m_writer.h"

namespace {

namespace fs = std::filesystem;
using machine::dots;
using platform::native_frame;
using platform::rgb8;

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = read_bytes(path);
  return {bytes.begin(), bytes.end()};
}

std::vector<fs::path> files_in(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

dots at_seconds(double s) { return std::llround(s * machine::dots_per_second); }

native_frame small_frame(int width, int height, std::uint8_t seed) {
  native_frame f;
  f.width = width, f.height = height;
  for (int i = 0; i < 16; ++i)
    f.palette.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(seed * 7),
                         static_cast<std::uint8_t>(255 - i)});
  for (int i = 0; i < width * height; ++i)
    f.indices.push_back(static_cast<std::uint8_t>((i / 3 + seed) % 16));
  return f;
}

std::vector<rgb8> to_rgb(const native_frame& f) {
  std::vector<rgb8> out;
  for (std::uint8_t i : f.indices) out.push_back(f.palette[i]);
  return out;
}

// ---- Writers ----------------------------------------------------------------------------

TEST(PngWriter, RoundTripsIndicesAndPaletteAndIsReproducible) {
  const native_frame frame = small_frame(37, 11, 3);
  const std::vector<std::uint8_t> bytes = tools::encode_png(frame);
  EXPECT_EQ(bytes, tools::encode_png(frame));
  const native_frame back = tools::decode_png(bytes);
  EXPECT_EQ(back.width, 37);
  EXPECT_EQ(back.height, 11);
  EXPECT_EQ(back.indices, frame.indices);
  EXPECT_EQ(back.palette, frame.palette);
  EXPECT_THROW(tools::decode_png(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40)),
               std::runtime_error);
}

struct decoded_gif {
  int width = 0, height = 0;
  std::vector<int> delays;
  std::vector<std::vector<rgb8>> pictures;  // what is on view after each frame
};

decoded_gif decode_gif(const fs::path& path) {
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

TEST(GifWriter, DelaysFollowTheVirtualClockWithoutDrift) {
  fixtures::scratch_folder folder;
  const std::vector<rgb8> a = to_rgb(small_frame(20, 15, 1)), b = to_rgb(small_frame(20, 15, 2)),
                          c = to_rgb(small_frame(20, 15, 3));
  std::vector<rgb8> d = c;
  d[7 * 20 + 4] = {1, 2, 3};  // one pixel differs: only a small rectangle is written
  {
    tools::gif_writer gif("out.gif", 20, 15);
    gif.add(a, 0);
    gif.add(a, at_seconds(0.05));    // no change: a stays on view
    gif.add(b, at_seconds(0.014));   // 1 cs ...
    gif.add(c, at_seconds(0.0149));  // ... still 1 cs: b is never seen at GIF resolution
    gif.add(d, at_seconds(0.0333));  // 3 cs
    gif.finish(at_seconds(0.1004), 20);
  }
  const decoded_gif gif = decode_gif("out.gif");
  EXPECT_EQ(gif.width, 20);
  // a from 0 to 1 cs, c from 1 to 3, d from 3 to 10 and held 20 more.
  EXPECT_EQ(gif.delays, (std::vector<int>{1, 2, 27}));
  ASSERT_EQ(gif.pictures.size(), 3u);
  EXPECT_EQ(gif.pictures[0], a);
  EXPECT_EQ(gif.pictures[1], c);
  EXPECT_EQ(gif.pictures[2], d);
  // Nothing but the finished file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST(GifWriter, MoreThan256ColoursKeepTheCommonOnesExact) {
  std::vector<rgb8> pixels;
  for (int i = 0; i < 256; ++i)
    for (int n = 0; n < 3; ++n) pixels.push_back({static_cast<std::uint8_t>(i), 0, 200});
  for (int i = 0; i < 44; ++i) pixels.push_back({static_cast<std::uint8_t>(i * 5), 255, 0});
  const tools::gif_colours colours = tools::quantize(pixels, 812, 0, 0, 812, 1);
  ASSERT_EQ(colours.table.size(), 256u);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(colours.table[colours.indices[i]], pixels[i]) << i;
  // A rare colour becomes the nearest common one.
  EXPECT_EQ(colours.table[colours.indices[768 + 10]], (rgb8{50, 0, 200}));
}

TEST(Y4mWriter, HeaderAndLimitedRangeColours) {
  fixtures::scratch_folder folder;
  {
    tools::y4m_writer y4m("out.y4m", 4, 2);
    y4m.add(std::vector<rgb8>(8, rgb8{255, 255, 255}));
    y4m.repeat();
    y4m.add(std::vector<rgb8>(8, rgb8{255, 0, 0}));
    y4m.finish();
  }
  const std::string bytes = read_text("out.y4m");
  const std::string header = "YUV4MPEG2 W4 H2 F25175000:359200 Ip A1:1 C420jpeg\n";
  const std::string white = "FRAME\n" + std::string(8, '\xEB') + std::string(4, '\x80');
  const std::string red = "FRAME\n" + std::string(8, '\x52') + "\x5A\x5A\xF0\xF0";
  EXPECT_EQ(bytes, header + white + white + red);
}

TEST(OutputFile, NothingAppearsUnderTheFinalNameUnlessCommitted) {
  fixtures::scratch_folder folder;
  {
    tools::output_file file("half.bin");
    file.write(std::string("partial"));
  }
  EXPECT_TRUE(fs::is_empty("."));
  EXPECT_THROW(tools::output_file("missing/x.bin"), tools::output_failure);
  std::ofstream("plain") << "x";
  EXPECT_THROW(tools::prepare_folder("plain"), tools::output_failure);
  tools::write_whole_file("whole.bin", std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(read_bytes("whole.bin"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

// ---- The presenter on a tiny program of our own -----------------------------------------

tools::capture_presenter* current_capture = nullptr;
void capture_after_operation(dots now) { current_capture->after_operation(display::view(), now); }

void tiny_program() {
  display::set_screen_mode(13);
  display::set_palette_entry(0, 63);  // the whole screen turns red
  services::single counter = 0;
  services::counting_pause(counter, 1, 1000);
  display::set_screen_mode(0);
  display::print_line("Hi \xB0\xDB");
}

struct run_result {
  long frames;
  dots end;
};

run_result run_tiny(const tools::capture_settings& settings) {
  const platform::program program{"tiny", "tiny", {"TINY    "}, tiny_program};
  platform::start_machine(program.identity);
  services::set_redirection(false, true);
  tools::capture_presenter capture(settings);
  current_capture = &capture;
  platform::install_presenter(&capture);
  machine::set_operation_hook(capture_after_operation);
  capture.capture(display::view(), 0);
  platform::run_steps(program);
  machine::set_operation_hook(nullptr);
  platform::install_presenter(nullptr);
  capture.close(machine::virtual_now(), true);
  return {capture.frames_captured(), machine::virtual_now()};
}

TEST(CapturePresenter, EveryChangeCapturesEachVisibleStep) {
  fixtures::scratch_folder folder;
  tools::capture_settings settings;
  settings.png_folder = "png", settings.text_folder = "text", settings.every_change = true;
  run_tiny(settings);
  const std::vector<fs::path> pngs = files_in("png", ".png");
  // Start, mode 13, palette, mode 0 at 40 columns, the printed line, and the end's
  // restore of the 80-column start-up screen.
  ASSERT_EQ(pngs.size(), 6u);
  const native_frame red = tools::decode_png(read_bytes(pngs[2]));
  EXPECT_EQ(red.width, 320);
  EXPECT_EQ(red.height, 200);
  EXPECT_EQ(red.palette.size(), 256u);
  EXPECT_EQ(red.palette[0], (rgb8{255, 0, 0}));
  EXPECT_EQ(red.indices, std::vector<std::uint8_t>(64000, 0));
  const native_frame text = tools::decode_png(read_bytes(pngs[4]));
  EXPECT_EQ(text.width, 720);
  EXPECT_EQ(text.height, 400);
  // Text dumps only for the frames on a text screen, numbered as the PNGs are.
  const std::vector<fs::path> texts = files_in("text", ".txt");
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].filename(), "000000.txt");
  EXPECT_EQ(texts[2].filename(), "000004.txt");
  const std::string screen = read_text(texts[2]);
  EXPECT_EQ(screen.substr(0, 45), "Hi \u2591\u2588" + std::string(35, ' ') + "\n");
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
  std::string blank;
  for (int r = 0; r < 25; ++r) blank += std::string(80, ' ') + "\n";
  EXPECT_EQ(read_text(texts[3]), blank);
}

TEST(CapturePresenter, RefreshCaptureGivesOneFramePerRefresh) {
  fixtures::scratch_folder folder;
  tools::capture_settings settings;
  settings.png_folder = "png", settings.y4m_path = "out.y4m", settings.width = 8,
  settings.height = 6;
  const run_result run = run_tiny(settings);
  const long refreshes = run.end / machine::dots_per_refresh;
  EXPECT_GT(refreshes, 5);
  // The start, every refresh, and the end's own screen when no refresh showed it.
  EXPECT_GE(run.frames, refreshes + 1);
  EXPECT_LE(run.frames, refreshes + 2);
  const std::vector<fs::path> pngs = files_in("png", ".png");
  ASSERT_EQ(static_cast<long>(pngs.size()), run.frames);
  const native_frame last = tools::decode_png(read_bytes(pngs.back()));
  const native_frame end = platform::render_native(display::view(), run.end);
  EXPECT_EQ(last.indices, end.indices);
  EXPECT_EQ(last.palette, end.palette);
  const std::size_t header = read_text("out.y4m").find('\n') + 1;
  EXPECT_EQ(fs::file_size("out.y4m"), header + refreshes * (6 + 8 * 6 * 3 / 2));
}

// ---- Whole runs of the tool ---------------------------------------------------------------

struct tool_run {
  int status;
  std::string out, err;
};

// Runs build/korvan-record in the current folder with no standard input.
tool_run run_tool(const std::string& arguments, const std::string& redirect_out = "out.txt") {
  const std::string command = std::string(KORVAN_BUILD_DIR) + "/korvan-record " + arguments + " >" +
                              redirect_out + " 2>err.txt </dev/null";
  const int raw = std::system(command.c_str());
  tool_run run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", read_text("err.txt")};
  if (fs::exists("out.txt")) run.out = read_text("out.txt");
  return run;
}

std::string record_line(const std::vector<int>& values) {
  std::string line;
  for (std::size_t k = 0; k < values.size(); ++k)
    line += std::to_string(values[k]) + (k + 1 < values.size() ? "," : "\r\n");
  return line;
}

std::vector<std::uint8_t> pattern(int seed) {
  std::vector<std::uint8_t> pixels(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      pixels[y * 320 + x] = static_cast<std::uint8_t>(x / 20 * 16 + y / 13 + seed);
  return pixels;
}

// korvan5's data: four patterned pictures and three columns of distinct attributes.
void write_korvan5_data(const fs::path& folder) {
  fs::create_directory(folder);
  const char* names[] = {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic"};
  for (int i = 0; i < 4; ++i)
    fixtures::write_file(folder / names[i], fixtures::picture_file(pattern(i * 5)));
  std::string scroller;
  for (int r = 0; r < 3; ++r) {
    std::vector<int> column;
    for (int k = 0; k < 12; ++k) column.push_back(50 + 20 * r + k);
    scroller += record_line(column);
  }
  fixtures::write_file(folder / "korvan5.scr", scroller);
}

// korvan4's data: a grey map, a landscape whose bottom band holds a few glints, and
// `columns` scroller columns that tell their number: the top six rows its hundreds
// (plus one), the bottom six the rest (plus one).
void write_korvan4_data(const fs::path& folder, int columns) {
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

std::uint64_t fnv(std::uint64_t hash, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ULL;
  return hash;
}

std::uint64_t frame_hash(const native_frame& f) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  h = fnv(h, &f.width, sizeof f.width);
  h = fnv(h, &f.height, sizeof f.height);
  h = fnv(h, f.palette.data(), f.palette.size() * sizeof(rgb8));
  return fnv(h, f.indices.data(), f.indices.size());
}

// The captured frames with each run of identical frames kept once.
std::vector<native_frame> distinct_frames(const fs::path& folder) {
  std::vector<native_frame> frames;
  std::uint64_t last = 0;
  for (const fs::path& png : files_in(folder, ".png")) {
    native_frame f = tools::decode_png(read_bytes(png));
    const std::uint64_t h = frame_hash(f);
    if (!frames.empty() && h == last) continue;
    last = h;
    frames.push_back(std::move(f));
  }
  return frames;
}

// Compares the sequence with tests/golden/NAME.txt; KORVAN_UPDATE_GOLDEN=1 rewrites it.
void expect_golden(const std::string& name, const std::vector<native_frame>& frames) {
  std::uint64_t sequence = 0xcbf29ce484222325ULL;
  for (const native_frame& f : frames) {
    const std::uint64_t h = frame_hash(f);
    sequence = fnv(sequence, &h, sizeof h);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sequence));
  const std::string body =
      "distinct_frames " + std::to_string(frames.size()) + "\nsequence " + hex + "\n";
  const fs::path golden = fs::path(KORVAN_SOURCE_DIR) / "tests/golden" / (name + ".txt");
  const char* update = std::getenv("KORVAN_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(golden) << "# " << name
                          << " with the fixture data of record_test.cpp, captured after every "
                             "visible change.\n# Rewrite: KORVAN_UPDATE_GOLDEN=1 "
                             "build/tests/record_test\n"
                          << body;
    return;
  }
  const std::string stored = read_text(golden);
  EXPECT_NE(stored.find(body), std::string::npos) << golden << " holds\n"
                                                  << stored << "the run gave\n"
                                                  << body;
}

std::uint8_t at(const native_frame& f, int x, int y) { return f.indices[y * f.width + x]; }

rgb8 widened(int r, int g, int b) {
  return platform::widen(display::rgb6{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                       static_cast<std::uint8_t>(b)});
}

struct WholeRun : ::testing::Test {
  fixtures::scratch_folder folder;
};

TEST_F(WholeRun, Korvan5MatchesItsGoldenSequenceAndShowsRampsAndScroll) {
  write_korvan5_data("data");
  const tool_run run = run_tool("korvan5 --data data --every-change --png png --text text");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("the program ended with exit status 0"), std::string::npos) << run.err;
  const std::vector<native_frame> frames = distinct_frames("png");
  expect_golden("korvan5", frames);

  // The screen after the last ramp entry: still black, every shade in place.
  const auto ramps = std::find_if(frames.begin(), frames.end(), [](const native_frame& f) {
    return f.width == 320 && f.palette[255] == widened(63, 61, 0);
  });
  ASSERT_NE(ramps, frames.end());
  EXPECT_EQ(ramps->indices, std::vector<std::uint8_t>(64000, 0));
  EXPECT_EQ(ramps->palette[0], widened(0, 0, 0));
  EXPECT_EQ(ramps->palette[1], widened(0, 0, 18));
  EXPECT_EQ(ramps->palette[113], widened(2, 3, 0));
  EXPECT_EQ(ramps->palette[240], widened(31, 63, 32));

  // The last graphics screen: three records along the wave, the newest twice.
  const auto last = std::find_if(frames.rbegin(), frames.rend(),
                                 [](const native_frame& f) { return f.width == 320; });
  ASSERT_NE(last, frames.rend());
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(at(*last, 319, 182 + k), 90 + k);
    EXPECT_EQ(at(*last, 318, 182 + k), 90 + k);
    EXPECT_EQ(at(*last, 317, 181 + k), 70 + k);
    EXPECT_EQ(at(*last, 316, 181 + k), 50 + k);
  }
  EXPECT_EQ(at(*last, 316, 180), 0);
  EXPECT_EQ(at(*last, 315, 185), 0);

  // The farewell on the 40-column screen was captured before the restore wiped it.
  bool farewell = false;
  for (const fs::path& text : files_in("text", ".txt"))
    farewell |= read_text(text).starts_with(
        "By the way..... there was no other Music\n"
        " Author... this is an early release.    \n");
  EXPECT_TRUE(farewell);
}

TEST_F(WholeRun, Korvan4MatchesItsGoldenSequenceAndShowsOutlinesAndCredits) {
  write_korvan4_data("data", 5);
  const tool_run run = run_tool("korvan4 --data data --every-change --png png --text text");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<native_frame> frames = distinct_frames("png");
  expect_golden("korvan4", frames);

  // The outline: the blank page of the mode switch, then one frame per copy.
  const auto first = std::find_if(frames.begin(), frames.end(),
                                  [](const native_frame& f) { return f.width == 640; });
  ASSERT_LT(first + 36, frames.end());
  EXPECT_EQ(first->indices, std::vector<std::uint8_t>(640 * 350, 0));
  const native_frame& frame0 = first[1];
  for (int x = 0; x <= 135; ++x) ASSERT_EQ(at(frame0, x, 200), 15) << x;  // edge P4 to P1
  EXPECT_EQ(at(frame0, 136, 200), 0);
  const native_frame& frame35 = first[36];
  for (int x = 317; x <= 537; ++x) ASSERT_EQ(at(frame35, x, 158), 15) << x;
  for (int x = 77; x <= 297; ++x) ASSERT_EQ(at(frame35, x, 170), 9) << x;
  EXPECT_EQ(at(frame35, 316, 158), 0);
  EXPECT_EQ(frame35.palette[15], (rgb8{255, 255, 255}));

  // The credits stay on the 80-column screen after the end.
  const std::vector<fs::path> texts = files_in("text", ".txt");
  ASSERT_FALSE(texts.empty());
  std::istringstream credits(read_text(texts.back()));
  std::vector<std::string> rows;
  for (std::string row; std::getline(credits, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 25u);
  const auto padded = [](std::string row) { return row + std::string(80 - row.size(), ' '); };
  EXPECT_EQ(
      rows[0],
      padded("Complete demo and artwork created by: Orvath (Brel Tonnas) of Tesseric Korvan"));
  EXPECT_EQ(rows[2], padded("Sonivex 1.0 was used for the SFX."));
  EXPECT_TRUE(rows[5].starts_with("░░░▒▒▒▓▓▓███ To contact us call: "));
  EXPECT_EQ(frames.back().width, 720);
}

// The number of the newest column on the scroller's last screen, the capture before the
// first one of the outline's mode (found by the width in each PNG's header).
int last_scrolled_column(const fs::path& folder) {
  const std::vector<fs::path> pngs = files_in(folder, ".png");
  for (std::size_t i = 1; i < pngs.size(); ++i) {
    std::ifstream in(pngs[i], std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if ((header[18] << 8 | header[19]) != 640) continue;
    const native_frame last = tools::decode_png(read_bytes(pngs[i - 1]));
    return (at(last, 319, 188) - 1) * 100 + at(last, 319, 194) - 1;
  }
  ADD_FAILURE() << "no outline captured";
  return -1;
}

TEST_F(WholeRun, EscEndsTheScrollerAfterThePassThatPolledIt) {
  write_korvan4_data("data", 650);
  // Two keys typed at the start: the first pass's poll takes "a", the second's the Esc,
  // so the scroller ends after its second pass of 320 columns, not at the data's end.
  const tool_run run =
      run_tool("korvan4 --data data --every-change --png png --key 0:a --key 0:27");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(last_scrolled_column("png"), 639);
}

// "N frames captured, S virtual seconds" from the summary line.
std::pair<long, double> summary(const std::string& err) {
  const std::size_t colon = err.find(": korvan");
  std::istringstream in(err.substr(err.find(": ", colon + 2) + 2));
  long frames = 0;
  double seconds = 0;
  std::string word;
  in >> frames >> word >> word >> seconds;
  return {frames, seconds};
}

TEST_F(WholeRun, RunsAreByteIdenticalAndPacedByTheVirtualClock) {
  write_korvan5_data("data");
  const std::string outputs = " --png png --gif run.gif --y4m run.y4m --size 64x48";
  fs::create_directories("first");
  fs::create_directories("second");
  fs::current_path("first");
  const tool_run one = run_tool("korvan5 --data ../data" + outputs);
  fs::current_path("../second");
  const tool_run two = run_tool("korvan5 --data ../data" + outputs);
  fs::current_path("..");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(two.status, 0) << two.err;
  for (const char* file : {"run.gif", "run.y4m"})
    EXPECT_EQ(read_bytes(fs::path("first") / file), read_bytes(fs::path("second") / file)) << file;
  const std::vector<fs::path> pngs = files_in("first/png", ".png");
  ASSERT_EQ(pngs.size(), files_in("second/png", ".png").size());
  for (const fs::path& png : pngs)
    ASSERT_EQ(read_bytes(png), read_bytes("second/png" / png.filename())) << png;

  // One y4m frame per refresh; the GIF lasts the virtual time plus the 3 s hold.
  const auto [frames, seconds] = summary(one.err);
  EXPECT_EQ(static_cast<long>(pngs.size()), frames);
  const std::string y4m = read_text("first/run.y4m");
  std::size_t count = 0;
  for (std::size_t at = y4m.find("FRAME\n"); at != std::string::npos;
       at = y4m.find("FRAME\n", at + 6 + 64 * 48 * 3 / 2))
    ++count;
  EXPECT_EQ(static_cast<double>(count),
            std::floor(seconds * machine::dots_per_second / machine::dots_per_refresh));
  const decoded_gif gif = decode_gif("first/run.gif");
  long total = 0;
  for (int d : gif.delays) total += d;
  EXPECT_NEAR(total, std::lround(seconds * 100) + 300, 1);
}

TEST_F(WholeRun, ProgramOutputPassesThroughUnchanged) {
  fs::create_directory("empty");
  const tool_run run = run_tool("korvan5 --data empty");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("File not found in module KORVAN5 "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Hit any key"), std::string::npos);
}

TEST_F(WholeRun, UntilStopsTheRunAtItsTime) {
  write_korvan5_data("data");
  const tool_run run = run_tool("korvan5 --data data --until 0.5 --png png");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("0.500 virtual seconds, stopped by --until"), std::string::npos)
      << run.err;
  // The start and the 35 refreshes of half a second.
  EXPECT_EQ(files_in("png", ".png").size(), 36u);
}

TEST_F(WholeRun, BadOptionsAndUnwritableOutputsExitWithTwo) {
  write_korvan5_data("data");
  std::ofstream("plain") << "x";
  const char* cases[] = {"",
                         "korvan6",
                         "korvan5 extra",
                         "korvan5 --bogus",
                         "korvan5 --gif",
                         "korvan5 --size 640",
                         "korvan5 --size 0x480",
                         "korvan5 --key 1",
                         "korvan5 --key x:27",
                         "korvan5 --key 1:0,999",
                         "korvan5 --until -1",
                         "korvan5 --data missing",
                         "korvan5 --data data --gif missing/run.gif",
                         "korvan5 --data data --png plain",
                         "korvan5 --data data --text plain/inside"};
  for (const char* arguments : cases) {
    const tool_run run = run_tool(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_TRUE(run.err.starts_with("korvan-record: ")) << arguments << ": " << run.err;
  }
}

TEST_F(WholeRun, AFullDiskLeavesNoHalfWrittenFile) {
  write_korvan5_data("data");
  const tool_run run = run_tool("korvan5 --data data --gif run.gif --y4m -", "/dev/full");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  for (const auto& entry : fs::directory_iterator("."))
    EXPECT_EQ(entry.path().filename().string().find("run.gif"), std::string::npos) << entry.path();
  // A device is written as it is, never replaced by a renamed file.
  const tool_run full = run_tool("korvan5 --data data --until 1 --y4m /dev/full");
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  EXPECT_EQ(run_tool("korvan5 --data data --until 1 --gif /dev/null").status, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
