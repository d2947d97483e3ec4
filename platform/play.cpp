#include "platform/play.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/build_info.h"
#include "platform/data_folder.h"
#include "platform/last_screen.h"
#include "platform/monitor_look.h"
#include "platform/motion.h"
#include "platform/presenter.h"
#include "platform/printable.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/timeline.h"
#include "platform/window/window_loading.h"
#include "platform/window/window_presenter.h"
#include "services/errors.h"

namespace platform {
namespace {

// The exit status of a presenter asked for that cannot be had: the one status other than
// the program's own 0, for a mistake in how the program was started.
constexpr int cannot_show_status = 2;

// The keys the presenters keep for themselves, for --help. The window's come from
// platform/key_mapping.h (window_action_of).
constexpr const char* window_keys =
    "  Ctrl+Q            quit, as closing the window does\n"
    "  Pause, Ctrl+P     pause the run (the title says so); the same key goes on\n"
    "  PrintScreen, F12  a screenshot: a PNG into your pictures folder, its name on\n"
    "                    standard error\n"
    "  Alt+Enter, F11    full screen and back\n"
    "  v                 the look: sharp pixels, or vga's scanlines and back\n"
    "  any key           after the end: close the screen the program left, on view\n"
    "                    until then (the title says so)\n"
    "  M                 the next presentation mode of motion: smooth, steady, exact\n"
    "                    (the title says which)\n";
// The terminal's own keys and its environment variables, for --help: kept in step with
// what platform/terminal/ reads (its keys and any KORVAN_TERMINAL_* variable).
constexpr const char* terminal_keys =
    "  Ctrl+Q, Ctrl+C    quit\n"
    "  Ctrl+P            pause the run (the bottom row says so; also Pause where the\n"
    "                    terminal sends it); the same key goes on\n"
    "  Ctrl+Z            stop and give the terminal back; fg goes on where it stood\n";
constexpr const char* terminal_environment =
    "  KORVAN_TERMINAL_GRAPHICS  sixel, kitty, cells, cells-24bit, cells-256 or\n"
    "                    cells-16: how the terminal draws (by default asked of the\n"
    "                    terminal: pixels where it shows them, else cells in the\n"
    "                    colours COLORTERM and TERM say)\n"
    "  KORVAN_TERMINAL_SHAPES  quadrants, sextants or halves: the shapes of the cells\n"
    "                    (default quadrants; sextants are sharper where the terminal\n"
    "                    draws them)\n";

// Host: a closed standard descriptor would be taken by the next file opened (a data file
// would become standard input, or receive the error report): each gets /dev/null.
void open_missing_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// Host: a shell starts a job in the background with SIGINT and SIGQUIT ignored, and the
// presenters take them as the end only once they are set up: a signal in the first
// milliseconds was lost and the run played on. They end the run at every moment now.
void end_on_interrupts_whatever_inherited() {
  for (int number : {SIGINT, SIGQUIT}) {
    struct sigaction inherited {};
    if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
      std::signal(number, SIG_DFL);
  }
}

bool has_argument(int argc, char** argv, const char* wanted) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && std::strcmp(argv[i], wanted) == 0) return true;
  }
  return false;
}

// Nothing shows the run: why (what each presenter tried said), and how to see it.
void tell_nothing_shows(const program& p, const std::string& passed_over) {
  const bool colourless_terminal =
      isatty(STDOUT_FILENO) == 1 && read_terminal_settings().shows_no_colour;
  const char* to_see = colourless_terminal ? "start it with another TERM, one with colour (as "
                                             "TERM=xterm-256color), or on a desktop, in a window"
                                           : "start it in a terminal or on a desktop";
  std::fprintf(stderr,
               "%s: nothing shows this run (%s). To see it, %s; to record it: korvan-record %s "
               "--gif %s.gif\n",
               p.name, passed_over.c_str(), to_see, p.name, p.name);
}

// How a presenter is opened: the presenter, or nullptr with the reason in why_not, and
// tell_why set when that reason is worth saying even if a later one shows the run.
using presenter_opening = std::unique_ptr<presenter> (*)(const program& p, std::string& why_not,
                                                         bool& tell_why);

// A presenter KORVAN_PRESENTER can name, and what --help and the messages say of it.
struct named_presenter {
  const char* name = nullptr;               // its word for KORVAN_PRESENTER
  presenter_opening open = nullptr;         // nullptr: none, the run shown nowhere
  bool tried_unasked = false;               // tried, in the table's order, when unset
  bool watches_screen = false;              // text the program prints goes on its screen,
                                            // even when standard output is a file
  const char* shown_when = nullptr;         // where it shows the run and what it needs, for
                                            // --help, when tried unasked
  const char* cannot = "it cannot be had";  // a forced choice that fails: "=NAME, but ..."
  const char* the_presenter = nullptr;      // "the window": whose keys --help lists, where
                                            // the run was shown after one passed over
  const char* keys = nullptr;               // its own keys, for --help; nullptr: none
};

// Every presenter, in the order KORVAN_PRESENTER unset tries them: the first that can be
// had shows the run, and none, which can always be had, ends the order.
constexpr named_presenter presenters[] = {
    {.name = "window",
     .open =
         [](const program& p, std::string& why_not, bool& tell_why) {
           // A display named but the window's module missing is said when the terminal shows
           // the run instead.
           return open_window_presenter(p.title, why_not, tell_why);
         },
     .tried_unasked = true,
     .watches_screen = true,
     .shown_when = "in a window when a display (DISPLAY or WAYLAND_DISPLAY) opens one",
     .cannot = "no window can be opened",
     .the_presenter = "the window",
     .keys = window_keys},
    {.name = "terminal",
     .open = [](const program&, std::string& why_not,
                bool&) { return make_terminal_presenter(why_not); },
     .tried_unasked = true,
     .shown_when = "in the terminal when standard output is a terminal that shows colour",
     .cannot = "the terminal cannot show the run",
     .the_presenter = "the terminal",
     .keys = terminal_keys},
    {.name = "none", .tried_unasked = true},
};

const named_presenter* presenter_of_name(std::string_view name) {
  for (const named_presenter& row : presenters)
    if (name == row.name) return &row;
  return nullptr;
}

// The presenters' names joined, the last after `last` (", " or " or ").
std::string presenter_names_joined(const char* last) {
  std::string names;
  const std::size_t count = std::size(presenters);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) names += i + 1 == count ? last : ", ";
    names += presenters[i].name;
  }
  return names;
}

// Text in lines of at most 80 columns, broken between words: the first after `first`,
// the others after `indent` spaces.
std::string wrapped(std::string_view first, std::size_t indent, std::string_view text) {
  std::string out(first), line_start_pad(indent, ' ');
  std::size_t column = first.size();
  bool line_empty = true;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line_empty && column + 1 + word.size() > 80) {
      out += "\n" + line_start_pad;
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_empty = false;
  }
  return out + "\n";
}

// The presenter asked for (nullptr: the first that can be had), or none; nullptr with a
// line on standard error when none shows the run. A choice forced that cannot be had
// sets cannot_show.
std::unique_ptr<presenter> chosen_presenter(const program& p, const named_presenter* asked,
                                            bool& cannot_show, bool& screen_watched) {
  std::string passed_over, worth_telling;
  for (const named_presenter& row : presenters) {
    if (asked ? &row != asked : !row.tried_unasked) continue;
    if (!row.open) {
      if (!asked) tell_nothing_shows(p, passed_over);
      return nullptr;
    }
    std::string why_not;
    bool tell_why = false;
    std::unique_ptr<presenter> shown = row.open(p, why_not, tell_why);
    if (shown) {
      if (row.watches_screen) {
        services::set_screen_watched(true);
        screen_watched = true;
      }
      if (!worth_telling.empty())
        std::fprintf(stderr, "%s: %s: shown in %s\n", p.name, worth_telling.c_str(),
                     row.the_presenter ? row.the_presenter : row.name);
      return shown;
    }
    if (asked) {
      std::fprintf(stderr, "%s: %s=%s, but %s: %s\n", p.name, presenter_variable, row.name,
                   row.cannot, printable(why_not).c_str());
      cannot_show = true;
      return nullptr;
    }
    passed_over +=
        std::string(passed_over.empty() ? "" : "; ") + "no " + row.name + ": " + printable(why_not);
    if (tell_why && worth_telling.empty())
      worth_telling = std::string("no ") + row.name + " (" + printable(why_not) + ")";
  }
  return nullptr;
}

}  // namespace

// A launcher's /dev/null on standard input must not end the run at its first key poll;
// no one could read a key prompt on a standard output that is not a terminal.
bool counts_as_redirected_input(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool counts_as_redirected_output(int fd) { return !isatty(fd); }

std::optional<std::string_view> presenter_asked(const char* value) {
  if (!value || !*value) return std::string_view();
  if (const named_presenter* row = presenter_of_name(value)) return std::string_view(row->name);
  return std::nullopt;
}

std::vector<std::string_view> presenter_names() {
  std::vector<std::string_view> names;
  for (const named_presenter& row : presenters) names.emplace_back(row.name);
  return names;
}

std::string help_text(const program& p, const program_guide& guide) {
  const std::string name = p.name;
  std::string text = name + " " + build_info::version + "\n" + guide.summary + "\n\n";
  text += "Usage: " + name + " [--start SECONDS] [--help | --version]\n";
  text += "It takes no other arguments and ignores anything else on its command line.\n";
  text +=
      "  --start SECONDS   open the run at this virtual time (decimal, as 12 or 2.5):\n"
      "                    the frame korvan-record --until SECONDS records; past the\n"
      "                    end, the screen the program leaves\n\n";
  text += "Data: read from the current folder:\n  " + std::string(guide.data_files) + "\n";
  const std::string bundled = bundled_data_folder(p.name);
  if (bundled.empty()) {
    text += "No bundled data is found: ./play " + name + " in the checkout makes it in\n";
    text += "build/data; an installed copy keeps it in " +
            std::string(build_info::installed_data_folder) + ".\n\n";
  } else {
    text += "Started in a folder that holds none of them, it plays the bundled data in\n  " +
            bundled + "\nand says so on standard error.\n\n";
  }
  std::string shown = "Shown";
  for (const named_presenter& row : presenters)
    if (row.tried_unasked && row.shown_when) shown += std::string(" ") + row.shown_when + "; else";
  text += wrapped("", 0,
                  shown +
                      " nowhere, and a line on standard error says why. korvan-record "
                      "records a run to pictures or video.") +
          "\n";
  text += "Keys of the program:\n" + std::string(guide.program_keys);
  for (const named_presenter& row : presenters)
    if (row.keys)
      text +=
          std::string("Keys of ") + row.the_presenter + ", never seen by the program:\n" + row.keys;
  text += "Keys of the timeline, in the window and the terminal, never seen by the program:\n" +
          std::string(timeline_keys_help);
  text +=
      "  c                 a clip: the last 10 seconds of what was shown (never before\n"
      "                    the start; KORVAN_CLIP_SECONDS to change it), keys and all,\n"
      "                    as an .mp4 in your videos folder, made by korvan-record\n"
      "                    while the run goes on; standard error names the file and\n"
      "                    the korvan-record command that makes the same clip again\n";
  text +=
      "A jump is the run made again from its start, unseen, up to the moment, with the\n"
      "keys typed before it at their times; a key typed after the moment jumped back to\n"
      "is gone, and the run goes on as the keys left make it. The chapters are the\n"
      "program's phases; the title (in the terminal the pause line) tells the time, the\n"
      "chapter and the length.\n";
  text += "\nEnvironment:\n";
  text += wrapped("  KORVAN_PRESENTER  ", 20,
                  presenter_names_joined(" or ") +
                      ": show the run there or nowhere; one that cannot be had is an error "
                      "(exit status 2)");
  text += "  KORVAN_LOOK       sharp (the default) or vga: the window's look at the start;\n";
  text += "                    vga draws the scanlines of a VGA monitor where the window is\n";
  text += "                    at least 800 pixels high (700 for korvan4's 350 lines)\n";
  text += terminal_environment;
  text +=
      "  KORVAN_MOTION     smooth, steady or exact: how the window shows the VGA's\n"
      "                    70.086 refreshes a second on a display of another rate.\n"
      "                    smooth (the default) mixes the refreshes within each frame\n"
      "                    of the display by their time on view: scrolling moves\n"
      "                    evenly, still pictures stay exact. steady shows every\n"
      "                    refresh for the same number of frames and plays the run\n"
      "                    slower or faster to match. exact shows the newest refresh,\n"
      "                    skipping or repeating some\n"
      "  KORVAN_DISPLAY_HZ the display's frames a second (as 60 or 59.94) where it\n"
      "                    reports none, or wrongly\n";
  text += "  KORVAN_CLIP_SECONDS  how long a clip of the c key lasts (default 10)\n";
  text += "\nExit status: 0, whatever happens to the program; 2 when KORVAN_PRESENTER\n";
  text += "cannot be had, KORVAN_LOOK is neither sharp nor vga, KORVAN_MOTION or\n";
  text += "KORVAN_DISPLAY_HZ is not understood, KORVAN_TERMINAL_GRAPHICS or\n";
  text += "KORVAN_TERMINAL_SHAPES has a value that is none of its own, or --start has no\n";
  text += "time (negative, empty or not decimal seconds).\n";
  return text;
}

namespace {

// The time of --start SECONDS (or --start=SECONDS); 0 without it. A time that is none is
// said on standard error and gives nullopt.
std::optional<machine::dots> start_time(const program& p, int argc, char** argv) {
  machine::dots start = 0;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    const std::string_view arg = argv[i];
    std::optional<std::string_view> value;
    if (arg == "--start")
      value = i + 1 < argc && argv[i + 1] ? std::string_view(argv[++i]) : std::string_view();
    else if (arg.starts_with("--start="))
      value = arg.substr(8);
    if (!value) continue;
    const std::optional<machine::dots> t = seconds_of(*value);
    if (!t) {
      std::fprintf(stderr,
                   "%s: bad time for --start: '%.*s' (decimal seconds, as 12 or 2.5, at most "
                   "1000000)\n",
                   p.name, static_cast<int>(value->size()), value->data());
      return std::nullopt;
    }
    start = *t;
  }
  return start;
}

int run_shown(const program& p, int argc, char** argv, const program_guide& guide) {
  if (has_argument(argc, argv, "--help")) {
    std::fputs(help_text(p, guide).c_str(), stdout);
    return 0;
  }
  if (has_argument(argc, argv, "--version")) {
    std::printf("%s %s\n", p.name, build_info::version);
    return 0;
  }
  const char* asked = std::getenv(presenter_variable);
  const std::optional<std::string_view> choice = presenter_asked(asked);
  if (!choice) {
    std::fprintf(stderr, "%s: %s=%s is none of %s\n", p.name, presenter_variable,
                 printable(asked).c_str(), presenter_names_joined(", ").c_str());
    return cannot_show_status;
  }
  if (const std::string mistake = read_terminal_settings().mistake; !mistake.empty()) {
    std::fprintf(stderr, "%s: %s\n", p.name, printable(mistake).c_str());
    return cannot_show_status;
  }
  try {
    look_from_environment();
    motion_from_environment();
    display_hz_from_environment();
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "%s: %s\n", p.name, error.what());
    return cannot_show_status;
  }
  const std::optional<machine::dots> start = start_time(p, argc, argv);
  if (!start) return cannot_show_status;
  enter_data_folder(p.name);
  run_surroundings surroundings{.input_redirected = counts_as_redirected_input(STDIN_FILENO),
                                .output_redirected = counts_as_redirected_output(STDOUT_FILENO)};
  start_run(p.identity, surroundings);
  bool cannot_show = false;
  std::unique_ptr<presenter> shown =
      chosen_presenter(p, presenter_of_name(*choice), cannot_show, surroundings.screen_watched);
  if (cannot_show) return cannot_show_status;
  if (!shown) return run_presented(p, nullptr);
  keep_last_screens();
  // A jump makes the run again in the same surroundings, with the presenter's output.
  surroundings.output = services::standard_output_sink();
  return run_on_timeline(p, *shown, surroundings, *start);
}
}  // namespace

// Host: memory that runs out, at start-up or later, ends the run with the fatal start-up
// error "Out of memory" and status 0, never an abort.
int run_program(const program& p, int argc, char** argv, const program_guide& guide) {
  end_on_interrupts_whatever_inherited();
  open_missing_standard_descriptors();
  // Host: a closed pipe on standard output must not kill the run: the write fails, the
  // run ends as the program defines.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit on redirected output: the write fails, the run goes on.
  std::signal(SIGXFSZ, SIG_IGN);
  if (!working_memory_available()) return report_fatal_start_up_error("Out of memory");
  try {
    return run_shown(p, argc, argv, guide);
  } catch (const std::bad_alloc&) {
    return report_fatal_start_up_error("Out of memory");
  }
}

}  // namespace platform
