// The window. One thread does everything: the program's steps call present() at each
// virtual refresh, and present() both paces the program to the wall clock and shows a
// frame when the host's refresh is due.
//
// Pacing: present() keeps the one pace of the presenters (platform/pacer.h), sleeping
// while the virtual refresh lies ahead of the wall clock.
//
// Vsync: with vsync on, SDL_RenderPresent blocks until the host's next refresh. To keep
// that wait from holding up the program, a frame is drawn and presented only at the last
// virtual refresh before the host refresh is due (the next virtual refresh would come
// after it), so the wait is shorter than one virtual refresh and falls within the time
// present() would sleep anyway; the pace, anchored to the wall clock and not to the
// previous frame, makes it up at once. Unchanged frames are not drawn again at all.
//
// Motion (platform/motion.h): in smooth each frame drawn is the blend of the refreshes
// on view since the frame before, up to the host's refresh it is presented at; in steady
// every refresh is drawn, the pace slowed or quickened to a whole number of host
// refreshes each. The host's rate comes from the display mode (again when the window
// moves to another display), or KORVAN_DISPLAY_HZ.
//
// Drawing: on the GPU (texture_drawing.h), or on the CPU into the window's surface
// (surface_scaler.h) where the renderer would run on the CPU anyway (software_renderer.h).
//
// Keys: the window keeps full screen, screenshots, quit and pause for itself
// (window_action_of); the pause holds the program's thread inside the refresh.
#include "platform/window/window_presenter.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "machine/keyboard_queue.h"
#include "platform/clip.h"
#include "platform/frame_render.h"
#include "platform/frame_view.h"
#include "platform/key_mapping.h"
#include "platform/last_screen.h"
#include "platform/motion.h"
#include "platform/pacer.h"
#include "platform/printable.h"
#include "platform/timeline.h"
#include "platform/window/look_drawing.h"
#include "platform/window/screenshot.h"
#include "platform/window/sdl_keys.h"
#include "platform/window/software_renderer.h"
#include "platform/window/surface_scaler.h"
#include "platform/window/texture_drawing.h"
#include "platform/window/video_driver.h"
#include "platform/window/window_identity.h"
#include "platform/window/window_words.h"
#include "services/errors.h"

namespace platform {
namespace {

using seconds = std::chrono::duration<double>;

volatile std::sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }

// Host events are read at most this often; poll_key and the key wait call pump() far
// more often than a person types.
constexpr auto event_poll_interval = std::chrono::milliseconds(4);

class window_presenter final : public presenter {
 public:
  // Without a renderer the window draws on the CPU into its own surface.
  window_presenter(SDL_Window* window, SDL_Renderer* renderer, std::string title, bool kiosk)
      : window_(window), title_(std::move(title)), kiosk_(kiosk) {
    textures_.renderer = renderer;
    SDL_RendererInfo info{};
    vsync_ = renderer && SDL_GetRendererInfo(renderer, &info) == 0 &&
             (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    look_.chosen = look_from_environment();
    if (kiosk_) {
      toggle_fullscreen();
      SDL_ShowCursor(SDL_DISABLE);
    }
    forced_hz_ = display_hz_from_environment();
    motion_ = motion_from_environment();
    learn_host_rate();
    previous_interrupt_ = std::signal(SIGINT, on_interrupt);
    interrupted = 0;
  }

  ~window_presenter() override {
    std::signal(SIGINT, previous_interrupt_ == SIG_ERR ? SIG_DFL : previous_interrupt_);
    release_look_drawing(look_);
    release_textures(textures_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void present(const display::display_state& state, machine::dots refresh_time) override {
    keep_pace(pace_, refresh_time);
    const auto now = wall_clock::now();
    if (motion_ == motion_mode::smooth) note(state, refresh_time);

    // Show this frame when the next virtual refresh would come after the host's refresh;
    // in steady every refresh is one.
    const auto next_virtual = due_time(pace_, refresh_time + machine::dots_per_refresh);
    const auto host_due =
        last_shown_ + std::chrono::duration_cast<wall_clock::duration>(seconds(host_period_));
    if (motion_ != motion_mode::steady && next_virtual < host_due && now < host_due) return;

    const auto shown_for = std::max(host_due, now);
    const auto shown_before = last_shown_;
    if (motion_ == motion_mode::smooth) {
      show_blend(shown_for);
    } else {
      show_if_changed(state, refresh_time);
      show_position(false);
    }
    // Host: without vsync a drawing returns at once, so a frame drawn for the host's
    // refresh counts as shown at that refresh, not at the moment it was drawn: else the
    // next host refresh is counted from up to one virtual refresh early, and every virtual
    // refresh (70 a second) is drawn on a 60 Hz display.
    if (!vsync_ && last_shown_ != shown_before) last_shown_ = shown_for;
  }

  void pump() override {
    if (interrupted) end();
    if (!report_said_ && services::report_prompted()) say_report_waits();
    const auto now = wall_clock::now();
    if (now - last_poll_ < event_poll_interval) return;
    last_poll_ = now;
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event, false);
    look_for_clip();
    carry_out();
  }

  void show_moment(const display::display_state& state, machine::dots time, bool paused) override {
    pace_ = pace{.speed = pace_.speed};  // taken up afresh, at the speed it had
    redraw_ = true;
    report_said_ = false;  // a run made again: its report, if any, is still to come
    show_if_changed(state, time);
    show_position(true);
    if (paused) hold();
  }

  void finish(const display::display_state& restored) override {
    const display::display_state& state = screen_after_end(restored);
    if (closed_ || interrupted || shows_nothing(state)) return;
    // The screen left at the end is still: its exact frame.
    if (motion_ == motion_mode::smooth) redraw_ = true;
    // The last screen stays on view until a key or the close button, its cursor still
    // blinking, as the PC's screen kept it after the program; the title says so.
    ended_ = true;
    SDL_SetWindowTitle(window_, title_now().c_str());
    const machine::dots end = machine::virtual_now();
    const auto begun = wall_clock::now();
    for (;;) {
      show_if_changed(state, time_after_end(end, begun));
      // Host: polled, never SDL_WaitEventTimeout: SDL's wait wakes itself through a second
      // connection to the X server, and a wake-up that reaches the window after it is
      // closed makes Xlib end the process with status 1 (seen in Xvfb under load).
      SDL_Event event;
      while (SDL_PollEvent(&event))
        if (handle(event, true)) return;
      carry_out();
      if (interrupted) return;
      SDL_Delay(20);
    }
  }

 private:
  // The report's prompt reaches the terminal too, whose keys do not reach the window.
  void say_report_waits() {
    report_said_ = true;
    SDL_SetWindowTitle(window_, title_now().c_str());
    // On a terminal the line begins below the prompt, which ends without a line end.
    std::fprintf(stderr, "%s%s\n", isatty(STDERR_FILENO) ? "\r\n" : "",
                 report_waits_line(title_).c_str());
  }

  // Draws the frame when it looks other than the one on view (or the window needs it).
  void show_if_changed(const display::display_state& state, machine::dots time) {
    const view_key key = key_of_view(state, time);
    if (shown_ && key == shown_key_ && !redraw_) return;
    frame_ = render_native(state, time);
    shown_key_ = key;
    shown_ = true;
    picture_ = {};  // the exact frame is on view now, not a blend
    upload();
    draw();
  }

  // Smooth: the refresh comes on view at its due time.
  void note(const display::display_state& state, machine::dots refresh_time) {
    const view_key key = key_of_view(state, refresh_time);
    if (!noted_ || key != noted_key_) {
      noted_frame_ = render_native(state, refresh_time);
      noted_key_ = key;
      noted_ = true;
    }
    note_refresh(history_, nanoseconds_of(due_time(pace_, refresh_time)), noted_frame_);
  }

  // Smooth: the blend of the refreshes on view since the frame before, up to the host's
  // refresh at `host_due`; nothing when one refresh was on view all along, as before.
  void show_blend(wall_clock::time_point host_due) {
    const bool alone = history_.on_view.size() == 1;
    if (alone && history_.on_view.front().time == shown_alone_ && !redraw_) return;
    shown_alone_ = alone ? history_.on_view.front().time : -1;
    // The span is the host's frame before host_due, at most: after a pause or a stall
    // the frame shown last is long gone.
    const auto period = std::chrono::duration_cast<wall_clock::duration>(seconds(host_period_));
    picture_ =
        picture_of_span(history_, motion_, nanoseconds_of(std::max(last_shown_, host_due - period)),
                        nanoseconds_of(host_due));
    frame_ = noted_frame_;
    shown_ = true;
    shown_key_ = {};
    redraw_ = false;
    // Both looks show the blend.
    const std::optional<bool> in_look =
        draw_in_look(look_, window_, textures_.renderer, picture_, scaler_.full_redraw);
    bool drawn = false;
    if (in_look) {
      drawn = *in_look;
    } else if (textures_.renderer) {
      upload_colours(textures_, picture_);
      drawn = draw_textures(textures_, shown_rect());
    } else {
      drawn = draw_colours_on_surface(scaler_, window_, picture_, shown_rect());
    }
    if (drawn) last_shown_ = wall_clock::now();
  }

  // Closing the window, Ctrl+Q and Ctrl+C in the terminal end the run as the program's
  // own end does.
  [[noreturn]] void end() {
    closed_ = true;
    paused_ = false;
    services::end_program();
  }

  // Returns true for a key that ends the wait of finish().
  bool handle(const SDL_Event& event, bool finishing) {
    if (kiosk_) return handle_in_kiosk(event, finishing);
    switch (event.type) {
      case SDL_QUIT:
        if (finishing) return true;
        end();
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (finishing) return true;
          end();
        }
        if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) learn_host_rate();
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          redraw_ = scaler_.full_redraw = true;
          if (shown_) draw();
        }
        return false;
      case SDL_KEYDOWN: {
        const key_press press = key_press_of(event.key.keysym);
        // The timeline's keys (platform/timeline.h) are the window's, never the program's.
        if (const timeline_action action = timeline_action_of(key_string_of_press(press), paused_);
            action != timeline_action::none) {
          ask(action, paused_);
          return false;
        }
        switch (window_action_of(press)) {
          case window_action::toggle_fullscreen:
            if (!event.key.repeat) toggle_fullscreen();
            return false;
          case window_action::screenshot:
            if (!event.key.repeat) screenshot();
            return false;
          case window_action::quit:
            if (finishing) return true;
            end();
          case window_action::pause:
            // The end's screen is no run to hold.
            if (!event.key.repeat && !finishing) {
              if (paused_) {
                paused_ = false;
              } else {
                hold();
              }
            }
            return false;
          case window_action::cycle_motion:
            if (!event.key.repeat) cycle_motion();
            return false;
          case window_action::toggle_look:
            if (!event.key.repeat) toggle_look();
            return false;
          case window_action::none:
            break;
        }
        const std::string key = key_string_of_press(press);
        if (key.empty()) return false;
        if (finishing) return true;
        // Keys typed during the pause are not the program's.
        if (!paused_) type_key(key);
        return false;
      }
      case SDL_TEXTINPUT: {
        if (typed_by_presenter_key(event.text.text)) return false;
        const std::vector<std::string> keys = key_strings_of_text(event.text.text);
        if (finishing) return !keys.empty();
        for (const std::string& key : keys) {
          if (key == "c")
            clip();  // the clip key, never the program's
          else if (paused_)
            ask(timeline_action_of(key, true), true);  // ',' and '.' step
          else
            type_key(key);
        }
        return false;
      }
      default:
        return false;
    }
  }

  // A kiosk's window: keys, the close button and the pointer do nothing; only
  // Ctrl+Alt+End ends the run (and a signal, which the caller handles).
  bool handle_in_kiosk(const SDL_Event& event, bool finishing) {
    if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                          event.window.event == SDL_WINDOWEVENT_EXPOSED)) {
      redraw_ = scaler_.full_redraw = true;
      if (shown_) draw();
    }
    if (event.type == SDL_KEYDOWN) {
      const key_press press = key_press_of(event.key.keysym);
      if (press.key == host_key::end && press.ctrl && press.alt) {
        if (finishing) return true;
        end();
      }
    }
    return false;
  }

  // The pause: the program's one thread waits here, inside a refresh or a key poll, so
  // the virtual clock and everything on it stand still until the pause key comes again.
  // The window meanwhile redraws, goes full screen, takes screenshots, quits and closes;
  // the title says it is paused, the model is not touched.
  void hold() {
    paused_ = true;
    show_position(true);
    hold_while_paused(pace_, [this] {
      if (interrupted) end();
      SDL_Event event;
      while (paused_ && SDL_PollEvent(&event)) handle(event, false);
      look_for_clip();
      // A step or a jump on leaves the pause; the moment comes back paused.
      if (carry_out()) paused_ = false;
      if (paused_) SDL_Delay(20);
      return paused_;
    });
    paused_ = false;
    show_position(true);
  }

  // The clip key: the last seconds of the run on view, made by a korvan-record of its
  // own (platform/clip.h) while the run goes on; its line on standard error and for a
  // moment in the title.
  void clip() { tell_clip(clips_.clip_now()); }
  void look_for_clip() {
    if (const std::optional<std::string> line = clips_.poll()) tell_clip(*line);
  }
  void tell_clip(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    clip_note_ = clip_note(line);
    clip_note_until_ = wall_clock::now() +
                       std::chrono::duration_cast<wall_clock::duration>(seconds(clip_note_seconds));
    show_position(true);
  }

  // The title: the program, then the timeline's time, chapter and length, and the pause.
  // While the run plays it changes at most ten times a second.
  void show_position(bool now) {
    const auto wall = wall_clock::now();
    if (!now && wall - last_title_ < std::chrono::milliseconds(100)) return;
    last_title_ = wall;
    const std::string position = timeline_position();
    // A report that waits for its key, and the end, say so alone.
    std::string title = title_now();
    if (!report_said_ && !ended_) {
      if (paused_) title += " (paused: Pause or Ctrl+P goes on; , and . step)";
      if (!position.empty()) title += "  " + position;
      if (wall < clip_note_until_) title += "  " + clip_note_;
    }
    if (title == shown_title_) return;
    shown_title_ = title;
    SDL_SetWindowTitle(window_, title.c_str());
  }

  static std::int64_t nanoseconds_of(wall_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  }

  // The display's rate, unless KORVAN_DISPLAY_HZ says it; a display that reports none is
  // taken for 60 Hz.
  void learn_host_rate() {
    double hz = 60;
    SDL_DisplayMode mode{};
    if (forced_hz_) {
      hz = *forced_hz_;
    } else if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
               mode.refresh_rate > 0) {
      hz = mode.refresh_rate;
    }
    host_hz_ = hz;
    host_period_ = 1.0 / hz;
    apply_motion();
  }

  // The pace and the title for the mode: steady paces the virtual clock to the host.
  void apply_motion() {
    set_pace_speed(pace_, machine::virtual_now(),
                   motion_ == motion_mode::steady ? steady_speed(host_hz_) : 1.0);
    history_.on_view.clear();
    picture_ = {};
    shown_alone_ = -1;
    noted_ = false;
    redraw_ = true;
    SDL_SetWindowTitle(window_, title_now().c_str());
  }

  void cycle_motion() {
    motion_ = next_motion_mode(motion_);
    motion_named_ = true;
    apply_motion();
  }

  // The title, with the mode of motion once the viewer has changed it, or when it is not
  // the usual one; steady says how much slower or faster the run plays.
  std::string title_now() const {
    const std::string base = ended_         ? ended_title(title_)
                             : report_said_ ? report_title(title_)
                                            : title_;
    if (!motion_named_ && motion_ == default_motion) return base;
    return base + " (motion: " + motion_words(motion_, host_hz_) + ")";
  }

  void toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    redraw_ = scaler_.full_redraw = true;
  }

  // The look changes what is drawn, never the frame.
  void toggle_look() {
    look_.chosen = look_.chosen == look::vga ? look::sharp : look::vga;
    redraw_ = scaler_.full_redraw = true;
    if (shown_) draw();
  }

  // The 4:3 rectangle of the output that the frame fills, centred.
  SDL_Rect shown_rect() const {
    int width = 0, height = 0;
    if (textures_.renderer) {
      SDL_GetRendererOutputSize(textures_.renderer, &width, &height);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
      width = surface->w;
      height = surface->h;
    }
    SDL_Rect r{0, 0, width, height};
    if (width * 3 > height * 4) {
      r.w = std::max(1, static_cast<int>(height * 4.0 / 3.0 + 0.5));
    } else {
      r.h = std::max(1, static_cast<int>(width * 3.0 / 4.0 + 0.5));
    }
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
  }

  void screenshot() {
    if (!shown_) return;
    const SDL_Rect r = shown_rect();
    try {
      const auto file = save_screenshot(frame_, r.w, r.h, title_, look_.chosen);
      std::fprintf(stderr, "Screenshot saved as %s\n", printable(file.string()).c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Cannot save the screenshot: %s\n", printable(e.what()).c_str());
    }
  }

  void upload() {
    if (textures_.renderer) upload_frame(textures_, frame_);
  }

  void draw() {
    redraw_ = false;
    const bool blended = motion_ == motion_mode::smooth && !picture_.pixels.empty();
    const std::optional<bool> in_look =
        blended ? draw_in_look(look_, window_, textures_.renderer, picture_, scaler_.full_redraw)
                : draw_in_look(look_, window_, textures_.renderer, frame_, scaler_.full_redraw);
    const bool drawn = in_look              ? *in_look
                       : textures_.renderer ? draw_textures(textures_, shown_rect())
                       : blended ? draw_colours_on_surface(scaler_, window_, picture_, shown_rect())
                                 : draw_on_surface(scaler_, window_, frame_, shown_rect());
    if (drawn) last_shown_ = wall_clock::now();
  }

  SDL_Window* window_;
  std::string title_;
  clip_maker clips_;
  std::string clip_note_;
  wall_clock::time_point clip_note_until_{};
  texture_drawing textures_;
  surface_scaler scaler_;
  look_drawing look_;

  double host_period_ = 1.0 / 60, host_hz_ = 60;
  std::optional<double> forced_hz_;
  motion_mode motion_ = default_motion;
  bool motion_named_ = false;
  motion_history history_;
  std::int64_t shown_alone_ = -1;
  colour_frame picture_;
  // Smooth: the frame of the newest refresh, rendered only when it can differ.
  native_frame noted_frame_;
  view_key noted_key_;
  bool noted_ = false;
  pace pace_;
  wall_clock::time_point last_shown_{}, last_poll_{}, last_title_{};
  bool vsync_ = false;
  std::string shown_title_;

  native_frame frame_;
  bool shown_ = false, redraw_ = false, fullscreen_ = false, closed_ = false, paused_ = false;
  bool kiosk_ = false;
  bool report_said_ = false, ended_ = false;
  view_key shown_key_{};
  void (*previous_interrupt_)(int) = SIG_DFL;
};

// Why a driver could not start, in the user's words (SDL says only "not available").
std::string why_driver_failed(const std::string& driver) {
  if (driver == "x11")
    return std::string("no X server answers on DISPLAY=") + std::getenv("DISPLAY");
  if (driver == "wayland")
    return std::string("no Wayland compositor answers on WAYLAND_DISPLAY=") +
           std::getenv("WAYLAND_DISPLAY");
  return "SDL's video driver " + driver + " does not start: " + SDL_GetError();
}

// Starts SDL's video on the first driver that opens a real display.
bool start_video(std::string& why_not) {
  const video_drivers drivers = video_drivers_to_try(
      std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (drivers.names.empty()) {
    why_not = drivers.why_none;
    return false;
  }
  for (const std::string& driver : drivers.names) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      const char* started = SDL_GetCurrentVideoDriver();
      if (started && !shows_nothing(started)) return true;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    why_not += (why_not.empty() ? "" : "; ") + why_driver_failed(driver);
  }
  // What SDL set up on the way (its events, its connection to the message bus) goes too.
  SDL_Quit();
  return false;
}

}  // namespace

std::unique_ptr<presenter> make_window_presenter(const char* title, std::string& why_not) {
  // Ctrl+C in the terminal is ours to handle (pump() ends the program properly).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  set_window_class(title ? title : "");
  if (!start_video(why_not)) return nullptr;

  // A comfortable start: the largest whole multiple of 320x240 within three quarters of
  // the desktop, at least 640x480.
  int width = 640, height = 480;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    const int factor = std::max(2, std::min(usable.w * 3 / 4 / 320, usable.h * 3 / 4 / 240));
    width = 320 * factor;
    height = 240 * factor;
  }
  SDL_Window* window =
      SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    why_not = std::string("no window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(window, 320, 240);
  set_window_icon(window, title ? title : "");
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) {
    why_not = std::string("no renderer for the window: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  if (renders_on_cpu(renderer)) {
    // The window's surface then goes straight to the X server (shared memory), not
    // through another renderer.
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  } else {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
  }
  SDL_StartTextInput();
  // A kiosk (korvan-saver --kiosk, or KORVAN_KIOSK=1 for the programs) plays full screen
  // and heeds only its chord.
  const char* kiosk = std::getenv("KORVAN_KIOSK");
  return std::make_unique<window_presenter>(window, renderer, title ? title : "",
                                            kiosk && std::strcmp(kiosk, "1") == 0);
}

}  // namespace platform
