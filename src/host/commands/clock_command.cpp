// nvdebug clock [HZ]: connect, show the core clock as the IDE's register "CLOCK" (after setting it
// to HZ), disconnect. The driver keeps the clock in its options, so a new value stays in the
// project.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/clock_view.h"
#include "commands/host_command.h"
#include "commands/number_argument.h"

namespace nvkit::host {

int ShowClock(IdeSession& session, std::optional<uint32_t> hz) {
  AgVirtualRegister& clock = session.Registers().Clock();
  if (hz) session.EditVirtualRegister(clock, *hz);
  fmt::print("CLOCK ({}): {} Hz\n", clock.displayName != nullptr ? clock.displayName : "",
             clock.value.u32);
  return 0;
}

void AddClockCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "clock", "Connect, show the core clock register CLOCK (after setting it to HZ), disconnect");
  auto hz = std::make_shared<std::string>();
  command->add_option("HZ", *hz, "new core clock in Hz")->check(NumberText());
  command->callback([&options, hz] {
    const std::optional<uint32_t> value =
        hz->empty() ? std::nullopt : std::optional<uint32_t>(ParseNumber(*hz));
    throw CLI::RuntimeError(
        RunConnected(options, [value](IdeSession& session) { return ShowClock(session, value); }));
  });
}

}  // namespace nvkit::host
