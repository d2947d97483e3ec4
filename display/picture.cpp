#include "display/picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "display/display_state.h"
#include "display/mode_table.h"
#include "machine/clock.h"
#include "machine/costs.h"
#include "services/data_file.h"
#include "services/errors.h"

namespace display {
namespace {

constexpr std::size_t header_size = 7;
// The mode-13 window: the real-mode addresses A0000 to AFFFF.
constexpr std::uint32_t window_start = 0xA0000;
constexpr std::uint32_t window_end = window_start + mode13_window_size;
constexpr std::size_t visible_bytes = mode13_width * mode13_height;

// The file behind a picture load, read through a 512-byte buffer as the data files are.
struct picture_reader {
  std::FILE* file;
  std::array<std::uint8_t, 512> buffer{};
  std::size_t count = 0, position = 0;
  bool at_end = false;
  machine::dots cost = 0;

  // Makes bytes available in the buffer; false at the end of the file or on an error.
  bool fill() {
    if (position < count) return true;
    if (at_end) return false;
    cost += machine::cost::buffer_refill;
    const services::block_read got = services::read_block(file, buffer);
    // A failed read ends the picture as a short file does.
    if (got.error != services::error_number::none || got.count == 0) {
      at_end = true;
      return false;
    }
    count = got.count;
    position = 0;
    return true;
  }
};

// Closes the file, charges the work done and, when something went wrong, raises.
void finish(picture_reader& reader, services::error_number error) {
  using services::error_number;
  const bool closed = std::fclose(reader.file) == 0;
  if (error == error_number::none && !closed) error = error_number::path_file_access_error;
  machine::advance(reader.cost);
  if (error != error_number::none) services::raise_error(error);
}

}  // namespace

void load_picture(std::string_view file_name) {
  note_screen_used();
  // The call is paid for before the open, which raises when the file cannot be opened.
  machine::advance(machine::cost::service_call);
  picture_reader reader{services::open_for_reading(file_name)};

  std::array<std::uint8_t, header_size> header{};
  for (std::uint8_t& byte : header) {
    if (!reader.fill()) return finish(reader, services::error_number::bad_file_mode);
    byte = reader.buffer[reader.position++];
    reader.cost += machine::cost::file_byte;
  }
  // header[0], the kind byte, is not examined.
  const std::uint32_t segment = header[1] | header[2] << 8;
  const std::uint32_t offset = header[3] | header[4] << 8;
  const std::uint32_t length = header[5] | header[6] << 8;
  const std::uint32_t address = segment * 16 + offset;
  // Mended: the header could name any memory of the PC; a load that reaches outside the
  // mode-13 window, by even one byte, is refused before anything is stored.
  if (address < window_start || address + length > window_end)
    return finish(reader, services::error_number::illegal_function_call);

  display_state& s = state();
  std::uint8_t* target = s.mode13_window.data() + (address - window_start);
  std::size_t at = address - window_start;
  std::size_t stored = 0;
  bool visible_changed = false;
  while (stored < length) {
    if (!reader.fill()) break;
    const std::size_t take = std::min<std::size_t>(reader.count - reader.position, length - stored);
    const std::uint8_t* from = reader.buffer.data() + reader.position;
    if (at < visible_bytes) {
      const std::size_t shown = std::min(take, visible_bytes - at);
      visible_changed = visible_changed || std::memcmp(target, from, shown) != 0;
    }
    std::memcpy(target, from, take);
    target += take;
    at += take;
    stored += take;
    reader.position += take;
    reader.cost +=
        static_cast<machine::dots>(take) * (machine::cost::file_byte + machine::cost::mode13_pixel);
  }
  if (visible_changed && s.mode != nullptr && s.mode->pixels_in_window) ++s.visible_changes;
  // A file shorter than its header says keeps what it gave and reports a bad file.
  if (stored < length) return finish(reader, services::error_number::bad_file_mode);
  finish(reader, services::error_number::none);
}

}  // namespace display
