// The video writer's module, korvan-video.so: video files through FFmpeg's libraries, the
// container and codec chosen by the name's extension (tools/video_writer.h). korvan-record
// loads it for --video only.
#include "platform/output_file.h"
#include "tools/video_encoder.h"
#include "tools/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "tools/ffmpeg_owners.h"
#include "tools/yuv420.h"

namespace tools {
namespace {

struct codec_setting {
  video_kind kind;
  const char* container;
  const char* encoder;
  AVPixelFormat pixels;
  // Options of the encoder: name, value, ...
  std::vector<std::pair<const char*, const char*>> options;
};

// The defaults keep the pixel art crisp: the pictures arrive enlarged with nearest
// neighbour, and each codec gets a quality at which the edges of single source pixels
// stay clean.
const std::vector<codec_setting>& codec_settings() {
  static const std::vector<codec_setting> settings = {
      {video_kind::mp4,
       "mp4",
       "libx264",
       AV_PIX_FMT_YUV420P,
       {{"preset", "veryfast"}, {"tune", "animation"}, {"crf", "16"}, {"profile", "high"}}},
      {video_kind::webm,
       "webm",
       "libvpx-vp9",
       AV_PIX_FMT_YUV420P,
       {{"deadline", "realtime"},
        {"cpu-used", "8"},
        {"row-mt", "1"},
        {"tile-columns", "1"},
        {"crf", "20"},
        {"b", "0"},
        {"lag-in-frames", "0"}}},
      {video_kind::mkv,
       "matroska",
       "libx264rgb",
       AV_PIX_FMT_RGB24,
       {{"preset", "veryfast"}, {"qp", "0"}}},
  };
  return settings;
}

const codec_setting& setting_of(video_kind kind) {
  for (const codec_setting& s : codec_settings())
    if (s.kind == kind) return s;
  throw std::logic_error("no codec for a video kind");
}

std::string reason(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

class ffmpeg_encoder final : public video_encoder {
 public:
  ffmpeg_encoder(const std::string& path, int width, int height, frame_rate rate);
  ~ffmpeg_encoder() override = default;
  void add(const std::vector<platform::rgb8>& pixels, platform::pixel_rect changed) override;
  void finish() override;

 private:
  void send(AVFrame* picture);
  [[noreturn]] void fail(const char* what, int error);

  platform::output_file file;
  video_kind kind;
  int width, height;
  // Mended: held by owners, so that a set-up that fails frees what it made (before, a
  // file that could not be written leaked FFmpeg's contexts).
  ffmpeg_owner<AVFormatContext> format;
  ffmpeg_owner<AVCodecContext> codec;
  AVStream* stream = nullptr;  // the format's own
  ffmpeg_owner<AVFrame> frame;
  ffmpeg_owner<AVPacket> packet;
  long written = 0;
};

void ffmpeg_encoder::fail(const char* what, int error) {
  if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
  throw platform::output_failure(std::string("cannot write ") + file.path() + ": " + what + ": " +
                                 reason(error));
}

ffmpeg_encoder::ffmpeg_encoder(const std::string& path, int width_, int height_, frame_rate rate)
    : file(path), kind(video_kind_of(path)), width(width_), height(height_) {
  // The libraries' own chatter (the encoder's settings and statistics) stays out of the
  // tool's standard error; their errors come back as results.
  av_log_set_level(AV_LOG_ERROR);
  const codec_setting& setting = setting_of(kind);
  if (setting.pixels == AV_PIX_FMT_YUV420P && (width % 2 != 0 || height % 2 != 0))
    throw platform::output_failure("cannot write " + path + ": " + extension_of(kind) +
                                   " needs an even width and height");
  const AVCodec* encoder = avcodec_find_encoder_by_name(setting.encoder);
  if (!encoder)
    throw platform::output_failure("cannot write " + path + ": this FFmpeg has no " +
                                   setting.encoder + " encoder");
  AVFormatContext* made = nullptr;
  int result = avformat_alloc_output_context2(&made, nullptr, setting.container,
                                              file.writing_path().c_str());
  format.reset(made);
  if (result < 0 || !format) fail("container", result < 0 ? result : AVERROR(ENOMEM));
  // The same run makes the same file: no random track numbers, no library versions.
  format->flags |= AVFMT_FLAG_BITEXACT;
  stream = avformat_new_stream(format.get(), nullptr);
  codec.reset(avcodec_alloc_context3(encoder));
  frame.reset(av_frame_alloc());
  packet.reset(av_packet_alloc());
  if (!stream || !codec || !frame || !packet) throw std::bad_alloc();

  AVRational time_base{};
  av_reduce(&time_base.num, &time_base.den, rate.denominator, rate.numerator, INT_MAX);
  codec->width = width;
  codec->height = height;
  codec->pix_fmt = setting.pixels;
  codec->time_base = time_base;
  codec->framerate = {time_base.den, time_base.num};
  // A key frame about every two seconds, so that a player can seek.
  codec->gop_size = static_cast<int>(
      std::max<std::int64_t>(1, 2 * rate.numerator / std::max<std::int64_t>(rate.denominator, 1)));
  // Host: the same number of encoder threads on every host, whatever its cores and
  // --threads: x264's output depends on it, and the same run must make the same file.
  codec->thread_count = video_encoder_threads;
  if (setting.pixels == AV_PIX_FMT_RGB24) {
    codec->color_range = AVCOL_RANGE_JPEG;
    codec->colorspace = AVCOL_SPC_RGB;
  } else {
    // The matrix and range of tools/yuv420.h.
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->colorspace = AVCOL_SPC_SMPTE170M;
  }
  codec->color_primaries = AVCOL_PRI_BT709;
  codec->color_trc = AVCOL_TRC_BT709;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* options = nullptr;
  for (const auto& [name, value] : setting.options) av_dict_set(&options, name, value, 0);
  result = avcodec_open2(codec.get(), encoder, &options);
  av_dict_free(&options);
  if (result < 0) fail("encoder", result);
  result = avcodec_parameters_from_context(stream->codecpar, codec.get());
  if (result < 0) fail("stream", result);
  stream->time_base = time_base;
  stream->avg_frame_rate = codec->framerate;
  stream->r_frame_rate = codec->framerate;

  frame->format = setting.pixels;
  frame->width = width;
  frame->height = height;
  result = av_frame_get_buffer(frame.get(), 0);
  if (result < 0) fail("frame", result);
  // Black to begin with; each picture then changes only its rectangle.
  if (setting.pixels == AV_PIX_FMT_YUV420P) {
    for (int y = 0; y < height; ++y)
      std::memset(frame->data[0] + y * frame->linesize[0], 16, width);
    for (int plane = 1; plane <= 2; ++plane)
      for (int y = 0; y < (height + 1) / 2; ++y)
        std::memset(frame->data[plane] + y * frame->linesize[plane], 128, (width + 1) / 2);
  } else {
    for (int y = 0; y < height; ++y)
      std::memset(frame->data[0] + y * frame->linesize[0], 0, 3 * width);
  }

  result = avio_open(&format->pb, file.writing_path().c_str(), AVIO_FLAG_WRITE);
  if (result < 0) fail("open", result);
  AVDictionary* container_options = nullptr;
  // The index first, so that a browser can start playing before the whole file is there.
  if (kind == video_kind::mp4) av_dict_set(&container_options, "movflags", "+faststart", 0);
  if (kind != video_kind::mp4) av_dict_set(&container_options, "cues_to_front", "1", 0);
  result = avformat_write_header(format.get(), &container_options);
  av_dict_free(&container_options);
  if (result < 0) fail("header", result);
}

void ffmpeg_encoder::send(AVFrame* picture) {
  int result = avcodec_send_frame(codec.get(), picture);
  if (result < 0) fail("encoding", result);
  for (;;) {
    result = avcodec_receive_packet(codec.get(), packet.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    if (result < 0) fail("encoding", result);
    av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    result = av_interleaved_write_frame(format.get(), packet.get());
    if (result < 0) fail("writing", result);
  }
}

void ffmpeg_encoder::add(const std::vector<platform::rgb8>& pixels, platform::pixel_rect changed) {
  // The encoder may still hold the last frame: then this one is a copy of it.
  const int result = av_frame_make_writable(frame.get());
  if (result < 0) fail("frame", result);
  if (frame->format == AV_PIX_FMT_YUV420P) {
    convert_to_yuv420(
        pixels, width, height, changed,
        {frame->data[0], frame->data[1], frame->data[2], frame->linesize[0], frame->linesize[1]});
  } else if (!changed.empty()) {
    static_assert(sizeof(platform::rgb8) == 3);
    for (int y = changed.top; y < changed.bottom; ++y)
      std::memcpy(frame->data[0] + y * frame->linesize[0] + 3 * changed.left,
                  &pixels[static_cast<std::size_t>(y) * width + changed.left],
                  3 * static_cast<std::size_t>(changed.right - changed.left));
  }
  frame->pts = written++;
  send(frame.get());
}

void ffmpeg_encoder::finish() {
  send(nullptr);
  int result = av_write_trailer(format.get());
  if (result < 0) fail("the end", result);
  result = avio_closep(&format->pb);
  if (result < 0) fail("closing", result);
  file.commit();
}

}  // namespace
}  // namespace tools

extern "C" __attribute__((visibility("default"))) tools::video_encoder* korvan_video_encoder(
    const std::string& path, int width, int height, tools::frame_rate rate) {
  return new tools::ffmpeg_encoder(path, width, height, rate);
}
