// nvdebug list: every attached NV-Probe with its product identifier, serial and firmware.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/host_command.h"
#include "commands/probe_selection.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/virtual_bus_presence.h"

namespace nvkit::host {
namespace {

int ListProbes() {
  // A problem with the virtual bus ends the command before any probe is looked for.
  if (const std::string problem = platform::hid::VirtualBusProblem(); !problem.empty()) {
    return CommandFailed(problem);
  }
  const std::vector<AttachedProbe> probes = AttachedProbes();
  if (probes.empty()) {
    // An empty or unset variable counts as USB; only a non-empty value is named in the message.
    const char* bus = std::getenv(platform::hid::kVirtualBusVariable);
    fmt::print(stderr, "nvdebug: no NV-Probe found {}\n",
               bus != nullptr && *bus != '\0' ? fmt::format("on the virtual bus {}", bus)
                                              : std::string("over USB"));
    return 1;
  }
  // The header widths match the row columns below: a 6-character product plus 3 spaces fills 8 +
  // 1.
  fmt::print("{:<8} {:<16} {:<9} {}\n", "PRODUCT", "SERIAL", "FIRMWARE", "PATH");
  for (const AttachedProbe& probe : probes) {
    // The release word splits into major and minor, so 0x0102 prints "1.02", and an empty serial
    // prints "-".
    fmt::print("0x{:04X}   {:<16} {:<9} {}\n", probe.productId,
               probe.serial.empty() ? "-" : probe.serial,
               fmt::format("{:X}.{:02X}", probe.release >> 8, probe.release & 0xFF), probe.path);
  }
  return 0;
}

}  // namespace

void AddListCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "list", "list the attached NV-Probes: product identifier, serial, firmware version, path");
  command->callback([] { throw CLI::RuntimeError(ListProbes()); });
}

}  // namespace nvkit::host
