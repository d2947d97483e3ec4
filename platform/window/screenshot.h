#pragma once
// PrintScreen in the window: a lossless PNG of what is shown, at 4:3, saved into the
// user's pictures folder (never next to the program's data).
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/frame_render.h"
#include "platform/monitor_look.h"

namespace platform {

// $XDG_PICTURES_DIR, else the one named in $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else ~/Pictures. Not created here.
std::filesystem::path pictures_folder();

// Writes width x height colours, row by row, as an 8-bit RGB PNG, whole or not at all
// (platform/output_file.h); throws std::runtime_error when the file cannot be written.
void write_rgb_png(const std::filesystem::path& file, const std::vector<rgb8>& pixels, int width,
                   int height);

// Saves the frame scaled to 4:3 at width x height (a 4:3 size) in the look shown as
// "<name>-<date>-<time>.png" in the pictures folder, creating the folder when it is
// missing, and returns the file.
std::filesystem::path save_screenshot(const native_frame& frame, int width, int height,
                                      std::string_view name, look shown = look::sharp);

}  // namespace platform
