#pragma once
// What the window says of the run's end in its title and on standard error.
#include <string>

namespace platform {

// The title while the last screen stays on view after the end.
std::string ended_title(const std::string& title);
// The title while an error report waits for its key.
std::string report_title(const std::string& title);
// The line on standard error when the report's prompt is out: the terminal shows the
// prompt too, but only the window takes the key.
std::string report_waits_line(const std::string& title);

}  // namespace platform
