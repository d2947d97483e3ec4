#pragma once
// The user's folders for what the viewer saves: screenshots into the pictures folder,
// clips into the videos folder, as the desktop names them.
#include <filesystem>
#include <string_view>

namespace platform {

// $XDG_<KEY>_DIR, else the one named in $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else ~/<fallback>. Not created here.
std::filesystem::path user_folder(std::string_view key, std::string_view fallback);

// "<name>-<date>-<time><extension>" in folder, with "-2", "-3", ... before the extension
// when that name is taken.
std::filesystem::path dated_file_name(const std::filesystem::path& folder, std::string_view name,
                                      std::string_view extension);

}  // namespace platform
