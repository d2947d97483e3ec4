#pragma once
// The program korvan4: its identity for the error report and its steps.
#include "services/errors.h"

namespace korvan4 {

services::program_identity identity();
// The program's steps, from the first to the end (end_program throws program_end).
void run();

// The phases, each as run() calls it.
void palette_map_and_picture(const char* picture_file);
void glint();
void bottom_band_scroller();
void rotating_outline();
void credits();

}  // namespace korvan4
