// The clip key's parts: the range of what was just seen, korvan-record's command for it,
// the user's videos folder, the length setting, and the child that makes the clip
// (played here by small scripts of the test's own on PATH).
#include "platform/clip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "platform/build_info.h"
#include "platform/user_folders.h"

namespace {

namespace fs = std::filesystem;
using machine::dots;
constexpr dots second = machine::dots_per_second;

// An environment variable set for one test and put back after it.
struct set_variable {
  std::string name;
  // Empty when the variable was not set at all, so that the destructor unsets it again instead of
  // leaving it set to an empty string.
  std::optional<std::string> before;
  set_variable(const char* variable, const char* value) : name(variable) {
    // The old value is copied before the change below, because setenv and unsetenv may invalidate
    // the text that getenv points to.
    if (const char* old = std::getenv(variable)) before = old;
    if (value)
      setenv(variable, value, 1);
    else
      unsetenv(variable);
  }
  ~set_variable() {
    if (before)
      setenv(name.c_str(), before->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(Clip, TheRangeIsTheLastSecondsSeenNeverBeforeTheStart) {
  const platform::key_log keys = {{1 * second, "\x1b"}, {5 * second, "a"}, {12 * second, "b"}};
  const platform::clip_range early =
      platform::clip_of_moment("korvan4", "/data", 3 * second, 10 * second, keys);
  // 3 s less the 10 s length would be -7 s, so the range is cut to begin at 0.
  EXPECT_EQ(early.from, 0);
  EXPECT_EQ(early.until, 3 * second);
  // The keys at 5 s and 12 s come after the moment at 3 s and are left out.
  EXPECT_EQ(early.keys, (platform::key_log{{1 * second, "\x1b"}}));
  const platform::clip_range late =
      platform::clip_of_moment("korvan5", "/data", 30 * second, 10 * second, keys);
  EXPECT_EQ(late.from, 20 * second);
  // The keys before the range stay: the run up to it needs them.
  EXPECT_EQ(late.keys, keys);
}

TEST(Clip, TheCommandTypesEveryKeyAtItsDot) {
  // The extra 12345 dots put the key off a whole second: they print as .000490367, so the nine
  // decimals have to carry single dots.
  const dots esc_at = 3 * second + 12345;
  // The second key is two bytes beginning with a zero byte. Its length is given because a string
  // built from the bare literal would end at that zero and be empty.
  const platform::clip_range range{
      "korvan4",
      "/usr/share/korvan/data",
      2 * second,
      12 * second,
      {{esc_at, "\x1b"}, {5 * second, std::string("\0\x4b", 2)}, {7 * second, "8"}}};
  const std::vector<std::string> words = platform::clip_arguments(range, "/v/k.mp4");
  // Key bytes are written in decimal: 0x1b as 027, the character 8 as 056, and the two-byte key as
  // 0,75.
  EXPECT_EQ(words, (std::vector<std::string>{
                       "korvan4", "--data", "/usr/share/korvan/data", "--from", "2.000000000",
                       "--until", "12.000000000", "--key", "3.000490367:027", "--key",
                       "5.000000000:0,75", "--key", "7.000000000:056", "--video", "/v/k.mp4"}));
  // The printed time reads back as the same dot.
  EXPECT_EQ(platform::seconds_of("3.000490367"), esc_at);
  // A word with a space or an apostrophe is put in single quotes, and the apostrophe itself closes
  // the quotes, is escaped and opens them again. Colons and commas need no quotes.
  EXPECT_EQ(platform::shell_command("/opt/my tools/korvan-record", {"korvan4", "it's", "a:b,c"}),
            "'/opt/my tools/korvan-record' korvan4 'it'\\''s' a:b,c");
}

TEST(Clip, TheLengthComesFromTheSettingOrIsTenSeconds) {
  // A refused value gives the default length and is not cut to a limit: 4000 yields 10 s, as do
  // zero, a negative number, an exponent and a word.
  const struct {
    const char* value;
    dots length;
  } cases[] = {{nullptr, 10 * second}, {"", 10 * second},     {"2.5", 5 * second / 2},
               {"30", 30 * second},    {"0", 10 * second},    {"-3", 10 * second},
               {"1e3", 10 * second},   {"4000", 10 * second}, {"ten", 10 * second}};
  for (const auto& c : cases) {
    // Made anew in each round, so the variable is put back before the next case sets it.
    const set_variable set(platform::clip_seconds_variable, c.value);
    EXPECT_EQ(platform::clip_length(), c.length) << (c.value ? c.value : "unset");
  }
}

TEST(UserFolders, TheVideosFolderAsTheDesktopNamesIt) {
  fixtures::scratch_folder folder;
  const fs::path home = fs::current_path();
  const set_variable set_home("HOME", home.c_str());
  // This folder does not exist yet, so the first lookups find no user-dirs.dirs and cannot pick up
  // the one of whoever runs the test.
  const set_variable config("XDG_CONFIG_HOME", (home / "config").c_str());
  {
    const set_variable videos("XDG_VIDEOS_DIR", "/srv/films");
    EXPECT_EQ(platform::user_folder("VIDEOS", "Videos"), "/srv/films");
  }
  // Unset for the rest of the test, since a value from the environment would win over both the
  // file and the default folder.
  const set_variable videos("XDG_VIDEOS_DIR", nullptr);
  EXPECT_EQ(platform::user_folder("VIDEOS", "Videos"), home / "Videos");
  fs::create_directories(home / "config");
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // next lookup reads it.
  std::ofstream(home / "config/user-dirs.dirs")
      << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
  EXPECT_EQ(platform::user_folder("VIDEOS", "Videos"), home / "Filme");
  EXPECT_EQ(platform::user_folder("PICTURES", "Pictures"), home / "Bilder");
}

// A stand-in for korvan-record on PATH: a script that does what the test says with the
// file after --video.
void write_recorder(const fs::path& folder, const std::string& body) {
  fs::create_directories(folder);
  const fs::path script = folder / "korvan-record";
  // The empty loop runs through the script's arguments and leaves the final one in $last. That is
  // the clip's file, because --video and its path end the command.
  std::ofstream(script) << "#!/bin/sh\nfor last; do :; done\n" << body << "\n";
  fs::permissions(script, fs::perms::owner_all);
}

// Polls the job up to 500 times, 10 ms apart, so a child that hangs fails the comparison after
// about 5 s instead of blocking the test.
std::string outcome_of(platform::clip_job& job) {
  for (int i = 0; i < 500; ++i) {
    if (const std::optional<std::string> line = platform::clip_outcome(job)) return *line;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "no outcome";
}

TEST(Clip, TheChildMakesTheClipOrSaysWhyNot) {
  fixtures::scratch_folder folder;
  const fs::path here = fs::current_path();
  const set_variable videos("XDG_VIDEOS_DIR", (here / "videos/new").c_str());
  const platform::clip_range range{"korvan4", here, 0, 5 * second, {}};
  std::string why_not;
  {
    write_recorder(here / "good", "echo made >\"$last\"");
    // PATH can be replaced entirely because the scripts name /bin/sh in full and use just what the
    // shell has built in.
    const set_variable path("PATH", ("relative:" + (here / "good").string()).c_str());
    std::optional<platform::clip_job> job = platform::start_clip(range, why_not);
    ASSERT_TRUE(job) << why_not;
    // The videos folder is made when it is missing.
    EXPECT_EQ(job->file.parent_path(), here / "videos/new");
    EXPECT_EQ(outcome_of(*job),
              "Clip saved as " + job->file.string() + "; made again by: " + job->command);
    EXPECT_TRUE(fs::exists(job->file));
    EXPECT_NE(job->command.find(" --video " + job->file.string()), std::string::npos);
  }
  {
    write_recorder(here / "full",
                   "echo 'korvan-record: cannot write it: No space left on device' >&2; exit 2");
    const set_variable path("PATH", (here / "full").c_str());
    std::optional<platform::clip_job> job = platform::start_clip(range, why_not);
    ASSERT_TRUE(job) << why_not;
    // The script's line on standard error becomes the reason shown, after its exit status of 2.
    EXPECT_EQ(outcome_of(*job),
              "No clip was made: korvan-record: cannot write it: No space left on device");
    EXPECT_FALSE(fs::exists(job->file));
  }
  {
    const fs::path installed =
        fs::path(platform::build_info::installed_bin_folder) / "korvan-record";
    // A copy there would be found whatever PATH says, so the failure below could not be brought
    // about. The skip leaves the test here, after the two cases above have run.
    if (fs::exists(installed)) GTEST_SKIP() << "an installed korvan-record is found: " << installed;
    // None on PATH, and a relative entry of PATH (the data folder) is never searched.
    write_recorder(here, "exit 0");
    // The script just written lies in the current folder, so searching "." would find it and
    // start_clip would succeed. The one absolute entry names a folder that was not created.
    const set_variable path("PATH", ("nowhere:.:" + (here / "empty").string()).c_str());
    EXPECT_FALSE(platform::start_clip(range, why_not));
    EXPECT_NE(why_not.find("korvan-record is not next to this program, on PATH or in"),
              std::string::npos)
        << why_not;
  }
}

}  // namespace
