#pragma once
// The key the error report waits for when no presenter shows the run: one key typed on
// the terminal of standard input, without echo, the terminal's modes given back after.

namespace platform {

// Installed by start_machine as the services' direct key wait.
void wait_for_terminal_key();

}  // namespace platform
