#pragma once
// "Clip what I just saw": the last seconds of the run on view written as an .mp4 into the
// videos folder. A run is deterministic, so the clip is made again from the key log by a
// korvan-record child process (the run up to the clip's start unseen and unpaced, the
// range encoded), while the run on screen goes on untouched; the command that makes the
// same clip again is told with the file.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/clock.h"
#include "platform/timeline.h"

namespace platform {

// How long a clip is: KORVAN_CLIP_SECONDS (decimal seconds above 0, at most an hour),
// else 10 seconds. A value that is not such a number is said once on standard error and
// the default is taken.
constexpr const char* clip_seconds_variable = "KORVAN_CLIP_SECONDS";
machine::dots clip_length();

// What the clip holds: the program in the data folder, the range, the keys of the run.
struct clip_range {
  std::string program;
  std::filesystem::path data_folder;
  machine::dots from = 0, until = 0;
  key_log keys;  // those before `until`; the run up to `from` needs them too
};

// The range of the last `length` of the run on view at `moment`, never before the start.
clip_range clip_of_moment(const std::string& program, const std::filesystem::path& data_folder,
                          machine::dots moment, machine::dots length, const key_log& keys);

// korvan-record's arguments (without the program's own path) that record the range into
// `file`: the program, --data, --from, --until, a --key for each key, --video.
std::vector<std::string> clip_arguments(const clip_range& range, const std::filesystem::path& file);

// A command line a shell runs as it is: each word quoted where it must be.
std::string shell_command(const std::filesystem::path& recorder,
                          const std::vector<std::string>& arguments);

// The korvan-record to make clips with: next to this executable, else on PATH, else the
// installed one; nullopt when there is none.
std::optional<std::filesystem::path> find_recorder();

// A clip being made by its child process.
struct clip_job {
  pid_t child = -1;
  int messages = -1;  // the read end of the child's standard error
  std::filesystem::path file;
  std::string command;
  std::string said;  // what the child said on standard error so far
};

// Starts the clip of the range into a new file of the videos folder ($XDG_VIDEOS_DIR,
// else user-dirs.dirs, else ~/Videos, made when missing), in a child process at a lower
// priority. Returns nullopt with the reason when it cannot start (no korvan-record, no
// videos folder).
std::optional<clip_job> start_clip(const clip_range& range, std::string& why_not);

// Looks whether the child is done, without waiting. Returns nullopt while it works;
// then the one line to tell: "Clip saved as FILE" and the command, or why no clip was
// made (korvan-record's own words). No partial file is ever left: korvan-record writes
// under a temporary name and renames the whole file.
std::optional<std::string> clip_outcome(clip_job& job);

// The clips of one presenter: the clip key starts one (a second key while one is made
// is told so), and every pump looks for a finished one. Each line for the viewer comes
// back to the presenter, which tells it on standard error (the terminal's after it gives
// the terminal back) and shows its first part for a moment in its title or bottom row.
struct clip_maker {
  std::optional<clip_job> job;
  // The clip key: what to tell ("Making a clip of ..." or why not).
  std::string clip_now();
  // The finished clip's line, once.
  std::optional<std::string> poll();
  // Waits for a clip under way when the run ends and tells its line.
  ~clip_maker();
};

// How long a clip's line stays in the title or the bottom row.
constexpr double clip_note_seconds = 4;
// The part of a line shown there: up to the command that makes the clip again.
std::string clip_note(const std::string& line);

}  // namespace platform
