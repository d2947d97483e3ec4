#include "tools/gif_writer.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace tools {
namespace {

static_assert(sizeof(platform::rgb8) == 3, "pictures are compared as bytes");

constexpr long longest_delay = 65535;  // the GIF's delay field is 16 bits

std::uint32_t key_of(platform::rgb8 c) {
  return static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 |
         c.blue;
}

platform::rgb8 colour_of(std::uint32_t key) {
  return {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
          static_cast<std::uint8_t>(key)};
}

int distance(std::uint32_t a, std::uint32_t b) {
  const int dr = static_cast<int>(a >> 16 & 255) - static_cast<int>(b >> 16 & 255);
  const int dg = static_cast<int>(a >> 8 & 255) - static_cast<int>(b >> 8 & 255);
  const int db = static_cast<int>(a & 255) - static_cast<int>(b & 255);
  return dr * dr + dg * dg + db * db;
}

}  // namespace

long centiseconds(machine::dots time) {
  return static_cast<long>((time * 100 + machine::dots_per_second / 2) / machine::dots_per_second);
}

gif_colours quantize(const std::vector<platform::rgb8>& pixels, int stride, int left, int top,
                     int right, int bottom) {
  // Count the colours; runs of one colour are counted without a lookup each.
  std::unordered_map<std::uint32_t, std::uint32_t> counts;
  for (int y = top; y < bottom; ++y) {
    const platform::rgb8* row = pixels.data() + static_cast<std::size_t>(y) * stride;
    for (int x = left; x < right;) {
      int end = x + 1;
      while (end < right && row[end] == row[x]) ++end;
      counts[key_of(row[x])] += static_cast<std::uint32_t>(end - x);
      x = end;
    }
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_count(counts.begin(), counts.end());
  std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  if (by_count.size() > 256) by_count.resize(256);
  std::sort(by_count.begin(), by_count.end());  // a table in colour order, whatever the counts

  std::unordered_map<std::uint32_t, std::uint8_t> index_of;
  gif_colours result;
  for (std::size_t i = 0; i < by_count.size(); ++i) {
    index_of[by_count[i].first] = static_cast<std::uint8_t>(i);
    result.table.push_back(colour_of(by_count[i].first));
  }
  std::size_t size = 2;
  while (size < result.table.size()) size *= 2;
  result.table.resize(size, platform::rgb8{0, 0, 0});

  const auto index_for = [&](std::uint32_t key) {
    const auto found = index_of.find(key);
    if (found != index_of.end()) return found->second;
    std::uint8_t best = 0;
    int best_distance = distance(key, by_count[0].first);
    for (std::size_t i = 1; i < by_count.size(); ++i) {
      const int d = distance(key, by_count[i].first);
      if (d < best_distance) best_distance = d, best = static_cast<std::uint8_t>(i);
    }
    index_of.emplace(key, best);
    return best;
  };
  result.indices.reserve(static_cast<std::size_t>(right - left) * (bottom - top));
  for (int y = top; y < bottom; ++y) {
    const platform::rgb8* row = pixels.data() + static_cast<std::size_t>(y) * stride;
    for (int x = left; x < right;) {
      const std::uint8_t index = index_for(key_of(row[x]));
      int end = x + 1;
      while (end < right && row[end] == row[x]) ++end;
      result.indices.insert(result.indices.end(), end - x, index);
      x = end;
    }
  }
  return result;
}

int gif_writer::write_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* self = static_cast<gif_writer*>(gif->UserData);
  if (self->write_error) return 0;
  try {
    self->file.write(bytes, static_cast<std::size_t>(count));
    return count;
  } catch (const output_failure& failure) {
    self->write_error = failure.what();
    return 0;
  }
}

void gif_writer::check(int result, const char* what) {
  if (result == GIF_OK) return;
  if (write_error) throw output_failure(*write_error);
  throw output_failure("cannot write " + file.path() + ": " + what);
}

gif_writer::gif_writer(const std::string& path, int width_, int height_)
    : file(path), width(width_), height(height_) {
  int error = 0;
  gif = EGifOpen(this, write_bytes, &error);
  if (!gif) throw output_failure("cannot write " + path + ": " + GifErrorString(error));
  EGifSetGifVersion(gif, true);
  check(EGifPutScreenDesc(gif, width, height, 8, 0, nullptr), "screen descriptor");
  // Loop for ever.
  check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "loop extension");
  check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"), "loop extension");
  const unsigned char loop[3] = {1, 0, 0};
  check(EGifPutExtensionBlock(gif, 3, loop), "loop extension");
  check(EGifPutExtensionTrailer(gif), "loop extension");
}

gif_writer::~gif_writer() {
  if (gif) {
    int error = 0;
    write_error = "closed";  // nothing more reaches the temporary file, which is removed
    EGifCloseFile(gif, &error);
  }
}

void gif_writer::put_image(const std::vector<platform::rgb8>& pixels, int left, int top, int right,
                           int bottom, int delay) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension),
        "frame delay");

  const gif_colours colours = quantize(pixels, width, left, top, right, bottom);
  std::vector<GifColorType> table;
  for (const platform::rgb8& c : colours.table) table.push_back({c.red, c.green, c.blue});
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(table.size()), table.data());
  if (!map) throw std::bad_alloc();
  const int region_width = right - left;
  const int result = EGifPutImageDesc(gif, left, top, region_width, bottom - top, false, map);
  GifFreeMapObject(map);
  check(result, "image descriptor");
  std::vector<GifPixelType> line(static_cast<std::size_t>(region_width));
  for (int y = 0; y < bottom - top; ++y) {
    std::memcpy(line.data(), colours.indices.data() + static_cast<std::size_t>(y) * region_width,
                line.size());
    check(EGifPutLine(gif, line.data(), region_width), "image");
  }
  ++written;
}

void gif_writer::emit(const std::vector<platform::rgb8>& pixels, long delay) {
  // Only the rectangle that differs from what is on view is written.
  int left = width, top = height, right = 0, bottom = 0;
  if (shown.empty()) {
    left = top = 0, right = width, bottom = height;
  } else {
    for (int y = 0; y < height; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * width;
      if (std::memcmp(pixels.data() + row, shown.data() + row, width * sizeof(platform::rgb8)) == 0)
        continue;
      top = std::min(top, y), bottom = y + 1;
      int first = 0, last = width - 1;
      while (pixels[row + first] == shown[row + first]) ++first;
      while (pixels[row + last] == shown[row + last]) --last;
      left = std::min(left, first), right = std::max(right, last + 1);
    }
    if (right <= left) left = top = 0, right = bottom = 1;  // a pause: one unchanged pixel
  }
  while (delay > longest_delay) {
    put_image(pixels, left, top, right, bottom, static_cast<int>(longest_delay));
    delay -= longest_delay;
    left = top = 0, right = bottom = 1;
  }
  put_image(pixels, left, top, right, bottom, static_cast<int>(delay));
  shown = pixels;
}

void gif_writer::add(const std::vector<platform::rgb8>& pixels, machine::dots time) {
  const long start = centiseconds(time);
  if (has_pending && pixels.size() == pending.size() &&
      std::memcmp(pixels.data(), pending.data(), pixels.size() * sizeof(platform::rgb8)) == 0)
    return;
  if (has_pending && start > pending_start) emit(pending, start - pending_start);
  if (!has_pending || start > pending_start) pending_start = start;
  pending = pixels;
  has_pending = true;
}

void gif_writer::finish(machine::dots end_time, int hold_centiseconds) {
  if (has_pending) {
    const long delay = std::max(1L, centiseconds(end_time) - pending_start + hold_centiseconds);
    emit(pending, delay);
  }
  int error = 0;
  GifFileType* closing = gif;
  gif = nullptr;
  if (EGifCloseFile(closing, &error) != GIF_OK) {
    if (write_error) throw output_failure(*write_error);
    throw output_failure("cannot write " + file.path() + ": " + GifErrorString(error));
  }
  if (write_error) throw output_failure(*write_error);
  file.commit();
}

}  // namespace tools
