#pragma once
// Start-up shared by the benchmarks: the services as the runner starts them, standard
// output kept out of the benchmark's report, keys never read from standard input.
#include <string_view>

#include "platform/presenter.h"
#include "platform/runner.h"
#include "services/errors.h"

namespace bench {

inline void discard_output(std::string_view) {}

inline void start_services(const services::program_identity& identity = {"BENCH   "}) {
  platform::install_presenter(nullptr);
  platform::start_run(identity, {.output_redirected = true, .output = discard_output});
}

}  // namespace bench
