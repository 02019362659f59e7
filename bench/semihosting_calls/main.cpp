// Semihosting calls as `nvdebug run` serves them, on nvsim with its USB timing model (one report
// per direction per 1 ms frame): the console_echo fixture makes N SYS_WRITEC calls back to back.
// A run with N calls and one with none differ by the calls alone (connect, flash check and exit
// cancel out): their time per call, and from nvsim's command log the adapter exchanges per call,
// beside the bound those exchanges set (each a request frame and at least one reply frame).
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "nvkit/fixtures_paths.h"

namespace {

using Clock = std::chrono::steady_clock;
using nvkit::bench::SpawnProcess;
using nvkit::bench::WaitForProcess;

constexpr int kCalls = 400;
constexpr int kRuns = 3;
constexpr double kFramesPerExchange = 2;

struct Run {
  double seconds = 0;
  long exchanges = 0;
  int status = -1;
};

long LinesOf(const std::string& path) {
  std::ifstream in(path);
  return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
}

// nvdebug run of the fixture making `calls` calls: its time and the exchanges it made.
Run RunProgram(const std::string& folder, int calls) {
  const std::string log = folder + "/commands.log";
  const long before = LinesOf(log);
  const auto start = Clock::now();
  Run run;
  run.status = WaitForProcess(
      SpawnProcess({NVDEBUG_PATH, "--project", folder + "/project.ini", "run",
                    NVKIT_FIXTURE_CONSOLE_ECHO, "--no-rtt", "--args", std::to_string(calls)},
                   folder + "/run.txt"));
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.exchanges = LinesOf(log) - before;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const std::string folder =
      std::filesystem::temp_directory_path() / fmt::format("semihosting-bench-{}", ::getpid());
  std::filesystem::create_directories(folder);
  const pid_t simulator =
      nvkit::bench::StartSimulator(NVSIM_PATH, {"--usb-timing", "--log", folder + "/commands.log"},
                                   folder + "/nvsim.sock", folder + "/nvsim.txt");
  if (simulator < 0) {
    fmt::print("nvsim did not start\n");
    return 1;
  }
  RunProgram(folder, 0);  // flashes the program; the runs below find it in place
  std::vector<double> secondsPerCall;
  std::vector<double> exchangesPerCall;
  bool ended = true;
  for (int i = 0; i < kRuns; ++i) {
    const Run none = RunProgram(folder, 0);
    const Run many = RunProgram(folder, kCalls);
    ended = ended && none.status == 0 && many.status == 0;
    secondsPerCall.push_back((many.seconds - none.seconds) / kCalls);
    exchangesPerCall.push_back(static_cast<double>(many.exchanges - none.exchanges) / kCalls);
  }
  kill(simulator, SIGTERM);
  WaitForProcess(simulator);
  std::filesystem::remove_all(folder);
  if (!ended) {
    fmt::print("a run did not end with exit code 0\n");
    return 1;
  }
  const double perCall = Median(secondsPerCall);
  const double exchanges = Median(exchangesPerCall);
  const double bound = 1000 / (exchanges * kFramesPerExchange);
  fmt::print("SYS_WRITEC through nvdebug run, {} calls back to back (median of {} runs):\n", kCalls,
             kRuns);
  fmt::print("   {:8.1f} calls/s ({:.1f} ms per call)\n", 1 / perCall, perCall * 1000);
  fmt::print("   {:8.1f} adapter exchanges per call\n", exchanges);
  fmt::print("   {:8.1f} calls/s bound of those exchanges ({:.0f} frames each), ratio {:.2f}\n",
             bound, kFramesPerExchange, 1 / perCall / bound);
  return 0;
}
