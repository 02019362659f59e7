// nvdebug reset: connect, reset the target and show where it stopped.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/host_command.h"
#include "commands/register_text.h"
#include "commands/registers51.h"

namespace nvkit::host {
namespace {

// Any nonzero Reset result ends the command with 1. After a reset that worked, an 8051 prints all
// its CPU registers and a Cortex-M prints only PC and xPSR. That printer's status becomes the
// command's.
int ResetTarget(IdeSession& session) {
  if (session.Reset() != 0) {
    fmt::print(stderr, "nvdebug: reset failed\n");
    return 1;
  }
  fmt::print("Target reset.\n");
  if (session.Family() == AG_FAMILY_8051) return Print8051Registers(session);
  return PrintPcAndXpsr(session);
}

}  // namespace

void AddResetCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command =
      app.add_subcommand("reset", "Connect, reset the target, print PC and xPSR (8051: the CPU registers), and disconnect");
  // The status thrown here becomes the process exit code.
  command->callback([&options] { throw CLI::RuntimeError(RunConnected(options, ResetTarget)); });
}

}  // namespace nvkit::host
