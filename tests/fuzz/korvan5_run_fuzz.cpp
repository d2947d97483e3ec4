// One whole run of korvan5 on fuzzed pictures and scroller data. Whatever the files
// hold, the run ends with exit status 0: either the farewell and the screen restore, or
// the error report on standard output followed by the same restore.
#include <cstddef>
#include <cstdint>

#include "korvan5/korvan5.h"
#include "tests/fuzz/fuzzed_run.h"

namespace {

// The scroller reads one record of twelve fields per step; 4 KB keeps a run short.
constexpr std::size_t scroller_limit = 4096;
constexpr std::size_t picture_limit = 7 + 65536;

const std::vector<fuzzed_run::data_file>& files() {
  static const std::vector<fuzzed_run::data_file> list = {
      {"ovntro1.pic", fuzzed_run::good_picture(0), picture_limit},
      {"ovntro.pic", fuzzed_run::good_picture(64), picture_limit},
      {"descene1.pic", fuzzed_run::good_picture(128), picture_limit},
      {"loading.pic", fuzzed_run::good_picture(192), picture_limit},
      {"korvan5.scr", fuzzed_run::numbers(240, 256), scroller_limit},
  };
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::program program{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
  const int status = fuzzed_run::run(program, files(), {data, size});
  fuzzed_run::check(status == 0);

  // The start-up screen is back: 80 x 25 text.
  const display::display_state& s = display::view();
  fuzzed_run::check(s.mode->mode == 0 && s.mode->text_columns == 80);

  // Nothing printed, or exactly one report line: CR LF, message, location, CR LF.
  const std::string& out = fuzzed_run::collected_output;
  if (!out.empty()) {
    fuzzed_run::check(out.starts_with("\r\n") && out.ends_with("\r\n"));
    fuzzed_run::check(out.find("module KORVAN5  at address ") != std::string::npos);
    fuzzed_run::check(out.find("\r\n", 2) == out.size() - 2);
  }
  return 0;
}
