#pragma once
// Where the capture tool's outputs go: folders of frames, and names made absolute before
// the run changes into the data folder.
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// A folder to write frames into: created when missing, checked for writing.
void prepare_folder(const std::string& path);

// PATH made absolute against the current folder. Throws platform::output_failure when
// the current folder no longer exists, so that a relative name is never resolved later
// against another folder.
std::string absolute_path(const std::string& path);

// One output as given: its option, its name (absolute, or "-" for standard output), and
// whether it is a folder of frames.
struct named_output {
  std::string_view option;
  std::string path;
  bool folder = false;
};

// Throws platform::output_failure before anything is written when outputs would land on
// one file or folder (the same name once resolved, or the same file under two names; a
// character device such as /dev/null may take several), or when "-" would write binary
// video onto a terminal.
void refuse_colliding_outputs(const std::vector<named_output>& outputs);

}  // namespace tools
