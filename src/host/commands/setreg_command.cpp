// nvdebug setreg NAME VALUE: connect, write one core register, print it as read back, disconnect;
// a read-back that differs from VALUE fails the command.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/core_register_names.h"
#include "commands/host_command.h"
#include "commands/number_argument.h"
#include "commands/registers51.h"

namespace nvkit::host {
namespace {

struct SetRegisterArguments {
  std::string name;
  std::string value;
};

// A system-register byte is written as its word with the other three bytes kept.
bool WriteRegister(IdeSession& session, const CoreRegisterName& reg, uint32_t value) {
  uint32_t word = 0;
  if (reg.byte >= 0 && !session.ReadRegister(reg.index, word)) return false;
  return session.WriteRegister(reg.index, WithField(reg, word, value));
}

int SetCoreRegister(IdeSession& session, const SetRegisterArguments& arguments) {
  const auto reg = FindCoreRegister(arguments.name);
  const uint32_t value = *ParseNumber(arguments.value);
  if (!reg) {
    fmt::print(stderr, "nvdebug: '{}' is not a core register name (see nvdebug regs)\n",
               arguments.name);
    return 1;
  }
  if (reg->byte >= 0 && value > 0xFF) {
    fmt::print(stderr, "nvdebug: {} holds one byte; 0x{:X} does not fit\n", reg->name, value);
    return 1;
  }
  uint32_t word = 0;
  if (!WriteRegister(session, *reg, value) || !session.ReadRegister(reg->index, word)) {
    fmt::print(stderr, "nvdebug: the driver refused to write {}\n", reg->name);
    return 1;
  }
  const uint32_t readBack = FieldOf(*reg, word);
  fmt::print("{}", RegisterLine(*reg, readBack));
  if (readBack != value) {
    // The core keeps only what the register can hold (reserved bits, alignment).
    fmt::print(stderr, "nvdebug: {} did not take {}: it reads back {}\n", reg->name,
               RegisterValue(*reg, value), RegisterValue(*reg, readBack));
    return 1;
  }
  return 0;
}

int SetRegister(const HostOptions& options, const SetRegisterArguments& arguments) {
  return RunConnected(options, [&](IdeSession& session) {
    if (session.Family() == AG_FAMILY_8051) {
      return Set8051Register(session, arguments.name, *ParseNumber(arguments.value));
    }
    return SetCoreRegister(session, arguments);
  });
}

}  // namespace

void AddSetRegCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "setreg",
      "Connect, write VALUE to the core register NAME (8051: R0-R7, A, B, PSW, SP, DPTR, PC), "
      "print it as read back, and disconnect");
  auto arguments = std::make_shared<SetRegisterArguments>();
  command->add_option("NAME", arguments->name, "register name as nvdebug regs shows it")
      ->required();
  command->add_option("VALUE", arguments->value, "value (decimal, or hex with 0x)")
      ->required()
      ->check(NumberText());
  command->callback(
      [&options, arguments] { throw CLI::RuntimeError(SetRegister(options, *arguments)); });
}

}  // namespace nvkit::host
