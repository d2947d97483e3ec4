#pragma once
// Modules of our own loaded at run time, so that a run maps a heavy library only when it
// uses it: the window's (SDL) when the choice of presenter tries a window, the video
// writer's (FFmpeg) for a video file. A module leaves the executable's own functions
// undefined and takes them from it (the executables export them).
#include <string>

namespace platform {

// The variable that names the folder modules are loaded from instead of the built-in
// one (a folder that does not exist hides them all).
constexpr const char* module_folder_variable = "KORVAN_MODULES";

// The file of a module ("korvan-window.so") where this executable finds it: in the
// folder of KORVAN_MODULES when it is set; else in the installed folder beside the
// executable (../lib/.../korvan from bin/); else, for an executable of a build folder, in
// that build's modules/.
std::string module_path(const char* file);

// Loads the module once and returns its function `entry`, or nullptr with the reason
// in why_not. A module stays loaded to the end of the process.
void* module_function(const char* file, const char* entry, std::string& why_not);

}  // namespace platform
