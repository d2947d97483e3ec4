/*
 * Hands korvan4's identity, its run function and the guide's texts to the platform's run_program,
 * whose result becomes the exit status; main itself calls no demo step.
 */
#include "korvan4/korvan4.h"
#include "platform/play.h"

int main(int argc, char** argv) {
  const platform::program program{"korvan4", "korvan4", korvan4::identity(), korvan4::run};
  const platform::program_guide guide{
      "A self-running VGA demo of 1993: an icy landscape and its glint, a scroller,\n"
      "two rotating outlines and the credits.",
      "ice.map, scape.pic, korvan4.txt, later.pic",
      "  Esc               ends the scroller after its current pass\n"};
  return platform::run_program(program, argc, argv, guide);
}
