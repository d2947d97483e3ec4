#include "platform/web/web_presenter.h"

#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "machine/keyboard_queue.h"
#include "platform/font.h"
#include "platform/frame_render.h"
#include "platform/frame_view.h"
#include "platform/last_screen.h"
#include "platform/motion.h"
#include "platform/pacer.h"
#include "platform/presenter.h"
#include "platform/timeline.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_look.h"
#include "services/errors.h"

// The page's side of the seam (web/page.js): Module.page.
// A frame of width x height pixels of which rows first to first + rows - 1 changed: their
// RGBA bytes.
EM_JS(void, page_show_frame, (const std::uint8_t* rgba, int width, int height, int first, int rows),
      {
        Module.page.showFrame(HEAPU8.subarray(rgba, rgba + width * rows * 4), width, height, first,
                              rows);
      });
EM_JS(void, page_print, (const char* utf8, int length),
      { Module.page.print(UTF8ToString(utf8, length)); });
EM_JS(void, page_run_state, (int state), { Module.page.runState(state); });
// The run has been made up to a moment the visitor asked for; its frame is on view.
EM_JS(void, page_moment_shown, (double seconds, int paused),
      { Module.page.momentShown(seconds, paused); });

namespace platform {
namespace {

// An unpaced run, and a paced one that has fallen behind, still give the browser its
// thread this often, so that the page paints and answers.
constexpr auto longest_without_yield = std::chrono::milliseconds(16);
// How often a held run (paused, or its page hidden) looks whether it may go on, or step.
constexpr unsigned held_poll_ms = 20;
// How often the screen left at the end is drawn again for its cursor.
constexpr unsigned finished_poll_ms = 20;

// The run stopped at its settings' stop time.
struct run_stopped {};

// What the page has told the run since it last looked; the page calls in while the
// program's steps are unwound, so these are only noted here and taken up by the steps.
struct page_requests {
  std::vector<std::string> keys;
  std::vector<timeline_action> timeline;  // the visitor's timeline keys and buttons
  std::optional<machine::dots> seek;      // the seek bar
  bool stop = false;
  bool paused = false;  // by the visitor's pause key
  bool hidden = false;  // the page is not on view
  // The presentation of motion, and the page's animation frames: their rate, measured
  // by the page, and the time of the newest (performance.now(), in milliseconds).
  motion_mode motion = default_motion;
  double host_hz = 60;
  double host_frame_ms = -1;
};
page_requests requests;
machine::dots last_key_time = -1;
// The run's stop time, for the operation hook and for the clock the page reads.
std::optional<machine::dots> stop_time;

// Mended: the run stops after the operation that crosses the stop time, as
// `korvan-record --until` stops, not only at a refresh (a program that ended between the
// stop time and the next refresh ran on to its end).
void stop_after_crossing(machine::dots now) {
  if (stop_time && now >= *stop_time) throw run_stopped{};
}

void print_to_page(std::string_view text) {
  // The program prints code-page-437 bytes; the page shows Unicode.
  std::string utf8;
  for (const char c : text) {
    if (c == '\r' || c == '\n')
      utf8 += c;
    else
      append_utf8(utf8, unicode_of(static_cast<std::uint8_t>(c)));
  }
  page_print(utf8.data(), static_cast<int>(utf8.size()));
}

// Gives the thread to the browser for at least ms milliseconds; the steps go on after.
void yield_to_browser(unsigned ms) { emscripten_sleep(ms); }

class web_presenter final : public presenter {
 public:
  explicit web_presenter(const web_run_settings& settings)
      : settings_(settings), last_yield_(wall_clock::now()) {}

  void present(const display::display_state& state, machine::dots refresh_time) override {
    if (settings_.until && refresh_time > *settings_.until) throw run_stopped{};
    hold_while_held();
    const motion_mode motion = settings_.paced ? requests.motion : motion_mode::exact;
    if (motion != applied_motion_) apply_motion(motion);
    // The measured rate wavers by a little from frame to frame; steady's pace follows it
    // only when it moves by more than that.
    if (std::abs(requests.host_hz - applied_hz_) > 0.005 * applied_hz_) {
      applied_hz_ = requests.host_hz;
      if (motion == motion_mode::steady)
        set_pace_speed(pace_, machine::virtual_now(), steady_speed(applied_hz_));
    }
    // Host: a run that stops at a time shows its last refresh before it exactly, in every
    // presentation of motion; an unpaced run shows what the browser can paint.
    const bool last_before_stop =
        settings_.until && refresh_time + machine::dots_per_refresh > *settings_.until;
    if (settings_.paced) {
      const auto due = settle_pace(pace_, refresh_time);
      const auto now = wall_clock::now();
      if (due > now) {
        yield_for(due - now);
      } else {
        yield_when_long_without();
      }
      if (motion == motion_mode::smooth && !last_before_stop) {
        present_smooth(state, refresh_time, due);
        return;
      }
    } else {
      yield_when_long_without();
    }
    if (!settings_.paced && !last_before_stop &&
        wall_clock::now() - last_shown_ < longest_without_yield)
      return;
    show_if_changed(state, refresh_time);
  }

  // The start-up screen, before the program's first step, as the recordings take it.
  void show_start(const display::display_state& state) { show_if_changed(state, 0); }

  void pump() override {
    if (requests.stop) end();
    if (!report_said_ && services::report_prompted()) {
      report_said_ = true;
      page_run_state(static_cast<int>(run_state::report));
    }
    for (const std::string& key : requests.keys) {
      if (type_key(key)) last_key_time = machine::virtual_now();
    }
    requests.keys.clear();
    take_timeline_requests(false);
  }

  void show_moment(const display::display_state& state, machine::dots time, bool paused) override {
    if (settings_.until && time > *settings_.until) throw run_stopped{};
    pace_ = pace{.speed = pace_.speed};  // taken up afresh, at the speed it had
    show_if_changed(state, time);
    page_moment_shown(machine::to_seconds(time), paused ? 1 : 0);
    requests.paused = paused;
    if (!paused) page_run_state(static_cast<int>(run_state::playing));
    hold_while_held();
  }

  void finish(const display::display_state& restored) override {
    if (closed_) return;
    const machine::dots end = machine::virtual_now();
    if (settings_.until) {
      // The clock stops where the run did, on the screen the end leaves.
      show_if_changed(restored, end);
      page_run_state(static_cast<int>(run_state::ended));
      return;
    }
    // The screen the program left stays on view, its cursor blinking, until a key puts
    // back the start-up screen; then that stays, as the PC's screen kept it. A jump back
    // from it makes the run again.
    const display::display_state* on_view = &screen_after_end(restored);
    show_if_changed(*on_view, end);
    page_run_state(static_cast<int>(on_view == &restored ? run_state::closed : run_state::ended));
    requests.keys.clear();
    const auto begun = wall_clock::now();
    while (!requests.stop) {
      yield_to_browser(finished_poll_ms);
      take_timeline_requests(false);
      if (on_view != &restored && !requests.keys.empty()) {
        on_view = &restored;
        page_run_state(static_cast<int>(run_state::closed));
      }
      requests.keys.clear();
      show_if_changed(*on_view, time_after_end(end, begun));
    }
  }

 private:
  [[noreturn]] void end() {
    closed_ = true;
    services::end_program();
  }

  void yield_for(wall_clock::duration wait) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    yield_to_browser(static_cast<unsigned>(ms));
    last_yield_ = wall_clock::now();
  }

  void yield_when_long_without() {
    if (wall_clock::now() - last_yield_ < longest_without_yield) return;
    yield_to_browser(0);
    last_yield_ = wall_clock::now();
  }

  // While the visitor pauses the run and its pace stand.
  // Host: so they do while the page is out of view, where the browser wakes its timers
  // once a second.
  void hold_while_held() {
    if (!requests.paused && !requests.hidden) return;
    if (requests.paused) page_run_state(static_cast<int>(run_state::paused));
    hold_while_paused(pace_, [this] {
      if (requests.stop) end();
      yield_to_browser(held_poll_ms);
      // A step or a jump on leaves the pause; the moment comes back paused.
      if (take_timeline_requests(requests.paused)) return false;
      return requests.paused || requests.hidden;
    });
    last_yield_ = wall_clock::now();
    page_run_state(static_cast<int>(report_said_ ? run_state::report : run_state::playing));
  }

  // The visitor's seek bar, timeline keys and step buttons, made as the window makes them.
  bool take_timeline_requests(bool paused) {
    if (requests.seek) ask_moment(*requests.seek, paused);
    requests.seek.reset();
    for (const timeline_action action : requests.timeline) ask(action, paused);
    requests.timeline.clear();
    return carry_out();
  }

  static std::int64_t nanoseconds_of(wall_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  }

  // The mode the page asks for: steady paces the virtual clock to its animation frames.
  void apply_motion(motion_mode motion) {
    applied_motion_ = motion;
    applied_hz_ = requests.host_hz;
    set_pace_speed(pace_, machine::virtual_now(),
                   motion == motion_mode::steady ? steady_speed(applied_hz_) : 1.0);
    history_.on_view.clear();
    shown_alone_ = -1;
    shown_ = false;
  }

  // Smooth: every refresh is noted at its due time; when the next one would come after
  // the page's next animation frame, the blend of the refreshes since the frame before
  // goes to the page.
  void present_smooth(const display::display_state& state, machine::dots refresh_time,
                      wall_clock::time_point due) {
    const view_key key = key_of_view(state, refresh_time);
    if (!noted_ || key != noted_key_) {
      noted_frame_ = render_native(state, refresh_time);
      noted_key_ = key;
      noted_ = true;
    }
    note_refresh(history_, nanoseconds_of(due), noted_frame_);
    // The page's next animation frame after the refresh, from the newest one and the rate.
    const auto period = std::chrono::duration_cast<wall_clock::duration>(
        std::chrono::duration<double>(1.0 / std::max(1.0, requests.host_hz)));
    wall_clock::time_point host_due = wall_clock::now() + period;
    if (requests.host_frame_ms >= 0) {
      host_due = wall_clock::time_point{std::chrono::duration_cast<wall_clock::duration>(
                     std::chrono::duration<double, std::milli>(requests.host_frame_ms))} +
                 period;
      while (host_due < due) host_due += period;
    }
    if (due_time(pace_, refresh_time + machine::dots_per_refresh) < host_due) return;
    const bool alone = history_.on_view.size() == 1;
    if (alone && history_.on_view.front().time == shown_alone_) return;
    shown_alone_ = alone ? history_.on_view.front().time : -1;
    const std::int64_t end = nanoseconds_of(host_due);
    // The span since the frame shown last, one animation frame at most (a pause, a page
    // out of view).
    const std::int64_t start = std::clamp(
        span_end_, end - std::chrono::duration_cast<std::chrono::nanoseconds>(period).count(), end);
    show_picture(picture_of_span(history_, motion_mode::smooth, start, end));
    span_end_ = end;
  }

  // A picture in colours to the page: the rows that differ from the one it shows.
  void show_picture(const colour_frame& picture) {
    next_.resize(picture.pixels.size());
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      const rgb8 c = picture.pixels[i];
      next_[i] = 0xFF000000u | std::uint32_t(c.blue) << 16 | std::uint32_t(c.green) << 8 | c.red;
    }
    shown_ = false;  // the exact frame is sent again after a blend
    send_rows(picture.width, picture.height);
  }

  // A graphics page shows the same picture until something visible changes; a text
  // screen changes with the cursor's blink too.
  void show_if_changed(const display::display_state& state, machine::dots time) {
    const view_key key = key_of_view(state, time);
    if (shown_ && key == shown_key_) return;
    shown_ = true;
    shown_key_ = key;
    const native_frame frame = render_native(state, time);
    keep_shown_frame(frame);
    std::uint32_t colours[256] = {};
    for (std::size_t i = 0; i < frame.palette.size() && i < 256; ++i) {
      const rgb8 c = frame.palette[i];
      colours[i] = 0xFF000000u | std::uint32_t(c.blue) << 16 | std::uint32_t(c.green) << 8 | c.red;
    }
    next_.resize(frame.indices.size());
    for (std::size_t i = 0; i < frame.indices.size(); ++i) next_[i] = colours[frame.indices[i]];
    send_rows(frame.width, frame.height);
  }

  // next_ to the page: the rows that differ from what it shows (rgba_).
  void send_rows(int width, int height) {
    const struct { int width, height; } frame{width, height};
    // Only the rows that differ from the frame shown go to the page: a scroller changes a
    // band, and the page redraws only what it was sent.
    int first = 0, last = frame.height - 1;
    if (frame.width == shown_width_ && next_.size() == rgba_.size()) {
      const auto row_same = [&](int y) {
        const std::size_t at = static_cast<std::size_t>(y) * frame.width;
        return std::equal(next_.begin() + at, next_.begin() + at + frame.width, rgba_.begin() + at);
      };
      while (first <= last && row_same(first)) ++first;
      while (last >= first && row_same(last)) --last;
    }
    rgba_.swap(next_);
    shown_width_ = frame.width;
    last_shown_ = wall_clock::now();
    if (first > last) return;
    page_show_frame(reinterpret_cast<const std::uint8_t*>(
                        rgba_.data() + static_cast<std::size_t>(first) * frame.width),
                    frame.width, frame.height, first, last - first + 1);
  }

  web_run_settings settings_;
  motion_mode applied_motion_ = motion_mode::exact;
  double applied_hz_ = 0;
  motion_history history_;
  std::int64_t shown_alone_ = -1, span_end_ = 0;
  native_frame noted_frame_;
  view_key noted_key_{};
  bool noted_ = false;
  pace pace_;
  wall_clock::time_point last_yield_, last_shown_{};
  bool closed_ = false;
  bool report_said_ = false;
  bool shown_ = false;
  view_key shown_key_{};
  std::vector<std::uint32_t> rgba_, next_;  // R, G, B, A bytes in memory order
  int shown_width_ = 0;
};

}  // namespace

int play_in_page(const program& p, const web_run_settings& settings) {
  // The viewer's mode of motion and the page's rate hold from run to run; so does whether
  // the page (or a player in it) is out of view, which is the page's to say, not a run's:
  // a run held from its first frame on shows that frame and no other.
  const page_requests kept = requests;
  requests = page_requests{};
  requests.motion = kept.motion;
  requests.host_hz = kept.host_hz;
  requests.host_frame_ms = kept.host_frame_ms;
  requests.hidden = kept.hidden;
  last_key_time = -1;
  if (chdir(settings.folder.c_str()) != 0) {
    print_to_page("The data folder " + settings.folder + " is missing.\r\n");
    return 1;
  }
  // The page shows the screen and what the program prints; keys come from the page.
  // Without a presenter nobody sees the screen or types: the keyboard stays empty and
  // an error report must not wait for a key.
  start_run(p.identity, {.output_redirected = !settings.presented,
                         .output = print_to_page,
                         .screen_watched = settings.presented});
  web_presenter shown(settings);
  if (settings.presented) keep_last_screens();
  if (settings.presented) page_run_state(static_cast<int>(run_state::playing));
  // Mended: the page shows the start-up screen from the start (before, a stop time below
  // one refresh left it no frame at all).
  if (settings.presented) shown.show_start(display::view());
  stop_time = settings.until;
  struct hook_taken_off {
    ~hook_taken_off() { machine::set_operation_hook(nullptr); }
  } taken_off;
  if (stop_time) machine::set_operation_hook(stop_after_crossing);
  int status = -1;
  try {
    if (settings.presented) {
      status = run_on_timeline(p, shown, {.output = print_to_page, .screen_watched = true},
                               settings.start, stop_time ? stop_after_crossing : nullptr);
    } else {
      status = run_presented(p, nullptr);
    }
  } catch (const run_stopped&) {
  }
  if (settings.presented && requests.stop) page_run_state(static_cast<int>(run_state::stopped));
  return status;
}

}  // namespace platform

// The page's calls into the run. Each only notes what the page asks; the run takes it
// up at its next refresh or key poll.
extern "C" {

// Where the page writes a keydown's KeyboardEvent.code (the first half) and .key (the
// second), each ended by a zero byte: the page calls in while the run is unwound and
// must not allocate.
constexpr int key_field_size = 32;
static char key_buffer[2 * key_field_size];
EMSCRIPTEN_KEEPALIVE char* korvan_key_buffer() { return key_buffer; }

// A keydown, its code and key in the key buffer, its modifiers as 1 Shift, 2 Ctrl, 4 Alt,
// 8 a repeat. Returns -1 for a key that means nothing here (the browser keeps it), 0 for
// a key given to the program, or the page's own action (1 full screen, 2 screenshot,
// 3 quit, 4 pause, 5 the look, 6 the next mode of motion, 7 a timeline key, which the run
// takes up itself), which the page carries out where it must: full screen needs the key's
// own event. A repeated action key does nothing more.
EMSCRIPTEN_KEEPALIVE int korvan_key_down(int modifiers) {
  using platform::window_action;
  key_buffer[key_field_size - 1] = key_buffer[2 * key_field_size - 1] = '\0';
  const char* code = key_buffer;
  const char* key = key_buffer + key_field_size;
  const bool repeat = (modifiers & 8) != 0;
  const platform::browser_key k = platform::browser_key_of(
      code, key, (modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0);
  switch (k.action) {
    case window_action::toggle_fullscreen:
      return 1;
    case window_action::screenshot:
      return 2;
    case window_action::quit:
      if (!repeat) platform::requests.stop = true;
      return 3;
    case window_action::pause:
      if (!repeat) platform::requests.paused = !platform::requests.paused;
      return 4;
    case window_action::toggle_look:
      return 5;
    case window_action::cycle_motion:
      if (!repeat)
        platform::requests.motion = platform::next_motion_mode(platform::requests.motion);
      return 6;
    case window_action::none:
      break;
  }
  if (k.key_strings.empty()) return -1;
  // The timeline's keys are the page's, never the program's.
  bool timeline = false;
  for (const std::string& s : k.key_strings) {
    const platform::timeline_action action =
        platform::timeline_action_of(s, platform::requests.paused);
    if (action != platform::timeline_action::none) {
      platform::requests.timeline.push_back(action);
      timeline = true;
    } else {
      platform::requests.keys.push_back(s);
    }
  }
  return timeline ? 7 : 0;
}

// The seek bar: the moment at this virtual time (seconds).
EMSCRIPTEN_KEEPALIVE void korvan_seek(double seconds) {
  platform::requests.seek = std::llround(std::max(0.0, seconds) * machine::dots_per_second);
}
// A timeline button: 1 back, 2 on, 3 the previous chapter, 4 the next, 5 the start, 6 a
// refresh back, 7 a refresh on (the last two while paused), as platform::timeline_action.
EMSCRIPTEN_KEEPALIVE void korvan_timeline_button(int action) {
  if (action >= 1 && action <= 7)
    platform::requests.timeline.push_back(static_cast<platform::timeline_action>(action));
}
// The timeline as the page shows it, JSON: the time on view, the length (0 while not
// known) and the chapters, times in seconds.
EMSCRIPTEN_KEEPALIVE const char* korvan_timeline() {
  static std::string text;
  // Nine decimals: a time read back to dots is the same refresh.
  const auto seconds = [](machine::dots t) {
    char number[32];
    std::snprintf(number, sizeof number, "%.9f", machine::to_seconds(t));
    return std::string(number);
  };
  const platform::chapter_table& table = platform::chapters();
  text = "{\"onView\":" + seconds(platform::moment_on_view()) +
         ",\"length\":" + seconds(table.length) + ",\"chapters\":[";
  for (std::size_t i = 0; i < table.chapters.size(); ++i) {
    text += std::string(i ? "," : "") + "{\"name\":\"" + table.chapters[i].name +
            "\",\"start\":" + seconds(table.chapters[i].start) + "}";
  }
  text += "]}";
  return text.c_str();
}

// Ends the run in progress (or the wait at its end screen).
EMSCRIPTEN_KEEPALIVE void korvan_stop() { platform::requests.stop = true; }

// The page is out of view (1) or back (0): the run stands meanwhile.
EMSCRIPTEN_KEEPALIVE void korvan_hide(int hidden) { platform::requests.hidden = hidden != 0; }

// The presentation of motion (platform/motion.h): 0 exact, 1 smooth, 2 steady.
EMSCRIPTEN_KEEPALIVE void korvan_set_motion(int mode) {
  if (mode >= 0 && mode <= 2) platform::requests.motion = static_cast<platform::motion_mode>(mode);
}
EMSCRIPTEN_KEEPALIVE int korvan_motion() { return static_cast<int>(platform::requests.motion); }
// The mode in a few words for the page's status, steady with what it does to the pace.
EMSCRIPTEN_KEEPALIVE const char* korvan_motion_words() {
  static std::string words;
  words = platform::motion_words(platform::requests.motion, platform::requests.host_hz);
  return words.c_str();
}
// The page's newest animation frame (performance.now(), milliseconds) and its measured
// rate of them.
EMSCRIPTEN_KEEPALIVE void korvan_host_frame(double time_ms, double hz) {
  platform::requests.host_frame_ms = time_ms;
  if (hz >= 20 && hz <= 1000) platform::requests.host_hz = hz;
}

// The virtual clock, and when the last key went into the keyboard queue (-1: none yet),
// in seconds.
EMSCRIPTEN_KEEPALIVE double korvan_virtual_seconds() {
  // A run stopped at its time reads that time, as the recorder's run ends there.
  const machine::dots now = machine::virtual_now();
  const auto& stop = platform::stop_time;
  return machine::to_seconds(stop ? std::min(now, *stop) : now);
}
EMSCRIPTEN_KEEPALIVE double korvan_last_key_seconds() {
  return platform::last_key_time < 0 ? -1 : machine::to_seconds(platform::last_key_time);
}
}
