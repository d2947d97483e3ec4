/*
 * Turns option text into exact values: a frame rate as a fraction in lowest terms, or a key name
 * as its key string, with nullopt for text it does not know. A rate is tried as a fraction, then
 * as one of the fixed broadcast spellings, then as a whole or decimal number; all but the
 * broadcast spellings end in the same range check and reduction. Key names are put in lower case,
 * looked up in a table, then tried as function keys.
 */
#include "tools/option_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <numeric>

namespace tools {
namespace {

constexpr std::int64_t lowest_rate = 1, highest_rate = 1000;

// Digits only, as a whole number; nullopt for anything else or too many digits.
std::optional<std::int64_t> whole_number(std::string_view text) {
  // Twelve digits keep the later products inside 64 bits: 999999999999 times 1000 for the range
  // check, or times 1000000 for six decimals, stays below 9.2e18.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<frame_rate> within_range(std::int64_t numerator, std::int64_t denominator) {
  if (denominator <= 0) return std::nullopt;
  // The bounds are multiplied up rather than the rate divided, so nothing is rounded: 1000001/1000
  // is refused because 1000001 > 1000000.
  if (numerator < lowest_rate * denominator || numerator > highest_rate * denominator)
    return std::nullopt;
  const std::int64_t common = std::gcd(numerator, denominator);
  return frame_rate{numerator / common, denominator / common};
}

}  // namespace

const char* const key_forms =
    "a single character (x), a decimal code of two or three digits (27 is Esc), 0,SCAN for "
    "an extended key (0,72 is Up), or a name: esc, enter, space, tab, backspace, up, down, "
    "left, right, f1 to f10";

std::optional<frame_rate> rate_named(std::string_view text) {
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const auto numerator = whole_number(text.substr(0, slash));
    const auto denominator = whole_number(text.substr(slash + 1));
    if (!numerator || !denominator) return std::nullopt;
    return within_range(*numerator, *denominator);
  }
  const struct {
    std::string_view written;
    frame_rate exact;
  } broadcast[] = {{"23.976", {24000, 1001}},
                   {"29.97", {30000, 1001}},
                   {"59.94", {60000, 1001}},
                   {"119.88", {120000, 1001}}};
  // The match is on the exact text: "29.97" gives 30000/1001, but "29.970" falls through to the
  // decimal path and gives 2997/100.
  for (const auto& rate : broadcast)
    if (text == rate.written) return rate.exact;
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) {
    const auto whole = whole_number(text);
    return whole ? within_range(*whole, 1) : std::nullopt;
  }
  const std::string_view before = text.substr(0, point), after = text.substr(point + 1);
  if (after.empty() || after.size() > 6 || (before.empty() && after.empty())) return std::nullopt;
  const auto whole = before.empty() ? std::optional<std::int64_t>(0) : whole_number(before);
  const auto fraction = whole_number(after);
  if (!whole || !fraction) return std::nullopt;
  std::int64_t scale = 1;
  for (std::size_t i = 0; i < after.size(); ++i) scale *= 10;
  // For "12.5" the parts are 12, 5 and scale 10, so 125/10 goes in and 25/2 comes out.
  return within_range(*whole * scale + *fraction, scale);
}

std::optional<std::string> key_named(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The extended keys start with a zero byte, so their strings need an explicit length; built from
  // the bare literal they would be empty.
  const struct {
    std::string_view name;
    std::string key;
  } names[] = {
      {"esc", "\x1b"},
      {"escape", "\x1b"},
      {"enter", "\r"},
      {"space", " "},
      {"tab", "\t"},
      {"backspace", "\b"},
      {"up", std::string("\0\x48", 2)},
      {"down", std::string("\0\x50", 2)},
      {"left", std::string("\0\x4b", 2)},
      {"right", std::string("\0\x4d", 2)},
  };
  for (const auto& entry : names)
    if (lower == entry.name) return entry.key;
  // F1 to F10: scan codes 59 to 68.
  if (lower.size() >= 2 && lower[0] == 'f') {
    const auto number = whole_number(std::string_view(lower).substr(1));
    if (number && *number >= 1 && *number <= 10)
      return std::string(1, '\0') + static_cast<char>(58 + *number);
  }
  return std::nullopt;
}

}  // namespace tools
