/*
 * Holds the virtual time and runs the hooks when advance() reaches a refresh boundary or an
 * operation hook is set.
 */
#include "machine/clock.h"

namespace machine {
namespace clock_state {
dots now = 0;
dots next_refresh = dots_per_refresh;
operation_hook on_operation = nullptr;
}  // namespace clock_state

namespace {
refresh_hook on_refresh = nullptr;
}  // namespace

void reset_clock() {
  clock_state::now = 0;
  clock_state::next_refresh = dots_per_refresh;
}

void clock_state::run_hooks() {
  while (now >= next_refresh) {
    const dots at = next_refresh;
    // Moved on before the hook runs, so a charge made inside it cannot deliver this boundary
    // twice.
    next_refresh += dots_per_refresh;
    if (on_refresh) on_refresh(at);
  }
  if (on_operation) on_operation(now);
}

void set_refresh_hook(refresh_hook hook) { on_refresh = hook; }
void set_operation_hook(operation_hook hook) { clock_state::on_operation = hook; }

}  // namespace machine
