#pragma once
// Picture files: a 7-byte header (kind byte, segment, offset, length L) and L bytes that
// are copied into memory at segment * 16 + offset. The demos' pictures are mode-13
// screens loaded into the window at A000:0000.
#include <string_view>

namespace display {

void load_picture(std::string_view file_name);

}  // namespace display
