// nvdebug: a command-line stand-in for the IDE. Loads a debugger driver, plays the IDE's side of
// the driver interface and runs one command against the target.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/host_command.h"

namespace {

// No subcommand, or a word that is none: name the word and list the commands.
int NoCommandGiven(CLI::App& app) {
  std::string names;
  for (const CLI::App* command : app.get_subcommands({})) {
    names += (names.empty() ? "" : ", ") + command->get_name();
  }
  const std::vector<std::string> stray = app.remaining();
  const std::string what =
      stray.empty() ? std::string("a command is needed")
                    : fmt::format("'{}' is not a command", stray.front());
  fmt::print(stderr, "nvdebug: {}; the commands are: {}\n'nvdebug COMMAND --help' shows one\n",
             what, names);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "nvdebug - drives a debugger driver (NVPROBE by default) the way the IDE does.\n"
      "The adapter is found over USB, or on the simulator's virtual bus when NV_VHID_SOCKET is "
      "set.",
      "nvdebug"};
  nvkit::host::HostOptions options;
  app.add_option("--driver", options.driverPath,
                 "driver to load: a path, or a driver name (NVPROBE, NVPROBE51) beside nvdebug "
                 "[the --target's driver]");
  app.add_option("--target", options.target,
                 "target family: cortex-m (NVPROBE) or 8051 (NVPROBE51) [cortex-m]")
      ->check(CLI::IsMember({"cortex-m", "8051"}));
  app.add_option("--project", options.projectPath,
                 "project file keeping the options text and window positions between runs "
                 "[~/.config/nvkit/nvdebug-project.ini]");
  app.add_option("--options", options.options,
                 "driver options text for this run only (see 'options set' to keep one)");
  app.add_option("--answer", options.answer,
                 "how the driver's message boxes are answered: default, yes or no [default]")
      ->check(CLI::IsMember({"default", "yes", "no"}));
  app.add_option("--probe", options.probe,
                 "serial of the NV-Probe to use when several are attached (see 'list') "
                 "[the driver's choice: the first found]");
  app.add_option("--connect", options.connect,
                 "normal: reset and halt the target at connect; attach: leave a running program "
                 "running (Cortex-M; regs then needs a halted core) [normal; rtt: attach]")
      ->check(CLI::IsMember({"normal", "attach"}));
  app.add_flag("--verbose,-v", options.verbose,
               "show the driver's own record of a failure (function, command, adapter reply) as "
               "it happens");
  app.require_subcommand(1);
  nvkit::host::AddListCommand(app);
  nvkit::host::AddDoctorCommand(app);
  nvkit::host::AddInfoCommand(app, options);
  nvkit::host::AddResetCommand(app, options);
  nvkit::host::AddReadCommand(app, options);
  nvkit::host::AddWriteCommand(app, options);
  nvkit::host::AddLoadCommand(app, options);
  nvkit::host::AddFlashCommand(app, options);
  nvkit::host::AddRegsCommand(app, options);
  nvkit::host::AddSetRegCommand(app, options);
  nvkit::host::AddRegwinCommand(app, options);
  nvkit::host::AddSetupCommand(app, options);
  nvkit::host::AddMenuCommand(app, options);
  nvkit::host::AddClockCommand(app, options);
  nvkit::host::AddOptionsCommand(app, options);
  nvkit::host::AddSessionCommands(app, options);
  nvkit::host::AddGdbServerCommand(app, options);
  nvkit::host::AddRunCommand(app, options);
  nvkit::host::AddRttCommand(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::RequiredError& error) {
    if (!app.get_subcommands().empty()) return app.exit(error);
    return NoCommandGiven(app);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }
  return 0;
}
