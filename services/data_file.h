#pragma once
// Numeric data files: a byte stream cut into fields at comma, space and carriage
// return, each field read as one number into a single. File numbers 1 to 255.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string_view>

#include "services/errors.h"
#include "services/reals.h"

namespace services {

void open_input(std::string_view mode, int file_number, std::string_view file_name,
                int record_length = -1);
void read_number(int file_number, single& target);
// -1 when the data of the file is exhausted, 0 otherwise.
std::int16_t at_end_of_file(int file_number);
// Closes each listed file that is open; an empty list closes every open file.
void close_file(std::initializer_list<int> file_numbers = {});

// Opens a file for reading as open_input does, mapping what Linux reports to the error
// numbers of the file services (53, 76, 70, 75, 64, 52). Shared with the picture loader.
std::FILE* open_for_reading(std::string_view file_name);

// One read of the platform file behind an opening: up to buffer.size() bytes, a count
// of 0 at its end, and the error of a failed read (permission denied, or a path/file
// access error), else none. A read that waits for its data (a pipe, a device) keeps
// pumping the viewer's events, so the viewer may end the program meanwhile.
struct block_read {
  std::size_t count;
  error_number error;
};
block_read read_block(std::FILE* file, std::span<std::uint8_t> buffer);
block_read read_block(int descriptor, std::span<std::uint8_t> buffer);

// How many reads of the platform the file services have made in this process; the
// tests check the 512-byte buffering with it.
std::uint64_t platform_reads();

// Start-up of the file services: no file open, the close of every file and the reset
// of a pending read registered with the error mechanism. Safe to call again.
void start_files();

}  // namespace services
