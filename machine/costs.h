#pragma once
// What each kind of work costs on the virtual machine, in dots of the pixel clock
// (1 dot = 39.7 ns). These are the only pacing numbers of the system: an effect's speed
// follows from the work it does. They are chosen so that the bundled data plays at the
// pace of a PC of 1993 running the compiled programs.
// Kept: the PC ran each effect at the speed of its work; we keep that pace in work done,
// the same on every host, with a pause pass dearer than a loop step as on the PC.
#include "machine/clock.h"

namespace machine::cost {

// Entering any service operation (argument checks, the library's call overhead).
constexpr dots service_call = 360;
// One pass of an empty counting loop, the programs' only wait: about 100 µs.
constexpr dots pause_pass = 2518;
// One step of a counting loop with a body (add, store, compare of the counter).
constexpr dots loop_step = 100;
// One pixel of mode 13 read or written (one byte of video memory).
constexpr dots mode13_pixel = 10;
// One byte of mode-9 memory written through the latches: eight pixels on all four planes.
constexpr dots mode9_byte = 16;
// One pixel of mode 9 set alone (bit mask, read-modify-write of the planes).
constexpr dots mode9_pixel = 40;
// One text cell written or scrolled.
constexpr dots text_cell = 20;
// One byte taken from a file's buffer; one field scanned as a number.
constexpr dots file_byte = 10;
constexpr dots field_scan = 200;
// A refill of a file buffer from the disk cache (512 bytes).
constexpr dots buffer_refill = 2000;
// One step of the random generator, one sine or cosine (software floating point).
constexpr dots random_step = 700;
constexpr dots trigonometry = 1500;
// One step of the countdown that the error report makes before its key prompt: 200
// rounds of 1000 steps, as the PC's library counted.
constexpr dots countdown_step = 4;
constexpr dots report_countdown = 200 * 1000 * countdown_step;

}  // namespace machine::cost
