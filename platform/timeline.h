#pragma once
// Any moment of a run at once. A run is deterministic, so the moment T is reached by
// starting the machine afresh (start_machine) and running the program unseen and
// unpaced up to T, with the keys of the run's key log typed at their virtual times; it
// is then shown and paced again from T. The state of a run is never edited: what is on
// view after a jump is a run of its own, the one the logged keys before T make.
//
// Three parts:
// - the key log and the unseen run (run_unseen), which the clip writer and the tests
//   use as they are;
// - the chapters: the phases of each program, found by one unseen run to the end;
// - the live timeline (run_on_timeline), which the presenters serve: they hand it the
//   viewer's timeline keys and it jumps, runs on or steps.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/clock.h"
#include "platform/presenter.h"
#include "platform/runner.h"
#include "services/errors.h"

namespace platform {

// ---- The key log ------------------------------------------------------------------------

// A key that reached the keyboard queue, and the virtual time it got there.
struct logged_key {
  machine::dots time;
  std::string key;  // a key string, as poll_key returns it
  friend bool operator==(const logged_key&, const logged_key&) = default;
};
// In order of time.
using key_log = std::vector<logged_key>;

// The moment a jump to t shows: the last refresh at or before t, or 0 (the start-up
// screen) before the first. It is the last frame `korvan-record --until t` records.
constexpr machine::dots moment_of(machine::dots t) {
  return t <= 0 ? 0 : t / machine::dots_per_refresh * machine::dots_per_refresh;
}

// Decimal seconds (digits with at most one point: "12", "2.5", ".5") as dots; nullopt
// for anything else, a sign and an empty text included, and above a million seconds.
std::optional<machine::dots> seconds_of(std::string_view text);

// "1:05.25": minutes and seconds to the hundredth.
std::string clock_text(machine::dots t);

// ---- Unseen runs ------------------------------------------------------------------------

// Starts the run (start_run, in the surroundings given; by default korvan-record's: no
// key prompt after a report) and runs the program unseen and unpaced up to `until` (or to
// its end), each key pushed at the first operation or key poll at or after its time, as
// korvan-record types --key. The machine is left as it stands then: display::view()
// holds the frame at moment_of(until) when `until` is a refresh. Standard output is
// dropped. Returns true when the program ended first.
// With `seen`, every refresh up to the moment of `until` (that one included) and the end
// are handed to it as they come, unpaced: the page's clip takes its frames so.
bool run_unseen(const program& p, const key_log& keys, std::optional<machine::dots> until,
                const run_surroundings& surroundings = {.output_redirected = true},
                presenter* seen = nullptr);

// ---- Chapters ---------------------------------------------------------------------------

// A phase of a program: the statement it begins with, and its name in the program's own
// words.
struct phase {
  std::uint16_t location;
  const char* name;
};
// The phases of korvan5 and korvan4, in the order they play; empty for another program.
std::span<const phase> phases_of(const program& p);

struct chapter {
  const char* name;
  machine::dots start;
  friend bool operator==(const chapter&, const chapter&) = default;
};
struct chapter_table {
  std::vector<chapter> chapters;  // in order of time; a phase never reached is left out
  machine::dots length = 0;       // the virtual time at which the program ends; 0: unknown
};

// One unseen run to the end with the keys: where each phase began (the first time its
// statement ran) and the run's whole length.
// A run that goes on longer than longest_chapter_run has a length of 0: not known.
chapter_table find_chapters(const program& p, const key_log& keys);
constexpr machine::dots longest_chapter_run = 20 * 60 * machine::dots_per_second;

// The chapter a moment lies in; nullptr when there is none.
const chapter* chapter_at(const chapter_table& table, machine::dots t);

// ---- The live timeline ------------------------------------------------------------------

// The viewer's timeline keys, kept by the presenter and never typed into the program.
enum class timeline_action {
  none,
  back,              // Left: 5 seconds back
  forward,           // Right: 5 seconds on
  previous_chapter,  // Page Up: the start of this chapter, or the one before near its start
  next_chapter,      // Page Down
  start,             // Home
  step_back,         // ',' while paused: one refresh back
  step_forward,      // '.' while paused: one refresh on
};
// Five seconds as whole refreshes (350, 4.994 s), so that back and on again come to the
// frame they left.
constexpr machine::dots seek_step = (5 * machine::dots_per_second + machine::dots_per_refresh / 2) /
                                    machine::dots_per_refresh * machine::dots_per_refresh;
// Page Up within this long of a chapter's start goes to the chapter before.
constexpr machine::dots chapter_restart_window = machine::dots_per_second;

// What a key string means to the timeline: the PC key strings of Left, Right, Page Up,
// Page Down and Home; ',' and '.' only while paused (else they are the program's).
timeline_action timeline_action_of(std::string_view key_string, bool paused);

// For --help and the docs: the keys, one "  KEY  meaning" a line.
extern const char* const timeline_keys_help;

// Runs the program on `shown` from the moment `start`, as run_steps does, and makes the
// viewer's jumps: a jump back is a new run from the start; a jump forward and a step on
// run the same run on unseen. Returns the exit status.
// Every run is made in the surroundings given (their output the presenter's).
// `watcher`, when given, runs after every operation of every run made (the page's stop
// after the operation that crosses its end), as the one operation hook of a run would.
int run_on_timeline(const program& p, presenter& shown, const run_surroundings& surroundings,
                    machine::dots start = 0, machine::operation_hook watcher = nullptr);

// While run_on_timeline runs (else these do nothing, or give empty answers):

// Types a key of the viewer's into the keyboard queue; one that gets there is logged.
// Returns false when the full queue dropped it.
bool type_key(const std::string& key_string);
// Notes a timeline action of the viewer; carry_out() makes it. Several notes before one
// carry_out add up (a held key's repeats become one jump).
void ask(timeline_action action, bool paused);
// Notes a moment asked for by its time (the page's seek bar, a test); as ask().
void ask_moment(machine::dots t, bool paused);
// Makes what was asked: a jump back throws out of the run (the presenter's call
// unwinds, as the end does); a jump forward returns true, and the presenter goes on
// (leaving its pause: the moment is shown through show_moment, still paused).
bool carry_out();
// The frame on view's time, the chapter and the length, for a title or a status line:
// "0:12.34 / 1:05.00  Wave scroller". Empty without a timeline, or for a program without
// phases (a test's own), whose run is not made to its end for a length.
std::string timeline_position();
machine::dots moment_on_view();
// The program on the timeline (nullptr without one).
const program* program_on_timeline();
const key_log& logged_keys();
const chapter_table& chapters();

}  // namespace platform
