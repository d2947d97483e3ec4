/*
 * Turns a numeric text field into a single, one byte per call, holding only a few counters between
 * bytes. Plain mantissa digits are taken by the inline feed; other bytes come to feed_other, which
 * moves the phase forward until a byte that cannot continue the number reaches stop. The value is
 * worked out in finish, from the digits, scale and exponent gathered, or from the integer of a
 * radix number. An error noted by stop takes precedence there over a value.
 */
#include "services/number_scan.h"

#include <cmath>

namespace services {
namespace {

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Above both radix 16 and the decimal bound of 10, so a non-digit fails the digit tests.
  return 99;
}

}  // namespace

void number_scan::feed_other(int c) {
  switch (at) {
    case phase::stopped:
      return;
    case phase::ampersand:
      if (c == 'h' || c == 'H') {
        radix = 16;
        at = phase::radix_digits;
        return;
      }
      // Without a letter the radix stays 8 and this byte may already be a digit: "&17" gives 1 * 8
      // + 7 = 15.
      at = phase::radix_digits;
      if (c == 'o' || c == 'O') return;
      [[fallthrough]];
    case phase::radix_digits:
      if (digit_value(c) < radix) {
        digits = true;
        integer = integer * static_cast<std::uint32_t>(radix) +
                  static_cast<std::uint32_t>(digit_value(c));
        // Mended: "&H" and "&O" numbers beyond 65535 wrapped; they raise Overflow.
        if (integer > 0xFFFF) {
          too_big = true;
          // Keeping 16 bits stops a long run of digits from wrapping the 32-bit integer; too_big
          // remembers the overflow.
          integer &= 0xFFFF;
        }
      } else {
        stop(c, true);
      }
      return;
    default:
      break;
  }
  // Blanks inside a decimal number are skipped, so "1 2" reads as 12; a radix number has returned
  // above and ends at a blank.
  if (is_blank(c)) {
    blank_before = true;
    return;
  }
  const bool directly = !blank_before;
  blank_before = false;
  const int value = digit_value(c);
  switch (at) {
    case phase::start:
      if (c == '&') {
        radix_number = true;
        at = phase::ampersand;
        return;
      }
      if (c == '+' || c == '-') {
        negative = c == '-';
        at = phase::mantissa;
        return;
      }
      at = phase::mantissa;
      [[fallthrough]];
    case phase::mantissa:
      if (value < 10) {
        take_mantissa_digit(value);
      } else if (c == '.' && !point) {
        point = true;
      } else if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
        exponent_letter = true;
        at = phase::exponent_start;
      } else {
        stop(c, directly);
      }
      return;
    case phase::exponent_start:
      if (c == '+' || c == '-') {
        exponent_negative = c == '-';
        at = phase::exponent_digits;
        return;
      }
      at = phase::exponent_digits;
      [[fallthrough]];
    case phase::exponent_digits:
      if (value < 10) {
        // The last step let through reaches at most 9,999,999,999, well inside 64 bits.
        if (exponent < 1'000'000'000) exponent = exponent * 10 + value;
      } else {
        stop(c, directly);
      }
      return;
    default:
      return;
  }
}

// The scan ends at c. A type mark directly after the number is checked.
void number_scan::stop(int c, bool directly) {
  at = phase::stopped;
  // "1.5%" is a mismatch, but in "1.5 %" the mark is ignored and 1.5 stands.
  if (!directly) return;
  const bool written_as_real = !radix_number && (point || exponent_letter);
  if (c == '%') {
    if (written_as_real)
      error = error_number::type_mismatch;
    else if (!radix_number && digits) {
      const working v = decimal_value();
      if (v < -32768 || v > 32767) error = error_number::type_mismatch;
    }
  } else if (c == '&') {
    if (written_as_real) error = error_number::type_mismatch;
  }
}

working number_scan::decimal_value() const {
  if (mantissa == 0) return 0;
  std::int64_t k = scale + (exponent_negative ? -exponent : exponent);
  // A mantissa below 10^18 over 10^346 rounds to zero as a double, and 10^314 is already infinite
  // there, so the clamp keeps k inside the power table without changing what finish returns.
  if (k < -346) k = -346;
  if (k > 314) k = 314;
  working v = mantissa;
  v = k >= 0 ? v * power_of_ten(static_cast<int>(k)) : v / power_of_ten(static_cast<int>(-k));
  return negative ? -v : v;
}

// The decimal value rounded to double. A whole number below 2^53 is its own double, and
// its product by 10^0 in the working precision is exact: the same double without the
// working precision's two roundings, which in software are most of reading a number.
double number_scan::decimal_as_double() const {
  constexpr std::uint64_t exact_in_double = std::uint64_t{1} << 53;
  if (mantissa < exact_in_double && scale + (exponent_negative ? -exponent : exponent) == 0) {
    const double whole = static_cast<double>(mantissa);
    // A zero mantissa gives plain zero even after a minus sign, as decimal_value does.
    return negative && mantissa != 0 ? -whole : whole;
  }
  return to_double(decimal_value());
}

number_reading number_scan::finish() const {
  if (error != error_number::none) return {0.0f, error};
  if (!digits) return {0.0f, error_number::none};
  if (radix_number) {
    if (too_big) return {0.0f, error_number::overflow};
    // Reinterpreted as signed 16 bits: "&HFFFF" reads as -1.
    return {static_cast<std::int16_t>(static_cast<std::uint16_t>(integer)), error_number::none};
  }
  // Rounded to double, then to single.
  const double as_double = decimal_as_double();
  if (std::isinf(as_double)) return {0.0f, error_number::overflow};
  const float rounded = static_cast<float>(as_double);
  if (std::isinf(rounded)) return {0.0f, error_number::overflow};
  return {rounded, error_number::none};
}

}  // namespace services
