/*
 * Routes the machine's refresh hook and key pump to one current presenter, held by plain pointer
 * and not owned.
 */
#include "platform/presenter.h"

#include "display/display_state.h"
#include "machine/keyboard_queue.h"

namespace platform {
namespace {
presenter* current = nullptr;

void refresh(machine::dots at) {
  if (!current) return;
  // If pump throws, this refresh is not presented.
  current->pump();
  current->present(display::view(), at);
}

void pump_current() {
  if (current) current->pump();
}
}  // namespace

void install_presenter(presenter* p) {
  current = p;
  machine::set_refresh_hook(p ? refresh : nullptr);
  machine::set_key_pump(p ? pump_current : nullptr);
}

presenter* installed_presenter() { return current; }

}  // namespace platform
