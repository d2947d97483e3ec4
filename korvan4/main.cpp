#include "korvan4/korvan4.h"
#include "platform/play.h"

int main(int argc, char** argv) {
  const platform::program program{"korvan4", "korvan4", korvan4::identity(), korvan4::run};
  return platform::run_program(program, argc, argv);
}
