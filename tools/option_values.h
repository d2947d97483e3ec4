#pragma once
// The values of korvan-record's options that take more than one form: frame rates as
// whole, decimal or fractional numbers, and keys by name.
#include <optional>
#include <string>
#include <string_view>

#include "tools/picture_times.h"

namespace tools {

// A rate of 1 to 1000 frames a second: "30", "12.5", "30000/1001". The broadcast rates
// written in decimal ("23.976", "29.97", "59.94", "119.88") mean their exact fractions
// (N * 1000 / 1001), as players and sharing sites take them. nullopt for anything else.
std::optional<frame_rate> rate_named(std::string_view text);

// The key string of a key's name, case aside: "esc", "enter", "space", "tab", "backspace",
// and the extended keys "up", "down", "left", "right", "f1" to "f10". nullopt for
// another name.
std::optional<std::string> key_named(std::string_view name);

// The forms --key takes, for its error message.
extern const char* const key_forms;

}  // namespace tools
