#pragma once
// The program korvan5: its identity for the error report and its steps.
#include "services/errors.h"

namespace korvan5 {

services::program_identity identity();
// The program's steps, from the first to the end (end_program throws program_end).
void run();

}  // namespace korvan5
