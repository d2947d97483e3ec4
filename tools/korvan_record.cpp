// korvan-record: runs korvan5 or korvan4 on the virtual clock with the capture
// presenter instead of a window, as fast as the host computes it, and writes what the
// viewer saw as PNGs, text dumps, an animated GIF, a video file or a YUV4MPEG2 stream.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/build_info.h"
#include "platform/data_folder.h"
#include "platform/monitor_look.h"
#include "platform/output_file.h"
#include "platform/printable.h"
#include "platform/timeline.h"
#include "services/errors.h"
#include "tools/option_values.h"
#include "tools/output_paths.h"
#include "tools/recording.h"
#include "tools/video_writer.h"

namespace {

// The largest 4:3 output: sixteen times the pixels of 1024x768, a few hundred MB of
// pictures in flight.
constexpr int largest_side = 4096;
// More files than this, and the tool says so before it starts.
constexpr long many_files = 10000;

// The bundled data of the program (beside the tool in a build tree, else installed).
std::string default_data_folder(const std::string& program) {
  const std::string bundled = platform::bundled_data_folder(program);
  // An empty string is how bundled_data_folder reports that it found nothing; the installed path
  // from build_info then takes its place.
  return bundled.empty() ? platform::build_info::installed_data_folder : bundled;
}

// Joins the help texts in table order with nothing between them, so each text has to bring its own
// line ends.
std::string output_help() {
  std::string help;
  for (const tools::output_kind& kind : tools::output_kinds) help += kind.help;
  return help;
}

// The options of the outputs as a list for a sentence: "--gif, --video or --text".
std::string output_options() {
  std::string list;
  // The first item is tested before the last, so a list of one gets no separator; two items give
  // "a or b", three give "a, b or c".
  for (std::size_t i = 0; i < tools::output_kinds.size(); ++i)
    list += (i == 0                                ? ""
             : i + 1 == tools::output_kinds.size() ? " or "
                                                   : ", ") +
            std::string(tools::output_kinds[i].option);
  return list;
}

void print_help() {
  // The arguments after the text fill its conversions strictly in order: the outputs' help,
  // largest_side twice, the installed folder, the FFmpeg notice or an empty string, and many_files
  // as a long. An edit that moves a conversion must move its argument too, and a literal percent
  // sign has to be doubled.
  std::printf(
      "Usage: korvan-record PROGRAM [options]\n"
      "Runs PROGRAM (korvan5 or korvan4) on the virtual clock, as fast as this computer\n"
      "computes it, and records what it shows. Any outputs may be given together.\n"
      "\n"
      "%s"
      "\n"
      "  --size WxH        the size of the GIF and the videos (default 640x480, at most\n"
      "                    %dx%d; even for .mp4 and .webm). Pictures are enlarged with\n"
      "                    nearest neighbour by a whole factor, then brought to 4:3 in one\n"
      "                    linear step, so pixels stay sharp: an edge blends one pixel wide\n"
      "                    at most. Nothing is scaled by the encoder or the player.\n"
      "  --look vga|sharp  the look of the GIF, the still and the videos. vga: each line as the\n"
      "                    scanlines a VGA monitor traced (two for 200-line modes), with\n"
      "                    a beam and a faint glow; it needs two picture lines a scanline,\n"
      "                    800 lines for 400 scanlines (as --size 1280x960), else the\n"
      "                    picture is sharp and standard error says so once. sharp, the\n"
      "                    default: as --size says. Frame files stay the exact pictures.\n"
      "  --fps RATE        video frames a second, 1 to 1000: whole (60), decimal (12.5) or a\n"
      "                    fraction (30000/1001); 23.976, 29.97, 59.94 and 119.88 mean\n"
      "                    their exact fractions (N*1000/1001). Each frame is the newest\n"
      "                    refresh at its moment; by default one frame per refresh,\n"
      "                    70.086 a second\n"
      "  --blend           each video frame instead the mix of the refreshes on view\n"
      "                    within it, weighted by their time on view and mixed in linear\n"
      "                    light (as KORVAN_MOTION=smooth shows them live): with --fps 60\n"
      "                    the scrollers move evenly, with no jump of double distance ten\n"
      "                    times a second; a still picture stays exact. The GIF keeps\n"
      "                    exact frames; not with --look vga\n"
      "  --every-change    frame files (--png, --text) after every visible change: pixels,\n"
      "                    palette, text cells or the cursor differ from the frame before,\n"
      "                    instead of one frame per refresh. WARNING: korvan5's scroller\n"
      "                    changes the screen thousands of times a second, and a whole run\n"
      "                    writes more than 800,000 files. The GIF and the videos stay as\n"
      "                    they are.\n"
      "  --key TIME:KEY    type KEY at virtual TIME seconds (repeatable): a single\n"
      "                    character, a decimal code of two or three digits (27 is Esc),\n"
      "                    0,SCAN for an extended key, or a name: esc, enter, space, tab,\n"
      "                    backspace, up, down, left, right, f1 to f10\n"
      "  --until TIME      stop the run at virtual TIME seconds (decimal, as 12 or 2.5)\n"
      "  --from TIME       begin every output at virtual TIME seconds: the frame files are\n"
      "                    numbered from the last refresh at or before it (000000 is that\n"
      "                    frame, the frame korvan-record --until TIME ends with), the GIF\n"
      "                    and the videos start there. The run itself is made from the\n"
      "                    start, unseen before TIME, with every --key. A TIME past the\n"
      "                    end gives the screen the program leaves. At most --until.\n"
      "  --data DIR        run in DIR (default: the data folder next to this tool when there\n"
      "                    is one, else the installed data, %s)\n"
      "  --realtime        pace the run to the wall clock, as a window would\n"
      "  --threads N       threads for compressing PNGs and the GIF's pictures (default:\n"
      "                    one per core for PNGs, up to eight for the GIF); the video\n"
      "                    encoder always has four, so that its file is the same on every\n"
      "                    host\n"
      "  -h, --help, --version\n"
      "%s"
      "\n"
      "Without any output the run is made all the same, with a warning: the program's\n"
      "output and the summary still tell how it went.\n"
      "\n"
      "After the program's own end the GIF and the videos hold its last picture for 3\n"
      "seconds; a program that ends on a blank screen ends them where the screen went\n"
      "blank. Before a run that will write more than %ld files, a warning on standard\n"
      "error says how many.\n"
      "\n"
      "Keys come only from --key: standard input is never read. Standard output counts as\n"
      "redirected, so an error report never waits for a key. What the program prints goes\n"
      "to standard output unchanged; a summary of each output goes to standard error.\n"
      "Each file is written under a temporary name and renamed when complete; an output\n"
      "that is a symbolic link is written through to its target. The ordinary ending\n"
      "signals (INT, TERM, HUP, QUIT, XCPU, ALRM, USR1, USR2, PWR, VTALRM, PROF, IO)\n"
      "remove the temporary files and end the tool with status 128 + the signal's\n"
      "number. The exit status is the program's, or 2 for a bad option, an output that\n"
      "cannot be written, or too little memory.\n",
      output_help().c_str(), largest_side, largest_side,
      platform::build_info::installed_data_folder,
      tools::video_files_supported()
          ? ""
          : "\nThis korvan-record was built without FFmpeg's libraries: --video is not\n"
            "available (tools/install-dependencies installs them; then build again).\n",
      many_files);
}

// A mistake on the command line, kept apart from other errors so that main can add the hint to
// --help; both kinds end the tool with status 2.
struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the command line asked for. parse_options fills it, and record then changes it in place,
// making the data folder and the output names absolute.
struct options {
  std::string program;
  // Empty means that --data was not given and record must find the default, which is why --data
  // itself refuses an empty name.
  std::string data_folder;
  // Its outputs map an option such as --gif to the name given with it. The two times below are
  // also copied into its stop_time and start_time.
  tools::capture_settings capture;
  std::vector<tools::timed_key> keys;
  std::optional<machine::dots> until;
  // Left unset rather than 0 when --from is absent: both record from 0, but a given --from, even
  // 0, makes the summary name the range.
  std::optional<machine::dots> from;
};

// Seconds in decimal: digits, at most one point, nothing else (no sign, exponent, hex).
machine::dots parse_time(std::string_view text, const char* what) {
  const std::optional<machine::dots> time = platform::seconds_of(text);
  if (!time)
    throw usage_error(std::string("bad time for ") + what + ": '" + std::string(text) +
                      "' (decimal seconds, at most 1000000)");
  return *time;
}

// Reads a whole number from low to high, both included. The text in what goes into the message as
// it stands, so a caller that wants the permitted range shown puts it there.
int parse_int(std::string_view text, int low, int high, const std::string& what) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end test is what refuses 12a. An
  // overflow comes back in error, not as a wrapped value.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high)
    throw usage_error("bad " + what + ": '" + std::string(text) + "'");
  return value;
}

// TIME:CODE, CODE a character, a code of two or three digits, or 0,SCAN.
tools::timed_key parse_key(std::string_view text) {
  // The first colon ends the time, so 2:: is the colon key at 2 seconds.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos)
    throw usage_error("bad --key, want TIME:CODE: '" + std::string(text) + "'");
  tools::timed_key key{parse_time(text.substr(0, colon), "--key"), ""};
  const std::string_view code = text.substr(colon + 1);
  // The forms are tried in this order: a comma marks an extended key, one character stands for
  // itself, then come the names, and what is left is read as a decimal code. So 5 is the character
  // 5, not the code 5, while 27 becomes the single byte 27.
  if (const std::size_t comma = code.find(','); comma != std::string_view::npos) {
    parse_int(code.substr(0, comma), 0, 0, "extended key (want 0,SCAN)");
    // Two bytes, a zero and the scan code: 0,72 gives 0 and 72. The zero is made by count because
    // a string built from a C literal would end at it.
    key.key = std::string(1, '\0') +
              static_cast<char>(parse_int(code.substr(comma + 1), 0, 255, "scan code"));
  } else if (code.size() == 1) {
    key.key = std::string(code);
  } else if (const std::optional<std::string> named = tools::key_named(code)) {
    key.key = *named;
  } else {
    int value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    if (code.size() > 3 || error != std::errc() || end != code.data() + code.size() || value > 255)
      throw usage_error("bad key '" + std::string(code) + "' in --key " + std::string(text) +
                        ": give " + tools::key_forms);
    key.key = std::string(1, static_cast<char>(value));
  }
  return key;
}

tools::frame_rate parse_rate(const std::string& text) {
  const std::optional<tools::frame_rate> rate = tools::rate_named(text);
  if (!rate)
    throw usage_error("bad --fps: '" + text +
                      "' (1 to 1000 frames a second: whole, decimal as 29.97, or a fraction "
                      "as 30000/1001)");
  return *rate;
}

// For 1280x960 the x is at index 4, so the width is read from 1280 and the height from 960. A rule
// that joins the size to an output cannot be tested here, because the output may be named later on
// the command line.
void parse_size(std::string_view text, tools::capture_settings& capture) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos)
    throw usage_error("bad --size, want WxH: '" + std::string(text) + "'");
  const std::string limit = " (2 to " + std::to_string(largest_side) + ")";
  capture.width = parse_int(text.substr(0, x), 2, largest_side, "width" + limit);
  capture.height = parse_int(text.substr(x + 1), 2, largest_side, "height" + limit);
}

// Reads the words from left to right, then tests what depends on several options once all of them
// are known, so a check does not depend on the order in which they were given. A mistake leaves as
// usage_error.
options parse_options(int argc, char** argv) {
  options o;
  // Views into argv, which outlives them; the tool's own name is left out.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::vector<std::string_view> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string_view> inline_value;
    if (arg.starts_with("--")) {
      // Cut at the first =, so --data=a=b has the value a=b. arg keeps the bare option, which the
      // test for repeats and the comparisons below rely on.
      if (const std::size_t eq = arg.find('='); eq != std::string_view::npos)
        inline_value = arg.substr(eq + 1), arg = arg.substr(0, eq);
      // Mended: a second --video (or any option but --key) silently replaced the first.
      if (arg != "--key" && std::find(given.begin(), given.end(), arg) != given.end())
        throw usage_error(std::string(arg) + " is given twice; each option but --key once");
      given.push_back(arg);
    }
    // Gives the text after = if there is one, else the next word, whatever it looks like. Taking
    // that word moves i on, so the loop does not read it again as an option; a branch must
    // therefore call this just once.
    const auto value = [&]() -> std::string {
      if (inline_value) return std::string(*inline_value);
      if (i + 1 >= args.size()) throw usage_error(std::string(arg) + " needs a value");
      return std::string(args[++i]);
    };
    // A name of a file or folder: never empty.
    const auto name = [&]() -> std::string {
      std::string v = value();
      if (v.empty()) throw usage_error(std::string(arg) + " needs a name, not ''");
      return v;
    };
    // Called before the assignment in the same branch, so --blend=1 throws before the setting
    // changes.
    const auto flag = [&] {
      if (inline_value) throw usage_error(std::string(arg) + " takes no value");
    };
    // The first match in this chain wins. Output options are recognised by output_kind_of, so a
    // new kind needs no branch of its own, and they are stored under the kind's own spelling, by
    // which record finds them again.
    if (arg == "--data")
      o.data_folder = name();
    else if (const tools::output_kind* kind = tools::output_kind_of(arg))
      o.capture.outputs[std::string(kind->option)] = name();
    else if (arg == "--gif-once")
      o.capture.gif_once = true;
    else if (arg == "--size")
      parse_size(value(), o.capture);
    else if (arg == "--fps")
      o.capture.video_rate = parse_rate(value());
    else if (arg == "--look") {
      const std::string asked = value();
      const auto look = platform::look_named(asked);
      if (!look) throw usage_error("bad --look, want vga or sharp: '" + asked + "'");
      o.capture.look = *look;
    } else if (arg == "--threads")
      o.capture.threads = parse_int(value(), 1, 256, "--threads (1 to 256)");
    else if (arg == "--every-change")
      flag(), o.capture.every_change = true;
    else if (arg == "--blend")
      flag(), o.capture.blend = true;
    else if (arg == "--realtime")
      flag(), o.capture.realtime = true;
    else if (arg == "--key")
      o.keys.push_back(parse_key(value()));
    else if (arg == "--until")
      o.until = parse_time(value(), "--until");
    else if (arg == "--from")
      o.from = parse_time(value(), "--from");
    else if (arg.starts_with("-") && arg != "-")
      throw usage_error("unknown option " + std::string(arg));
    else if (o.program.empty())
      o.program = std::string(arg);
    else
      throw usage_error("unexpected argument '" + std::string(arg) + "'");
  }
  // Tested after the loop because the program may stand anywhere among the options.
  if (o.program.empty()) throw usage_error("no program given");
  // record passes the answer of program_named on without testing it, and relies on this check.
  if (!tools::program_named(o.program))
    throw usage_error("unknown program '" + o.program + "' (korvan5 or korvan4)");
  // Comes after the loop so that a check sees the final size, rate and look, even those given
  // after the output. The options in this map were taken from a kind, hence the dereference below
  // without a test.
  for (const auto& [option, name] : o.capture.outputs) {
    const tools::output_kind& kind = *tools::output_kind_of(option);
    // Mended: "-" named a folder "-" inside the data folder; only a stream takes it.
    if (name == "-" && !kind.no_stream.empty()) throw usage_error(std::string(kind.no_stream));
    try {
      // A kind may have no check. One that refuses throws invalid_argument, which is turned into a
      // usage_error so that the user also gets the hint to --help.
      if (kind.check) kind.check(name, o.capture);
    } catch (const std::invalid_argument& error) {
      throw usage_error(error.what());
    }
  }
  // The vga look draws from indexed frames, a blend is in colours: not both yet.
  if (o.capture.blend && o.capture.look != platform::look::sharp)
    throw usage_error("--blend takes the sharp look only (no --look vga with it)");
  // A GIF does not count here, since it keeps exact frames: --blend with --gif alone is refused.
  if (o.capture.blend && !o.capture.outputs.contains("--video") &&
      !o.capture.outputs.contains("--y4m"))
    throw usage_error("--blend mixes the frames of --video or --y4m, and neither is given");
  // Stable, so keys with the same time keep the order of the command line: --key 1:b --key 1:a
  // stays b, then a.
  std::stable_sort(
      o.keys.begin(), o.keys.end(),
      [](const tools::timed_key& a, const tools::timed_key& b) { return a.time < b.time; });
  // Equal times pass, as in --from 5 --until 5.
  if (o.from && o.until && *o.from > *o.until)
    throw usage_error("--from comes after --until: nothing would be recorded");
  // The end time reaches the run twice, here and as request.until in record. An absent --from
  // becomes 0 in the capture, while o.from stays unset for the summary.
  o.capture.stop_time = o.until;
  o.capture.start_time = o.from.value_or(0);
  return o;
}

// ---- The run ---------------------------------------------------------------------------

void to_standard_error(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }
// Takes the program's output during the counting run, so that its text is not printed twice.
void discard(std::string_view) {}

// How many files the frame outputs will write: the same run without them.
long files_to_write(const tools::recording_request& request) {
  // The copy keeps the program, the keys and the end time. Its capture is then emptied, which
  // drops the outputs and sets size, look and pacing back to their defaults; every_change and the
  // two times are put back because the count must cover the same frames.
  tools::recording_request counting = request;
  counting.capture = {};
  counting.capture.every_change = request.capture.every_change;
  counting.capture.stop_time = request.capture.stop_time;
  counting.capture.start_time = request.capture.start_time;
  counting.program_output = discard;
  counting.progress = false;
  // This is a run of the program in its own right, so asking for frame files means running it
  // twice.
  const tools::recording_result run = tools::record_run(counting);
  long files = 0;
  // PNGs and text dumps have separate counts, and with both options they add up: 6000 frames and
  // 6000 text frames make 12000 files.
  if (request.capture.outputs.contains("--png")) files += run.frames;
  if (request.capture.outputs.contains("--text")) files += run.text_frames;
  return files;
}

// Prepares the paths, makes the run and prints the summary; the result is the program's own
// status. The order matters: names become absolute before chdir changes what a relative name
// means, and the request copies the capture after that.
int record(options& o) {
  if (o.data_folder.empty()) o.data_folder = default_data_folder(o.program);
  o.data_folder = tools::absolute_path(o.data_folder);
  // Lacking data is only reported here; the run is still tried.
  const std::string lacking = platform::lacking_data_line(o.program, o.data_folder,
                                                          platform::bundled_data_folder(o.program));
  if (!lacking.empty())
    std::fprintf(stderr, "korvan-record: %s\n", platform::printable(lacking).c_str());
  // Mended: every output takes part in the check of collisions; --still was left out, so
  // a GIF and a still of one name overwrote each other while the summary named both.
  std::vector<tools::named_output> named;
  // name is a reference into the map, so the absolute names land in o.capture, which the request
  // copies further down. The comparison with "-" there needs that name to come through unchanged.
  for (auto& [option, name] : o.capture.outputs) {
    name = tools::absolute_path(name);
    named.push_back({option, name, tools::output_kind_of(option)->folder});
  }
  tools::refuse_colliding_outputs(named);

  // Every name is absolute now, so the run can take place in the data folder.
  if (chdir(o.data_folder.c_str()) != 0)
    throw platform::output_failure("cannot enter data folder " + o.data_folder + ": " +
                                   std::strerror(errno));
  tools::recording_request request;
  request.program = tools::program_named(o.program);
  request.capture = o.capture;
  request.keys = o.keys;
  request.until = o.until;
  // Host: with the video on standard output, the program's text goes to standard error,
  // where it cannot corrupt the stream.
  for (const auto& [option, name] : o.capture.outputs)
    if (name == "-") request.program_output = to_standard_error;
  // Asked for only when standard error is a terminal; redirected to a file, it stays off.
  request.progress = isatty(STDERR_FILENO) == 1;

  // The count costs an extra run, so it is made only when frame files were asked for. Exactly
  // 10000 files give no warning, 10001 do.
  if (o.capture.outputs.contains("--png") || o.capture.outputs.contains("--text")) {
    const long files = files_to_write(request);
    if (files > many_files)
      std::fprintf(stderr,
                   "korvan-record: warning: this run writes %ld frame files%s; it may take a "
                   "while and much disk space\n",
                   files, o.capture.every_change ? " (one for every visible change)" : "");
  }

  if (o.capture.outputs.empty())
    std::fprintf(stderr,
                 "korvan-record: warning: no output asked for (%s): the run is made and "
                 "nothing is written\n",
                 output_options().c_str());

  const tools::recording_result run = tools::record_run(request);
  // Read after the recorded run: 0 stands for no error report, and another number selects the
  // message quoted in the summary.
  const int reported = services::reported_error();
  const double wall = run.wall_seconds;
  const double seconds = machine::to_seconds(run.end);
  // 140 virtual seconds in 7 seconds of wall time give 20.0x. A wall time of 0 gives 0 instead of
  // a division by zero.
  const double speed = wall > 0 ? seconds / wall : 0;

  for (const std::string& line : run.outputs)
    std::fprintf(stderr, "korvan-record: %s\n", platform::printable(line).c_str());
  // The range recorded, when one was asked for.
  std::string range;
  // Either option is enough, and the missing side gets its default: --from 5 alone reads "5.000 s
  // to the end", --until 5 alone "0.000 s to 5.000 s".
  if (o.from || o.until) {
    char from[32], until[32] = "the end";
    std::snprintf(from, sizeof from, "%.3f s", machine::to_seconds(o.from.value_or(0)));
    if (o.until) std::snprintf(until, sizeof until, "%.3f s", machine::to_seconds(*o.until));
    range = std::string(" (the range ") + from + " to " + until + ")";
  }
  // This wording stands when --until cut the run short. Otherwise reported chooses between a plain
  // end and one that quotes the error's message.
  std::string ending = "stopped by --until, exit status";
  if (!run.stopped)
    ending = reported == 0 ? "the program ended with exit status"
                           : "the program ended with the error report \"" +
                                 std::string(services::error_message(reported)) + "\", exit status";
  std::fprintf(stderr,
               "korvan-record: %s%s: %ld frames captured, %.3f virtual seconds in %.2f s (%.1fx "
               "real time), %s %d\n",
               o.program.c_str(), range.c_str(), run.frames, seconds, wall, speed, ending.c_str(),
               run.status);
  // main returns this unchanged, so a status of 2 can come from the program as well as from the
  // tool.
  return run.status;
}

// Mended: an ending signal left the temporaries behind; now they go, and the tool ends
// with 128 + the signal's number.
void install_signal_handlers() {
  platform::end_on_ending_signals(
      "\nkorvan-record: stopped by a signal; unfinished files removed\n");
  // A reader that goes away is a write that fails, not the end of the tool; a write past
  // a file-size limit fails as a full disk does.
  std::signal(SIGPIPE, SIG_IGN);
  // With the signals ignored, write returns an error instead, EPIPE for the closed pipe and EFBIG
  // for the size limit, which the writing code can then see.
  std::signal(SIGXFSZ, SIG_IGN);
}

// Prints the message of a failed run and gives main its exit status. Standard output is flushed
// first so that what the program printed comes before the message when both go to the same place.
int fail(const char* what) {
  std::fflush(stdout);
  // Mended: names in messages (a file, a folder, a value) went out with their control
  // bytes, which a terminal obeys.
  std::fprintf(stderr, "korvan-record: %s\n", platform::printable(what).c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Done first, so that the handlers are in place before the run creates a temporary file.
  install_signal_handlers();
  options o;
  try {
    // A pass over the words before parsing, so --help and --version work even beside a bad option
    // or without a program. The first of them wins, and they are found even where another option
    // would take them as its value.
    for (int i = 1; i < argc; ++i) {
      if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
        print_help();
        return 0;
      }
      if (std::string_view(argv[i]) == "--version") {
        std::printf("korvan-record %s\n", platform::build_info::version);
        return 0;
      }
    }
    o = parse_options(argc, argv);
  } catch (const usage_error& error) {
    std::fprintf(stderr, "korvan-record: %s\nTry 'korvan-record --help'.\n",
                 platform::printable(error.what()).c_str());
    return 2;
  }
  try {
    // The handlers below go from the particular to the general: bad_alloc must come before
    // std::exception, which would otherwise catch it too and lose the advice on --size.
    return record(o);
  } catch (const platform::output_failure& failure) {
    return fail(failure.what());
  } catch (const std::bad_alloc&) {
    return fail("out of memory (a smaller --size needs less)");
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}
