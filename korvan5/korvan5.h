#pragma once
// The program korvan5: its identity for the error report and its steps.
#include <array>

#include "services/errors.h"

namespace korvan5 {

services::program_identity identity();
// The program's steps, from the first to the end (end_program throws program_end).
void run();

// The phases, in the order run() plays them.
void palette_ramps();
void picture_show();
void wave_scroller();
void farewell();
// The top row of the scroller's band in each column.
const std::array<int, 320>& wave_path();

}  // namespace korvan5
