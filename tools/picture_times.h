#pragma once
// When a recording takes its pictures. A video or a GIF is a series of moments on the
// virtual clock; the picture of a moment is the newest virtual frame at that moment,
// so the same run always gives the same pictures, whatever the host's speed.
#include <cstdint>

#include "machine/clock.h"

namespace tools {

// Pictures a second as a fraction: numerator / denominator.
struct frame_rate {
  std::int64_t numerator, denominator;
};
// The VGA's own rate, one picture per refresh: 25175000 / 359200 = 70.086 Hz.
constexpr frame_rate refresh_rate{machine::dots_per_second, machine::dots_per_refresh};

// Whether a frame shown from virtual time `time` on is on view at the moment of
// picture n, n / rate seconds (exactly, in whole numbers).
constexpr bool shown_by(frame_rate rate, machine::dots time, std::int64_t n) {
  return static_cast<__int128>(time) * rate.numerator <=
         static_cast<__int128>(n) * rate.denominator * machine::dots_per_second;
}

// The pictures of a recording that lasts `length`: one for each moment before its end.
constexpr std::int64_t pictures_in(frame_rate rate, machine::dots length) {
  const __int128 whole = static_cast<__int128>(rate.denominator) * machine::dots_per_second;
  return static_cast<std::int64_t>((static_cast<__int128>(length) * rate.numerator + whole - 1) /
                                   whole);
}

// Host: GIF pictures come in ticks of 2 centiseconds, the shortest delay every browser
// shows as written (a shorter one plays as 10 cs): at most 50 pictures a second. Tick k is on view
// from 2k to 2k + 2 cs and shows the newest virtual frame at its middle, so a change reaches the
// GIF at most 1 cs early or late. The last tick shows the screen at the end, and the GIF lasts the
// even number of centiseconds nearest to the run (then the hold).
constexpr int gif_tick_centiseconds = 2;
constexpr machine::dots dots_per_centisecond = machine::dots_per_second / 100;
static_assert(machine::dots_per_second % 100 == 0);

constexpr machine::dots gif_tick_moment(std::int64_t tick) {
  return (tick * gif_tick_centiseconds + 1) * dots_per_centisecond;
}

// The length of a GIF of a run of `length`, in whole ticks.
constexpr std::int64_t gif_ticks_in(machine::dots length) {
  const machine::dots tick = gif_tick_centiseconds * dots_per_centisecond;
  return (length + tick / 2) / tick;
}

}  // namespace tools
