#include "tools/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/output_file.h"

namespace tools {

void prepare_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    throw platform::output_failure("cannot create folder " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw platform::output_failure("not a folder: " + path);
  // A trial file tells more than access() (root passes access() on a read-only mount).
  std::string probe = path + "/.probe-XXXXXX";
  const int descriptor = mkstemp(probe.data());
  if (descriptor < 0)
    throw platform::output_failure("cannot write into folder " + path + ": " +
                                   std::strerror(errno));
  close(descriptor);
  unlink(probe.c_str());
}

std::string absolute_path(const std::string& path) {
  if (path.empty() || path == "-" || path.front() == '/') return path;
  // Mended: a relative name was kept when the folder was gone, and then resolved inside
  // the data folder after the change into it.
  const std::unique_ptr<char, void (*)(void*)> here(getcwd(nullptr, 0), std::free);
  if (!here)
    throw platform::output_failure("cannot resolve " + path + ": the current folder is gone (" +
                                   std::strerror(errno) + ")");
  // Mended: from the root folder the name began with two slashes.
  const std::string folder = here.get();
  return folder + (folder.ends_with('/') ? "" : "/") + path;
}

}  // namespace tools
