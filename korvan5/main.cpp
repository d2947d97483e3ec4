#include "korvan5/korvan5.h"
#include "platform/play.h"

int main(int argc, char** argv) {
  const platform::program program{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
  return platform::run_program(program, argc, argv);
}
