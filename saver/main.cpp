/*
 * Parses the options, answers help or version without starting a run, and otherwise returns
 * run_saver's result as the exit status.
 */
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/build_info.h"
#include "saver/saver.h"

int main(int argc, char** argv) {
  saver::options o;
  try {
    // getenv gives null when the variable is unset, which parse_options treats like an empty one.
    o = saver::parse_options(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
  } catch (const saver::usage_error& e) {
    std::fprintf(stderr, "korvan-saver: %s\n", e.what());
    return 2;
  }
  if (o.help) {
    std::fputs(saver::help_text().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("korvan-saver %s\n", platform::build_info::version);
    return 0;
  }
  try {
    return saver::run_saver(o);
  } catch (const std::bad_alloc&) {
    std::fputs("korvan-saver: out of memory\n", stderr);
    return 1;
  }
}
