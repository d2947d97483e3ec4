/*
 * Turns changed regions of a picture, each with a start time, into an animated GIF, compressing on
 * worker threads and writing on the calling one. add() holds one picture back in pending, because
 * its delay is known only when a later start or finish() arrives. emit() then splits delays that
 * are too long, and put_image() queues the compression. The futures stay in picture order, and
 * write_compressed() appends their bytes behind the header that the constructor wrote through
 * giflib. finish() must come last: it adds the trailer and commits the file.
 */
#include "tools/gif_writer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "tools/scaled_picture.h"

namespace tools {
namespace {

using platform::rgb8;

constexpr long longest_delay = 65535;  // the GIF's delay field is 16 bits

// Packs a colour as 0xRRGGBB, so {255, 128, 0} becomes 0xFF8000. A key stays within 24 bits, which
// lets colour_table add one to it without overflow.
std::uint32_t key_of(rgb8 c) {
  return static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 |
         c.blue;
}

rgb8 colour_of(std::uint32_t key) {
  return {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
          static_cast<std::uint8_t>(key)};
}

// The squared distance in RGB; its largest value, 3 * 255 * 255 = 195075, fits an int easily.
int distance(std::uint32_t a, std::uint32_t b) {
  const int dr = static_cast<int>(a >> 16 & 255) - static_cast<int>(b >> 16 & 255);
  const int dg = static_cast<int>(a >> 8 & 255) - static_cast<int>(b >> 8 & 255);
  const int db = static_cast<int>(a & 255) - static_cast<int>(b & 255);
  return dr * dr + dg * dg + db * db;
}

// A value per colour in an open-addressing table: a picture has few colours, and a
// node-based map per pixel run cost more than the compression.
class colour_table {
 public:
  // The size must be a power of two, because slot() uses size - 1 as a mask; doubling keeps it so.
  colour_table() { resize(1024); }
  // The value of a colour, 0 when it is new.
  std::uint32_t& operator[](std::uint32_t colour) {
    // Keeps the table at most half full, so probing is short and meets an empty slot: with 1024
    // slots and 512 colours the next access doubles it. Since an access may move the values, a
    // returned reference holds only until the next one.
    if (2 * (count + 1) > keys.size()) resize(2 * keys.size());
    std::size_t at = slot(colour);
    // Keys are stored plus one because 0 marks an empty slot and black's key is 0.
    if (keys[at] == 0) keys[at] = colour + 1, ++count;
    return values[at];
  }
  // Every colour with its value, in table order.
  template <typename Visit>
  void each(Visit visit) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != 0) visit(keys[i] - 1, values[i]);
  }

 private:
  std::size_t slot(std::uint32_t colour) const {
    const std::size_t mask = keys.size() - 1;
    // Probing starts at the hashed slot, wraps round through the mask, and stops at the colour or
    // at the empty slot where it belongs.
    std::size_t at = (colour * 2654435761u) & mask;
    while (keys[at] != 0 && keys[at] != colour + 1) at = (at + 1) & mask;
    return at;
  }
  void resize(std::size_t size) {
    std::vector<std::uint32_t> old_keys = std::move(keys), old_values = std::move(values);
    keys.assign(size, 0);
    values.assign(size, 0);
    // A slot depends on the size, so each entry is placed again with the new mask.
    for (std::size_t i = 0; i < old_keys.size(); ++i)
      if (old_keys[i] != 0) {
        const std::size_t at = slot(old_keys[i] - 1);
        keys[at] = old_keys[i];
        values[at] = old_values[i];
      }
  }
  std::vector<std::uint32_t> keys, values;
  std::size_t count = 0;
};

}  // namespace

// Makes a colour table and indices for one region, with right and bottom exclusive and the stride
// in pixels. Up to 256 colours are kept exactly; beyond that the most frequent 256 stay and each
// other colour takes the nearest of them. The region must not be empty, as the fallback search
// starts from by_count[0].
gif_colours quantize(const std::vector<rgb8>& pixels, int stride, int left, int top, int right,
                     int bottom) {
  // Count the colours; runs of one colour are counted without a lookup each.
  colour_table counts;
  for (int y = top; y < bottom; ++y) {
    const rgb8* row = pixels.data() + static_cast<std::size_t>(y) * stride;
    for (int x = left; x < right;) {
      int end = x + 1;
      while (end < right && row[end] == row[x]) ++end;
      counts[key_of(row[x])] += static_cast<std::uint32_t>(end - x);
      x = end;
    }
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_count;
  counts.each([&](std::uint32_t colour, std::uint32_t n) { by_count.push_back({colour, n}); });
  if (by_count.size() > 256) {
    // Equal counts are ordered by colour, so which colours survive does not depend on their order
    // in the hash table.
    std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    by_count.resize(256);
  }
  std::sort(by_count.begin(), by_count.end());  // a table in colour order, whatever the counts

  // The index of each colour plus one, found once per colour.
  colour_table index_of;
  gif_colours result;
  for (std::size_t i = 0; i < by_count.size(); ++i) {
    // Stored plus one, since a value of 0 means a colour that has no index yet.
    index_of[by_count[i].first] = static_cast<std::uint32_t>(i + 1);
    result.table.push_back(colour_of(by_count[i].first));
  }
  // A GIF colour table has a power of two of entries, at least 2: five colours are padded with
  // black to eight. No index refers to the padding.
  std::size_t size = 2;
  while (size < result.table.size()) size *= 2;
  result.table.resize(size, rgb8{0, 0, 0});

  const auto index_for = [&](std::uint32_t key) {
    std::uint32_t& index = index_of[key];
    // Reached only by a colour dropped from the table. The nearest entry is searched for once and
    // remembered through the reference; at equal distance the lower index wins.
    if (index == 0) {
      std::size_t best = 0;
      int best_distance = distance(key, by_count[0].first);
      for (std::size_t i = 1; i < by_count.size(); ++i) {
        const int d = distance(key, by_count[i].first);
        if (d < best_distance) best_distance = d, best = i;
      }
      index = static_cast<std::uint32_t>(best + 1);
    }
    return static_cast<std::uint8_t>(index - 1);
  };
  result.indices.resize(static_cast<std::size_t>(right - left) * (bottom - top));
  std::uint8_t* out = result.indices.data();
  for (int y = top; y < bottom; ++y) {
    const rgb8* row = pixels.data() + static_cast<std::size_t>(y) * stride;
    for (int x = left; x < right;) {
      const std::uint8_t index = index_for(key_of(row[x]));
      int end = x + 1;
      while (end < right && row[end] == row[x]) ++end;
      std::memset(out, index, static_cast<std::size_t>(end - x));
      out += end - x;
      x = end;
    }
  }
  return result;
}

namespace {

// giflib writes a whole file through a function; a picture compressed on its own is a
// file of one image whose header and trailer are dropped.
int append_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
  // UserData is the vector given to EGifOpen; returning the full count tells giflib that the write
  // succeeded.
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

// The bytes of one picture in a GIF: its delay, its image descriptor with its own colour
// table, and the compressed indices.
std::vector<std::uint8_t> compress_picture(const platform::pixel_rect& r,
                                           const std::vector<rgb8>& pixels, int delay,
                                           int screen_width, int screen_height) {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, append_bytes, &error);
  if (!gif) throw std::bad_alloc();
  // Closes the giflib handle if a step below throws. It is declared after bytes and so destroyed
  // before it, because closing may still append to that vector.
  struct closer {
    GifFileType* gif;
    ~closer() {
      int error = 0;
      if (gif) EGifCloseFile(gif, &error);
    }
  } closing{gif};
  const auto check = [&](int result) {
    if (result == GIF_OK) return;
    if (gif->Error == E_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
    throw std::runtime_error(std::string("GIF compression: ") + GifErrorString(gif->Error));
  };
  // Selects GIF89a, which the graphics control extension with the delay needs.
  EGifSetGifVersion(gif, true);
  check(EGifPutScreenDesc(gif, screen_width, screen_height, 8, 0, nullptr));
  // What has been written so far is the 6-byte signature and the 7-byte screen descriptor, 13
  // bytes without a global colour table; they are cut off at the end.
  const std::size_t header = bytes.size();

  GraphicsControlBlock control{};
  // The picture stays on the screen when its time is over, so the next one need cover only what
  // changed.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));

  const int region_width = r.right - r.left, region_height = r.bottom - r.top;
  // The pixels hold the region alone, so its width is the stride and its corner is 0, 0.
  const gif_colours colours = quantize(pixels, region_width, 0, 0, region_width, region_height);
  std::vector<GifColorType> table;
  for (const rgb8& c : colours.table) table.push_back({c.red, c.green, c.blue});
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(table.size()), table.data());
  if (!map) throw std::bad_alloc();
  const int result = EGifPutImageDesc(gif, r.left, r.top, region_width, region_height, false, map);
  // giflib keeps its own copy of the map, so it is freed before check() can throw.
  GifFreeMapObject(map);
  check(result);
  std::vector<GifPixelType> line(static_cast<std::size_t>(region_width));
  for (int y = 0; y < region_height; ++y) {
    // giflib takes a line it may modify, so each row is copied out of the indices first.
    std::memcpy(line.data(), colours.indices.data() + static_cast<std::size_t>(y) * region_width,
                line.size());
    check(EGifPutLine(gif, line.data(), region_width));
  }
  // Disarms the guard, since the close below frees the handle whether or not it succeeds.
  closing.gif = nullptr;
  if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("GIF compression failed");
  // What is left between the screen descriptor and the trailer is the picture.
  if (bytes.size() <= header + 1 || bytes.back() != ';')
    throw std::runtime_error("GIF compression: an unexpected file");
  bytes.pop_back();
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header));
  return bytes;
}

}  // namespace

// giflib calls this from C code, which an exception must not cross. The message is kept in
// write_error and 0 is returned, which giflib takes as a failed write; check() throws the error
// later.
int gif_writer::write_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* self = static_cast<gif_writer*>(gif->UserData);
  if (self->write_error) return 0;
  try {
    self->file.write(bytes, static_cast<std::size_t>(count));
    return count;
  } catch (const platform::output_failure& failure) {
    self->write_error = failure.what();
    return 0;
  } catch (...) {
    self->write_error = "cannot write " + self->file.path();
    return 0;
  }
}

void gif_writer::check(int result, const char* what) {
  if (result == GIF_OK) return;
  // The kept message names the real cause, so it comes before giflib's own error code.
  if (write_error) throw platform::output_failure(*write_error);
  if (gif && gif->Error == E_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
  throw platform::output_failure("cannot write " + file.path() + ": " + what);
}

gif_writer::gif_writer(const std::string& path, int width_, int height_, int workers, bool loop)
    : file(path), width(width_), height(height_) {
  int error = 0;
  gif = EGifOpen(this, write_bytes, &error);
  if (!gif) throw platform::output_failure("cannot write " + path + ": " + GifErrorString(error));
  EGifSetGifVersion(gif, true);
  // No global colour table is given, as each picture brings its own.
  check(EGifPutScreenDesc(gif, width, height, 8, 0, nullptr), "screen descriptor");
  // Loop for ever; without the extension a GIF plays once.
  if (loop) {
    check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "loop extension");
    check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"), "loop extension");
    // The sub-block's number, 1, then a 16-bit repeat count, low byte first, where 0 means without
    // end.
    const unsigned char for_ever[3] = {1, 0, 0};
    check(EGifPutExtensionBlock(gif, 3, for_ever), "loop extension");
    check(EGifPutExtensionTrailer(gif), "loop extension");
  }
  pool.emplace(workers > 0 ? workers : std::min(host_cores(), 8));
}

gif_writer::~gif_writer() {
  pool.reset();  // no picture is compressed any more
  if (gif) {
    int error = 0;
    write_error = "closed";  // nothing more reaches the temporary file, which is removed
    EGifCloseFile(gif, &error);
  }
}

// Writes finished pictures from the front only, so a later one that is ready sooner still waits
// its turn. With 4 workers up to 16 may wait; a 17th makes the caller block on the oldest, which
// bounds the memory held. With `all` set the queue is emptied.
void gif_writer::write_compressed(bool all) {
  // A few pictures may wait; beyond that the oldest is awaited.
  const std::size_t waiting = 4 * static_cast<std::size_t>(pool->workers());
  while (!compressed.empty() &&
         (all || compressed.size() > waiting ||
          compressed.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
    // A failure in compress_picture is rethrown here, on the calling thread.
    const std::vector<std::uint8_t> bytes = compressed.front().get();
    compressed.pop_front();
    if (write_error) throw platform::output_failure(*write_error);
    file.write(bytes);
  }
}

void gif_writer::put_image(pending_picture picture, int delay) {
  // A packaged_task cannot be copied, but a job holding a shared pointer to it can. The task also
  // carries an exception into the future instead of letting it escape in the worker.
  auto job = std::make_shared<std::packaged_task<std::vector<std::uint8_t>()>>(
      [picture = std::move(picture), delay, w = width, h = height] {
        // With a frame given, the region is scaled here on the worker; otherwise its pixels are
        // already drawn.
        if (picture.frame)
          return compress_picture(picture.region,
                                  scale_part(*picture.plan, *picture.frame, picture.region), delay,
                                  w, h);
        return compress_picture(picture.region, picture.pixels, delay, w, h);
      });
  compressed.push_back(job->get_future());
  pool->submit([job] { (*job)(); });
  ++written;
  write_compressed(false);
}

void gif_writer::emit(pending_picture picture, long delay) {
  // A delay longer than the field holds continues in frames of one unchanged pixel.
  if (delay > longest_delay) {
    const int x = picture.region.left, y = picture.region.top;
    // The filler repeats the region's top left pixel, which is the first of its pixels, so showing
    // it changes nothing.
    pending_picture unchanged{
        {x, y, x + 1, y + 1},
        picture.frame ? std::vector<rgb8>{} : std::vector{picture.pixels.front()},
        picture.frame,
        picture.plan,
        picture.start};
    put_image(std::move(picture), static_cast<int>(longest_delay));
    // A delay of 150000 becomes 65535 for the picture, then 65535 and 18930 for the filler. The
    // strict comparison leaves at least 1 for the last frame.
    for (delay -= longest_delay; delay > longest_delay; delay -= longest_delay)
      put_image(unchanged, static_cast<int>(longest_delay));
    put_image(std::move(unchanged), static_cast<int>(delay));
    return;
  }
  put_image(std::move(picture), static_cast<int>(delay));
}

// Settles the pending picture before a new one takes its place and returns the region the new one
// must cover, or nothing when that is empty. A later start fixes the pending picture's delay and
// sends it off; with the same start it is still pending and will be replaced.
std::optional<platform::pixel_rect> gif_writer::next_region(platform::pixel_rect changed,
                                                            long start) {
  if (pending && start > pending->start) {
    emit(std::move(*pending), start - pending->start);
    pending.reset();
  }
  // The first picture is written whole; a picture that replaces one never seen covers
  // that one's region too.
  if (written == 0 && !pending) changed = {0, 0, width, height};
  // If the replaced picture was the first, its region is the whole screen, and so the union is
  // too.
  if (pending) changed = platform::united(changed, pending->region);
  if (changed.empty()) return std::nullopt;
  return changed;
}

// Keeps only the shared frame and plan, so that the scaling is left to a worker.
void gif_writer::add(std::shared_ptr<const platform::native_frame> frame,
                     std::shared_ptr<const platform::scaling_plan> plan,
                     platform::pixel_rect changed, long start) {
  const std::optional<platform::pixel_rect> region = next_region(changed, start);
  if (!region) return;
  pending_picture next;
  next.region = *region;
  next.start = start;
  next.frame = std::move(frame);
  next.plan = std::move(plan);
  pending = std::move(next);
}

// Copies the region's rows out of the full picture, whose rows are `width` pixels long, so the
// caller can go on drawing in its buffer.
void gif_writer::add(const std::vector<rgb8>& picture, platform::pixel_rect changed, long start) {
  const std::optional<platform::pixel_rect> region = next_region(changed, start);
  if (!region) return;
  changed = *region;
  pending_picture next;
  next.region = changed;
  next.start = start;
  const int region_width = changed.right - changed.left;
  next.pixels.resize(static_cast<std::size_t>(region_width) * (changed.bottom - changed.top));
  for (int y = changed.top; y < changed.bottom; ++y)
    std::memcpy(&next.pixels[static_cast<std::size_t>(y - changed.top) * region_width],
                &picture[static_cast<std::size_t>(y) * width + changed.left],
                region_width * sizeof(rgb8));
  pending = std::move(next);
}

void gif_writer::finish(long end) {
  // The last picture gets a delay of at least 1 even if it starts at the end: start 200 and end
  // 200 give 1, not 0.
  if (pending) emit(std::move(*pending), std::max(end - pending->start, 1L));
  pending.reset();
  // The pictures must be in the file before giflib closes it, because closing writes the trailer.
  write_compressed(true);
  ended_at = end;
  int error = 0;
  GifFileType* closing = gif;
  // Cleared first because EGifCloseFile frees the handle even when it fails; the destructor would
  // otherwise close it again.
  gif = nullptr;
  if (EGifCloseFile(closing, &error) != GIF_OK) {
    if (write_error) throw platform::output_failure(*write_error);
    throw platform::output_failure("cannot write " + file.path() + ": " + GifErrorString(error));
  }
  // Catches a failed write of the trailer even if the close reported success, so that such a file
  // is not committed.
  if (write_error) throw platform::output_failure(*write_error);
  file.commit();
}

}  // namespace tools
