/*
 * Measures how long GDB's stepi takes through the debug server, and how many adapter commands each
 * step costs. It works in a temporary folder named after this process's ID and starts the
 * simulator first. Once the simulator's output shows its socket variable, it starts the server on
 * a free port and reads the port back from the server's output. It then runs gdb-multiarch on a
 * generated Python script that prints one mean-per-step line per round. Children's destructor ends
 * the server and then the simulator on every return path.
 */
#include "gdb_stepi.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "nvkit/fixtures_paths.h"

namespace nvkit::bench {
namespace {

namespace fs = std::filesystem;

// Three rounds, so after sorting rounds[1] is the median; the run fails unless GDB printed exactly
// this many round lines.
constexpr int kRounds = 3;
constexpr int kStepsPerRound = 100;
// Lower bound for one stepi under USB timing: two exchanges of 2 ms each. A 6.0 ms median gives a
// ratio of 1.50.
constexpr double kTwoExchangesMs = 4.0;

// A file a child has not created yet reads as an empty string, so AwaitText simply polls again.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Skips a process that was never spawned (-1), and reaps the child after SIGTERM so it does not
// linger.
void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The first match of `pattern`'s group 1 in `path`, waiting up to ten seconds for it to appear.
std::string AwaitText(const fs::path& path, const std::regex& pattern) {
  // Rereads the whole file every 20 ms until the deadline; an empty result means timeout, and
  // callers treat it as failure.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < limit) {
    std::smatch match;
    const std::string text = ReadWhole(path);
    if (std::regex_search(text, match, pattern)) return match[1];
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

// Runs to main, then rounds of stepi timed inside GDB; one "round MS" line each.
std::string GdbScript(const std::string& port) {
  // fmt only replaces the braces, so Python's '%.3f' passes through. Breakpoints are deleted after
  // reaching main so they don't affect the steps, and to_string keeps stepi's own output out of
  // gdb.txt. A round of 100 steps taking 412 ms prints "round 4.120".
  return fmt::format(
      "import time, gdb\n"
      "gdb.execute('target extended-remote :{}')\n"
      "gdb.execute('break main')\n"
      "gdb.execute('continue')\n"
      "gdb.execute('delete')\n"
      "for r in range({}):\n"
      "    start = time.perf_counter()\n"
      "    for i in range({}):\n"
      "        gdb.execute('stepi', to_string=True)\n"
      "    print('round %.3f' % ((time.perf_counter() - start) * 1000 / {}))\n"
      "gdb.execute('detach')\n",
      port, kRounds, kStepsPerRound, kStepsPerRound);
}

// Only "round N" lines are taken; the rest of GDB's output is skipped.
std::vector<double> Rounds(const std::string& output) {
  std::vector<double> rounds;
  const std::regex round("round ([0-9.]+)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), round);
       it != std::sregex_iterator(); ++it) {
    rounds.push_back(std::stod((*it)[1]));
  }
  return rounds;
}

// Searching again from at + 1 also counts overlapping matches.
std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The adapter commands of the stepping, from the first single step to the detach's go, per step.
double CommandsPerStep(const std::string& log) {
  // Starts at the newline before the first single-step line and ends at the newline before the
  // detach's go line. The slice therefore holds whole lines, each adding one '\n'. Example: 300
  // lines over 100 single steps gives 3.0.
  const std::size_t first = log.rfind('\n', log.find("single step"));
  const std::size_t detach = log.find(" go ", first == std::string::npos ? 0 : first);
  if (first == std::string::npos || detach == std::string::npos) return 0;
  const std::string_view stepping =
      std::string_view(log).substr(first, log.rfind('\n', detach) - first);
  const std::size_t steps = Count(stepping, "single step");
  return steps == 0 ? 0 : static_cast<double>(Count(stepping, "\n")) / static_cast<double>(steps);
}

// The server is ended before the simulator.
struct Children {
  pid_t simulator = -1;
  pid_t server = -1;
  ~Children() {
    End(server);
    End(simulator);
  }
};

}  // namespace

bool MeasureGdbStepi(bool usbTiming) {
  const fs::path folder = fs::temp_directory_path() / fmt::format("gdb-stepi-{}", getpid());
  fs::create_directories(folder);
  const std::string socket = (folder / "bus.sock").string();
  const fs::path log = folder / "commands.log";
  Children children;
  std::vector<std::string> simulator{
      NVSIM_PATH, "--socket", socket, "--load", NVKIT_FIXTURE_FIRMWARE_ELF, "--log", log.string()};
  if (usbTiming) simulator.push_back("--usb-timing");
  children.simulator = SpawnProcess(std::move(simulator), folder / "nvsim.txt");
  if (AwaitText(folder / "nvsim.txt", std::regex("(NV_VHID_SOCKET)=")).empty()) {
    fmt::print("GDB stepi: nvsim did not start\n");
    return false;
  }
  // Set in this process's environment before the server is spawned.
  setenv("NV_VHID_SOCKET", socket.c_str(), 1);
  children.server = SpawnProcess(
      {NVDEBUG_PATH, "--project", (folder / "project.ini").string(), "gdbserver", "--port", "0"},
      folder / "server.txt");
  const std::string port = AwaitText(folder / "server.txt", std::regex("127\\.0\\.0\\.1:([0-9]+)"));
  if (port.empty()) {
    fmt::print("GDB stepi: the server did not listen: {}\n", ReadWhole(folder / "server.txt"));
    return false;
  }
  std::ofstream(folder / "stepi.py") << GdbScript(port);
  const int status =
      WaitForProcess(SpawnProcess({"gdb-multiarch", "-batch", "-nx", "-x",
                                   (folder / "stepi.py").string(), NVKIT_FIXTURE_FIRMWARE_ELF},
                                  folder / "gdb.txt"));
  const std::string output = ReadWhole(folder / "gdb.txt");
  std::vector<double> rounds = Rounds(output);
  // All outputs are read before the folder is removed, so the failure message below can still show
  // GDB's output.
  const double perStep = CommandsPerStep(ReadWhole(log));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  // The temporary folder is already gone on both paths.
  if (status != 0 || rounds.size() != kRounds) {
    fmt::print("GDB stepi: gdb-multiarch failed (status {}):\n{}\n", status, output);
    return false;
  }
  // Printed sorted: minimum, median and maximum. With timing off, the bound and the ratio print as
  // 0.
  std::sort(rounds.begin(), rounds.end());
  fmt::print(
      "USB timing {:3}: GDB stepi through the server, {} rounds of {}: median {:.2f} ms per "
      "stepi (rounds {:.2f}, {:.2f}, {:.2f}), {:.2f} exchanges per stepi (lower bound: 2 "
      "exchanges, {:.0f} ms; ratio {:.2f})\n",
      usbTiming ? "on" : "off", kRounds, kStepsPerRound, rounds[1], rounds[0], rounds[1], rounds[2],
      perStep, usbTiming ? kTwoExchangesMs : 0.0, usbTiming ? rounds[1] / kTwoExchangesMs : 0.0);
  return true;
}

}  // namespace nvkit::bench
