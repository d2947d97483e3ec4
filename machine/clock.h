#pragma once
// The virtual clock of the machine the programs run on. Nothing on the PC had a clock:
// every effect ran at the speed of the machine. Here every service operation charges
// its cost (machine/costs.h) to this clock, and the display refreshes on it at the
// VGA's 70.086 Hz, so the pace is the same on every run and every host.
#include <cstdint>

namespace machine {

// Virtual time in dots: periods of the VGA's 25.175 MHz pixel clock.
using dots = std::int64_t;
constexpr dots dots_per_second = 25'175'000;
// 800 dots a line, 449 lines a frame, in all three modes.
constexpr dots dots_per_refresh = 800 * 449;

// Called at every virtual refresh, with the refresh's time, after the operation that
// crossed it has finished (so a frame is never torn).
using refresh_hook = void (*)(dots refresh_time);
// Called after every charged operation, with the clock's time then.
using operation_hook = void (*)(dots now);

void reset_clock();

namespace clock_state {
extern dots now;
extern dots next_refresh;
extern operation_hook on_operation;
// Runs the hooks that a charge has reached.
void run_hooks();
}  // namespace clock_state

// Inline: the file services look at both for every byte they read.
inline dots virtual_now() { return clock_state::now; }
// The time of the next refresh still to come.
inline dots next_refresh() { return clock_state::next_refresh; }

// Charges d dots; runs the refresh hook once for each refresh boundary reached, then
// the operation hook. Inline: every service operation charges, most reach no hook.
inline void advance(dots d) {
  clock_state::now += d;
  if (clock_state::now >= clock_state::next_refresh || clock_state::on_operation)
    clock_state::run_hooks();
}

void set_refresh_hook(refresh_hook hook);
void set_operation_hook(operation_hook hook);

inline double to_seconds(dots d) { return static_cast<double>(d) / dots_per_second; }

}  // namespace machine
