#pragma once
// The nine files the two programs read, as bytes: pictures, the palette map and the two
// scroll texts.
#include <string>
#include <vector>

#include "assets/lettering.h"

namespace assets {

struct data_file {
  std::string name;  // as the programs open it, e.g. "ice.map"
  std::string bytes;
};

std::vector<data_file> all_data_files();

// The column records of the two scrollers, blank columns at the end included.
std::vector<column_record> wave_scroll_records();    // "korvan5.scr"
std::vector<column_record> bottom_scroll_records();  // "korvan4.txt"

// The scroll texts, as shown by the scrollers.
extern const char* const wave_scroll_text;    // korvan5
extern const char* const bottom_scroll_text;  // korvan4

}  // namespace assets
