#pragma once
// Where a program finds its data files. The programs read them from the current folder;
// started in a folder that holds none of them, they play the bundled data instead, and
// a folder that holds only some is named with what it lacks.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The files a program reads, in the order it opens them; empty for a name of no program.
const std::vector<std::string>& data_files_of(std::string_view program_name);

// The folder of the running executable; empty when it cannot be known.
std::string folder_of_executable();

// The bundled data of a program: the first of the data folder beside the executable (a
// build tree), the installed one as seen from the executable (a package unpacked
// anywhere) and the installed one, that holds all of the program's files as readable
// files; empty when none does.
std::string bundled_data_folder(std::string_view program_name);

// The files of `files` that `folder` lacks: no entry at all under the name.
std::vector<std::string> files_missing_from(const std::string& folder,
                                            const std::vector<std::string>& files);

// The line that names what `folder` lacks of the program's files, and where the bundled
// ones are; empty when it lacks nothing.
std::string lacking_data_line(std::string_view program_name, const std::string& folder,
                              const std::string& bundled);

// What a start in `here` comes to: the folder to run in (empty: stay), and the one line
// for standard error (empty: nothing to say).
struct data_folder_choice {
  std::string run_in;
  std::string line;
};
data_folder_choice choose_data_folder(std::string_view program_name, const std::string& here,
                                      const std::string& bundled);

// The choice made for the current folder, carried out: the folder entered when the
// bundled data is played, the line written on standard error.
void enter_data_folder(std::string_view program_name);

}  // namespace platform
