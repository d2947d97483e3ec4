#include "saver/saver.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "korvan4/korvan4.h"
#include "korvan5/korvan5.h"
#include "machine/keyboard_queue.h"
#include "platform/build_info.h"
#include "platform/data_folder.h"
#include "platform/presenter.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/window/window_loading.h"
#include "platform/x11/x11_presenter.h"
#include "services/errors.h"

namespace saver {
namespace {

const platform::program korvan5_program{"korvan5", "korvan5", korvan5::identity(), korvan5::run};
const platform::program korvan4_program{"korvan4", "korvan4", korvan4::identity(), korvan4::run};

// SIGTERM, SIGINT and SIGHUP end the saver at the next refresh (a refresh is 14 ms of
// wall time, so well within half a second). The terminal's presenter keeps its own
// handlers while it holds the terminal.
volatile std::sig_atomic_t stop_asked = 0;
void on_stop(int) { stop_asked = 1; }

// A pass shorter than this (a program that ends at once, on data it cannot read) is held
// on its last screen until this much wall time has gone, so the loop never races.
constexpr std::chrono::seconds shortest_pass{2};

// The bundled data: the folder that holds every file of the programs played, as the
// programs find theirs.
std::string saver_data_folder(const options& o) {
  for (const platform::program* p : o.programs) {
    const std::string found = platform::bundled_data_folder(p->name);
    if (!found.empty()) return found;
  }
  return platform::build_info::installed_data_folder;
}

// What a pass shows through: the presenter kept over every pass, shown only from the
// pass's opening moment (the run before it computed unseen and unpaced, as a jump is),
// and ended by the viewer or a signal, never by the program's end: the next pass
// follows at once, without the wait on the last screen.
class pass_presenter final : public platform::presenter {
 public:
  pass_presenter(platform::presenter* shown, bool any_key_ends)
      : shown_(shown), any_key_ends_(any_key_ends) {}

  void start_pass(machine::dots opens_at) {
    opens_at_ = opens_at;
    machine::clear_keys();
  }
  bool quit() const { return quit_; }

  void present(const display::display_state& state, machine::dots refresh_time) override {
    if (refresh_time < opens_at_) return;
    shown_->present(state, refresh_time);
  }

  void pump() override {
    if (stop_asked) end();
    if (machine::virtual_now() < opens_at_) return;
    try {
      shown_->pump();
    } catch (const services::program_end&) {
      // The viewer closed the window or quit.
      quit_ = true;
      throw;
    }
    if (any_key_ends_ && machine::key_waiting()) end();
  }

 private:
  [[noreturn]] void end() {
    quit_ = true;
    services::end_program();
  }

  platform::presenter* shown_;
  bool any_key_ends_;
  machine::dots opens_at_ = 0;
  bool quit_ = false;
};

void discard_output(std::string_view) {}

// The length of a run, by a run unseen and unpaced to its end.
machine::dots run_length(const platform::program& p) {
  platform::start_run(p.identity, {.output_redirected = true, .output = discard_output});
  platform::run_presented(p, nullptr);
  return machine::virtual_now();
}

std::unique_ptr<platform::presenter> make_shown(const options& o, std::string& why_not) {
  switch (o.shown) {
    case place::screensaver_window:
    case place::root:
      return platform::make_x11_presenter({o.window_id, o.shown == place::root}, o.log_frames,
                                          why_not);
    case place::window:
    case place::kiosk: {
      // Host: the window presenter reads the kiosk's rules from the environment, the
      // one way to tell it that the programs' executables never take.
      if (o.shown == place::kiosk) setenv("KORVAN_KIOSK", "1", 1);
      // The window's module, and SDL with it, only for a window.
      bool module_failed = false;
      return platform::open_window_presenter("korvan-saver", why_not, module_failed);
    }
    case place::terminal:
      return platform::make_terminal_presenter(why_not);
  }
  return nullptr;
}

std::uint64_t seed_from_clock() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

options parse_options(int argc, char** argv, const char* screensaver_window) {
  options o;
  bool place_given = false;
  auto set_place = [&](place p) {
    if (place_given)
      throw usage_error("give one of -window-id, -root, --window, --kiosk, --terminal");
    place_given = true;
    o.shown = p;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) throw usage_error(std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--program") {
      const std::string_view name = value();
      if (name == "korvan5") {
        o.programs = {&korvan5_program};
      } else if (name == "korvan4") {
        o.programs = {&korvan4_program};
      } else {
        throw usage_error("--program takes korvan5 or korvan4");
      }
    } else if (arg == "--data") {
      o.data_folder = std::string(value());
      if (o.data_folder.empty()) throw usage_error("--data needs a folder");
    } else if (arg == "--random-start") {
      o.random_start = true;
    } else if (arg == "--seed") {
      const std::string text(value());
      char* end = nullptr;
      errno = 0;
      const unsigned long long seed = std::strtoull(text.c_str(), &end, 10);
      if (text.empty() || *end || errno || text[0] == '-') {
        throw usage_error("--seed takes a whole number, 0 or more");
      }
      o.seed = seed;
    } else if (arg == "-window-id" || arg == "--window-id") {
      set_place(place::screensaver_window);
      const std::string text(value());
      o.window_id = platform::parse_window_id(text.c_str());
      if (!o.window_id)
        throw usage_error("-window-id takes a window id, decimal or 0x-hexadecimal");
    } else if (arg == "-root" || arg == "--root") {
      set_place(place::root);
    } else if (arg == "--window") {
      set_place(place::window);
    } else if (arg == "--kiosk") {
      set_place(place::kiosk);
    } else if (arg == "--terminal") {
      set_place(place::terminal);
    } else if (arg == "--log-frames") {
      o.log_frames = true;
    } else {
      throw usage_error("unknown option " + std::string(arg) + " (see --help)");
    }
  }
  if (o.seed && !o.random_start) throw usage_error("--seed goes with --random-start");
  // XScreenSaver starts its hacks with -root and the window it made for them in
  // XSCREENSAVER_WINDOW: that window stands in for the root.
  if ((!place_given || o.shown == place::root) && screensaver_window && *screensaver_window) {
    o.window_id = platform::parse_window_id(screensaver_window);
    if (!o.window_id) throw usage_error("XSCREENSAVER_WINDOW holds no window id");
    o.shown = place::screensaver_window;
  }
  if (o.programs.empty()) o.programs = {&korvan5_program, &korvan4_program};
  return o;
}

machine::dots random_start(std::mt19937_64& generator, machine::dots run_length) {
  // 53 bits of the generator as a fraction in [0, 1): std::mt19937_64's sequence is fixed
  // by the standard, the distributions of <random> are not.
  const double fraction = static_cast<double>(generator() >> 11) * 0x1p-53;
  return static_cast<machine::dots>(fraction * 0.9 * static_cast<double>(run_length));
}

std::string help_text() {
  std::string text = std::string("korvan-saver ") + platform::build_info::version + "\n";
  text +=
      "Plays korvan5 and korvan4 one after the other for ever, each run afresh, as a\n"
      "screensaver, in a window, on a kiosk's screen or in the terminal.\n\n"
      "Usage: korvan-saver [options]\n\n"
      "Where it plays (one of):\n"
      "  -window-id ID     into the X window ID (decimal or 0x-hexadecimal) that another\n"
      "                    program made, as a screensaver hands it; $XSCREENSAVER_WINDOW\n"
      "                    names it when no place is given\n"
      "  -root             into the screen's root window (the window of\n"
      "                    $XSCREENSAVER_WINDOW where that is set, as XScreenSaver runs\n"
      "                    its hacks)\n"
      "  --window          in a window of its own (the default): any key or closing the\n"
      "                    window ends it\n"
      "  --kiosk           full screen, the pointer hidden; keys and the close button do\n"
      "                    nothing; only ";
  text += kiosk_chord;
  text +=
      " or a signal ends it\n"
      "  --terminal        in this terminal, full screen: any key ends it and puts the\n"
      "                    terminal back (for an idle terminal, tmux's lock-command)\n\n"
      "What it plays:\n"
      "  --program NAME    only korvan5 or only korvan4\n"
      "  --data DIR        the programs' files from DIR (default: the data folder next to\n"
      "                    this program when there is one, else ";
  text += platform::build_info::installed_data_folder;
  text +=
      ")\n"
      "  --random-start    each run opens at a moment of its first nine tenths, computed\n"
      "                    unseen from the start as a jump is\n"
      "  --seed N          the moments' seed (default: the clock)\n\n"
      "  --log-frames      tell on standard error each pass and the virtual time of each\n"
      "                    frame drawn into an X window\n"
      "  --help, --version\n\n"
      "What it shows at a virtual time of a pass is what korvan-record --until records\n"
      "there. Into a screensaver's window or the root it reads no input and creates no\n"
      "window. SIGTERM, SIGINT and SIGHUP end it within a refresh, exit status 0; a bad\n"
      "option is exit status 2, a place that cannot be had 1.\n";
  return text;
}

int run_saver(const options& o) {
  struct sigaction action {};
  action.sa_handler = on_stop;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  const std::string data = o.data_folder.empty() ? saver_data_folder(o) : o.data_folder;
  if (chdir(data.c_str()) != 0) {
    std::fprintf(stderr, "korvan-saver: cannot enter the data folder %s: %s\n", data.c_str(),
                 std::strerror(errno));
    return 1;
  }

  std::mt19937_64 generator(o.seed ? *o.seed : seed_from_clock());
  std::vector<machine::dots> lengths(o.programs.size(), 0);
  if (o.random_start) {
    for (std::size_t k = 0; k < o.programs.size(); ++k) lengths[k] = run_length(*o.programs[k]);
  }

  // The presenter is made once and kept over every pass: the window, the terminal or
  // the X window stays as it is between the programs.
  platform::start_machine(o.programs.front()->identity);
  std::string why_not;
  std::unique_ptr<platform::presenter> shown = make_shown(o, why_not);
  if (!shown) {
    std::fprintf(stderr, "korvan-saver: cannot play here: %s\n", why_not.c_str());
    return 1;
  }
  // What the presenter made of standard output (the terminal holds it), for every pass.
  const services::output_sink sink = services::standard_output_sink();
  const bool terminal = o.shown == place::terminal;
  pass_presenter pass(shown.get(), o.shown == place::window || terminal);

  for (std::size_t n = 0; !stop_asked && !pass.quit(); ++n) {
    const std::size_t k = n % o.programs.size();
    const platform::program& p = *o.programs[k];
    const machine::dots opens_at = o.random_start ? random_start(generator, lengths[k]) : 0;
    if (o.log_frames) {
      std::fprintf(stderr, "korvan-saver: pass %zu: %s from %.6f s\n", n + 1, p.name,
                   machine::to_seconds(opens_at));
    }
    const auto begun = std::chrono::steady_clock::now();
    // Host: standard output counts as redirected, so an error report never waits for a
    // key that no one types; a window's screen shows the report all the same.
    platform::start_run(p.identity, {.output_redirected = true,
                                     .output = terminal ? sink : discard_output,
                                     .screen_watched = !terminal});
    pass.start_pass(opens_at);
    platform::run_presented(p, &pass);
    while (!stop_asked && !pass.quit() &&
           std::chrono::steady_clock::now() - begun < shortest_pass) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return 0;
}

}  // namespace saver
