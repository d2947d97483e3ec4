#pragma once
// Numeric data files: a byte stream cut into fields at comma, space and carriage
// return, each field read as one number into a single. File numbers 1 to 255.
#include <cstdio>
#include <string_view>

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

}  // namespace services
