// What the terminal presenter costs while a program plays: its output in bytes per
// second and its CPU share, for each phase of the program, in one graphics mode at one
// size. The program runs on a pseudo-terminal of this tool's own, which takes every byte
// at once (a fast terminal) and says its size in cells and pixels (cells of 10 x 20
// pixels); the mode is forced with KORVAN_TERMINAL_GRAPHICS. A whole-process run, not a
// test: nothing here is registered with ctest.
//
//   terminal_load PROGRAM_PATH DATA_DIR MODE COLUMNS ROWS
//
// Prints one line per phase: program mode size phase seconds bytes/s cpu%.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

struct phase {
  const char* name;
  double until;  // seconds from the start (the phases' virtual durations)
};

// From bench/phase_durations on the bundled data.
const phase korvan5_phases[] = {{"pictures", 14.3}, {"wave scroller", 51.5}, {"end", 1e9}};
const phase korvan4_phases[] = {{"landscape and glint", 0.6},
                                {"band scroller", 17.15},
                                {"outline", 19.83},
                                {"closing picture and credits", 1e9}};

double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::string field;
  for (char c : stat.substr(close + 2)) {
    if (c == ' ') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  if (fields.size() < 13) return -1;
  return (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s PROGRAM_PATH DATA_DIR MODE COLUMNS ROWS\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1], data = argv[2], mode = argv[3];
  const int columns = std::atoi(argv[4]), rows = std::atoi(argv[5]);
  const bool korvan5 = program.find("korvan5") != std::string::npos;
  const phase* phases = korvan5 ? korvan5_phases : korvan4_phases;
  const int phase_count = korvan5 ? 3 : 4;

  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_xpixel = static_cast<unsigned short>(columns * 10);
  size.ws_ypixel = static_cast<unsigned short>(rows * 20);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return 1;
  if (child == 0) {
    if (chdir(data.c_str()) != 0) _exit(127);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    setenv("KORVAN_TERMINAL_GRAPHICS", mode.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  const auto started = clock_type::now();
  std::vector<double> bytes(phase_count, 0), cpu(phase_count, 0), wall(phase_count, 0);
  int current = 0;
  double cpu_at_phase_start = 0, phase_started = 0, last_cpu = 0;
  char buffer[65536];
  for (;;) {
    pollfd wait{master, POLLIN, 0};
    poll(&wait, 1, 20);
    ssize_t got;
    bool ended = false;
    while ((got = read(master, buffer, sizeof buffer)) > 0) bytes[current] += got;
    if (got < 0 && errno != EAGAIN) ended = true;
    const double now = std::chrono::duration<double>(clock_type::now() - started).count();
    const double c = cpu_seconds(child);
    if (c >= 0) last_cpu = c;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) ended = true;
    if (ended || now >= phases[current].until) {
      cpu[current] = last_cpu - cpu_at_phase_start;
      wall[current] = now - phase_started;
      cpu_at_phase_start = last_cpu;
      phase_started = now;
      if (ended || current + 1 == phase_count) break;
      ++current;
    }
  }
  double total_bytes = 0, total_cpu = 0, total_wall = 0;
  for (int p = 0; p <= current; ++p) {
    if (wall[p] <= 0.05) continue;
    std::printf("%s %s %dx%d \"%s\" %.1f s %.0f B/s %.2f %%\n", korvan5 ? "korvan5" : "korvan4",
                mode.c_str(), columns, rows, phases[p].name, wall[p], bytes[p] / wall[p],
                100 * cpu[p] / wall[p]);
    total_bytes += bytes[p];
    total_cpu += cpu[p];
    total_wall += wall[p];
  }
  std::printf("%s %s %dx%d \"whole run\" %.1f s %.0f B/s %.2f %%\n",
              korvan5 ? "korvan5" : "korvan4", mode.c_str(), columns, rows, total_wall,
              total_bytes / total_wall, 100 * total_cpu / total_wall);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  return 0;
}
