/*
 * Passes korvan5's run as a function pointer, beside its identity and guide texts, to run_program,
 * and returns that call's result as the exit status.
 */
#include "korvan5/korvan5.h"
#include "platform/play.h"

int main(int argc, char** argv) {
  const platform::program program{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
  const platform::program_guide guide{
      "A self-running VGA demo of 1993: four pictures, then a wave scroller.",
      "ovntro1.pic, ovntro.pic, descene1.pic, loading.pic, korvan5.scr",
      "  none: korvan5 reads no key and ends by itself when its data does\n"};
  return platform::run_program(program, argc, argv, guide);
}
