#include "platform/last_screen.h"

#include <memory>
#include <new>

#include "services/errors.h"

namespace platform {
namespace {

bool keeping = false;
std::unique_ptr<display::display_state> kept;
bool kept_now = false;

// A close hook: it runs before the termination hooks, whose first puts back the screen.
void keep_screen_at_end() {
  if (!keeping) return;
  // Taken without throwing: a run short of memory shows the restored screen.
  if (!kept) kept.reset(new (std::nothrow) display::display_state);
  if (!kept) return;
  *kept = display::view();
  kept_now = true;
}

}  // namespace

void keep_last_screens() {
  keeping = true;
  services::register_close_hook(keep_screen_at_end);
}

void forget_last_screen() { kept_now = false; }

const display::display_state& screen_after_end(const display::display_state& restored) {
  if (!kept_now || services::report_prompted()) return restored;
  return *kept;
}

}  // namespace platform
