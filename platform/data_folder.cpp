/*
 * Decides which folder a program reads its data files from, and enters it. enter_data_folder takes
 * the current folder and the first complete bundled folder and hands both to choose_data_folder,
 * which only decides; the change of folder and the message happen back in enter_data_folder. The
 * table of file names drives all of this, so a program without an entry there is left where it is.
 * Two tests of presence are used: a bundled folder needs readable regular files, while the current
 * folder needs just an entry under each name.
 */
#include "platform/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/build_info.h"
#include "platform/printable.h"

namespace platform {
namespace {

struct program_files {
  std::string_view program;
  std::vector<std::string> files;
};

const std::vector<program_files>& every_program_files() {
  static const std::vector<program_files> table{
      {"korvan5", {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic", "korvan5.scr"}},
      {"korvan4", {"ice.map", "scape.pic", "korvan4.txt", "later.pic"}},
  };
  return table;
}

bool is_readable_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// Anything under the name counts: a link, a device or a pipe is the program's to open.
bool has_entry(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Gives two spellings of one folder the same text, so they can be compared: /a/b/../data becomes
// /a/data when no links are involved. If it cannot be resolved, the folder is returned as given.
std::string same_folder_form(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, error);
  return error ? folder : canonical.string();
}

}  // namespace

const std::vector<std::string>& data_files_of(std::string_view program_name) {
  // Static, so the reference returned for an unknown name stays valid after the call.
  static const std::vector<std::string> none;
  for (const program_files& entry : every_program_files())
    if (entry.program == program_name) return entry.files;
  return none;
}

std::string folder_of_executable() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().string();
}

std::vector<std::string> files_missing_from(const std::string& folder,
                                            const std::vector<std::string>& files) {
  std::vector<std::string> missing;
  for (const std::string& name : files)
    if (!has_entry(folder + "/" + name)) missing.push_back(name);
  return missing;
}

std::string bundled_data_folder(std::string_view program_name) {
  const std::vector<std::string>& files = data_files_of(program_name);
  if (files.empty()) return {};
  std::vector<std::string> candidates;
  if (const std::string beside = folder_of_executable(); !beside.empty()) {
    candidates.push_back(beside + "/data");
    candidates.push_back(beside + "/" + build_info::installed_data_from_executables);
  }
  candidates.push_back(build_info::installed_data_folder);
  for (const std::string& folder : candidates) {
    // A folder that lacks even one file is passed over whole; files are not gathered from several
    // candidates.
    const bool complete = std::all_of(files.begin(), files.end(), [&](const std::string& name) {
      return is_readable_file(folder + "/" + name);
    });
    if (complete) return same_folder_form(folder);
  }
  return {};
}

std::string lacking_data_line(std::string_view program_name, const std::string& folder,
                              const std::string& bundled) {
  const std::vector<std::string>& files = data_files_of(program_name);
  const std::vector<std::string> missing = files_missing_from(folder, files);
  if (missing.empty()) return {};
  const std::string name(program_name);
  // For korvan4 in /x with just ice.map missing, the line begins "korvan4: /x lacks ice.map"; with
  // all four missing it lists them as "none of its data files".
  std::string line = missing.size() == files.size()
                         ? name + ": none of its data files (" + joined(files) + ") is in " + folder
                         : name + ": " + folder + " lacks " + joined(missing);
  const std::string bundled_form = bundled.empty() ? "" : same_folder_form(bundled);
  if (bundled_form.empty()) return line + ", and no bundled data is found";
  // The folder looked at is the bundled one itself, so pointing the user to it would not help.
  if (bundled_form == same_folder_form(folder)) return line;
  return line + "; the bundled data files are in " + bundled_form;
}

data_folder_choice choose_data_folder(std::string_view program_name, const std::string& here,
                                      const std::string& bundled) {
  const std::vector<std::string>& files = data_files_of(program_name);
  const std::vector<std::string> missing = files_missing_from(here, files);
  if (missing.empty()) return {};
  // Only a folder with none of the files is swapped for the bundled one. With some present, run_in
  // stays empty and the line just names what is missing.
  if (missing.size() == files.size() && !bundled.empty()) {
    const std::string bundled_form = same_folder_form(bundled);
    return {bundled_form, std::string(program_name) + ": no data files in " + here +
                              "; playing the bundled data in " + bundled_form};
  }
  return {"", lacking_data_line(program_name, here, bundled)};
}

// Host: the programs read their files from the current folder, as they did; one started
// where none of them is (a shell's home, /) plays the bundled data instead of a run of
// reports, and says so; a folder with only some is left as it is, and named.
void enter_data_folder(std::string_view program_name) {
  if (data_files_of(program_name).empty()) return;
  std::error_code error;
  const std::string here = std::filesystem::current_path(error).string();
  if (error) return;
  const data_folder_choice choice =
      choose_data_folder(program_name, here, bundled_data_folder(program_name));
  // An empty run_in means to stay. When the folder cannot be entered, this message replaces
  // choice.line, which would claim that the bundled data is being played.
  if (!choice.run_in.empty() && chdir(choice.run_in.c_str()) != 0) {
    std::fprintf(stderr,
                 "%.*s: no data files in %s, and the bundled data in %s cannot be entered\n",
                 static_cast<int>(program_name.size()), program_name.data(),
                 printable(here).c_str(), printable(choice.run_in).c_str());
    return;
  }
  if (!choice.line.empty()) std::fprintf(stderr, "%s\n", printable(choice.line).c_str());
}

}  // namespace platform
