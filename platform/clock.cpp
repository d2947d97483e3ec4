/*
 * Keeps a virtual time in dots that advance moves on, telling one hook of each refresh passed and
 * then another the new time.
 */
#include "platform/clock.h"

namespace platform {
namespace {
dots now_dots = 0;
dots next_refresh_dots = dots_per_refresh;
refresh_hook on_refresh = nullptr;
operation_hook on_operation = nullptr;
}  // namespace

void reset_clock() {
  now_dots = 0;
  next_refresh_dots = dots_per_refresh;
}

dots virtual_now() { return now_dots; }
dots next_refresh() { return next_refresh_dots; }

void advance(dots d) {
  now_dots += d;
  while (now_dots >= next_refresh_dots) {
    const dots at = next_refresh_dots;
    // Moved on before the call, so a hook that asks next_refresh gets the following one.
    next_refresh_dots += dots_per_refresh;
    if (on_refresh) on_refresh(at);
  }
  if (on_operation) on_operation(now_dots);
}

void set_refresh_hook(refresh_hook hook) { on_refresh = hook; }
void set_operation_hook(operation_hook hook) { on_operation = hook; }

}  // namespace platform
