#include "machine/keyboard_queue.h"

#include <deque>

namespace machine {
namespace {
std::deque<std::string> waiting;
key_pump pump = nullptr;
}  // namespace

bool push_key(const std::string& key_string) {
  if (key_string.empty() || key_string.size() > 2) return false;
  if (static_cast<int>(waiting.size()) >= keyboard_queue_capacity) return false;
  waiting.push_back(key_string);
  return true;
}

std::optional<std::string> take_key() {
  if (waiting.empty()) return std::nullopt;
  std::string key = waiting.front();
  waiting.pop_front();
  return key;
}

bool key_waiting() { return !waiting.empty(); }
void clear_keys() { waiting.clear(); }

void set_key_pump(key_pump p) { pump = p; }
void pump_keys() {
  if (pump) pump();
}

bool has_key_pump() { return pump != nullptr; }

}  // namespace machine
