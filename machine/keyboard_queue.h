#pragma once
// The keyboard queue: keys typed and not yet taken, oldest first. The platform fills it
// (a window, a terminal, a test, a recording's key list); only poll_key takes from it.
#include <optional>
#include <string>

namespace machine {

// Kept: the PC's keyboard buffer held 15 keys; a key typed into a full buffer was dropped.
constexpr int keyboard_queue_capacity = 15;

// A key string as poll_key returns it: one byte (its character code, Esc is 27) or two
// bytes (0, then the PC scan code) for an extended key. Returns false when dropped.
bool push_key(const std::string& key_string);
std::optional<std::string> take_key();
bool key_waiting();
void clear_keys();

// Source of keys between polls: called by poll_key and the key wait so the platform can
// move waiting events into the queue. Tests leave it unset.
using key_pump = void (*)();
void set_key_pump(key_pump pump);
void pump_keys();
bool has_key_pump();

}  // namespace machine
