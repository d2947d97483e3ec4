// The capture tool: its writers and its timing in-process, and whole runs of
// build/korvan-record on fixture data, checked frame by frame against stored hashes,
// by meaning, and by decoding what it wrote.
#if KORVAN_VIDEO_FILES
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#endif
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "fixtures.h"
#include "golden.h"
#include "machine/clock.h"
#include "platform/build_info.h"
#include "platform/monitor_look.h"
#include "platform/output_file.h"
#include "platform/presenter.h"
#include "platform/timeline.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "services/reals.h"
#include "tools/capture_presenter.h"
#include "tools/gif_writer.h"
#include "tools/output_paths.h"
#include "tools/picture_times.h"
#include "tools/png_writer.h"
#include "tools/scaled_picture.h"
#include "tools/y4m_writer.h"
#include "tools/yuv420.h"

namespace {

namespace fs = std::filesystem;
using machine::dots;
using platform::native_frame;
using platform::rgb8;

using fixtures::read_file;
using golden::fnv;
using golden::fnv_start;
using golden::hex;

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  const std::string bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}
std::string read_text(const fs::path& path) { return read_file(path); }

std::vector<fs::path> files_in(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == extension && entry.path().filename() != "frames.txt")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

dots at_seconds(double s) { return std::llround(s * machine::dots_per_second); }
dots at_centiseconds(double cs) { return std::llround(cs * tools::dots_per_centisecond); }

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

std::uint64_t frame_hash(const native_frame& f) {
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

#if KORVAN_VIDEO_FILES
// The frames of a video file, decoded: RGB for RGB streams, else the 4:2:0 planes one
// after another (as tools::to_yuv420 lays them out). Only the frames asked for are kept.
struct decoded_video {
  int width = 0, height = 0;
  AVRational frame_rate{};
  AVPixelFormat format = AV_PIX_FMT_NONE;
  long frames = 0;
  std::map<long, std::vector<std::uint8_t>> kept;
  AVRational time_base{};             // the stream's
  std::vector<std::int64_t> moments;  // each decoded frame's timestamp, in that time base
};

decoded_video decode_video(const fs::path& path, const std::set<long>& keep) {
  decoded_video out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return out;
  }
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVStream* stream = format->streams[index];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(codec, stream->codecpar);
  avcodec_open2(codec, decoder, nullptr);
  out.width = codec->width, out.height = codec->height;
  out.frame_rate = stream->avg_frame_rate;
  out.time_base = stream->time_base;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto take_frames = [&] {
    while (avcodec_receive_frame(codec, frame) == 0) {
      out.format = static_cast<AVPixelFormat>(frame->format);
      out.moments.push_back(frame->best_effort_timestamp);
      if (keep.count(out.frames)) {
        std::vector<std::uint8_t>& bytes = out.kept[out.frames];
        if (frame->format == AV_PIX_FMT_GBRP) {
          for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x)
              for (int plane : {2, 0, 1})  // planes G, B, R as R, G, B
                bytes.push_back(frame->data[plane][y * frame->linesize[plane] + x]);
        } else {
          for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? frame->width : (frame->width + 1) / 2;
            const int h = plane == 0 ? frame->height : (frame->height + 1) / 2;
            for (int y = 0; y < h; ++y)
              bytes.insert(bytes.end(), frame->data[plane] + y * frame->linesize[plane],
                           frame->data[plane] + y * frame->linesize[plane] + w);
          }
        }
      }
      ++out.frames;
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(codec, packet);
      take_frames();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(codec, nullptr);
  take_frames();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return out;
}
#endif

// A picture's planes in the limited range of BT.601, from the standard's formulas in reals:
// the video tests' expected colours, written apart from the writers' integer conversion.
// Unrounded; each chroma sample from the mean colour of its 2x2 block.
struct bt601_planes {
  std::vector<double> luma, blue, red;
};

bt601_planes bt601(const std::vector<rgb8>& pixels, int width, int height) {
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

plane_difference difference(const std::uint8_t* planes, const bt601_planes& reference) {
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

decoded_y4m read_y4m(const fs::path& path, int width, int height) {
  const std::string bytes = read_text(path);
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
std::vector<dots> frame_times(const fs::path& folder) {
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

TEST(GifWriter, WritesTheChangedRegionsWithTheirDelays) {
  fixtures::scratch_folder folder;
  const std::vector<rgb8> a = to_rgb(small_frame(20, 15, 1)), b = to_rgb(small_frame(20, 15, 2));
  std::vector<rgb8> c = a, d = a;
  c[7 * 20 + 4] = {1, 2, 3};
  d[2 * 20 + 9] = {4, 5, 6};
  {
    tools::gif_writer gif("out.gif", 20, 15);
    gif.add(a, {0, 0, 20, 15}, 0);
    gif.add(b, {0, 0, 20, 15}, 2);
    gif.add(c, {0, 0, 20, 15}, 2);  // replaces b, never seen
    gif.add(d, {9, 2, 10, 3}, 6);   // only the pixel at (9, 2) differs from c
    gif.finish(70000);              // past the delay field's 65535 cs
  }
  const decoded_gif gif = decode_gif("out.gif");
  EXPECT_EQ(gif.width, 20);
  EXPECT_EQ(gif.delays, (std::vector<int>{2, 4, 65535, 70000 - 6 - 65535}));
  ASSERT_EQ(gif.pictures.size(), 4u);
  EXPECT_EQ(gif.pictures[0], a);
  EXPECT_EQ(gif.pictures[1], c);
  std::vector<rgb8> c_and_d = c;
  c_and_d[2 * 20 + 9] = d[2 * 20 + 9];
  EXPECT_EQ(gif.pictures[2], c_and_d);
  EXPECT_EQ(gif.pictures[3], c_and_d);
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

TEST(Y4mWriter, HeaderRateAndLimitedRangeColours) {
  fixtures::scratch_folder folder;
  {
    tools::y4m_writer y4m("out.y4m", 4, 2, {60, 1});
    y4m.add(std::vector<rgb8>(8, rgb8{255, 255, 255}), {0, 0, 4, 2});
    y4m.add(std::vector<rgb8>(8, rgb8{255, 255, 255}), {});
    std::vector<rgb8> half_red(8, rgb8{255, 255, 255});
    for (int x = 2; x < 4; ++x) half_red[x] = half_red[4 + x] = {255, 0, 0};
    y4m.add(half_red, {2, 0, 4, 2});  // only the right 2x2 block is converted again
    // Blocks of mixed colours: half black, half (0, 0, 85); red over black.
    std::vector<rgb8> mixed(8, rgb8{0, 0, 0});
    mixed[1] = mixed[5] = {0, 0, 85};
    mixed[2] = mixed[3] = {255, 0, 0};
    y4m.add(mixed, {0, 0, 4, 2});
    y4m.finish();
  }
  const std::string bytes = read_text("out.y4m");
  // The range is named, so that a reader need not guess it.
  const std::string header = "YUV4MPEG2 W4 H2 F60:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n";
  const std::string white = "FRAME\n" + std::string(8, '\xEB') + std::string(4, '\x80');
  const std::string half =
      std::string("FRAME\n") + "\xEB\xEB\x52\x52\xEB\xEB\x52\x52" + "\x80\x5A\x80\xF0";
  // By hand from BT.601's limited range: Y = 16 + 219 (0.299 R + 0.587 G + 0.114 B) / 255
  // gives black 16, (0, 0, 85) 24.3, red 81.5 (82 in the integer form); the left block's
  // mean (0, 0, 42.5) gives Cb = 128 + 224 (B - Y') / 1.772 / 255 = 146.7 and Cr 125.0, the
  // right block's (127.5, 0, 0) Cb 109.1 and Cr 184.0.
  const std::string mixed =
      std::string("FRAME\n") + "\x10\x18\x52\x52\x10\x18\x10\x10" + "\x93\x6D" + "\x7D\xB8";
  EXPECT_EQ(bytes, header + white + white + half + mixed);
}

TEST(OutputFile, NothingAppearsUnderTheFinalNameUnlessCommitted) {
  fixtures::scratch_folder folder;
  {
    platform::output_file file("half.bin");
    file.write(std::string("partial"));
  }
  EXPECT_TRUE(fs::is_empty("."));
  EXPECT_THROW(platform::output_file("missing/x.bin"), platform::output_failure);
  std::ofstream("plain") << "x";
  EXPECT_THROW(tools::prepare_folder("plain"), platform::output_failure);
  platform::write_whole_file("whole.bin", std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(read_bytes("whole.bin"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

// A name that is a symbolic link is written through: the link stays, and its target
// (even one that does not exist yet, or a link to a link) gets the file.
TEST(OutputFile, WritesThroughASymbolicLinkToItsTarget) {
  fixtures::scratch_folder folder;
  fs::create_directory("elsewhere");
  std::ofstream("elsewhere/old.bin") << "old";
  fs::create_symlink("elsewhere/old.bin", "to-old.bin");
  fs::create_symlink("to-old.bin", "to-to-old.bin");
  fs::create_symlink("elsewhere/new.bin", "to-new.bin");
  platform::write_whole_file("to-to-old.bin", std::vector<std::uint8_t>{7});
  platform::write_whole_file("to-new.bin", std::vector<std::uint8_t>{8, 9});
  EXPECT_TRUE(fs::is_symlink("to-old.bin"));
  EXPECT_TRUE(fs::is_symlink("to-to-old.bin"));
  EXPECT_TRUE(fs::is_symlink("to-new.bin"));
  EXPECT_EQ(read_bytes("elsewhere/old.bin"), (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(read_bytes("elsewhere/new.bin"), (std::vector<std::uint8_t>{8, 9}));
  EXPECT_EQ(std::distance(fs::directory_iterator("elsewhere"), fs::directory_iterator()), 2);
  fs::create_symlink("loop", "loop");
  EXPECT_THROW(platform::write_whole_file("loop", {}), platform::output_failure);
}

// A committed file gives its place among the temporaries back: after more files than
// there are places, a temporary still open is one an ending signal removes.
TEST(OutputFile, TemporariesAreTrackedAfterManyCommittedFiles) {
  fixtures::scratch_folder folder;
  for (int i = 0; i < 100; ++i)
    platform::write_whole_file("frame" + std::to_string(i) + ".bin", std::vector<std::uint8_t>{1});
  platform::output_file open("last.bin");
  open.write(std::string("partial"));
  ASSERT_TRUE(fs::exists(open.writing_path()));
  platform::remove_temporaries();
  EXPECT_FALSE(fs::exists(open.writing_path())) << open.writing_path();
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 100);
}

// The region scaler gives what scaling the whole frame gives, whatever changes: pixels
// here and there, a new palette, a new mode.
TEST(ScaledPicture, ScalingOnlyTheChangesEqualsScalingTheWhole) {
  std::mt19937 random(7);
  for (const auto& [width, height] : {std::pair{640, 480}, {160, 120}, {333, 250}, {64, 48}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    tools::scaled_picture picture = tools::make_scaled_picture(width, height);
    // The GIF's way: the same rectangles, each scaled on its own from the frame.
    tools::tracked_picture tracked = tools::make_tracked_picture(width, height);
    const auto part_of = [&](const std::vector<rgb8>& whole, platform::pixel_rect r) {
      std::vector<rgb8> part;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) part.push_back(whole[y * width + x]);
      return part;
    };
    native_frame frame = small_frame(320, 200, 1);
    EXPECT_EQ(tools::show_frame(picture, frame), (platform::pixel_rect{0, 0, width, height}));
    EXPECT_EQ(tools::track_frame(tracked, frame), (platform::pixel_rect{0, 0, width, height}));
    for (int step = 0; step < 40; ++step) {
      if (step == 20) frame = small_frame(640, 350, 2);
      if (step % 7 == 3) frame.palette[random() % 16].red ^= 0x55;
      for (int k = 0; k < 3; ++k) {
        const int x = random() % frame.width, y = random() % frame.height;
        frame.indices[y * frame.width + x] = static_cast<std::uint8_t>(random() % 16);
      }
      const platform::pixel_rect changed = tools::show_frame(picture, frame);
      const std::vector<rgb8> whole = platform::scale_to_4_3(frame, width, height);
      ASSERT_EQ(picture.pixels, whole) << "step " << step;
      // Nothing outside the rectangle changed.
      EXPECT_FALSE(changed.empty());
      ASSERT_EQ(tools::track_frame(tracked, frame), changed) << "step " << step;
      ASSERT_EQ(tools::scale_part(*tracked.plan, *tracked.source, changed), part_of(whole, changed))
          << "step " << step;
      // A part across the letterbox's edge and a corner.
      for (const platform::pixel_rect r :
           {platform::pixel_rect{0, 0, width, height / 3}, {width - 5, height - 3, width, height}})
        ASSERT_EQ(tools::scale_part(*tracked.plan, *tracked.source, r), part_of(whole, r));
    }
    EXPECT_TRUE(tools::show_frame(picture, frame).empty());
    EXPECT_TRUE(tools::track_frame(tracked, frame).empty());
  }
}

TEST(ScaledPicture, TheVgaLookDrawnByChangesEqualsTheWholeAndTurnsSharpWhereItDoesNotFit) {
  // At 1000x750 the 350 scanlines of mode 9 fit and the 400 of mode 13 do not: the picture
  // goes from sharp to vga and back with the mode.
  std::mt19937 random(9);
  tools::scaled_picture picture = tools::make_scaled_picture(1000, 750, platform::look::vga);
  native_frame frame = small_frame(320, 200, 1), before_mode_9;
  for (int step = 0; step < 30; ++step) {
    if (step == 10) before_mode_9 = frame, frame = small_frame(640, 350, 2);
    // Back to the frame shown sharp before: only what the vga look drew is new.
    if (step == 20) frame = before_mode_9;
    if (step % 7 == 3) frame.palette[random() % 16].green ^= 0x33;
    for (int k = 0; k < 3; ++k) {
      const int x = random() % frame.width, y = random() % frame.height;
      frame.indices[y * frame.width + x] = static_cast<std::uint8_t>(random() % 16);
    }
    const platform::pixel_rect changed = tools::show_frame(picture, frame);
    ASSERT_EQ(picture.pixels, platform::scale_in_look(frame, 1000, 750, platform::look::vga))
        << "step " << step;
    EXPECT_FALSE(changed.empty());
  }
  EXPECT_NE(platform::scale_in_look(small_frame(640, 350, 2), 1000, 750, platform::look::vga),
            platform::scale_to_4_3(small_frame(640, 350, 2), 1000, 750));
  EXPECT_TRUE(tools::show_frame(picture, frame).empty());
}

// ---- GIF timing through the presenter --------------------------------------------------

// Frames of our own on a mode-13 screen, at chosen virtual times: each frame a pixel more.
struct timed_frame {
  double centiseconds;
  bool blank;  // the whole screen cleared
};

struct gif_case {
  const char* what;
  std::vector<timed_frame> frames;
  double end_centiseconds;
  bool program_ended;
  std::vector<int> delays;
  std::vector<int> shown;  // which frame each GIF picture shows
};

TEST(GifTiming, PicturesEveryTwoCentisecondsEachTheNewestAtItsMiddle) {
  const gif_case cases[] = {
      // Tick k is on view from 2k cs and shows the newest frame at 2k + 1 cs: a frame
      // just before 3 cs is tick 1's, one just after is not; a frame replaced within
      // one tick is never shown. The length is the even number of cs nearest the end.
      {"moments",
       {{0, false}, {2.99, false}, {3.01, false}, {4.99, false}},
       9.99,
       false,
       {2, 2, 6},
       {0, 1, 3}},
      {"length rounds down", {{0, false}, {2.99, false}}, 8.99, false, {2, 6}, {0, 1}},
      // The last tick shows the screen at the end, however late the change.
      {"the end's screen", {{0, false}, {7.5, false}}, 7.9, false, {6, 2}, {0, 1}},
      // After the program's end the last picture stays 3 s.
      {"hold", {{0, false}, {1.2, false}}, 4.2, true, {2, 302}, {0, 1}},
      // A run that ends blank ends where the screen went blank, holding what was before.
      {"blank end", {{0, false}, {3.5, false}, {5.01, true}}, 20, true, {4, 302}, {0, 1}},
      // Blank frames in the middle are shown as they come.
      {"blank middle", {{0, false}, {3.5, true}, {7.5, false}}, 10, false, {4, 4, 2}, {0, 1, 2}},
  };
  for (const gif_case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::scratch_folder folder;
    platform::start_machine({"TIMING  "});
    display::set_screen_mode(13);
    std::vector<std::vector<rgb8>> expected;
    {
      tools::capture_settings settings;
      settings.gif_path = "out.gif";
      settings.width = 32, settings.height = 24;
      tools::capture_presenter capture(settings);
      for (std::size_t k = 0; k < c.frames.size(); ++k) {
        if (c.frames[k].blank) {
          display::fill_box(0, 0, 319, 199, 0);
        } else {
          display::fill_box(0, 0, 319, 199, 1);
          display::fill_box(0, 0, static_cast<float>(40 * k + 39), 9, 15);
        }
        const dots t = at_centiseconds(c.frames[k].centiseconds);
        if (k == 0)
          capture.capture(display::view(), t);
        else
          capture.present(display::view(), t);
        expected.push_back(
            platform::scale_to_4_3(platform::render_native(display::view(), t), 32, 24));
      }
      capture.close(at_centiseconds(c.end_centiseconds), c.program_ended);
    }
    const decoded_gif gif = decode_gif("out.gif");
    EXPECT_EQ(gif.delays, c.delays);
    ASSERT_EQ(gif.pictures.size(), c.shown.size());
    for (std::size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_EQ(gif.pictures[i], expected[c.shown[i]]) << "picture " << i;
  }
}

TEST(PictureTimes, MomentsAndCountsAreExact) {
  // One picture per refresh: the n-th moment is the n-th refresh.
  EXPECT_TRUE(tools::shown_by(tools::refresh_rate, 5 * machine::dots_per_refresh, 5));
  EXPECT_FALSE(tools::shown_by(tools::refresh_rate, 5 * machine::dots_per_refresh + 1, 5));
  EXPECT_EQ(tools::pictures_in(tools::refresh_rate, 5 * machine::dots_per_refresh), 5);
  EXPECT_EQ(tools::pictures_in(tools::refresh_rate, 5 * machine::dots_per_refresh + 1), 6);
  // 60 a second: a second of virtual time is 60 pictures, the moments between refreshes.
  EXPECT_EQ(tools::pictures_in({60, 1}, machine::dots_per_second), 60);
  EXPECT_TRUE(tools::shown_by({60, 1}, machine::dots_per_second / 60, 1));
  EXPECT_FALSE(tools::shown_by({60, 1}, machine::dots_per_second / 60 + 1, 1));
  // Even a run of a million seconds stays exact.
  EXPECT_EQ(tools::pictures_in({60, 1}, at_seconds(1e6)), 60'000'000);
  EXPECT_EQ(tools::gif_ticks_in(at_centiseconds(8.99)), 4);
  EXPECT_EQ(tools::gif_ticks_in(at_centiseconds(9.0)), 5);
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
  platform::start_run(program.identity, {.output_redirected = true});
  tools::capture_presenter capture(settings);
  current_capture = &capture;
  machine::set_operation_hook(capture_after_operation);
  tools::watch_program_end(&capture);
  capture.capture(display::view(), 0);
  platform::run_presented(program, &capture);
  machine::set_operation_hook(nullptr);
  tools::watch_program_end(nullptr);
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
  // Each folder lists the virtual time of its frames, in order.
  const std::vector<dots> times = frame_times("png");
  ASSERT_EQ(times.size(), 6u);
  EXPECT_EQ(times[0], 0);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_NE(read_text("text/frames.txt").find("\n000004 "), std::string::npos);
}

// A change of the cells that shows nothing new (character 0 for a space, the cursor moved
// while it blinks off) makes no frame; a change that shows does.
TEST(CapturePresenter, EveryChangeSkipsChangesThatLookTheSame) {
  fixtures::scratch_folder folder;
  const dots cursor_off_time = 9 * machine::dots_per_refresh;
  platform::start_machine({"SAME    "});
  tools::capture_settings settings;
  settings.png_folder = "png", settings.every_change = true;
  {
    tools::capture_presenter capture(settings);
    display::display_state& s = display::state();
    capture.capture(display::view(), 0);
    const auto change = [&](dots t, auto edit) {
      edit();
      ++s.visible_changes;
      capture.after_operation(display::view(), t);
    };
    const int columns = s.mode->text_columns;
    change(1000, [&] { s.text_pages[s.visible_page][5].character = 0; });
    // The cursor blinks off from the eighth refresh on.
    const dots cursor_off = 9 * machine::dots_per_refresh;
    change(cursor_off, [&] { s.text_pages[s.visible_page][columns].character = 'B'; });
    change(cursor_off + 1000, [&] { s.cursor_column = 3; });
    change(cursor_off + 2000, [&] { s.text_pages[s.visible_page][columns + 1].character = 'A'; });
    capture.close(cursor_off + 3000, false);
  }
  EXPECT_EQ(frame_times("png"), (std::vector<dots>{0, cursor_off_time, cursor_off_time + 2000}));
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
  for (std::size_t k = 1; k < pngs.size() && k <= static_cast<std::size_t>(refreshes); ++k)
    EXPECT_EQ(frame_times("png")[k], static_cast<dots>(k) * machine::dots_per_refresh);
  // The video: a frame per refresh from the start, then the 3 s hold.
  const decoded_y4m y4m = read_y4m("out.y4m", 8, 6);
  const std::int64_t frames = tools::pictures_in(
      tools::refresh_rate, run.end + tools::end_hold_centiseconds * tools::dots_per_centisecond);
  EXPECT_EQ(static_cast<std::int64_t>(y4m.frames.size()), frames);
}

// The tiny program ends on a blank screen (the end's restore): the GIF ends there and
// holds the line it printed.
TEST(CapturePresenter, TheGifHoldsTheScreenTheProgramLeft) {
  fixtures::scratch_folder folder;
  tools::capture_settings settings;
  settings.gif_path = "out.gif", settings.width = 360, settings.height = 200;
  const run_result run = run_tiny(settings);
  const decoded_gif gif = decode_gif("out.gif");
  ASSERT_FALSE(gif.delays.empty());
  EXPECT_GE(gif.delays.back(), tools::end_hold_centiseconds);
  int total = 0;
  for (int d : gif.delays) total += d;
  EXPECT_NEAR(total, machine::to_seconds(run.end) * 100 + tools::end_hold_centiseconds, 1);
  // The last picture has the printed line, not the blank screen.
  const std::vector<rgb8>& last = gif.pictures.back();
  EXPECT_GT(std::count_if(last.begin(), last.end(), [](rgb8 c) { return c.red > 100; }), 10);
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

// korvan5's data: four patterned pictures and `records` columns of distinct attributes.
void write_korvan5_data(const fs::path& folder, int records = 3) {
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

// The captured frames with each run of identical frames kept once, with the virtual time
// of each.
struct timed_native {
  dots time;
  native_frame frame;
};
std::vector<timed_native> distinct_frames(const fs::path& folder) {
  std::vector<timed_native> frames;
  const std::vector<dots> times = frame_times(folder);
  const std::vector<fs::path> pngs = files_in(folder, ".png");
  EXPECT_EQ(times.size(), pngs.size());
  std::uint64_t last = 0;
  for (std::size_t k = 0; k < pngs.size() && k < times.size(); ++k) {
    native_frame f = tools::decode_png(read_bytes(pngs[k]));
    const std::uint64_t h = frame_hash(f);
    if (!frames.empty() && h == last) continue;
    last = h;
    frames.push_back({times[k], std::move(f)});
  }
  return frames;
}

// The golden lines of a run of the tool, through tests/golden.h.
using golden_line = golden::line;
void expect_golden(const std::string& name, const std::string& what,
                   const std::vector<golden::line>& lines) {
  golden::expect_frames(name,
                        "# " + name + " with the fixture data of record_test.cpp: " + what +
                            "\n# Rewrite: KORVAN_UPDATE_GOLDEN=1 build/tests/record_test\n",
                        lines);
}

void expect_golden_frames(const std::string& name, const std::vector<timed_native>& frames) {
  std::vector<golden::line> lines;
  for (const timed_native& f : frames)
    lines.push_back({golden::seconds(f.time), hex(frame_hash(f.frame))});
  expect_golden(name,
                "every distinct frame captured after every visible change (virtual "
                "seconds, hash)",
                lines);
}

void expect_golden_gif(const std::string& name, const decoded_gif& gif) {
  std::vector<golden::line> lines;
  long start = 0;
  for (std::size_t k = 0; k < gif.delays.size(); ++k) {
    const std::uint64_t h =
        fnv(fnv_start, gif.pictures[k].data(), gif.pictures[k].size() * sizeof(rgb8));
    lines.push_back({std::to_string(start) + "+" + std::to_string(gif.delays[k]), hex(h)});
    start += gif.delays[k];
  }
  expect_golden(name, "the GIF at 160x120 (start+delay in centiseconds, hash of the picture)",
                lines);
}

// A recording of frame files never holds two identical frames in a row.
void expect_no_repeated_frames(const fs::path& folder) {
  const std::vector<fs::path> pngs = files_in(folder, ".png");
  for (std::size_t k = 1; k < pngs.size(); ++k)
    ASSERT_NE(frame_hash(tools::decode_png(read_bytes(pngs[k - 1]))),
              frame_hash(tools::decode_png(read_bytes(pngs[k]))))
        << pngs[k];
}

std::uint8_t at(const native_frame& f, int x, int y) { return f.indices[y * f.width + x]; }

rgb8 widened(int r, int g, int b) {
  return platform::widen(display::rgb6{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                       static_cast<std::uint8_t>(b)});
}

int total_delay(const decoded_gif& gif) {
  int total = 0;
  for (int d : gif.delays) total += d;
  return total;
}

struct WholeRun : ::testing::Test {
  fixtures::scratch_folder folder;
};

TEST_F(WholeRun, Korvan5MatchesItsGoldenFramesAndShowsRampsAndScroll) {
  write_korvan5_data("data");
  const tool_run run = run_tool(
      "korvan5 --data data --every-change --png png --text text --gif run.gif --size 160x120");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("the program ended with exit status 0"), std::string::npos) << run.err;
  expect_no_repeated_frames("png");
  const std::vector<timed_native> timed = distinct_frames("png");
  expect_golden_frames("korvan5", timed);
  const decoded_gif gif = decode_gif("run.gif");
  expect_golden_gif("korvan5.gif", gif);
  std::vector<native_frame> frames;
  for (const timed_native& f : timed) frames.push_back(f.frame);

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

  // The GIF holds the farewell, not the blank screen of the restore, and ends where the
  // screen went blank: every delay at least 2 cs, the total the run to then and the hold.
  const timed_native& farewell_screen = timed[timed.size() - 2];
  const timed_native& blank = timed.back();
  EXPECT_EQ(gif.pictures.back(), platform::scale_to_4_3(farewell_screen.frame, 160, 120));
  for (int d : gif.delays) EXPECT_GE(d, 2);
  EXPECT_NEAR(total_delay(gif), machine::to_seconds(blank.time) * 100 + 300, 1);
}

TEST_F(WholeRun, Korvan4MatchesItsGoldenFramesAndShowsOutlinesAndCredits) {
  write_korvan4_data("data", 5);
  const tool_run run = run_tool(
      "korvan4 --data data --every-change --png png --text text --gif run.gif --size 160x120");
  ASSERT_EQ(run.status, 0) << run.err;
  expect_no_repeated_frames("png");
  const std::vector<timed_native> timed = distinct_frames("png");
  expect_golden_frames("korvan4", timed);
  expect_golden_gif("korvan4.gif", decode_gif("run.gif"));
  std::vector<native_frame> frames;
  for (const timed_native& f : timed) frames.push_back(f.frame);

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
  const std::size_t at = err.find("frames captured");
  const std::size_t line = err.rfind(": ", at);
  std::istringstream in(err.substr(line + 2));
  long frames = 0;
  double seconds = 0;
  std::string word;
  in >> frames >> word >> word >> seconds;
  return {frames, seconds};
}

TEST_F(WholeRun, RunsAreByteIdenticalAndPacedByTheVirtualClock) {
  write_korvan4_data("data", 30);
  const std::string outputs = std::string(" --png png --gif run.gif --y4m run.y4m --size 64x48") +
                              (KORVAN_VIDEO_FILES ? " --video run.webm" : "");
  fs::create_directories("first");
  fs::create_directories("second");
  fs::current_path("first");
  const tool_run one = run_tool("korvan4 --data ../data" + outputs);
  fs::current_path("../second");
  const tool_run two = run_tool("korvan4 --data ../data" + outputs);
  fs::current_path("..");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(two.status, 0) << two.err;
  for (const char* file : {"run.gif", "run.y4m", "png/frames.txt", "run.webm"}) {
    if (!KORVAN_VIDEO_FILES && std::string(file) == "run.webm") continue;
    EXPECT_EQ(read_bytes(fs::path("first") / file), read_bytes(fs::path("second") / file)) << file;
  }
  const std::vector<fs::path> pngs = files_in("first/png", ".png");
  ASSERT_EQ(pngs.size(), files_in("second/png", ".png").size());
  for (const fs::path& png : pngs)
    ASSERT_EQ(read_bytes(png), read_bytes("second/png" / png.filename())) << png;

  // One y4m frame per refresh from the start, and the 3 s hold; the GIF's delays at
  // least 2 cs, their total the virtual time and the hold.
  const auto [frames, seconds] = summary(one.err);
  EXPECT_EQ(static_cast<long>(pngs.size()), frames);
  EXPECT_NEAR(static_cast<double>(read_y4m("first/run.y4m", 64, 48).frames.size()),
              (seconds + 3) * machine::dots_per_second / machine::dots_per_refresh, 1);
  const decoded_gif gif = decode_gif("first/run.gif");
  for (int d : gif.delays) EXPECT_GE(d, 2);
  EXPECT_NEAR(total_delay(gif), seconds * 100 + 300, 1);
  // The summary names each output with its size and length.
  EXPECT_NE(one.err.find("run.gif: "), std::string::npos) << one.err;
  EXPECT_NE(one.err.find(" KB, "), std::string::npos) << one.err;
  EXPECT_NE(one.err.find("x real time"), std::string::npos) << one.err;
}

#if KORVAN_VIDEO_FILES
// Video files decoded again: the lossless one is the capture exactly, the H.264 one has
// the VGA's rate, one frame per refresh and the hold, and each frame is the capture of
// its moment within the loss of the codec.
TEST_F(WholeRun, VideoFramesAreTheCapturesOfTheirMoments) {
  write_korvan4_data("data", 40);
  const tool_run run = run_tool(
      "korvan4 --data data --png png --video run.mkv --size 320x240 --until 4 --threads 2");
  ASSERT_EQ(run.status, 0) << run.err;
  const tool_run lossy =
      run_tool("korvan4 --data data --video run.mp4 --size 320x240 --until 4 --threads 2");
  ASSERT_EQ(lossy.status, 0) << lossy.err;
  const std::vector<fs::path> pngs = files_in("png", ".png");
  // Refresh k is PNG k; a moment in the glint, another in the scroller.
  const std::vector<dots> times = frame_times("png");
  const long glint = 20, scroller = 100, later = 135;
  ASSERT_GT(pngs.size(), 140u);
  for (long k : {glint, scroller, later}) ASSERT_EQ(times[k], k * machine::dots_per_refresh);
  const auto scaled = [&](long k) {
    return platform::scale_to_4_3(tools::decode_png(read_bytes(pngs[k])), 320, 240);
  };

  // Frame k of either file is shown at the moment of refresh k: its timestamp, in the
  // stream's time base, is that of k refreshes, rounded as the container keeps it.
  const auto expect_refresh_moments = [](const decoded_video& video) {
    ASSERT_EQ(static_cast<long>(video.moments.size()), video.frames);
    const AVRational refresh{static_cast<int>(machine::dots_per_refresh),
                             static_cast<int>(machine::dots_per_second)};
    for (long k = 0; k < video.frames; ++k)
      ASSERT_EQ(video.moments[k], av_rescale_q(k, refresh, video.time_base))
          << "frame " << k << " in " << video.time_base.num << "/" << video.time_base.den;
  };
  const decoded_video mkv = decode_video("run.mkv", {glint, scroller});
  EXPECT_EQ(mkv.frames, tools::pictures_in(tools::refresh_rate, at_seconds(4)));
  expect_refresh_moments(mkv);
  EXPECT_EQ(mkv.format, AV_PIX_FMT_GBRP);
  for (long k : {glint, scroller}) {
    const std::vector<rgb8> expected = scaled(k);
    const std::vector<std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(expected.data()),
        reinterpret_cast<const std::uint8_t*>(expected.data()) + expected.size() * sizeof(rgb8));
    EXPECT_EQ(mkv.kept.at(k), bytes) << "frame " << k;
  }

  const decoded_video mp4 = decode_video("run.mp4", {glint, scroller});
  EXPECT_EQ(mp4.frames, tools::pictures_in(tools::refresh_rate, at_seconds(4)));
  expect_refresh_moments(mp4);
  EXPECT_EQ(mp4.format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(mp4.frame_rate.num * static_cast<std::int64_t>(machine::dots_per_refresh),
            mp4.frame_rate.den * static_cast<std::int64_t>(machine::dots_per_second));
  // Mean error of the luma against a picture: small for the capture of the moment, large
  // for the capture of another moment or a picture scaled without the sharp scaling.
  const auto error = [&](long k, const std::vector<rgb8>& picture) {
    return difference(mp4.kept.at(k).data(), bt601(picture, 320, 240));
  };
  const auto luma_error = [&](long k, const std::vector<rgb8>& picture) {
    return error(k, picture).luma;
  };
  constexpr double tolerance = 0.5;
  for (long k : {glint, scroller}) {
    SCOPED_TRACE("frame " + std::to_string(k));
    // The colours too: the mean chroma error of the capture is within a level.
    const plane_difference d = error(k, scaled(k));
    EXPECT_LT(d.blue, 1.0);
    EXPECT_LT(d.red, 1.0);
    EXPECT_LT(luma_error(k, scaled(k)), tolerance);
    EXPECT_GT(luma_error(k, scaled(k == glint ? scroller : later)), tolerance);
    // Each source pixel as a block of 1x1 in the corner: what a broken scaler gives.
    native_frame source = tools::decode_png(read_bytes(pngs[k]));
    std::vector<rgb8> unscaled(320 * 240, rgb8{0, 0, 0});
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) unscaled[y * 320 + x] = source.palette[at(source, x, y)];
    EXPECT_GT(luma_error(k, unscaled), tolerance);
  }
}

// A clip of a range is the range of the whole run: for ranges across every phase boundary
// of both programs on the bundled data, the lossless video of --from A --until B is, frame
// for frame, the whole run's from the frame at A to the one at B; the GIF of the range
// lasts from that first frame to B, to its 2 cs tick, and loops for ever; with --gif-once
// it plays once.
TEST_F(WholeRun, ARangeIsTheWholeRunsFramesFromItsStartToItsEnd) {
  const fs::path bundled = fs::path(KORVAN_BUILD_DIR) / "data";
  const platform::program five{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
  const platform::program four{"korvan4", "korvan4", korvan4::identity(), korvan4::run};
  for (const platform::program* p : {&five, &four}) {
    SCOPED_TRACE(p->name);
    const fs::path here = fs::current_path();
    fs::current_path(bundled);
    const platform::chapter_table table = platform::find_chapters(*p, {});
    fs::current_path(here);
    ASSERT_GT(table.chapters.size(), 3u);
    const std::string common =
        std::string(p->name) + " --data " + bundled.string() + " --size 64x48 --threads 1";
    ASSERT_EQ(run_tool(common + " --video whole.mkv").status, 0);
    for (std::size_t c = 1; c < table.chapters.size(); ++c) {
      const dots boundary = table.chapters[c].start;
      const dots from = std::max<dots>(0, boundary - at_seconds(0.25) - 3);
      // Within the run: after its end the videos hold the last screen (tested on its own).
      const dots until =
          std::min(boundary + at_seconds(0.3) + 5, table.length - machine::dots_per_refresh);
      SCOPED_TRACE(table.chapters[c].name);
      const std::string range =
          " --from " + std::to_string(machine::to_seconds(from)) + " --until " +
          std::to_string(machine::to_seconds(until));
      ASSERT_EQ(run_tool(common + range + " --video part.mkv --gif part.gif").status, 0);
      ASSERT_EQ(run_tool(common + range + " --gif once.gif --gif-once").status, 0);
      // std::to_string keeps six decimals: the times the tool read.
      const dots read_from = at_seconds(std::stod(std::to_string(machine::to_seconds(from))));
      const dots read_until = at_seconds(std::stod(std::to_string(machine::to_seconds(until))));
      const long first = read_from / machine::dots_per_refresh;
      const long last = read_until / machine::dots_per_refresh;
      std::set<long> in_part, in_whole;
      for (long k = 0; k <= last - first; ++k) {
        in_part.insert(k);
        in_whole.insert(first + k);
      }
      const decoded_video part = decode_video("part.mkv", in_part);
      const decoded_video whole = decode_video("whole.mkv", in_whole);
      ASSERT_EQ(part.frames, last - first + 1);
      for (long k = 0; k <= last - first; ++k)
        ASSERT_EQ(part.kept.at(k), whole.kept.at(first + k)) << "frame " << k << " of the range";
      const decoded_gif gif = decode_gif("part.gif");
      int centiseconds = 0;
      for (int d : gif.delays) centiseconds += d;
      // The GIF shows a picture every 2 cs from the range's first frame (the refresh at or
      // before A), and its last picture lasts to the end of the tick that holds B.
      EXPECT_NEAR(centiseconds,
                  machine::to_seconds(read_until - platform::moment_of(read_from)) * 100, 2);
      EXPECT_NE(read_text("part.gif").find("NETSCAPE2.0"), std::string::npos);
      EXPECT_EQ(read_text("once.gif").find("NETSCAPE2.0"), std::string::npos);
      EXPECT_EQ(decode_gif("once.gif").delays, gif.delays);
    }
  }
}

// The same run makes the same video file on every host: the encoder's output depends on
// its threads, and they are not the host's cores nor --threads.
TEST_F(WholeRun, VideoBytesDoNotDependOnTheThreads) {
  write_korvan4_data("data", 40);
  for (const char* file : {"run.mp4", "run.webm"}) {
    std::vector<std::vector<std::uint8_t>> made;
    for (int threads : {1, 3}) {
      const std::string folder = "threads-" + std::to_string(threads);
      fs::create_directories(folder);
      const tool_run run =
          run_tool("korvan4 --data data --video " + folder + "/" + file +
                   " --size 320x240 --until 3 --threads " + std::to_string(threads));
      ASSERT_EQ(run.status, 0) << run.err;
      made.push_back(read_bytes(fs::path(folder) / file));
    }
    EXPECT_GT(made[0].size(), 1000u) << file;
    EXPECT_TRUE(made[0] == made[1])
        << file << ": " << made[0].size() << " and " << made[1].size() << " bytes";
  }
}
#endif

// --fps resamples: 60 frames a virtual second, each the newest refresh at its moment.
TEST_F(WholeRun, SixtyFramesASecondShowTheNewestRefresh) {
  write_korvan4_data("data", 40);
  const tool_run run =
      run_tool("korvan4 --data data --png png --y4m run.y4m --fps 60 --size 64x48 --until 3");
  ASSERT_EQ(run.status, 0) << run.err;
  const decoded_y4m y4m = read_y4m("run.y4m", 64, 48);
  EXPECT_NE(y4m.header.find(" F60:1 "), std::string::npos) << y4m.header;
  EXPECT_EQ(y4m.frames.size(), 180u);
  const std::vector<fs::path> pngs = files_in("png", ".png");
  const auto planes_of = [&](std::size_t k) {
    return bt601(platform::scale_to_4_3(tools::decode_png(read_bytes(pngs[k])), 64, 48), 64, 48);
  };
  const auto bytes_of = [](const std::string& frame) {
    return reinterpret_cast<const std::uint8_t*>(frame.data());
  };
  // A frame whose moment lies between two refreshes that differ: it is the earlier one,
  // every sample within a level of the colours of BT.601.
  int checked = 0;
  for (std::size_t n = 20; n < y4m.frames.size() && checked < 3; ++n) {
    const dots moment = static_cast<dots>(n) * machine::dots_per_second / 60;
    const std::size_t k = static_cast<std::size_t>(moment / machine::dots_per_refresh);
    if (moment % machine::dots_per_refresh == 0 || k + 1 >= pngs.size()) continue;
    const bt601_planes earlier = planes_of(k), later = planes_of(k + 1);
    if (difference(bytes_of(y4m.frames[n]), later).largest <= 1 &&
        difference(bytes_of(y4m.frames[n]), earlier).largest <= 1)
      continue;  // the two refreshes look the same
    EXPECT_LE(difference(bytes_of(y4m.frames[n]), earlier).largest, 1) << "frame " << n;
    EXPECT_GT(difference(bytes_of(y4m.frames[n]), later).largest, 1) << "frame " << n;
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

#if KORVAN_VIDEO_FILES
// --blend: each frame the mix of the refreshes on view within it, by their time on view,
// in linear light; reproducible to the byte, and exactly the plain frame where the screen
// stood still.
TEST_F(WholeRun, BlendedFramesMixTheRefreshesWithinThem) {
  write_korvan4_data("data", 40);
  const std::string common = "korvan4 --data data --fps 60 --size 320x240 --until 3 --threads 2";
  const tool_run run = run_tool(common + " --png png --video blend.mkv --y4m blend.y4m --blend");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run_tool(common + " --video again.mkv --y4m again.y4m --blend").status, 0);
  ASSERT_EQ(run_tool(common + " --video plain.mkv").status, 0);
  EXPECT_EQ(read_bytes("blend.mkv"), read_bytes("again.mkv"));
  EXPECT_EQ(read_bytes("blend.y4m"), read_bytes("again.y4m"));

  const std::vector<fs::path> pngs = files_in("png", ".png");
  std::vector<native_frame> refreshes;
  for (const fs::path& png : pngs) refreshes.push_back(tools::decode_png(read_bytes(png)));
  // Frame n spans (n - 1, n] sixtieths of a second; in units of 1 / (60 dots_per_second)
  // s, refresh k comes on view at 60 k dots_per_refresh and frame n ends at n dots_per_second.
  const auto on_view = [&](long n) {
    std::map<std::size_t, dots> weights;  // refresh: time on view within frame n
    const dots from = (n - 1) * machine::dots_per_second, to = n * machine::dots_per_second;
    for (std::size_t k = 0; k < refreshes.size(); ++k) {
      const dots begin = k == 0 ? from : std::max<dots>(from, 60 * k * machine::dots_per_refresh);
      const dots end = std::min<dots>(to, 60 * (k + 1) * machine::dots_per_refresh);
      if (end > begin) weights[k] = end - begin;
    }
    return weights;
  };
  std::set<long> wanted;
  for (long n = 1; n < 180; ++n) wanted.insert(n);
  const decoded_video blend = decode_video("blend.mkv", wanted);
  const decoded_video plain = decode_video("plain.mkv", wanted);
  ASSERT_EQ(blend.frames, plain.frames);
  const auto light = [](std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const auto code = [](double l) {
    const double v = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return v * 255;
  };
  const platform::scaling_plan plan = platform::plan_scaling(320, 200, 320, 240);
  int still = 0, mixed = 0;
  for (long n = 1; n < 180; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const std::map<std::size_t, dots> weights = on_view(n);
    std::set<std::uint64_t> pictures;
    for (const auto& [k, w] : weights) pictures.insert(frame_hash(refreshes[k]));
    if (pictures.size() == 1) {
      EXPECT_EQ(blend.kept.at(n), plain.kept.at(n));
      ++still;
      continue;
    }
    if (weights.size() != 2 || refreshes[weights.begin()->first].width != 320) continue;
    const auto& [first, first_weight] = *weights.begin();
    const auto& [second, second_weight] = *weights.rbegin();
    const double share = static_cast<double>(second_weight) / (first_weight + second_weight);
    // Output pixels that are one source pixel each (no edge of the scaling) are its mix.
    double worst = 0;
    for (int y = 0; y < 240; ++y) {
      if (plan.down[y].weight != 0) continue;
      for (int x = 0; x < 320; ++x) {
        const int source = plan.down[y].first * 320 + plan.across[x].first;
        const rgb8 a = refreshes[first].palette[refreshes[first].indices[source]];
        const rgb8 b = refreshes[second].palette[refreshes[second].indices[source]];
        const std::uint8_t* got = &blend.kept.at(n)[(y * 320 + x) * 3];
        const std::uint8_t wanted_channels[3][2] = {
            {a.red, b.red}, {a.green, b.green}, {a.blue, b.blue}};
        for (int c = 0; c < 3; ++c) {
          const double mix = code((1 - share) * light(wanted_channels[c][0]) +
                                  share * light(wanted_channels[c][1]));
          worst = std::max(worst, std::abs(got[c] - mix));
        }
      }
    }
    EXPECT_LT(worst, 1.0);
    ++mixed;
  }
  EXPECT_GT(still, 10);
  EXPECT_GT(mixed, 10);
}
#endif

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
  EXPECT_NE(run.err.find("0.500 virtual seconds"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("stopped by --until"), std::string::npos) << run.err;
  // The start and the 35 refreshes of half a second.
  EXPECT_EQ(files_in("png", ".png").size(), 36u);
}

TEST_F(WholeRun, ManyFilesAreAnnouncedBeforeTheRun) {
  write_korvan5_data("data", 160);
  const tool_run few = run_tool("korvan5 --data data --until 1 --png png");
  EXPECT_EQ(few.err.find("warning"), std::string::npos) << few.err;
  // korvan5's wave scroller makes a frame for every column it moves.
  const tool_run many = run_tool("korvan5 --data data --every-change --text text --png png");
  ASSERT_EQ(many.status, 0) << many.err;
  const std::size_t warning = many.err.find("korvan-record: warning: this run writes ");
  ASSERT_NE(warning, std::string::npos) << many.err;
  const long announced = std::atol(many.err.c_str() + warning + 40);
  EXPECT_EQ(announced,
            static_cast<long>(files_in("png", ".png").size() + files_in("text", ".txt").size()));
  EXPECT_GT(announced, 10000);
}

// Without --data the tool runs in the data folder beside it, and where there is none (an
// installed tool), in the installed data folder.
TEST_F(WholeRun, TheDefaultDataIsBesideTheToolElseTheInstalledFolder) {
  fs::create_directories("beside/data");
  fs::create_directories("alone");
  for (const char* folder : {"beside", "alone"})
    fs::copy_file(fs::path(KORVAN_BUILD_DIR) / "korvan-record", fs::path(folder) / "korvan-record");
  write_korvan5_data("beside/data");
  const auto run_copy = [](const char* folder) {
    const std::string command = std::string(folder) +
                                "/korvan-record korvan5 --until 0.5 --png png >out.txt "
                                "2>err.txt </dev/null";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  ASSERT_EQ(run_copy("beside"), 0) << read_text("err.txt");
  EXPECT_EQ(read_text("out.txt"), "");  // the pictures were there
  const int alone = run_copy("alone");
  const std::string installed = platform::build_info::installed_data_folder;
  // On a host without an installed copy the folder is named in the refusal.
  if (!fs::exists(installed)) {
    EXPECT_EQ(alone, 2);
    EXPECT_NE(read_text("err.txt").find("cannot enter data folder " + installed), std::string::npos)
        << read_text("err.txt");
  } else {
    EXPECT_EQ(alone, 0) << read_text("err.txt");
  }
}

// Outputs that would land on one file or folder, and an output option given twice, are
// refused with status 2 before anything is written; a character device takes several.
TEST_F(WholeRun, CollidingAndRepeatedOutputsAreRefusedBeforeTheRun) {
  write_korvan5_data("data");
  fs::create_directory("sub");
  std::ofstream("kept.gif") << "kept";
  fs::create_hard_link("kept.gif", "hard.y4m");
  fs::create_symlink("target.gif", "link.gif");
  struct refusal {
    const char* arguments;
    const char* message;
  };
  const refusal cases[] = {
      {"--video a.mp4 --video b.mkv", "--video is given twice"},
      {"--gif a.gif --gif=b.gif", "--gif is given twice"},
      {"--png p --png q", "--png is given twice"},
      {"--gif same --y4m same", "are the same file"},
      {"--gif same.gif --y4m ./sub/../same.gif", "are the same file"},
      {"--gif link.gif --y4m target.gif", "are the same file"},
      {"--gif kept.gif --y4m hard.y4m", "are the same file"},
      {"--png frames --gif frames", "are the same file"},
      {"--png frames --text frames", "are the same folder: each writes its own frames.txt"},
      {"--png frames --text sub/../frames", "are the same folder"},
  };
  for (const refusal& c : cases) {
    const tool_run run = run_tool(std::string("korvan5 --data data --until 1 ") + c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    for (const char* written :
         {"a.mp4", "b.mkv", "a.gif", "b.gif", "p", "q", "same", "same.gif", "target.gif", "frames"})
      EXPECT_FALSE(fs::exists(written)) << c.arguments << ": " << written;
    EXPECT_EQ(read_text("kept.gif"), "kept") << c.arguments;
  }
  const tool_run devices =
      run_tool("korvan5 --data data --until 1 --gif /dev/null --y4m /dev/null");
  EXPECT_EQ(devices.status, 0) << devices.err;
}

TEST_F(WholeRun, HelpAndVersion) {
  const tool_run help = run_tool("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* topic : {"--video", ".mp4", ".webm", ".mkv", "--fps", "nearest neighbour",
                            "WARNING", "10000 files", "--version", "symbolic link"})
    EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
  const tool_run version = run_tool("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("korvan-record ")) << version.out;
}

TEST_F(WholeRun, TheVgaLookWhereItFitsElseSharpSaidOnce) {
  write_korvan5_data("data");
  // Too small for scanlines: the same GIF as without the look, and one line that says so.
  const tool_run sharp = run_tool("korvan5 --data data --until 2 --gif sharp.gif");
  const tool_run small = run_tool("korvan5 --data data --until 2 --gif small.gif --look vga");
  ASSERT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(read_bytes("small.gif"), read_bytes("sharp.gif"));
  const std::string said =
      "The vga look needs a picture at least 800 lines high for its 400 "
      "scanlines; at 480 it is shown sharp.\n";
  EXPECT_NE(small.err.find(said), std::string::npos) << small.err;
  EXPECT_EQ(small.err.find(said), small.err.rfind(said));
  // At 1280x960 each picture of the stream is the look of its frame.
  const tool_run vga =
      run_tool("korvan5 --data data --until 1 --png png --y4m run.y4m --size 1280x960 --look vga");
  ASSERT_EQ(vga.status, 0) << vga.err;
  EXPECT_EQ(vga.err.find("shown sharp"), std::string::npos) << vga.err;
  const decoded_y4m y4m = read_y4m("run.y4m", 1280, 960);
  const std::vector<fs::path> pngs = files_in("png", ".png");
  ASSERT_GE(y4m.frames.size(), 60u);
  for (const std::size_t n : {std::size_t{10}, std::size_t{40}}) {
    const native_frame frame = tools::decode_png(read_bytes(pngs[n]));
    const bt601_planes expected =
        bt601(platform::scale_in_look(frame, 1280, 960, platform::look::vga), 1280, 960);
    EXPECT_LE(
        difference(reinterpret_cast<const std::uint8_t*>(y4m.frames[n].data()), expected).largest,
        1)
        << "frame " << n;
    const bt601_planes sharp_planes = bt601(platform::scale_to_4_3(frame, 1280, 960), 1280, 960);
    EXPECT_GT(difference(reinterpret_cast<const std::uint8_t*>(y4m.frames[n].data()), sharp_planes)
                  .largest,
              1)
        << "frame " << n;
  }
}

// --blend with --look vga: each frame the look drawn over the mix of the refreshes on view
// within it; where one refresh was on view all along, the look of that refresh.
TEST_F(WholeRun, BlendedFramesInTheVgaLook) {
  write_korvan4_data("data", 40);
  const std::string common = "korvan4 --data data --fps 60 --size 1280x960 --until 3";
  const tool_run blend = run_tool(common + " --y4m blend.y4m --blend --look vga");
  ASSERT_EQ(blend.status, 0) << blend.err;
  EXPECT_EQ(blend.err.find("shown sharp"), std::string::npos) << blend.err;
  ASSERT_EQ(run_tool(common + " --y4m plain.y4m --look vga").status, 0);
  ASSERT_EQ(run_tool(common + " --y4m sharp.y4m --blend").status, 0);
  const decoded_y4m in_look = read_y4m("blend.y4m", 1280, 960);
  const decoded_y4m unblended = read_y4m("plain.y4m", 1280, 960);
  const decoded_y4m sharp = read_y4m("sharp.y4m", 1280, 960);
  ASSERT_EQ(in_look.frames.size(), unblended.frames.size());
  ASSERT_EQ(in_look.frames.size(), sharp.frames.size());
  ASSERT_GE(in_look.frames.size(), 150u);
  // Frames are compared as booleans: a failure names the frame, not its bytes.
  int looked = 0, blended = 0, still = 0;
  for (std::size_t n = 0; n < in_look.frames.size(); ++n) {
    const bool all_black = in_look.frames[n] == sharp.frames[n] &&
                           in_look.frames[n].find_first_not_of('\x10', 0) >= 1280 * 960;
    looked += in_look.frames[n] != sharp.frames[n] || all_black;
    blended += in_look.frames[n] != unblended.frames[n];
    still += in_look.frames[n] == unblended.frames[n];
  }
  EXPECT_EQ(looked, static_cast<int>(in_look.frames.size()));
  EXPECT_GT(blended, 10);
  EXPECT_GT(still, 10);
}

TEST_F(WholeRun, BadOptionsAndUnwritableOutputsExitWithTwo) {
  write_korvan5_data("data");
  std::ofstream("plain") << "x";
  const char* cases[] = {"",
                         "korvan6",
                         "korvan5 extra",
                         "korvan5 --bogus",
                         "korvan5 --gif",
                         "korvan5 --gif ''",
                         "korvan5 --png ''",
                         "korvan5 --text ''",
                         "korvan5 --y4m ''",
                         "korvan5 --video ''",
                         "korvan5 --data ''",
                         "korvan5 --gif=",
                         "korvan5 --video run.avi",
                         "korvan5 --video -",
                         "korvan5 --video run.mp4 --size 641x480",
                         "korvan5 --size 640",
                         "korvan5 --size 0x480",
                         "korvan5 --size 8192x8192",
                         "korvan5 --fps 0",
                         "korvan5 --look crt",
                         "korvan5 --look",
                         "korvan5 --fps 1001",
                         "korvan5 --fps 0.5",
                         "korvan5 --fps 29.97.1",
                         "korvan5 --fps 30000/0",
                         "korvan5 --fps /1001",
                         "korvan5 --fps -30",
                         "korvan5 --key 1:esq",
                         "korvan5 --key 1:2555",
                         "korvan5 --key 1",
                         "korvan5 --key x:27",
                         "korvan5 --key 1:0,999",
                         "korvan5 --key 0x1:27",
                         "korvan5 --until -1",
                         "korvan5 --until 0x10",
                         "korvan5 --until 1e3",
                         "korvan5 --until inf",
                         "korvan5 --until .",
                         "korvan5 --data missing",
                         "korvan5 --data data --gif missing/run.gif",
                         "korvan5 --data data --png plain",
                         "korvan5 --data data --text plain/inside"};
  for (const char* arguments : cases) {
    const tool_run run = run_tool(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_TRUE(run.err.starts_with("korvan-record: ")) << arguments << ": " << run.err;
  }
  // Decimal seconds are taken as they are.
  EXPECT_EQ(run_tool("korvan5 --data data --until 0.25 --key .1:27").status, 0);
  EXPECT_EQ(run_tool("korvan5 --data data --until 1.").status, 0);
}

// What a new user types: broadcast and fractional rates, keys by name, -h, no output at
// all (a warning, the run made), and the summary of a run that ended with a report.
TEST_F(WholeRun, TheFormsANewUserTypesAreTaken) {
  write_korvan5_data("data");
  const struct {
    const char* fps;
    const char* header_rate;
  } rates[] = {{"29.97", " F30000:1001 "},
               {"30000/1001", " F30000:1001 "},
               {"59.94", " F60000:1001 "},
               {"12.5", " F25:2 "},
               {"60", " F60:1 "}};
  for (const auto& rate : rates) {
    SCOPED_TRACE(rate.fps);
    const tool_run run = run_tool(
        std::string("korvan5 --data data --until 0.2 --y4m a.y4m --size 8x6 --fps ") + rate.fps);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(read_y4m("a.y4m", 8, 6).header.find(rate.header_rate), std::string::npos);
    EXPECT_NE(run.err.find(" frames, recorded at "), std::string::npos) << run.err;
  }
  const tool_run named =
      run_tool("korvan5 --data data --until 0.2 --key 0.1:esc --key .1:F1 --gif a.gif");
  EXPECT_EQ(named.status, 0) << named.err;
  const tool_run bad_key = run_tool("korvan5 --data data --key 1:esq --gif a.gif");
  EXPECT_EQ(bad_key.status, 2);
  EXPECT_NE(bad_key.err.find("0,SCAN for an extended key"), std::string::npos) << bad_key.err;
  const tool_run help = run_tool("-h");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: korvan-record PROGRAM")) << help.out;
  const tool_run nothing = run_tool("korvan5 --data data --until 0.2");
  EXPECT_EQ(nothing.status, 0);
  EXPECT_NE(nothing.err.find("korvan-record: warning: no output asked for"), std::string::npos)
      << nothing.err;
  fs::create_directory("empty");
  const tool_run reported = run_tool("korvan5 --data empty --gif a.gif");
  EXPECT_EQ(reported.status, 0);
  EXPECT_NE(reported.err.find("the program ended with the error report \"File not found\", "
                              "exit status 0"),
            std::string::npos)
      << reported.err;
  EXPECT_NE(reported.err.find("korvan-record: korvan5: none of its data files"), std::string::npos)
      << reported.err;
}

// --still: one true-colour PNG at the 4:3 size, the picture on view at --until.
TEST_F(WholeRun, AStillIsThePictureOnViewAtTheEnd) {
  write_korvan5_data("data");
  ASSERT_EQ(run_tool("korvan5 --data data --until 0.2 --size 64x48 --still early.png").status, 0);
  const tool_run late = run_tool("korvan5 --data data --until 3 --size 64x48 --still late.png");
  ASSERT_EQ(late.status, 0) << late.err;
  EXPECT_NE(late.err.find("late.png: a still of 64x48"), std::string::npos) << late.err;
  for (const char* name : {"early.png", "late.png"}) {
    const std::string png = read_text(name);
    ASSERT_GT(png.size(), 33u) << name;
    // IHDR: 64 x 48, 8 bits, colour type 2 (RGB).
    EXPECT_EQ(png.substr(16, 10), std::string("\0\0\0\x40\0\0\0\x30\x08\x02", 10)) << name;
  }
  EXPECT_NE(read_text("early.png"), read_text("late.png"));
}

// From the root folder a relative output is "/name", not "//name".
TEST(OutputPaths, ARelativeNameFromTheRootHasOneSlash) {
  const fs::path kept = fs::current_path();
  fs::current_path("/");
  const std::string resolved = tools::absolute_path("rel.gif");
  fs::current_path(kept);
  EXPECT_EQ(resolved, "/rel.gif");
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

// An output named by a symbolic link goes to the link's target; the link stays.
TEST_F(WholeRun, AnOutputThatIsASymbolicLinkIsWrittenThrough) {
  write_korvan5_data("data");
  fs::create_directory("target");
  fs::create_symlink("target/run.gif", "link.gif");
  const tool_run run = run_tool("korvan5 --data data --until 1 --gif link.gif");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink("link.gif"));
  EXPECT_EQ(read_text("target/run.gif").substr(0, 6), "GIF89a");
}

}  // namespace
