#include "platform/timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "display/display.h"
#include "machine/keyboard_queue.h"

namespace platform {
namespace {

constexpr machine::dots refresh = machine::dots_per_refresh;

void drop_output(std::string_view) {}

// The run started in its surroundings, its standard output dropped while it is unseen.
void start_unseen(const program& p, run_surroundings surroundings) {
  surroundings.output = drop_output;
  start_run(p.identity, surroundings);
}

// The logged keys of a run made again, each pushed at the first operation or key poll
// at or after its time: korvan-record's rule for --key.
struct key_feed {
  const key_log* keys = nullptr;
  std::size_t next = 0;
  bool own_hook = false;  // the operation hook is deliver_due's, taken off when done
  // What watches the live run after every operation besides (the page's stop), kept
  // installed when the keys are done.
  machine::operation_hook watcher = nullptr;
};
key_feed feed;

void deliver_due(machine::dots now) {
  if (!feed.keys) return;
  while (feed.next < feed.keys->size() && (*feed.keys)[feed.next].time <= now)
    machine::push_key((*feed.keys)[feed.next++].key);
  // A run with no key left to type goes on without an operation hook, a third faster.
  if (feed.own_hook && feed.next == feed.keys->size()) {
    feed.own_hook = false;
    machine::set_operation_hook(feed.watcher);
  }
}

// The operation hook while keys are left: they, then the watcher.
void type_then_watch(machine::dots now) {
  const machine::operation_hook watcher = feed.watcher;
  deliver_due(now);
  if (watcher) watcher(now);
}

// The keys of a run, typed by the operation hook while any is left.
void feed_keys(const key_log& keys, machine::operation_hook watcher = nullptr) {
  feed = {&keys, 0, !keys.empty(), watcher};
  machine::set_operation_hook(keys.empty() ? watcher : type_then_watch);
}

// The unseen run reached its moment.
struct unseen_stop {};

// While a run of the live timeline is unseen, the viewer's keys for the program are
// dropped and the timeline's wait; the presenter still reads the host's events.
bool viewer_waits = false;
// The viewer ended the run (Ctrl+C, Ctrl+Q, the close button) while it was unseen.
bool viewer_quit = false;

// Host: an unseen run still reads the host's events through the presenter that shows the
// live run, so Ctrl+C and the close button end it even in a read that never ends.
void pump_for_the_viewer(presenter* shown) {
  if (!shown) return;
  viewer_waits = true;
  struct done {
    ~done() { viewer_waits = false; }
  } const waited;
  try {
    shown->pump();
  } catch (const services::program_end&) {
    viewer_quit = true;  // noted, and on to the end of the run
    throw;
  }
}

// Shows nothing and waits for nothing: types the logged keys and stops at a moment.
struct unseen_presenter final : presenter {
  std::optional<machine::dots> until;
  presenter* viewer = nullptr;  // the live run's presenter, whose events are read
  presenter* seen = nullptr;    // handed every refresh (a clip's frames)
  void present(const display::display_state& state, machine::dots refresh_time) override {
    if (seen) seen->present(state, refresh_time);
    if (until && refresh_time >= *until) throw unseen_stop{};
  }
  void finish(const display::display_state& state) override {
    if (seen) seen->finish(state);
  }
  void pump() override {
    deliver_due(machine::virtual_now());
    pump_for_the_viewer(viewer);
  }
};

// Everything an unseen run installed comes off again, however it ends.
struct installed_unseen {
  ~installed_unseen() {
    machine::set_operation_hook(nullptr);
    install_presenter(nullptr);
    feed = {};
  }
};

// The chapters of the run being made: the phase statements seen so far.
struct phase_watch {
  std::span<const phase> phases;
  std::vector<bool> seen;
  chapter_table* table = nullptr;
  machine::dots statement_began = 0;  // the clock when the statement now running began
  std::uint16_t location = 0xFFFF;
};
phase_watch watch;

void watch_phases(machine::dots now) {
  deliver_due(now);
  const std::uint16_t location = services::statement_location();
  if (location != watch.location) {
    watch.location = location;
    for (std::size_t i = 0; i < watch.phases.size(); ++i) {
      if (watch.seen[i] || watch.phases[i].location != location) continue;
      watch.seen[i] = true;
      // A chapter starts at the first refresh that can show its phase.
      const machine::dots start = (watch.statement_began + refresh - 1) / refresh * refresh;
      watch.table->chapters.push_back({watch.phases[i].name, start});
    }
  }
  watch.statement_began = now;
}

// ---- The live timeline ----------------------------------------------------------------

// A jump back: the run in progress unwinds to run_on_timeline, which makes it again.
struct timeline_jump {
  machine::dots to;
  bool paused;
};

class timeline_presenter;

struct live_timeline {
  bool active = false;
  const program* p = nullptr;
  run_surroundings surroundings;
  key_log keys;
  chapter_table table;
  key_log table_keys;  // the log the chapters were found with
  timeline_presenter* wrapper = nullptr;
  machine::operation_hook watcher = nullptr;
  bool first_run = true;  // the run as started, before any jump
  machine::dots on_view = 0;
  bool ended = false;
  std::optional<machine::dots> asked;
  bool asked_paused = false;
};
live_timeline live;

// Between the machine and the presenter: refreshes before the moment are not shown and
// not paced; at the moment the presenter is handed the frame at once.
class timeline_presenter final : public presenter {
 public:
  timeline_presenter(presenter& shown, machine::dots moment, bool paused)
      : shown_(shown), moment_(moment), paused_(paused) {}

  void present(const display::display_state& state, machine::dots refresh_time) override {
    if (!arrived_) {
      if (refresh_time >= moment_) arrive(state, refresh_time);
      return;
    }
    shown_.present(state, refresh_time);
    live.on_view = refresh_time;
  }

  void pump() override {
    if (!arrived_) {
      deliver_due(machine::virtual_now());
      return pump_for_the_viewer(&shown_);
    }
    shown_.pump();
  }

  void finish(const display::display_state& state) override {
    live.ended = true;
    if (!arrived_) settle();
    live.on_view = machine::virtual_now();
    shown_.finish(state);
  }

  // The frame at the moment goes to the presenter; from here on the run is live.
  void arrive(const display::display_state& state, machine::dots time) {
    settle();
    live.on_view = time;
    shown_.show_moment(state, time, paused_);
  }

  // The same run goes on unseen to a later moment.
  void run_on_to(machine::dots moment, bool paused) {
    arrived_ = false;
    moment_ = moment;
    paused_ = paused;
  }

  bool arriving_at_start() const { return !arrived_ && moment_ == 0; }

  // The run is live from its start, as without a timeline: its first refresh is the first
  // frame (the start-up screen is not drawn on its own).
  void settle() {
    arrived_ = true;
    machine::set_operation_hook(live.watcher);
    feed = {};
    services::set_standard_output_sink(live.surroundings.output);
  }

  presenter& shown_;
  machine::dots moment_;
  bool paused_;
  bool arrived_ = false;

 public:
  bool paused() const { return paused_; }
};

// The program's steps, the frame at 0 shown first when the run is to be seen from its
// start (there is no refresh at 0).
void run_live_steps() {
  if (live.wrapper && live.wrapper->arriving_at_start()) {
    if (live.first_run && !live.wrapper->paused())
      live.wrapper->settle();
    else
      live.wrapper->arrive(display::view(), 0);
  }
  live.first_run = false;
  live.p->run();
}

const chapter* chapter_before(const chapter_table& table, machine::dots t) {
  const chapter* found = nullptr;
  for (const chapter& c : table.chapters)
    if (c.start < t) found = &c;
  return found;
}

}  // namespace

// ---- Times ------------------------------------------------------------------------------

std::optional<machine::dots> seconds_of(std::string_view text) {
  const bool digits_only = !text.empty() && text != "." &&
                           std::all_of(text.begin(), text.end(),
                                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
                           std::count(text.begin(), text.end(), '.') <= 1;
  if (!digits_only) return std::nullopt;
  const std::string copy(text);
  const double seconds = std::strtod(copy.c_str(), nullptr);
  if (seconds > 1e6) return std::nullopt;
  return std::llround(seconds * machine::dots_per_second);
}

std::string clock_text(machine::dots t) {
  const long hundredths = std::lround(machine::to_seconds(std::max<machine::dots>(0, t)) * 100);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return text;
}

// ---- Unseen runs ------------------------------------------------------------------------

bool run_unseen(const program& p, const key_log& keys, std::optional<machine::dots> until,
                const run_surroundings& surroundings, presenter* seen) {
  start_unseen(p, surroundings);
  if (until && moment_of(*until) == 0) return false;  // the start-up screen
  unseen_presenter unseen;
  if (until) unseen.until = moment_of(*until);
  unseen.seen = seen;
  const installed_unseen installed;
  install_presenter(&unseen);
  feed_keys(keys);
  try {
    run_steps(p);
  } catch (const unseen_stop&) {
    return false;
  }
  return true;
}

// ---- Chapters ---------------------------------------------------------------------------

namespace {
// The statements each phase begins with (korvan5/korvan5.cpp, korvan4/korvan4.cpp).
constexpr std::array<phase, 7> korvan5_phases{{
    {0x0010, "Palette ramps"},
    {0x0070, "Picture ovntro1.pic"},
    {0x0086, "Picture ovntro.pic"},
    {0x009C, "Picture descene1.pic"},
    {0x00B2, "Picture loading.pic"},
    {0x00E8, "Wave scroller"},
    {0x0180, "Farewell"},
}};
constexpr std::array<phase, 6> korvan4_phases{{
    {0x0030, "Icy landscape"},
    {0x00A0, "Glint"},
    {0x0100, "Band scroller"},
    {0x0210, "Rotating outline"},
    {0x0280, "Closing picture"},
    {0x0300, "Credits"},
}};
}  // namespace

std::span<const phase> phases_of(const program& p) {
  const std::string_view name = p.name;
  if (name == "korvan5") return korvan5_phases;
  if (name == "korvan4") return korvan4_phases;
  return {};
}

namespace {
chapter_table chapters_within(const program& p, const key_log& keys, presenter* viewer) {
  chapter_table table;
  start_unseen(p, {.output_redirected = true});
  unseen_presenter unseen;
  unseen.until = longest_chapter_run;
  unseen.viewer = viewer;
  const installed_unseen installed;
  feed = {&keys, 0, false, nullptr};
  watch = phase_watch{phases_of(p), std::vector<bool>(phases_of(p).size()), &table, 0, 0xFFFF};
  install_presenter(&unseen);
  machine::set_operation_hook(watch_phases);
  try {
    run_steps(p);
    table.length = machine::virtual_now();
  } catch (const unseen_stop&) {
    table.length = 0;
  }
  watch = {};
  return table;
}
}  // namespace

chapter_table find_chapters(const program& p, const key_log& keys) {
  return chapters_within(p, keys, nullptr);
}

const chapter* chapter_at(const chapter_table& table, machine::dots t) {
  const chapter* found = nullptr;
  for (const chapter& c : table.chapters)
    if (c.start <= t) found = &c;
  return found;
}

// ---- The live timeline ------------------------------------------------------------------

timeline_action timeline_action_of(std::string_view key, bool paused) {
  if (key.size() == 2 && key[0] == '\0') {
    switch (static_cast<unsigned char>(key[1])) {
      case 75:
        return timeline_action::back;
      case 77:
        return timeline_action::forward;
      case 73:
        return timeline_action::previous_chapter;
      case 81:
        return timeline_action::next_chapter;
      case 71:
        return timeline_action::start;
      default:
        return timeline_action::none;
    }
  }
  if (paused && key == ",") return timeline_action::step_back;
  if (paused && key == ".") return timeline_action::step_forward;
  return timeline_action::none;
}

const char* const timeline_keys_help =
    "  Left, Right       5 seconds back, 5 seconds on\n"
    "  Page Up, Page Down\n"
    "                    the previous chapter, the next one\n"
    "  Home              the start\n"
    "  , and .           while paused: one refresh back, one refresh on\n";

int run_on_timeline(const program& p, presenter& shown, const run_surroundings& surroundings,
                    machine::dots start, machine::operation_hook watcher) {
  live = live_timeline{};
  live.p = &p;
  live.surroundings = surroundings;
  live.watcher = watcher;
  const bool has_chapters = !phases_of(p).empty();
  viewer_quit = false;
  if (has_chapters) {
    live.table = chapters_within(p, {}, &shown);
    // Quit while the chapters were found: the run ends there, as it would have shown.
    if (viewer_quit) {
      shown.finish(display::view());
      return 0;
    }
  }
  struct deactivate {
    ~deactivate() {
      machine::set_operation_hook(nullptr);
      install_presenter(nullptr);
      feed = {};
      live.active = false;
      live.wrapper = nullptr;
    }
  } const guard;
  live.active = true;
  program steps = p;
  steps.run = run_live_steps;
  machine::dots moment = moment_of(start);
  bool paused = false;
  for (;;) {
    start_unseen(p, surroundings);
    timeline_presenter wrapper(shown, moment, paused);
    live.wrapper = &wrapper;
    live.ended = false;
    live.asked.reset();
    live.on_view = 0;
    install_presenter(&wrapper);
    feed_keys(live.keys, watcher);
    try {
      return run_steps(steps);
    } catch (const timeline_jump& jump) {
      moment = jump.to;
      paused = jump.paused;
    }
    install_presenter(nullptr);
    machine::set_operation_hook(nullptr);
    feed = {};
    // Keys typed at or after the moment are not part of the run made now.
    std::erase_if(live.keys, [&](const logged_key& k) { return k.time >= moment; });
    if (has_chapters && live.keys != live.table_keys) {
      live.active = false;
      live.table = chapters_within(p, live.keys, &shown);
      live.table_keys = live.keys;
      live.active = true;
      if (viewer_quit) {
        shown.finish(display::view());
        return 0;
      }
    }
  }
}

bool type_key(const std::string& key_string) {
  if (viewer_waits) return false;  // the run is not on view: the key is not the program's
  if (!machine::push_key(key_string)) return false;
  if (live.active) {
    const machine::dots now = machine::virtual_now();
    const auto later =
        std::upper_bound(live.keys.begin(), live.keys.end(), now,
                         [](machine::dots t, const logged_key& k) { return t < k.time; });
    live.keys.insert(later, {now, key_string});
  }
  return true;
}

void ask(timeline_action action, bool paused) {
  if (!live.active || action == timeline_action::none) return;
  const machine::dots from = live.asked.value_or(live.on_view);
  machine::dots to = from;
  switch (action) {
    case timeline_action::back:
      to = from - seek_step;
      break;
    case timeline_action::forward:
      to = from + seek_step;
      break;
    case timeline_action::start:
      to = 0;
      break;
    case timeline_action::step_back:
      to = moment_of(from) < from ? moment_of(from) : from - refresh;
      break;
    case timeline_action::step_forward:
      to = moment_of(from) + refresh;
      break;
    case timeline_action::previous_chapter: {
      const chapter* here = chapter_at(live.table, from);
      if (here && from - here->start >= chapter_restart_window) {
        to = here->start;
      } else {
        const chapter* before = chapter_before(live.table, here ? here->start : from);
        to = before ? before->start : 0;
      }
      break;
    }
    case timeline_action::next_chapter: {
      to = std::max(from, live.table.length);
      for (const chapter& c : live.table.chapters) {
        if (c.start > from) {
          to = c.start;
          break;
        }
      }
      break;
    }
    case timeline_action::none:
      break;
  }
  live.asked = std::max<machine::dots>(0, to);
  live.asked_paused = paused;
}

void ask_moment(machine::dots t, bool paused) {
  if (!live.active) return;
  live.asked = std::max<machine::dots>(0, t);
  live.asked_paused = paused;
}

bool carry_out() {
  if (!live.active || !live.asked || viewer_waits) return false;
  const machine::dots moment = moment_of(*live.asked);
  const bool paused = live.asked_paused;
  live.asked.reset();
  if (moment > live.on_view) {
    if (live.ended) return false;
    live.wrapper->run_on_to(moment, paused);
    return true;
  }
  if (moment == live.on_view) return false;
  throw timeline_jump{moment, paused};
}

machine::dots moment_on_view() { return live.on_view; }
const key_log& logged_keys() { return live.keys; }
const chapter_table& chapters() { return live.table; }

const program* program_on_timeline() { return live.active ? live.p : nullptr; }

std::string timeline_position() {
  if (!live.active || phases_of(*live.p).empty()) return {};
  std::string text = clock_text(live.on_view);
  if (live.table.length > 0) text += " / " + clock_text(live.table.length);
  if (const chapter* c = chapter_at(live.table, live.on_view)) text += "  " + std::string(c->name);
  return text;
}

}  // namespace platform
