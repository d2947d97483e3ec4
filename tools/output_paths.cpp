#include "tools/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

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

namespace {

// Where a name lands: its resolved path, and the file's identity where it exists.
struct landing {
  std::string resolved;
  bool exists = false, shareable = false;
  dev_t device = 0;
  ino_t inode = 0;
};

landing landing_of(const std::string& path) {
  landing l;
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::weakly_canonical(platform::written_target(path), error);
  l.resolved = error ? path : resolved.string();
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    l.exists = true;
    l.shareable = S_ISCHR(st.st_mode);
    l.device = st.st_dev;
    l.inode = st.st_ino;
  }
  return l;
}

}  // namespace

void refuse_colliding_outputs(const std::vector<named_output>& outputs) {
  std::vector<std::pair<const named_output*, landing>> given;
  for (const named_output& out : outputs) {
    if (out.path.empty()) continue;
    if (out.path == "-") {
      // Host: binary video onto a terminal is garbage on the screen, as compressors refuse.
      if (isatty(STDOUT_FILENO) == 1)
        throw platform::output_failure(std::string(out.option) +
                                       " - would write binary video onto the terminal; "
                                       "send standard output to a file or a pipe");
      continue;
    }
    given.emplace_back(&out, landing_of(out.path));
  }
  for (std::size_t i = 0; i < given.size(); ++i) {
    for (std::size_t j = i + 1; j < given.size(); ++j) {
      const landing &a = given[i].second, &b = given[j].second;
      const bool same_file = a.exists && b.exists && a.device == b.device && a.inode == b.inode;
      if (!same_file && a.resolved != b.resolved) continue;
      if (a.shareable && b.shareable) continue;
      const named_output &first = *given[i].first, &second = *given[j].first;
      const bool both_folders = first.folder && second.folder;
      throw platform::output_failure(
          std::string(first.option) + " " + first.path + " and " + std::string(second.option) +
          " " + second.path +
          (both_folders ? " are the same folder: each writes its own frames.txt there; give "
                          "each its own folder"
                        : " are the same file: give each output its own"));
    }
  }
}

}  // namespace tools
