// nvdebug info: connect, show the adapter's versions, the target's ID code, PC and xPSR.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/attach_connect.h"
#include "commands/host_command.h"
#include "commands/register_text.h"
#include "commands/registers51.h"

namespace nvkit::host {
namespace {

int ShowInfo(IdeSession& session) {
  if (session.Family() == AG_FAMILY_8051) return Print8051Info(session);
  NvprobeAdapterInfo adapter{};
  if (!session.AdapterInfo(adapter)) {
    fmt::print(stderr, "nvdebug: the driver does not report the adapter\n");
    return 1;
  }
  fmt::print("Adapter hardware: V{}\n", adapter.hardwareVersion);
  fmt::print("Adapter firmware: V{}{}.{}{}\n", adapter.firmwareMajor >> 8,
             adapter.firmwareMajor & 0xFF, adapter.firmwareMinor >> 8,
             adapter.firmwareMinor & 0xFF);
  fmt::print("ID code: 0x{:08X}\n", adapter.idCode);
  NvprobeDebugUnits units{};
  if (!session.DebugUnits(units)) {
    // The driver's message says which read failed; half an answer would pass for a whole one.
    fmt::print(stderr,
               "nvdebug: the target's debug units (core, breakpoints, watchpoints) could not be "
               "read\n");
    return 1;
  }
  fmt::print("Core: {}\n", units.core);
  fmt::print("Breakpoints: {} hardware\n", units.breakpointComparators);
  fmt::print("Watchpoints: {}\n", units.watchpointComparators);
  if (!CoreHalted(session).value_or(true)) {
    // Attached to a running core: its registers wait for a halt.
    fmt::print("State: running (PC and xPSR are read when it is halted)\n");
    return 0;
  }
  return PrintPcAndXpsr(session);
}

}  // namespace

void AddInfoCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "info",
      "Connect, print the adapter's hardware and firmware versions, the target's ID code, "
      "PC and xPSR, and disconnect");
  command->callback([&options] { throw CLI::RuntimeError(RunConnected(options, ShowInfo)); });
}

}  // namespace nvkit::host
