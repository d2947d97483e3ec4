// korvan-record: runs korvan5 or korvan4 on the virtual clock with the capture
// presenter instead of a window, as fast as the host computes it, and writes what the
// viewer saw as PNGs, text dumps, an animated GIF or a YUV4MPEG2 stream.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/clock.h"
#include "machine/keyboard_queue.h"
#include "platform/font.h"
#include "platform/presenter.h"
#include "platform/runner.h"
#include "services/errors.h"
#include "tools/capture_presenter.h"

namespace {

constexpr const char* help_text =
    "Usage: korvan-record PROGRAM [options]\n"
    "Runs PROGRAM (korvan5 or korvan4) on the virtual clock and records what it shows.\n"
    "\n"
    "  --data DIR        run in DIR (default: the data folder next to this tool)\n"
    "  --png DIR         each captured frame as DIR/NNNNNN.png, a palette PNG at the\n"
    "                    mode's own size (text screens rendered at 720x400)\n"
    "  --text DIR        each captured frame of a text screen as DIR/NNNNNN.txt (UTF-8)\n"
    "  --gif FILE        an animated GIF of the run at the 4:3 size; the screen left at\n"
    "                    the program's end is held for 3 seconds\n"
    "  --y4m FILE|-      a YUV4MPEG2 stream at the 4:3 size, one frame per refresh\n"
    "                    (with '-', the program's own output goes to standard error)\n"
    "  --size WxH        the size of the 4:3 outputs (default 640x480)\n"
    "  --every-change    capture after every operation that changes what is visible,\n"
    "                    instead of at every refresh (the y4m stream stays per refresh)\n"
    "  --key TIME:CODE   type key CODE at virtual TIME seconds (repeatable): a single\n"
    "                    character, a decimal code of two or three digits (27 is Esc),\n"
    "                    or 0,SCAN for an extended key\n"
    "  --until TIME      stop the run at virtual TIME seconds\n"
    "  --realtime        pace the run to the wall clock, as a window would\n"
    "  --help            this text\n"
    "\n"
    "Keys come only from --key: standard input is never read. Standard output counts as\n"
    "redirected, so an error report never waits for a key. What the program prints goes\n"
    "to standard output unchanged; a summary line goes to standard error. The exit\n"
    "status is the program's; 2 for a bad option or an output that cannot be written.\n";

struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The run stopped at --until; no error of the program.
struct run_stopped {};

struct timed_key {
  machine::dots time;
  std::string key;
};

struct options {
  std::string program;
  std::string data_folder;
  tools::capture_settings capture;
  std::vector<timed_key> keys;
  std::optional<machine::dots> until;
};

machine::dots parse_time(std::string_view text, const char* what) {
  const std::string copy(text);
  char* end = nullptr;
  const double seconds = std::strtod(copy.c_str(), &end);
  if (copy.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6)
    throw usage_error(std::string("bad time for ") + what + ": '" + copy + "'");
  return std::llround(seconds * machine::dots_per_second);
}

int parse_int(std::string_view text, int low, int high, const std::string& what) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high)
    throw usage_error("bad " + what + ": '" + std::string(text) + "'");
  return value;
}

// TIME:CODE, CODE a character, a code of two or three digits, or 0,SCAN.
timed_key parse_key(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos)
    throw usage_error("bad --key, want TIME:CODE: '" + std::string(text) + "'");
  timed_key key{parse_time(text.substr(0, colon), "--key"), ""};
  const std::string_view code = text.substr(colon + 1);
  if (const std::size_t comma = code.find(','); comma != std::string_view::npos) {
    parse_int(code.substr(0, comma), 0, 0, "extended key (want 0,SCAN)");
    key.key = std::string(1, '\0') +
              static_cast<char>(parse_int(code.substr(comma + 1), 0, 255, "scan code"));
  } else if (code.size() == 1) {
    key.key = std::string(code);
  } else {
    key.key = std::string(1, static_cast<char>(parse_int(code, 0, 255, "key code")));
  }
  return key;
}

void parse_size(std::string_view text, tools::capture_settings& capture) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos)
    throw usage_error("bad --size, want WxH: '" + std::string(text) + "'");
  capture.width = parse_int(text.substr(0, x), 2, 8192, "width");
  capture.height = parse_int(text.substr(x + 1), 2, 8192, "height");
}

std::string folder_of_executable() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

options parse_options(int argc, char** argv) {
  options o;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string_view> inline_value;
    if (arg.starts_with("--")) {
      if (const std::size_t eq = arg.find('='); eq != std::string_view::npos)
        inline_value = arg.substr(eq + 1), arg = arg.substr(0, eq);
    }
    const auto value = [&]() -> std::string {
      if (inline_value) return std::string(*inline_value);
      if (i + 1 >= args.size()) throw usage_error(std::string(arg) + " needs a value");
      return std::string(args[++i]);
    };
    const auto flag = [&] {
      if (inline_value) throw usage_error(std::string(arg) + " takes no value");
    };
    if (arg == "--data")
      o.data_folder = value();
    else if (arg == "--png")
      o.capture.png_folder = value();
    else if (arg == "--text")
      o.capture.text_folder = value();
    else if (arg == "--gif")
      o.capture.gif_path = value();
    else if (arg == "--y4m")
      o.capture.y4m_path = value();
    else if (arg == "--size")
      parse_size(value(), o.capture);
    else if (arg == "--every-change")
      flag(), o.capture.every_change = true;
    else if (arg == "--realtime")
      flag(), o.capture.realtime = true;
    else if (arg == "--key")
      o.keys.push_back(parse_key(value()));
    else if (arg == "--until")
      o.until = parse_time(value(), "--until");
    else if (arg.starts_with("-") && arg != "-")
      throw usage_error("unknown option " + std::string(arg));
    else if (o.program.empty())
      o.program = std::string(arg);
    else
      throw usage_error("unexpected argument '" + std::string(arg) + "'");
  }
  if (o.program.empty()) throw usage_error("no program given");
  if (o.program != "korvan5" && o.program != "korvan4")
    throw usage_error("unknown program '" + o.program + "' (korvan5 or korvan4)");
  if (o.capture.gif_path == "-") throw usage_error("--gif needs a file name");
  std::stable_sort(o.keys.begin(), o.keys.end(),
                   [](const timed_key& a, const timed_key& b) { return a.time < b.time; });
  o.capture.stop_time = o.until;
  return o;
}

// ---- The run ---------------------------------------------------------------------------

struct run_state {
  tools::capture_presenter* capture = nullptr;
  const std::vector<timed_key>* keys = nullptr;
  std::size_t next_key = 0;
  std::optional<machine::dots> until;
  bool progress = false;
  long operations = 0;
  std::chrono::steady_clock::time_point last_progress;
};
run_state run;

void deliver_due_keys(machine::dots now) {
  while (run.next_key < run.keys->size() && (*run.keys)[run.next_key].time <= now)
    machine::push_key((*run.keys)[run.next_key++].key);
}

void show_progress(machine::dots now) {
  const auto wall = std::chrono::steady_clock::now();
  if (wall - run.last_progress < std::chrono::milliseconds(200)) return;
  run.last_progress = wall;
  std::fprintf(stderr, "\r%9.3f virtual s, %ld frames", machine::to_seconds(now),
               run.capture->frames_captured());
  std::fflush(stderr);
}

void after_operation(machine::dots now) {
  deliver_due_keys(now);
  run.capture->after_operation(display::view(), now);
  if (run.until && now >= *run.until) throw run_stopped{};
  if (run.progress && (++run.operations & 1023) == 0) show_progress(now);
}

void to_standard_error(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

const platform::program& program_named(const std::string& name) {
  static const platform::program five{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
  static const platform::program four{"korvan4", "korvan4", korvan4::identity(), korvan4::run};
  return name == "korvan5" ? five : four;
}

int record(options& o) {
  if (o.data_folder.empty()) o.data_folder = folder_of_executable() + "/data";
  for (std::string* path :
       {&o.capture.png_folder, &o.capture.text_folder, &o.capture.gif_path, &o.capture.y4m_path})
    *path = tools::absolute_path(*path);

  // The outputs' names are absolute now, so the run can take place in the data folder.
  if (chdir(o.data_folder.c_str()) != 0)
    throw tools::output_failure("cannot enter data folder " + o.data_folder + ": " +
                                std::strerror(errno));
  tools::capture_presenter capture(o.capture);
  const platform::program& program = program_named(o.program);
  platform::start_machine(program.identity);
  // Keys come from --key alone; an error report must never wait for one.
  services::set_redirection(false, true);
  // Host: with the video on standard output, the program's text goes to standard error,
  // where it cannot corrupt the stream.
  if (o.capture.y4m_path == "-") services::set_standard_output_sink(to_standard_error);

  run = run_state{&capture, &o.keys, 0, o.until, isatty(STDERR_FILENO) == 1, 0, {}};
  capture.on_pump = [] { deliver_due_keys(machine::virtual_now()); };
  platform::install_presenter(&capture);
  machine::set_operation_hook(after_operation);
  capture.capture(display::view(), 0);

  int status = 0;
  bool stopped = false;
  const auto end_hooks = [] {
    machine::set_operation_hook(nullptr);
    platform::install_presenter(nullptr);
  };
  try {
    status = platform::run_steps(program);
  } catch (const run_stopped&) {
    stopped = true;
  } catch (...) {
    end_hooks();
    throw;
  }
  end_hooks();
  std::fflush(stdout);
  const machine::dots end_time = stopped ? *o.until : machine::virtual_now();
  capture.close(end_time, !stopped);

  if (run.progress) std::fputs("\r\033[K", stderr);
  std::fprintf(stderr, "korvan-record: %s: %ld frames captured, %.3f virtual seconds, %s %d\n",
               program.name, capture.frames_captured(), machine::to_seconds(end_time),
               stopped ? "stopped by --until, exit status" : "the program ended with exit status",
               status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file-size limit must fail as a full disk does, not kill the tool.
  std::signal(SIGXFSZ, SIG_IGN);
  options o;
  try {
    for (int i = 1; i < argc; ++i)
      if (std::string_view(argv[i]) == "--help") {
        std::fputs(help_text, stdout);
        return 0;
      }
    o = parse_options(argc, argv);
  } catch (const usage_error& error) {
    std::fprintf(stderr, "korvan-record: %s\nTry 'korvan-record --help'.\n", error.what());
    return 2;
  }
  try {
    return record(o);
  } catch (const tools::output_failure& failure) {
    std::fflush(stdout);
    if (run.progress) std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "korvan-record: %s\n", failure.what());
    return 2;
  }
}
