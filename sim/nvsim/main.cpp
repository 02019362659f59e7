// nvsim: simulated devices on a virtual HID bus. Prints NV_VHID_SOCKET=<path> once the socket is
// ready and runs until SIGTERM or SIGINT, then removes the socket and exits with 0.
#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>

#include "sim/nvsim/nvsim_options.h"
#include "sim/nvsim/simulation.h"

namespace {

// Blocks the end signals in this thread and every thread started after it, so that only
// WaitForEndSignal sees them.
sigset_t BlockEndSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return signals;
}

// A simulator started by a test or a script ends with its parent, even when the parent dies
// without stopping it: the end signal arrives as SIGTERM.
void EndWithParent() {
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) ::raise(SIGTERM);
}

int WaitForEndSignal(const sigset_t& signals) {
  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
  return received;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "nvsim - simulated NV Kit devices on a virtual HID bus.\n"
      "Starts the bus with the chosen devices (by default an NV-Probe with an emulated Cortex-M0\n"
      "target), prints NV_VHID_SOCKET=<path> and runs until SIGTERM or Ctrl-C. Programs find\n"
      "the devices when NV_VHID_SOCKET is set to that path in their environment.",
      "nvsim"};
  nvkit::sim::nvsim::NvsimOptions options;
  nvkit::sim::nvsim::AddOptions(app, options);
  bool endWithParent = false;
  app.add_flag("--exit-with-parent", endWithParent,
               "end (as on SIGTERM) when the process that started nvsim ends");
  CLI11_PARSE(app, argc, argv);

  const sigset_t endSignals = BlockEndSignals();
  if (endWithParent) EndWithParent();
  nvkit::sim::nvsim::Simulation simulation;
  std::string error;
  if (!simulation.Start(options, error)) {
    fmt::print(stderr, "nvsim: {}\n", error);
    return 1;
  }
  fmt::print("NV_VHID_SOCKET={}\n", simulation.SocketPath());
  std::fflush(stdout);

  const int signal = WaitForEndSignal(endSignals);
  simulation.Stop();
  if (!options.flashImageOut.empty() && !simulation.WriteFlashImage(options.flashImageOut, error)) {
    fmt::print(stderr, "nvsim: {}\n", error);
    return 1;
  }
  fmt::print(stderr, "nvsim: {} received, stopped ({} target instructions executed)\n",
             signal == SIGINT ? "SIGINT" : "SIGTERM", simulation.InstructionCount());
  return 0;
}
