#include "platform/runner.h"

#include <cstdio>

#include "display/display.h"
#include "machine/clock.h"
#include "machine/keyboard_queue.h"
#include "platform/font.h"
#include "platform/presenter.h"
#include "services/data_file.h"
#include "services/keys.h"

namespace platform {

void start_machine(const services::program_identity& identity) {
  machine::reset_clock();
  machine::clear_keys();
  services::start_program(identity);
  services::start_files();
  services::close_file({});
  services::reset_random();
  services::set_standard_output_sink(nullptr);
  services::set_redirection(false, false);
  display::start_up();
  register_font_with_display();
}

int run_steps(const program& p) {
  try {
    p.run();
    services::end_program();
  } catch (const services::program_end& end) {
    std::fflush(stdout);
    if (presenter* shown = installed_presenter()) shown->finish(display::view());
    return end.status;
  }
}

}  // namespace platform
