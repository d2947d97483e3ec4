#pragma once
// The number scan of one field of a numeric data file, fed byte by byte as the field
// streams in, so a field of any length costs constant memory.
#include <cstdint>

#include "services/errors.h"
#include "services/reals.h"

namespace services {

// What a field reads as: its single, or the error it raises (a type mark that contradicts
// the number, or an overflow).
struct number_reading {
  single value;
  error_number error;
};

struct number_scan {
  enum class phase {
    start,            // blanks, a sign, '&', digits, '.', an exponent letter
    ampersand,        // after '&': 'H', 'O' or the first octal digit
    radix_digits,     // hexadecimal or octal digits
    mantissa,         // after a sign or a digit
    exponent_start,   // after 'E' or 'D': a sign or digits
    exponent_digits,  // after the exponent's sign or a digit
    stopped,
  };
  phase at = phase::start;
  bool blank_before = false;                // the previous byte was a skipped blank
  error_number error = error_number::none;  // set when a type mark contradicts the number

  // Decimal: up to 18 significant digits, the power of ten they are scaled by, and the
  // written exponent (saturated far beyond the clamp).
  std::uint64_t mantissa = 0;
  int significant = 0;
  std::int64_t scale = 0;
  bool negative = false, point = false, exponent_letter = false, exponent_negative = false;
  std::int64_t exponent = 0;
  bool digits = false;

  // "&H" and "&O" integers: accumulated in 32 bits; too_big once beyond 65535.
  int radix = 8;
  std::uint32_t integer = 0;
  bool radix_number = false, too_big = false;

  // Takes the next byte of the field text. A digit of the mantissa, most bytes of most
  // fields, is taken inline; the rest as feed_other does.
  void feed(int c) {
    if (c >= '0' && c <= '9' && (at == phase::start || at == phase::mantissa)) {
      blank_before = false;
      at = phase::mantissa;
      take_mantissa_digit(c - '0');
      return;
    }
    feed_other(c);
  }
  // The field's value once its last byte has been fed.
  number_reading finish() const;

 private:
  // Any byte, as feed takes it.
  void feed_other(int c);
  void take_mantissa_digit(int value) {
    digits = true;
    if (mantissa == 0 && value == 0) {
      if (point) --scale;  // a leading zero after the point still moves the digits down
    } else if (significant < 18) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(value);
      ++significant;
      if (point) --scale;
    } else if (!point) {
      ++scale;  // digits past the 18th only scale the value by tens
    }
    // Saturate: an endless run of digits must not overflow the count.
    if (scale > 1'000'000'000) scale = 1'000'000'000;
    if (scale < -1'000'000'000) scale = -1'000'000'000;
  }
  // The scan ends at c. A type mark directly after the number is checked.
  void stop(int c, bool directly);
  working decimal_value() const;
  double decimal_as_double() const;
};

}  // namespace services
