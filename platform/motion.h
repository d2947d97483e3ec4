#pragma once
// Motion on a display whose rate is not the VGA's 70.086 Hz. Each frame of the host (a
// window's vsync, a page's animation frame, a picture of a video) spans the time since
// the frame before; what it shows is decided here, from the times the refreshes came on
// view, by one of three presentation modes:
//   exact   the newest refresh at the frame's moment; the clock keeps its true pace
//   smooth  the refreshes on view within the frame's span, each weighted by the time it
//           was on view, mixed in linear light at the native size: identical refreshes
//           mix back to the exact bytes, only motion is blended
//   steady  every refresh held for the same whole number of host frames, the virtual
//           clock paced to that rate (the run plays slower or faster by the ratio)
// Times are whole numbers of a unit the caller chooses (wall-clock nanoseconds, or dots
// scaled to a video's rate), so the weights are exact and the same on every host.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame_render.h"

namespace platform {

enum class motion_mode { exact, smooth, steady };

// The mode a window or page starts in when KORVAN_MOTION does not say.
constexpr motion_mode default_motion = motion_mode::smooth;

std::string_view name_of(motion_mode mode);
std::optional<motion_mode> motion_mode_named(std::string_view name);
// The mode after `mode` in the order the viewer's key cycles them.
motion_mode next_motion_mode(motion_mode mode);

// The VGA's rate, refreshes a second.
constexpr double refresh_hz = 25'175'000.0 / (800 * 449);

// KORVAN_MOTION and KORVAN_DISPLAY_HZ. A value that is set but not understood throws
// std::invalid_argument with the message for the viewer.
motion_mode motion_from_environment();
// The host's rate when KORVAN_DISPLAY_HZ sets it (a decimal from 20 to 1000).
std::optional<double> display_hz_from_environment();

// The mode in a few words for a title: "smooth", "exact", or for steady what it does to
// the pace, as "steady, 14 % slower on this 60 Hz display".
std::string motion_words(motion_mode mode, double host_hz);

// ---- The presentation rule: pure -------------------------------------------------------

// How long each refresh is on view within the host frame that spans (span_start,
// span_end]: refresh i came on view at refresh_times[i] (ascending) and stays until the
// next; the first also stands for everything before it. In exact and steady the whole
// span goes to the newest refresh at span_end; in smooth each refresh gets its overlap
// with the span. The weights sum to span_end - span_start (at least 1).
std::vector<std::int64_t> refresh_weights(motion_mode mode,
                                          std::span<const std::int64_t> refresh_times,
                                          std::int64_t span_start, std::int64_t span_end);

// Steady: the host frames each refresh is held for (the whole number nearest to the
// host's rate over the VGA's, at least one), and the pace that gives: virtual seconds a
// wall second, host_hz / repeats / refresh_hz.
int steady_repeats(double host_hz);
double steady_speed(double host_hz);

// ---- The blend ----------------------------------------------------------------------

// A picture at the native size in colours (a blend can hold any number of them).
struct colour_frame {
  int width = 0, height = 0;
  std::vector<rgb8> pixels;  // width * height, row by row
  friend bool operator==(const colour_frame&, const colour_frame&) = default;
};
colour_frame colours_of(const native_frame& frame);

// The mix of the frames by their weights, in linear light and back to sRGB. Frames of
// another size than the last one are left out. Frames that are all the same give that
// frame exactly; a zero weight leaves a frame out.
colour_frame blend_frames(std::span<const native_frame* const> frames,
                          std::span<const std::int64_t> weights);

// sRGB and linear light as the blend uses them: 0-65535 for the 256 codes, and the code
// whose light is nearest to a linear value.
std::uint16_t linear_of(std::uint8_t code);
std::uint8_t code_of_linear(std::uint16_t linear);

// ---- The presenters' step ----------------------------------------------------------

// The refreshes a live presenter has been handed since the host frame before, with the
// times they came on view, and the one call that makes the next host frame's picture.
struct motion_history {
  struct refresh {
    std::int64_t time;
    native_frame frame;
  };
  std::vector<refresh> on_view;  // ascending; the first was on view at the span's start
};

// A refresh came on view at `time`. A frame equal to the one before it adds nothing.
void note_refresh(motion_history& h, std::int64_t time, const native_frame& frame);
// The picture of the host frame that spans (span_start, span_end], made by the mode's rule;
// the refreshes that end before span_end are forgotten, the newest kept for the next.
colour_frame picture_of_span(motion_history& h, motion_mode mode, std::int64_t span_start,
                             std::int64_t span_end);

}  // namespace platform
