// The timeline: a jump is a new run from the start, unseen, with the logged keys before
// the moment; what it shows is the frame korvan-record --until records then. A presenter
// driven in-process serves the live timeline as the window and the terminal do, and each
// frame it is handed is compared with build/korvan-record's PNG of that moment.
#include "platform/timeline.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "fixtures.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"
#include "platform/frame_render.h"

namespace {

namespace fs = std::filesystem;
using machine::dots;
using platform::timeline_action;

constexpr dots refresh = machine::dots_per_refresh;
constexpr dots second = machine::dots_per_second;

const platform::program five{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
const platform::program four{"korvan4", "korvan4", korvan4::identity(), korvan4::run};

struct rgb_frame {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  friend bool operator==(const rgb_frame&, const rgb_frame&) = default;
};

rgb_frame rgb_of(const display::display_state& state, dots time) {
  const platform::native_frame native = platform::render_native(state, time);
  rgb_frame out{native.width, native.height, {}};
  for (std::uint8_t index : native.indices) {
    const platform::rgb8 c = native.palette[index];
    out.rgb.insert(out.rgb.end(), {c.red, c.green, c.blue});
  }
  return out;
}

rgb_frame read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  rgb_frame out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr);
  return out;
}

std::string seconds_text(dots t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9f", machine::to_seconds(t));
  return text;
}

// A folder for the recorder's output, removed at exit.
const fs::path& recordings_folder() {
  static const struct folder {
    fs::path path;
    folder() {
      std::string pattern = (fs::temp_directory_path() / "korvan-timeline-XXXXXX").string();
      path = mkdtemp(pattern.data());
    }
    ~folder() { fs::remove_all(path); }
  } made;
  return made.path;
}

// The frame `korvan-record PROGRAM --until T` ends with, with the same keys: its one PNG
// from --from T.
rgb_frame recorded(const platform::program& p, const fs::path& data, dots t,
                   const platform::key_log& keys = {}) {
  const fs::path out = recordings_folder() / "recorded";
  fs::remove_all(out);
  std::string command = std::string(KORVAN_BUILD_DIR) + "/korvan-record " + p.name + " --data " +
                        data.string() + " --png " + out.string() + " --from " + seconds_text(t) +
                        " --until " + seconds_text(t);
  for (const platform::logged_key& key : keys)
    command += " --key " + seconds_text(key.time) + ":" +
               std::to_string(static_cast<unsigned char>(key.key[0]));
  command += " >/dev/null 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return read_png(out / "000000.png");
}

// What a viewer does at each frame the timeline hands over: true to go on (after asking
// for a moment, carry_out()'s answer), false to end the run.
struct arrival {
  dots time;
  bool paused;
  bool ended;
  rgb_frame frame;
};
using next_request = std::function<bool(const arrival&)>;

// The presenter a viewer drives: it shows nothing, keeps no pace and types the keys of
// its script at their virtual times.
struct scripted_presenter final : platform::presenter {
  next_request after_arrival;
  std::vector<arrival> arrivals;
  std::vector<std::pair<dots, std::string>> keys_to_type;  // in order of time
  std::size_t typed = 0;
  // A moment asked for while the run plays, at the first refresh at or after a time.
  std::optional<std::pair<dots, dots>> jump_while_playing;
  bool done = false;

  void present(const display::display_state&, dots refresh_time) override {
    while (typed < keys_to_type.size() && keys_to_type[typed].first <= refresh_time)
      platform::type_key(keys_to_type[typed++].second);
    if (jump_while_playing && jump_while_playing->first <= refresh_time) {
      const dots to = jump_while_playing->second;
      jump_while_playing.reset();
      platform::ask_moment(to, false);
      platform::carry_out();
    }
  }
  void pump() override {
    if (done) services::end_program();
  }
  void show_moment(const display::display_state& state, dots time, bool paused) override {
    arrived({time, paused, false, rgb_of(state, time)});
  }
  void finish(const display::display_state& state) override {
    if (done) return;
    const dots now = machine::virtual_now();
    arrived({now, false, true, rgb_of(state, now)});
  }
  void arrived(arrival a) {
    arrivals.push_back(std::move(a));
    if (!after_arrival || !after_arrival(arrivals.back())) done = true;
  }
};

// ---- Data ---------------------------------------------------------------------------

const fs::path bundled = fs::path(KORVAN_BUILD_DIR) / "data";

std::string picture(int seed) {
  std::vector<std::uint8_t> pixels(64000);
  for (std::size_t k = 0; k < pixels.size(); ++k)
    pixels[k] = static_cast<std::uint8_t>(k / 320 * 3 + k % 320 / 7 + seed);
  return fixtures::picture_file(pixels);
}
std::string numbers(int count, int seed) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += std::to_string((i * 7 + seed) % 251 + 1) + ((i + 1) % 12 == 0 ? "\r\n" : ",");
  return text;
}

// Small data of the test's own, in the folder it makes.
fs::path write_fixture_data(const fs::path& folder) {
  fs::create_directories(folder);
  int seed = 0;
  for (const char* name :
       {"ovntro1.pic", "ovntro.pic", "descene1.pic", "loading.pic", "scape.pic", "later.pic"})
    fixtures::write_file(folder / name, picture(seed += 37));
  fixtures::write_file(folder / "korvan5.scr", numbers(12 * 40, 5));
  fixtures::write_file(folder / "korvan4.txt", numbers(12 * 60, 9));
  std::string map;
  for (int k = 0; k < 255; ++k)
    map += std::to_string(k % 64 * 4) + "," + std::to_string(k / 4 * 4) + "," +
           std::to_string(252 - k % 61 * 4) + "\r\n";
  fixtures::write_file(folder / "ice.map", map);
  return folder;
}

// The program run live on the timeline in data, from start, driven by the presenter.
int run_live(const platform::program& p, const fs::path& data, scripted_presenter& shown,
             dots start = 0) {
  const fs::path previous = fs::current_path();
  fs::current_path(data);
  const int status = platform::run_on_timeline(p, shown, {.output_redirected = true}, start);
  fs::current_path(previous);
  return status;
}

// A moment in the middle of every chapter, one just before its end, and one past the end.
std::vector<dots> moments_in_every_phase(const platform::program& p, const fs::path& data) {
  const fs::path previous = fs::current_path();
  fs::current_path(data);
  const platform::chapter_table table = platform::find_chapters(p, {});
  fs::current_path(previous);
  std::vector<dots> moments;
  for (std::size_t i = 0; i < table.chapters.size(); ++i) {
    const dots end = i + 1 < table.chapters.size() ? table.chapters[i + 1].start : table.length;
    moments.push_back((table.chapters[i].start + end) / 2);
  }
  moments.push_back(table.length - 3);
  moments.push_back(table.length + 7 * second);
  return moments;
}

// From a start past T, back to T, a step back, and forward to T again: each frame is the
// one korvan-record --until records then.
void expect_jumps_land_exactly(const platform::program& p, const fs::path& data) {
  for (const dots t : moments_in_every_phase(p, data)) {
    SCOPED_TRACE(std::string(p.name) + " at " + seconds_text(t) + " s in " + data.string());
    const dots later = t + 5 * second;
    scripted_presenter shown;
    int step = 0;
    shown.after_arrival = [&](const arrival&) {
      switch (step++) {
        case 0:
          platform::ask_moment(t, false);  // a jump back
          break;
        case 1:
          platform::ask(timeline_action::step_back, true);
          break;
        case 2:
          platform::ask_moment(t, true);  // a jump forward, paused
          break;
        default:
          return false;
      }
      return platform::carry_out();
    };
    run_live(p, data, shown, later);
    ASSERT_FALSE(shown.arrivals.empty());
    const arrival& first = shown.arrivals[0];
    EXPECT_EQ(first.frame, recorded(p, data, later)) << "the start past T";
    if (shown.arrivals.size() == 1) {
      // Past the end: the screen the program leaves, from which no jump goes further.
      EXPECT_TRUE(first.ended);
      EXPECT_EQ(first.frame, recorded(p, data, t));
      continue;
    }
    const bool at_start = platform::moment_of(t) == 0;
    ASSERT_EQ(shown.arrivals.size(), at_start ? 2u : 4u);
    EXPECT_EQ(shown.arrivals[1].time, platform::moment_of(t));
    EXPECT_EQ(shown.arrivals[1].frame, recorded(p, data, t)) << "the jump back";
    if (at_start) continue;  // no step back before the start
    EXPECT_EQ(shown.arrivals[2].time, platform::moment_of(t) - refresh);
    EXPECT_TRUE(shown.arrivals[2].paused);
    EXPECT_EQ(shown.arrivals[2].frame, recorded(p, data, platform::moment_of(t) - refresh))
        << "the step back";
    EXPECT_EQ(shown.arrivals[3].frame, recorded(p, data, t)) << "the jump forward";
  }
}

}  // namespace

TEST(Timeline, JumpsOnTheBundledDataShowWhatTheRecorderRecords) {
  expect_jumps_land_exactly(five, bundled);
  expect_jumps_land_exactly(four, bundled);
}

TEST(Timeline, JumpsOnSmallDataShowWhatTheRecorderRecords) {
  const fixtures::scratch_folder folder;
  const fs::path data = write_fixture_data(folder.path / "data");
  expect_jumps_land_exactly(five, data);
  expect_jumps_land_exactly(four, data);
}

// korvan4's scroller ends after its pass when Esc comes. A jump back before the Esc typed
// drops it from the log, and the run goes on as if it had never come; a jump back to after
// it keeps it. Each frame is the recorder's with the keys left.
TEST(Timeline, AnEscBeforeTheMomentIsKeptAndOneAfterItIsGone) {
  const dots start = 3 * second, esc = 4 * second, late = 9 * second;
  for (const bool back_before_esc : {true, false}) {
    SCOPED_TRACE(back_before_esc ? "back before the Esc" : "back to after the Esc");
    const dots back_to = back_before_esc ? 3 * second + second / 2 : 6 * second;
    scripted_presenter shown;
    shown.keys_to_type = {{esc, "\x1b"}};
    shown.jump_while_playing = {{late, back_to}};
    platform::key_log log_at_return;
    int step = 0;
    shown.after_arrival = [&](const arrival&) {
      // The start plays on; at the moment jumped back to, on to the late one; then the end.
      if (step++ == 0) return true;
      if (step != 2) return false;
      log_at_return = platform::logged_keys();
      platform::ask_moment(late, false);
      return platform::carry_out();
    };
    run_live(four, bundled, shown, start);
    ASSERT_EQ(shown.arrivals.size(), 3u);
    EXPECT_EQ(shown.arrivals[0].frame, recorded(four, bundled, start));
    if (back_before_esc) {
      EXPECT_TRUE(log_at_return.empty());
    } else {
      ASSERT_EQ(log_at_return.size(), 1u);
      EXPECT_EQ(log_at_return[0].key, "\x1b");
      EXPECT_GE(log_at_return[0].time, esc);
      EXPECT_LT(log_at_return[0].time, esc + refresh);
    }
    EXPECT_EQ(shown.arrivals[1].frame, recorded(four, bundled, back_to, log_at_return));
    EXPECT_EQ(shown.arrivals[2].frame, recorded(four, bundled, late, log_at_return));
    // The Esc makes a difference at the late moment: the scroller has ended with it.
    const platform::key_log with_esc = {{esc, "\x1b"}};
    EXPECT_EQ(shown.arrivals[2].frame == recorded(four, bundled, late, with_esc), !back_before_esc);
  }
}

// The chapters: every phase of both programs found on the bundled data, in order, named
// as the table names them; Page Down from the start goes through them one by one and
// Page Up comes back, each frame the recorder's at the chapter's start.
TEST(Timeline, ChaptersAreThePhasesInOrderAndPageKeysGoThroughThem) {
  for (const platform::program* p : {&five, &four}) {
    SCOPED_TRACE(p->name);
    const fs::path previous = fs::current_path();
    fs::current_path(bundled);
    const platform::chapter_table table = platform::find_chapters(*p, {});
    fs::current_path(previous);
    const auto phases = platform::phases_of(*p);
    ASSERT_EQ(table.chapters.size(), phases.size());
    for (std::size_t i = 0; i < phases.size(); ++i) {
      EXPECT_STREQ(table.chapters[i].name, phases[i].name);
      EXPECT_EQ(table.chapters[i].start % refresh, 0);
      if (i > 0) {
        EXPECT_GT(table.chapters[i].start, table.chapters[i - 1].start);
      }
    }
    EXPECT_GT(table.length, table.chapters.back().start);

    scripted_presenter shown;
    std::size_t downs = 0;
    shown.after_arrival = [&](const arrival& a) {
      if (a.ended) return false;
      if (downs + 1 < table.chapters.size()) {
        ++downs;
        platform::ask(timeline_action::next_chapter, false);
      } else if (downs++ == table.chapters.size() - 1) {
        platform::ask(timeline_action::previous_chapter, false);  // within a second of it
      } else {
        return false;
      }
      return platform::carry_out();
    };
    run_live(*p, bundled, shown);
    ASSERT_EQ(shown.arrivals.size(), table.chapters.size() + 1);
    EXPECT_EQ(shown.arrivals[0].time, 0);
    for (std::size_t i = 1; i < table.chapters.size(); ++i) {
      EXPECT_EQ(shown.arrivals[i].time, table.chapters[i].start);
      EXPECT_EQ(shown.arrivals[i].frame, recorded(*p, bundled, table.chapters[i].start));
    }
    const std::size_t last = table.chapters.size() - 1;
    EXPECT_EQ(shown.arrivals.back().time, table.chapters[last - 1].start);
  }
}

namespace {

struct tool_result {
  int status;
  std::string err;
};

// A command in a folder, standard input closed and standard error kept.
tool_result run_in(const fs::path& folder, const std::string& command) {
  const fs::path err = recordings_folder() / "err.txt";
  const std::string line =
      "cd " + folder.string() + " && " + command + " >/dev/null 2>" + err.string() + " </dev/null";
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fixtures::read_file(err)};
}

tool_result record(const std::string& arguments) {
  return run_in(bundled, std::string(KORVAN_BUILD_DIR) + "/korvan-record " + arguments);
}

std::vector<std::string> frame_files(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".png") files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  return files;
}

// frames.txt's lines of frames: number, seconds, dots.
std::vector<std::string> frame_times(const fs::path& folder) {
  std::vector<std::string> times;
  std::istringstream lines(fixtures::read_file(folder / "frames.txt"));
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("#")) times.push_back(line.substr(line.find(' ') + 1));
  return times;
}

}  // namespace

// --from A: the frame files are the whole run's from the frame at A on, numbered from
// 000000; the GIF lasts from A to --until; past the end, the screen the program leaves.
TEST(Timeline, FromBeginsEveryOutputAtTheMoment) {
  const fs::path out = recordings_folder();
  fs::remove_all(out / "whole");
  fs::remove_all(out / "part");
  ASSERT_EQ(record("korvan5 --until 3 --png " + (out / "whole").string()).status, 0);
  const tool_result part = record("korvan5 --from 2.5 --until 3 --png " + (out / "part").string() +
                                  " --gif " + (out / "part.gif").string());
  ASSERT_EQ(part.status, 0) << part.err;
  const std::vector<std::string> whole_files = frame_files(out / "whole");
  const std::vector<std::string> part_files = frame_files(out / "part");
  const std::size_t first = static_cast<std::size_t>(platform::moment_of(2.5 * second) / refresh);
  ASSERT_EQ(part_files.size(), whole_files.size() - first);
  EXPECT_EQ(part_files.front(), "000000.png");
  const std::vector<std::string> whole_times = frame_times(out / "whole");
  EXPECT_EQ(
      frame_times(out / "part"),
      std::vector<std::string>(whole_times.begin() + static_cast<long>(first), whole_times.end()));
  for (std::size_t i = 0; i < part_files.size(); ++i)
    ASSERT_EQ(fixtures::read_file(out / "part" / part_files[i]),
              fixtures::read_file(out / "whole" / whole_files[first + i]))
        << part_files[i];
  EXPECT_NE(part.err.find("part.gif: "), std::string::npos);
  EXPECT_NE(part.err.find(", 0.50 s long"), std::string::npos) << part.err;

  // Past the end: the last screen of the whole run.
  fs::remove_all(out / "whole");
  fs::remove_all(out / "late");
  ASSERT_EQ(record("korvan4 --png " + (out / "whole").string()).status, 0);
  ASSERT_EQ(record("korvan4 --from 500 --png " + (out / "late").string()).status, 0);
  ASSERT_EQ(frame_files(out / "late").size(), 1u);
  EXPECT_EQ(fixtures::read_file(out / "late/000000.png"),
            fixtures::read_file(out / "whole" / frame_files(out / "whole").back()));
}

// Times that are none (negative, empty, not decimal) and --from after --until are
// mistakes in how a tool is started: status 2 and a line that says so.
TEST(Timeline, BadTimesForFromAndStartEndWithStatusTwo) {
  for (const char* arguments : {"--from -1", "--from=", "--from", "--from 1e3", "--from x",
                                "--from 0x1", "--from 2 --until 1", "--from 1:2"}) {
    const tool_result run = record(std::string("korvan5 ") + arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_TRUE(run.err.starts_with("korvan-record: ")) << arguments << ": " << run.err;
  }
  EXPECT_EQ(record("korvan5 --from 1 --until 1").status, 0);
  EXPECT_EQ(record("korvan5 --from=.5 --until 1.").status, 0);

  for (const char* program : {"korvan5", "korvan4"}) {
    const std::string run_program =
        "KORVAN_PRESENTER=none " + std::string(KORVAN_BUILD_DIR) + "/" + program + " ";
    for (const char* arguments : {"--start -1", "--start=", "--start", "--start 1e3", "--start x",
                                  "--start=-0.5", "extra --start 2,5"}) {
      const tool_result run = run_in(bundled, run_program + arguments);
      EXPECT_EQ(run.status, 2) << program << " " << arguments;
      EXPECT_NE(run.err.find(std::string(program) + ": bad time for --start: '"), std::string::npos)
          << program << " " << arguments << ": " << run.err;
    }
    // A good time, and anything else still ignored.
    EXPECT_EQ(run_in(bundled, run_program + "--start 2.5 --fast extra").status, 0) << program;
    EXPECT_EQ(run_in(bundled, run_program + "--start=100").status, 0) << program;
  }
}
