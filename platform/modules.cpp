/*
 * Finds a loadable module's file and fetches one function from it. The folder named in the
 * environment comes first, then the installed place relative to the executable, with the build
 * tree as a fallback. Failures come back as a null pointer and a readable reason, which is left
 * untouched on success.
 */
#include "platform/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/build_info.h"
#include "platform/data_folder.h"

namespace platform {
namespace {

// Purely textual: /b/bin against /b gives "bin", inside, while /c gives "../c", outside.
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::string module_path(const char* file) {
  // secure_getenv, so that a program run with raised privileges never loads code
  // named by its caller's environment.
  if (const char* folder = secure_getenv(module_folder_variable); folder && *folder)
    return (std::filesystem::path(folder) / file).string();
  const std::filesystem::path here = folder_of_executable();
  const std::filesystem::path installed =
      (here / build_info::installed_module_folder_from_executables / file).lexically_normal();
  std::error_code error;
  const std::filesystem::path build =
      std::filesystem::weakly_canonical(build_info::build_folder, error);
  // The build tree serves only an executable run from within it, and only while the installed file
  // is absent.
  if (!here.empty() && inside(here, build) && access(installed.c_str(), F_OK) != 0)
    return (build / "modules" / file).string();
  return installed.string();
}

void* module_function(const char* file, const char* entry, std::string& why_not) {
  const std::string path = module_path(file);
  // RTLD_NOW makes unresolved symbols fail here, where they can be reported, not at a later call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    // dlerror names the file first, which the reason already does.
    const char* text = dlerror();
    std::string error = text ? text : "unknown error";
    if (error.starts_with(path + ": ")) error.erase(0, path.size() + 2);
    why_not = "cannot load " + path + ": " +
              (access(path.c_str(), F_OK) != 0 ? std::string("no such file") : error);
    return nullptr;
  }
  void* function = dlsym(module, entry);
  if (!function) {
    why_not = path + " has no " + entry;
    return nullptr;
  }
  // The module is never closed, so the returned pointer stays valid.
  return function;
}

}  // namespace platform
