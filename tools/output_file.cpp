/*
 * Collects output in memory and passes it to a descriptor in large pieces, which is standard
 * output, an existing device or pipe, or a temporary file. The constructor picks the target,
 * write() fills the buffer, and commit() must come last: it alone writes out the remainder and,
 * for a temporary file, gives it the final name. Failures are thrown as output_failure, and the
 * destructor then clears up whatever was not committed.
 */
#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tools {
namespace {

constexpr std::size_t buffer_limit = 1 << 16;

std::string reason(int error) { return std::strerror(error); }

}  // namespace

output_file::output_file(std::string path) : final_path(std::move(path)) {
  if (final_path == "-") {
    to_standard_output = true;
    fd = STDOUT_FILENO;
    return;
  }
  // Host: a device or a pipe (/dev/null, a named pipe) is written as it is: renaming a
  // file over it would replace it.
  struct stat st {};
  // A name that does not exist yet fails stat() and goes on to the temporary file, as a regular
  // file does.
  if (stat(final_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) throw output_failure("cannot write " + final_path + ": a folder");
    fd = open(final_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw output_failure("cannot write " + final_path + ": " + reason(errno));
    direct = true;
    return;
  }
  std::string pattern = final_path + ".tmp-XXXXXX";
  fd = mkstemp(pattern.data());
  if (fd < 0) throw output_failure("cannot write " + final_path + ": " + reason(errno));
  temporary_path = pattern;
  // mkstemp makes the file private; a capture is an ordinary file.
  const mode_t mask = umask(0);
  umask(mask);
  // The mask can be read only by setting it, hence the two umask() calls above. With a mask of 022
  // the file gets mode 0644.
  fchmod(fd, 0666 & ~mask);
}

output_file::~output_file() {
  // Standard output is not this object's to close. Without a commit, bytes still in the buffer are
  // dropped, not written.
  if (committed || to_standard_output) return;
  if (fd >= 0) close(fd);
  if (!direct) unlink(temporary_path.c_str());
}

void output_file::fail(const char* what, int error) {
  throw output_failure(std::string(what) + " " +
                       (to_standard_output ? "standard output" : final_path) + ": " +
                       reason(error));
}

void output_file::flush() {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // write() may take fewer bytes than offered, so the loop goes on from what was done. The :: is
    // needed because the member write() hides the system call.
    const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      buffer.clear();
      fail("cannot write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
  buffer.clear();
}

void output_file::write(const void* bytes, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  buffer.insert(buffer.end(), p, p + count);
  if (buffer.size() >= buffer_limit) flush();
}

void output_file::commit() {
  flush();
  if (to_standard_output) {
    committed = true;
    return;
  }
  const int descriptor = fd;
  // Cleared before close() so that, if it fails, the destructor does not close the same number
  // again but still removes the temporary file.
  fd = -1;
  if (close(descriptor) != 0) fail("cannot write", errno);
  if (direct) {
    committed = true;
    return;
  }
  if (rename(temporary_path.c_str(), final_path.c_str()) != 0) fail("cannot rename to", errno);
  committed = true;
}

void write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  output_file file(path);
  file.write(bytes);
  file.commit();
}

void prepare_folder(const std::string& path) {
  // An existing name is accepted here even if it is a file; the stat() below sorts that out. Only
  // the last folder of the path is created, so its parent must exist.
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    throw output_failure("cannot create folder " + path + ": " + reason(errno));
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw output_failure("not a folder: " + path);
  // A trial file tells more than access() (root passes access() on a read-only mount).
  std::string probe = path + "/.probe-XXXXXX";
  const int descriptor = mkstemp(probe.data());
  if (descriptor < 0)
    throw output_failure("cannot write into folder " + path + ": " + reason(errno));
  close(descriptor);
  unlink(probe.c_str());
}

std::string absolute_path(const std::string& path) {
  if (path.empty() || path == "-" || path.front() == '/') return path;
  std::string here(4096, '\0');
  if (!getcwd(here.data(), here.size())) return path;
  here.resize(std::strlen(here.c_str()));
  return here + "/" + path;
}

}  // namespace tools
