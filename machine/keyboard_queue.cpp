#include "machine/keyboard_queue.h"

#include <array>
#include <cstddef>

namespace machine {
namespace {

// A ring of fixed size, as the PC's buffer was: nothing here is allocated, so the queue
// exists before any start-up code runs and never fails to grow.
struct stored_key {
  std::array<char, 2> bytes{};
  std::size_t size = 0;
};
std::array<stored_key, keyboard_queue_capacity> waiting;
std::size_t oldest = 0, count = 0;
key_pump pump = nullptr;

}  // namespace

bool push_key(const std::string& key_string) {
  if (key_string.empty() || key_string.size() > 2) return false;
  if (count == waiting.size()) return false;
  stored_key& slot = waiting[(oldest + count) % waiting.size()];
  slot.size = key_string.copy(slot.bytes.data(), slot.bytes.size());
  ++count;
  return true;
}

std::optional<std::string> take_key() {
  if (count == 0) return std::nullopt;
  const stored_key& slot = waiting[oldest];
  oldest = (oldest + 1) % waiting.size();
  --count;
  return std::string(slot.bytes.data(), slot.size);
}

bool key_waiting() { return count > 0; }
void clear_keys() { oldest = count = 0; }

void set_key_pump(key_pump p) { pump = p; }
void pump_keys() {
  if (pump) pump();
}

bool has_key_pump() { return pump != nullptr; }

}  // namespace machine
