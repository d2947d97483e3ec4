#include "platform/terminal/terminal_presenter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keyboard_queue.h"
#include "platform/clip.h"
#include "platform/frame_render.h"
#include "platform/frame_view.h"
#include "platform/last_screen.h"
#include "platform/pacer.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_cells.h"
#include "platform/terminal/terminal_diff.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_notices.h"
#include "platform/terminal/terminal_pixels.h"
#include "platform/terminal/terminal_session.h"
#include "platform/timeline.h"
#include "services/errors.h"

namespace platform {
namespace {

using seconds = std::chrono::duration<double>;

// No more frames than a terminal can sensibly show; a frame is also held back while the
// previous one still waits in the terminal's output queue.
constexpr seconds frame_interval{1.0 / 30};
// What a link of 10 Mbit/s carries, less a margin: a frame of many bytes holds back the
// next one for as long as such a link takes to carry it.
constexpr double bytes_per_second = 1'000'000;
// The share of one core the frames may take: a frame that took long to make holds back
// the next one until its work is this share of the time between them.
constexpr double frame_work_share = 0.04;
// An Esc with nothing after it for this long was the Esc key, not a sequence's start.
constexpr seconds lone_escape_wait{0.05};
// An answer of the terminal cut off for this long is dropped.
constexpr seconds answer_wait{1.0};
// How long the terminal has to answer the questions of the start: a terminal answers
// the device attributes at once, and more slowly only over a slow link.
constexpr seconds question_wait{0.5};

// Sixel images leave the cursor beside them (never scrolling), with their own colours.
constexpr char sixel_enter[] = "\x1b[?8452h";
constexpr char sixel_leave[] = "\x1b[?8452l\x1b[?1;2S";
constexpr char frame_begin[] = "\x1b[?2026h";
constexpr char frame_end[] = "\x1b[?2026l";

// The processor time this thread has used.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Standard output while the alternate screen is up: kept, and printed after it.
std::string held_output;
void hold_output(std::string_view text) { held_output += text; }

constexpr std::string_view pause_line = " Paused. Ctrl+P goes on, Ctrl+Q quits. ";
// The pause line with the timeline's position, when it fits.
std::string pause_line_text(int columns) {
  const std::string position = timeline_position();
  const std::string full = position.empty()
                               ? std::string(pause_line)
                               : " Paused at " + position + ". Ctrl+P goes on, , and . step. ";
  if (full.size() <= static_cast<std::size_t>(columns)) return full;
  if (pause_line.size() <= static_cast<std::size_t>(columns)) return std::string(pause_line);
  return "Paused";
}

class terminal_presenter final : public presenter {
 public:
  terminal_presenter(const found_terminal& found, int key_fd, bool key_fd_owned,
                     const terminal_choice& choice)
      : session_(found, key_fd, key_fd_owned),
        output_fd_(found.output_fd),
        key_fd_(key_fd),
        choice_(choice) {
    held_output.clear();
    services::set_standard_output_sink(hold_output);
    read_size();
    ask_terminal();
  }

  // Given back here; the session's end then puts back the signals' handlers and closes the
  // keys' terminal.
  ~terminal_presenter() override {
    leave(nullptr);
    tell_after();
  }

  void present(const display::display_state& state, machine::dots refresh_time) override {
    keep_pace(pace_, refresh_time);
    last_state_ = &state;
    last_time_ = refresh_time;
    if (!terminal_held() || lost_) return;
    if (take_size_change()) take_new_size();
    // Mended: what the terminal did not take yet goes on at every refresh; only the making
    // of the next frame waits (before, a frame of 400 KB trickled out over a second).
    const bool all_out = flush_output();
    const auto now = wall_clock::now();
    if (now < next_frame_ || !all_out || output_backed_up()) return;

    const view_key current = key_of_view(state, refresh_time);
    if (!clip_note_.empty() && now >= clip_note_until_) drawn_ = false;  // the note goes
    if (drawn_ && current == drawn_key_ && shown_.columns == columns_ && shown_.rows == rows_)
      return;
    const double work_began = thread_seconds();
    const std::string changes = draw(state, refresh_time);
    drawn_ = true;
    drawn_key_ = current;
    if (changes.empty()) return;
    unsent_ = std::string(frame_begin) + changes + frame_end;
    const std::size_t bytes = unsent_.size();
    flush_output();
    const auto interval = std::chrono::duration_cast<wall_clock::duration>(frame_interval);
    const auto carried =
        std::chrono::duration_cast<wall_clock::duration>(seconds(bytes / bytes_per_second));
    const auto worked = std::chrono::duration_cast<wall_clock::duration>(
        seconds((thread_seconds() - work_began) / frame_work_share));
    next_frame_ =
        std::max({next_frame_ + interval, now + interval / 2, now + carried, now + worked});
  }

  void pump() override {
    if (take_interrupt()) {
      quit_ = true;
      services::end_program();
    }
    if (!terminal_held()) return;
    flush_output();  // a frame not yet out goes on between refreshes too
    if (key_fd_ < 0) return;
    if (const std::optional<std::string> line = clips_.poll()) tell_clip(*line);
    if (report_lines_.empty() && services::report_prompted()) show_waiting_report();
    read_input();
    if (keys_.empty()) return;
    std::vector<terminal_key> arrived;
    arrived.swap(keys_);
    for (const terminal_key& key : arrived) {
      switch (key.kind) {
        case terminal_key::interrupt:
        case terminal_key::quit:
          quit_ = true;
          services::end_program();
        case terminal_key::pause:
          hold_paused();
          break;
        case terminal_key::suspend:
          stop_as_ctrl_z();
          break;
        case terminal_key::key:
          // The timeline's keys and the clip key are the presenter's; a full queue drops a
          // key, as the PC's did.
          if (key.key_string == "c") {
            tell_clip(clips_.clip_now());
          } else if (const timeline_action action = timeline_action_of(key.key_string, false);
                     action != timeline_action::none) {
            ask(action, false);
          } else {
            type_key(key.key_string);
          }
          break;
        default:
          take_late_answer(key);
          break;
      }
    }
    carry_out();
  }

  // The screen the program left stays as text in the terminal, unless the viewer quit.
  void finish(const display::display_state& state) override {
    leave(quit_ ? &state : &screen_after_end(state));
    tell_after();
  }

  // What was told while the terminal was held, on standard error after it.
  void tell_after() {
    if (told_after_.empty()) return;
    std::fputs(told_after_.c_str(), stderr);
    told_after_.clear();
  }

  void show_moment(const display::display_state& state, machine::dots time, bool paused) override {
    pace_ = pace{.speed = pace_.speed};  // taken up afresh, at the speed it had
    next_frame_ = {};
    drawn_ = false;
    present(state, time);
    if (paused) hold_paused();
  }

 private:
  bool pixels() const { return graphics_ != terminal_graphics::cells; }

  // The bytes that turn what the terminal shows into the state's screen.
  std::string draw(const display::display_state& state, machine::dots time) {
    std::string out;
    cell_grid next;
    if (state.mode->width == 0) {
      next = text_grid(state, blink_shown(time), columns_, rows_);
      if (pixels_shown_) {
        // The pictures go: images are deleted, and the text is drawn whole over the
        // pixels a sixel picture left.
        if (graphics_ == terminal_graphics::kitty) out += kitty_delete_all;
        shown_ = cell_grid{};
        pixels_shown_ = false;
      }
    } else if (pixels()) {
      next = blank_grid(columns_, rows_);
      if (!pixels_shown_) shown_ = cell_grid{};  // cleared to black under the picture
    } else {
      next = update_cell_picture(cell_picture_, render_native(state, time), columns_, rows_,
                                 choice_.shapes);
    }
    if (!report_lines_.empty()) put_bottom_lines(next, report_lines_, colours_, false);
    limit_colours(next, colours_);
    put_clip_note(next);
    const bool whole = shown_.columns != next.columns || shown_.rows != next.rows;
    out += frame_changes(shown_, next, colours_);
    shown_ = std::move(next);
    if (state.mode->width != 0 && pixels()) {
      if (whole) pixel_picture_.drawn = false;
      out +=
          update_pixel_picture(pixel_picture_, render_native(state, time), geometry(), graphics_);
      pixels_shown_ = true;
      // The report's lines again, over the picture just drawn.
      if (!report_lines_.empty())
        out += frame_changes(blank_grid(columns_, rows_), shown_, colours_);
    }
    return out;
  }

  pixel_geometry geometry() const { return {columns_, rows_, cell_width_, cell_height_}; }

  void read_size() {
    winsize size{};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      pane_ = {std::min<int>(size.ws_col, most_columns), std::min<int>(size.ws_row, most_rows),
               size.ws_xpixel, size.ws_ypixel};
      // The pixels are the whole pane's, over all its cells, however many are used.
      pixels_told_ = plausible_cell(size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row);
      if (pixels_told_) pane_.pixel_width = size.ws_xpixel / size.ws_col * pane_.columns;
      if (pixels_told_) pane_.pixel_height = size.ws_ypixel / size.ws_row * pane_.rows;
    } else {
      pane_ = {80, 24, 0, 0};
      pixels_told_ = false;
    }
    columns_ = pane_.columns;
    rows_ = pane_.rows;
    const cell_size cell = choose_cell_size(pane_, answers_);
    cell_width_ = cell.width;
    cell_height_ = cell.height;
  }

  void take_new_size() {
    read_size();
    shown_ = cell_grid{};  // drawn whole at the next frame
    pixel_picture_.drawn = false;
    drawn_ = false;
  }

  // The questions of the start, and the graphics their answers allow. Keys typed while
  // the answers come in are kept for the program.
  void ask_terminal() {
    graphics_ = choice_.graphics_forced ? choice_.forced : terminal_graphics::cells;
    colours_ = choice_.colours;
    const bool need_pixels = !pixels_told_;
    if (choice_.graphics_forced && (choice_.forced == terminal_graphics::cells || !need_pixels))
      return finish_choice({});
    const int answers_fd = keys_on_output_terminal() ? key_fd_ : -1;
    if (answers_fd < 0) return finish_choice({});

    expect_answers_on(answers_fd);
    const std::string query = capability_query(choice_, need_pixels);
    write_raw(output_fd_, query.data(), query.size());
    terminal_answers answers;
    const auto until =
        wall_clock::now() + std::chrono::duration_cast<wall_clock::duration>(question_wait);
    while (!answers.attributes_seen) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - wall_clock::now());
      if (left.count() <= 0) break;
      pollfd wait{answers_fd, POLLIN, 0};
      if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
      std::vector<terminal_key> inputs;
      read_bytes(inputs);
      for (const terminal_key& input : inputs)
        if (!take_answer(answers, input)) keys_.push_back(input);
    }
    // With the attributes in, nothing more is due; without them, an answer may still come,
    // and is read then as no key.
    if (answers.attributes_seen) expect_answers_on(-1);
    finish_choice(answers);
  }

  void finish_choice(const terminal_answers& answers) {
    graphics_ = graphics_for(choice_, answers);
    answers_ = answers;
    const cell_size cell = choose_cell_size(pane_, answers_);
    cell_width_ = cell.width;
    cell_height_ = cell.height;
    if (graphics_ == terminal_graphics::sixel) {
      set_mode_sequences(sixel_enter, sixel_leave);
      write_raw(output_fd_, sixel_enter, sizeof sixel_enter - 1);
    } else if (graphics_ == terminal_graphics::kitty) {
      set_mode_sequences("", kitty_delete_all);
    }
  }

  // An answer that came after the questions' wait: a size taken as at the start.
  void take_late_answer(const terminal_key& answer) {
    if (answer.kind != terminal_key::cell_pixels && answer.kind != terminal_key::text_area_pixels)
      return;
    take_answer(answers_, answer);
    if (!(choose_cell_size(pane_, answers_) == cell_size{cell_width_, cell_height_}))
      note_size_change();
  }

  // Reads what has come in without waiting: keys and answers into `out`.
  void read_bytes(std::vector<terminal_key>& out) {
    char bytes[512];
    for (;;) {
      const ssize_t got = ::read(key_fd_, bytes, sizeof bytes);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      feed_terminal_bytes(decoder_, std::string_view(bytes, static_cast<std::size_t>(got)), out);
      pending_since_ = wall_clock::now();
    }
    if (!has_pending(decoder_)) return;
    const seconds wait = pending_answer(decoder_) ? answer_wait : lone_escape_wait;
    if (wall_clock::now() - pending_since_ >= wait) expire_pending(decoder_, out);
  }

  void read_input() { read_bytes(keys_); }

  // Paused: the presenter keeps the call until the pause key comes again, so the run
  // stands still. Keys typed meanwhile are dropped; quitting still works.
  void hold_paused() {
    pause_pace(pace_);  // the time the line takes to write is the pause's already
    show_pause_line();
    hold_while_paused(pace_, [this] {
      if (last_state_ && take_size_change()) {
        take_new_size();
        send_now(draw(*last_state_, last_time_));
        show_pause_line();
      }
      pollfd wait{key_fd_, POLLIN, 0};
      poll(&wait, 1, 100);
      std::vector<terminal_key> inputs;
      read_bytes(inputs);
      for (const terminal_key& input : inputs) {
        if (input.kind == terminal_key::interrupt || input.kind == terminal_key::quit) {
          quit_ = true;
          services::end_program();
        }
        if (input.kind == terminal_key::pause) return false;
        // Stopped while paused: taken again, the screen and the line are drawn anew.
        if (input.kind == terminal_key::suspend) stop_as_terminal_would();
        if (input.kind == terminal_key::key && input.key_string == "c") {
          tell_clip(clips_.clip_now());
          show_pause_line();
        } else if (input.kind == terminal_key::key) {
          ask(timeline_action_of(input.key_string, true), true);
        }
        take_late_answer(input);
      }
      // A step or a jump on leaves the pause; the moment comes back paused.
      return !carry_out();
    });
    drawn_ = false;  // the line goes at the next frame
  }

  // A clip's line: on standard error once the terminal is given back, and across the
  // bottom row for a moment.
  void tell_clip(const std::string& line) {
    told_after_ += line + "\n";
    clip_note_ = clip_note(line);
    clip_note_until_ = wall_clock::now() +
                       std::chrono::duration_cast<wall_clock::duration>(seconds(clip_note_seconds));
    drawn_ = false;
  }

  // The clip's note over the bottom row of the cells, while it lasts.
  void put_clip_note(cell_grid& grid) {
    if (clip_note_.empty()) return;
    if (wall_clock::now() >= clip_note_until_) {
      clip_note_.clear();
      return;
    }
    put_bottom_lines(grid, {" " + clip_note_ + " "}, colours_, false);
  }

  // Host: Ctrl+Z, which the raw modes deliver as a byte: the process group stops as the
  // terminal would stop it, the stop handler giving the terminal back and taking it again
  // on `fg`, which draws the screen whole; the pace is held meanwhile, so the run goes on
  // where it stood.
  void stop_as_ctrl_z() {
    pause_pace(pace_);
    unsent_.clear();
    sent_ = 0;
    stop_as_terminal_would();
    resume_pace(pace_);
    drawn_ = false;
  }

  // The pause line across the bottom row, over what is shown there.
  void show_pause_line() {
    if (lost_ || rows_ <= 0) return;
    cell_grid with_line =
        shown_.columns == columns_ && shown_.rows == rows_ ? shown_ : blank_grid(columns_, rows_);
    put_bottom_lines(with_line, {pause_line_text(columns_)}, colours_, true);
    send_now(frame_changes(shown_, with_line, colours_));
    shown_ = std::move(with_line);
  }

  // An error report that waits for its key: its words on the bottom rows, as the program
  // printed them, over whatever the screen shows (on a graphics screen a smear of cells).
  void show_waiting_report() {
    report_lines_ = last_output_lines(held_output, 2);
    drawn_ = false;  // drawn with the lines at the next frame
    if (lost_ || rows_ <= 0 || report_lines_.empty()) return;
    cell_grid with_lines =
        shown_.columns == columns_ && shown_.rows == rows_ ? shown_ : blank_grid(columns_, rows_);
    put_bottom_lines(with_lines, report_lines_, colours_, false);
    send_now(frame_changes(shown_, with_lines, colours_));
    shown_ = std::move(with_lines);
  }

  // Sends bytes at once, after what is still unsent, waiting for the terminal to take them.
  void send_now(const std::string& bytes) {
    if (lost_ || bytes.empty()) return;
    unsent_ += frame_begin + bytes + frame_end;
    while (!flush_output()) {
      pollfd wait{output_fd_, POLLOUT, 0};
      poll(&wait, 1, 100);
    }
  }

  bool output_backed_up() const {
    int queued = 0;
    return ioctl(output_fd_, TIOCOUTQ, &queued) == 0 && queued > 0;
  }

  // Writes what the terminal takes without waiting; the rest goes out at the next
  // refreshes, and no new frame is made until it has. True when all is out.
  bool flush_output() {
    if (unsent_.empty() || lost_) return true;
    const int flags = terminal_output_flags();
    fcntl(output_fd_, F_SETFL, flags | O_NONBLOCK);
    while (sent_ < unsent_.size()) {
      const ssize_t done = ::write(output_fd_, unsent_.data() + sent_, unsent_.size() - sent_);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (done <= 0) {
        lost_ = true;  // the terminal has gone; the program runs on unseen
        break;
      }
      sent_ += static_cast<std::size_t>(done);
    }
    fcntl(output_fd_, F_SETFL, flags);
    if (sent_ < unsent_.size() && !lost_) return false;
    unsent_.clear();
    sent_ = 0;
    return true;
  }

  // Gives the terminal back; then what the last text screen showed and what the program
  // wrote to standard output go to the normal screen.
  void leave(const display::display_state* last) {
    const bool was_held = terminal_held();
    // The rest of a frame under way is not worth waiting for: the alternate screen is
    // about to go, and the leaving sequence cancels a sequence cut off.
    unsent_.clear();
    sent_ = 0;
    give_back_terminal();
    services::set_standard_output_sink(nullptr);
    if (!was_held) return;
    std::string after = last ? text_screen_lines(*last, colours_) : std::string();
    after += held_output;
    held_output.clear();
    if (!lost_) write_raw(output_fd_, after.data(), after.size());
  }

  terminal_session session_;  // first made, last ended
  int output_fd_;
  int key_fd_;
  terminal_choice choice_;
  terminal_graphics graphics_ = terminal_graphics::cells;
  colour_depth colours_ = colour_depth::direct;
  int columns_ = 80, rows_ = 24;
  int cell_width_ = assumed_cell_width, cell_height_ = assumed_cell_height;
  bool pixels_told_ = false;  // the system knows the cells' size in pixels
  pane_size pane_;
  terminal_answers answers_;  // what the terminal told of its size
  cell_grid shown_;
  cell_picture cell_picture_;
  pixel_picture pixel_picture_;
  bool pixels_shown_ = false;
  bool drawn_ = false;
  clip_maker clips_;
  std::string told_after_, clip_note_;
  wall_clock::time_point clip_note_until_{};
  view_key drawn_key_{};
  const display::display_state* last_state_ = nullptr;
  machine::dots last_time_ = 0;
  bool lost_ = false;
  bool quit_ = false;                      // the viewer ended the run
  std::vector<std::string> report_lines_;  // an error report's words while it waits
  pace pace_;
  wall_clock::time_point next_frame_{}, pending_since_{};
  terminal_key_decoder decoder_;
  std::vector<terminal_key> keys_;
  std::string unsent_;  // the frame being written
  std::size_t sent_ = 0;
};

}  // namespace

terminal_settings read_terminal_settings() {
  const terminal_choice choice =
      choose_from_environment([](const char* name) -> const char* { return std::getenv(name); });
  return {choice.bad_setting ? choice.why_not : std::string(), choice.shows_no_colour};
}

std::unique_ptr<presenter> make_terminal_presenter(std::string& why_not) {
  const int output_fd = STDOUT_FILENO;
  if (!isatty(output_fd)) {
    why_not = "standard output is not a terminal";
    return nullptr;
  }
  if (terminal_held()) {
    why_not = "the terminal is already in use";
    return nullptr;
  }
  const terminal_choice choice =
      choose_from_environment([](const char* name) -> const char* { return std::getenv(name); });
  if (!choice.shows) {
    why_not = choice.why_not;
    return nullptr;
  }
  std::optional<found_terminal> found = find_terminal(output_fd);
  if (!found) {
    why_not = "the terminal's modes cannot be read";
    return nullptr;
  }

  // Keys come from standard input when it is a terminal; from the terminal of standard
  // output when standard input is no redirection but no terminal either (/dev/null);
  // never when it is redirected, for then the key poll reads it.
  // Host: the terminal is opened by its own name, not as /dev/tty, so that it is known as
  // the output's terminal.
  int key_fd = -1;
  bool owned = false;
  if (isatty(STDIN_FILENO)) {
    key_fd = STDIN_FILENO;
  } else if (!services::input_redirected()) {
    const char* name = ttyname(output_fd);
    key_fd = open(name ? name : "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    owned = key_fd >= 0;
  }
  add_key_terminal(*found, key_fd);
  return std::make_unique<terminal_presenter>(*found, key_fd, owned, choice);
}

}  // namespace platform
