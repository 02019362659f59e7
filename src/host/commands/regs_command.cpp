// nvdebug regs: connect, print the core registers by name, disconnect.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/attach_connect.h"
#include "commands/core_register_names.h"
#include "commands/host_command.h"
#include "commands/registers51.h"

namespace nvkit::host {

// The 8051 family goes straight to Print8051Registers, with no halt check here. A Cortex-M core
// must be halted first; its registers are then read in one driver call and printed in the order
// CoreRegisterNames gives. The result, 0 or 1, becomes the command's exit status.
int PrintRegisters(IdeSession& session) {
  if (session.Family() == AG_FAMILY_8051) return Print8051Registers(session);
  if (!RequireHalted(session, "regs")) return 1;
  RgARMCM core{};
  if (!session.ReadAllRegisters(core)) {
    fmt::print(stderr, "nvdebug: the driver refused to read the registers\n");
    return 1;
  }
  for (const CoreRegisterName& reg : CoreRegisterNames()) {
    fmt::print("{}", RegisterLine(reg, ValueOf(core, reg)));
  }
  return 0;
}

void AddRegsCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "regs",
      "Connect, print the core registers (R0-R12, SP, LR, PC, xPSR, MSP, PSP, PRIMASK, BASEPRI, "
      "FAULTMASK, CONTROL; 8051: R0-R7, A, B, PSW, SP, DPTR, PC), and disconnect");
  // RunConnected's status is thrown as CLI::RuntimeError so it becomes the exit code; `options` is
  // captured by reference and must outlive parsing.
  command->callback([&options] { throw CLI::RuntimeError(RunConnected(options, PrintRegisters)); });
}

}  // namespace nvkit::host
