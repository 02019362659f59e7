// nvdebug regwin [set NAME VALUE]: connect, show the register window as the IDE would (or edit
// one of its items through the driver), disconnect.
#include <CLI/CLI.hpp>

#include "commands/host_command.h"
#include "commands/register_window_view.h"

namespace nvkit::host {
namespace {

struct EditArguments {
  std::string name;
  std::string value;
};

}  // namespace

void AddRegwinCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "regwin",
      "Connect, print the register window as the IDE shows it (groups, items, value texts), and "
      "disconnect");
  CLI::App* set = command->add_subcommand(
      "set", "Edit the item NAME with VALUE through the driver and print it as read back");
  auto arguments = std::make_shared<EditArguments>();
  set->add_option("NAME", arguments->name, "item name as nvdebug regwin shows it (R13 or SP)")
      ->required();
  set->add_option("VALUE", arguments->value, "value (decimal, or hex with 0x)")->required();
  set->callback([&options, arguments] {
    throw CLI::RuntimeError(RunConnected(options, [&](IdeSession& session) {
      return EditRegisterItem(session, arguments->name, arguments->value);
    }));
  });
  command->callback([&options, set] {
    if (set->parsed()) return;
    throw CLI::RuntimeError(RunConnected(options, PrintRegisterWindow));
  });
}

}  // namespace nvkit::host
