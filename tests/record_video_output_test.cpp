// The videos (tools/video_output.cpp): the y4m stream and the video files of
// korvan-record, decoded again with FFmpeg's libraries and checked against the frames of
// the run: their moments, their colours, a range of a run, --fps and --blend.
#if KORVAN_VIDEO_FILES
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "platform/frame_render.h"
#include "platform/runner.h"
#include "platform/timeline.h"
#include "record_helpers.h"
#include "tools/png_writer.h"

namespace {

using namespace record_helpers;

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
      const std::string range = " --from " + std::to_string(machine::to_seconds(from)) +
                                " --until " + std::to_string(machine::to_seconds(until));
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
      EXPECT_NE(read_file("part.gif").find("NETSCAPE2.0"), std::string::npos);
      EXPECT_EQ(read_file("once.gif").find("NETSCAPE2.0"), std::string::npos);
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

}  // namespace
