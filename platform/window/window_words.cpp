/*
 * Each function appends a fixed note to the given title and returns a new string, leaving the
 * caller's title unchanged.
 */
#include "platform/window/window_words.h"

namespace platform {

std::string ended_title(const std::string& title) {
  return title + " (ended: any key closes the window)";
}

std::string report_title(const std::string& title) {
  return title + " (error report: any key ends the run)";
}

std::string report_waits_line(const std::string& title) {
  return title + ": the error report waits for a key in the window";
}

}  // namespace platform
