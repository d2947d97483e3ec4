#pragma once
// Where the capture tool's outputs go: folders of frames, and names made absolute before
// the run changes into the data folder.
#include <string>

namespace tools {

// A folder to write frames into: created when missing, checked for writing.
void prepare_folder(const std::string& path);

// PATH made absolute against the current folder. Throws platform::output_failure when
// the current folder no longer exists, so that a relative name is never resolved later
// against another folder.
std::string absolute_path(const std::string& path);

}  // namespace tools
