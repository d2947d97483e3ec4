// The virtual duration of every phase of both programs on a data folder (the bundled
// data by default): what the cost table makes of the pace. Not a benchmark of the host:
// the figures are virtual seconds, the same on every machine.
//
//   build/bench/phase_durations [DATA_DIR]
#include <cstdio>
#include <filesystem>

#include "bench/bench_setup.h"
#include "display/display.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"
#include "services/data_file.h"
#include "services/reals.h"

namespace {

double lap_start = 0;

void lap(const char* phase) {
  const double now = machine::to_seconds(machine::virtual_now());
  std::printf("  %-30s %8.3f s\n", phase, now - lap_start);
  lap_start = now;
}

// A phase that may end through the error trap, as the scroller of korvan4 does.
template <typename Phase>
void trapped(Phase phase) {
  try {
    phase();
  } catch (const services::trapped_error&) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::current_path(argc > 1 ? argv[1] : KORVAN_DATA_DIR);

  std::puts("korvan5");
  bench::start_services(korvan5::identity());
  lap_start = 0;
  display::set_screen_mode(13);
  display::clear_screen();
  lap("mode 13 and clear");
  korvan5::palette_ramps();
  lap("palette ramps");
  korvan5::picture_show();
  lap("picture show and band clear");
  korvan5::wave_scroller();
  lap("wave scroller");
  korvan5::farewell();
  lap("farewell");
  std::printf("  %-30s %8.3f s\n", "whole run", machine::to_seconds(machine::virtual_now()));

  std::puts("korvan4");
  bench::start_services(korvan4::identity());
  services::set_error_trap();
  lap_start = 0;
  trapped([] { korvan4::palette_map_and_picture("scape.pic"); });
  lap("map and landscape");
  trapped(korvan4::glint);
  lap("glint and band clear");
  trapped(korvan4::bottom_band_scroller);
  lap("bottom-band scroller");
  korvan4::rotating_outline();
  lap("rotating outline, 71 frames");
  trapped([] {
    display::set_screen_mode(13);
    services::close_file({1});
    korvan4::palette_map_and_picture("later.pic");
  });
  lap("map and closing picture");
  services::single counter = 0;
  services::counting_pause(counter, 1, 10000);
  lap("closing pause");
  korvan4::credits();
  lap("credits");
  std::printf("  %-30s %8.3f s\n", "whole run", machine::to_seconds(machine::virtual_now()));
}
