#include "tools/recorder_output.h"

#include <sys/stat.h>

#include <cstdio>

namespace tools {
namespace {

std::string readable_size(long long bytes) {
  char text[32];
  if (bytes < 1000 * 1000)
    std::snprintf(text, sizeof text, "%.1f KB", bytes / 1e3);
  else if (bytes < 1000LL * 1000 * 1000)
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
  return text;
}

}  // namespace

std::string pictures_summary(const std::string& path, double seconds, long pictures,
                             const run_figures& run) {
  struct stat st {};
  const std::string size =
      path != "-" && stat(path.c_str(), &st) == 0 ? readable_size(st.st_size) + ", " : "";
  char figures[128];
  std::snprintf(figures, sizeof figures, "%.2f s long, %ld frames, recorded at %.1fx real time",
                seconds, pictures, run.speed);
  return path + ": " + size + figures;
}

}  // namespace tools
