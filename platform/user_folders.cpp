/*
 * Finds where saved files go and picks an unused name there, without creating anything. A folder
 * is looked up in the environment first, then in the desktop's user-dirs.dirs, then as a fallback
 * under the home folder. The file name is built separately, from the local time, in whatever
 * folder the caller passes.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace platform {
namespace {

std::filesystem::path home_folder() {
  // An empty HOME counts as unset, so the password database is asked next.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
  return ".";
}

// The value of XDG_<KEY>_DIR in a user-dirs.dirs file: a shell assignment of a quoted
// path, either absolute or starting with $HOME.
std::filesystem::path folder_from_user_dirs(const std::filesystem::path& file,
                                            const std::string& variable) {
  std::ifstream in(file);
  std::string line;
  const std::string key = variable + "=";
  while (std::getline(in, line)) {
    const std::size_t at = line.find_first_not_of(" \t");
    // The npos test must come first: compare throws when its position is past the end of the line.
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
    std::string value = line.substr(at + key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.rfind("$HOME", 0) == 0) {
      // With HOME=/home/u, "$HOME/Pics" leaves "/Pics", then "Pics", giving /home/u/Pics. Without
      // the stripping, the absolute right side would replace the home folder.
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      return rest.empty() ? home_folder() : home_folder() / rest;
    }
    // A relative value is passed over and the search goes on.
    if (!value.empty() && value[0] == '/') return value;
  }
  // Also reached when the file cannot be opened, as getline then fails at once.
  return {};
}

}  // namespace

std::filesystem::path user_folder(std::string_view key, std::string_view fallback) {
  const std::string variable = "XDG_" + std::string(key) + "_DIR";
  // Taken as it is, even when it equals the home folder.
  if (const char* set = std::getenv(variable.c_str()); set && set[0] == '/') return set;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path config_folder =
      config && config[0] == '/' ? std::filesystem::path(config) : home_folder() / ".config";
  std::filesystem::path named = folder_from_user_dirs(config_folder / "user-dirs.dirs", variable);
  // The folder of the home itself is what user-dirs.dirs names for a disabled entry.
  if (!named.empty() && named != home_folder()) return named;
  return home_folder() / std::string(fallback);
}

std::filesystem::path dated_file_name(const std::filesystem::path& folder, std::string_view name,
                                      std::string_view extension) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = std::string(name) + "-" + stamp;
  std::filesystem::path file = folder / (base + std::string(extension));
  // A second file within the same second gets "-2".
  for (int n = 2; std::filesystem::exists(file); ++n) {
    file = folder / (base + "-" + std::to_string(n) + std::string(extension));
  }
  return file;
}

}  // namespace platform
