// One whole run of korvan4 on a fuzzed palette map, pictures and scroller data, with or
// without Esc waiting. The error trap takes every failure of the files, so whatever
// they hold the run reaches its credits, prints nothing and ends with exit status 0.
#include <cstddef>
#include <cstdint>

#include "korvan4/korvan4.h"
#include "tests/fuzz/fuzzed_run.h"

namespace {

// The scroller stops after 15 passes of 320 x 12 fields whatever the file holds; the
// limits only keep the inputs small.
constexpr std::size_t text_limit = 16384;
constexpr std::size_t picture_limit = 7 + 65536;

std::string good_map() {
  std::string text;
  for (int k = 0; k < 255; ++k)
    text += std::to_string(k % 64) + "," + std::to_string(k / 4) + "," +
            std::to_string(63 - k % 64) + "\r\n";
  return text;
}

const std::vector<fuzzed_run::data_file>& files() {
  static const std::vector<fuzzed_run::data_file> list = {
      {"ice.map", good_map(), text_limit},
      {"scape.pic", fuzzed_run::good_picture(0), picture_limit},
      {"korvan4.txt", fuzzed_run::numbers(1200, 256), text_limit},
      {"later.pic", fuzzed_run::good_picture(100), picture_limit},
  };
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::program program{"korvan4", "korvan4", korvan4::identity(), korvan4::run};
  const int status = fuzzed_run::run(program, files(), {data, size});
  fuzzed_run::check(status == 0);
  fuzzed_run::check(fuzzed_run::collected_output.empty());

  // The credits stay on the 80 x 25 screen, which matches the start-up screen.
  const display::display_state& s = display::view();
  fuzzed_run::check(s.mode->mode == 0 && s.mode->text_columns == 80);
  fuzzed_run::check(fuzzed_run::text_row(1).starts_with(
      "Complete demo and artwork created by: Orvath (Brel Tonnas) of Tesseric Korvan"));
  return 0;
}
