// nvdebug setup [--page debug|flash] [--pack FLM]... [--screenshot DIR]: the driver's settings
// sheet as the IDE opens it from the project options (DllUv3Cap 1 for the Debug page, 110 for
// Flash Download). An accepted sheet's options text goes back into the project and is printed.
// With --screenshot the sheet's pages and the driver's other windows (the Cortex-M driver's
// algorithm chooser and trace windows, the 8051 driver's modeless window) are drawn to
// DIR/<name>.png instead, without waiting for anyone (QT_QPA_PLATFORM=offscreen needs no display).
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "commands/flash_options_text.h"
#include "commands/host_command.h"

namespace nvkit::host {
namespace {

struct SetupArguments {
  std::string page = "debug";
  std::vector<std::string> packs;  // the device packs' FLM files the IDE offers
  std::string screenshotFolder;
};

// Room for the options text the driver writes back (the IDE's project record keeps as much).
constexpr std::size_t kOptionsBufferSize = sizeof(AgProjectRecord::options);

int DrawSheet(const DriverExports& driver, uint32_t code, const AgSetupRecord& record,
              const std::string& folder) {
  if (driver.setupScreenshots == nullptr)
    return CommandFailed("the driver cannot draw its settings");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return CommandFailed(fmt::format("cannot make the folder {}: {}", folder, error.message()));
  if (driver.setupScreenshots(code, &record, folder.c_str()) != 1) {
    return CommandFailed("the settings could not be drawn");
  }
  fmt::print("Pictures of the settings are in {}\n", folder);
  return 0;
}

int RunSetup(const HostOptions& options, const SetupArguments& arguments) {
  DriverLibrary driver;
  const std::string driverPath = DriverPathOf(options);
  if (!driver.Load(driverPath)) return CommandFailed(driver.Error());
  const std::string projectPath =
      options.projectPath.empty() ? DefaultProjectPath() : options.projectPath;
  const std::string section = ProjectSection(driverPath);
  SessionSettings settings;
  settings.driverPath = driverPath;
  settings.project = ReadProject(projectPath, section);
  if (options.options) settings.project.options = *options.options;
  if (options.target != "8051") {
    settings.project.options = WithDefaultAlgorithm(settings.project.options);
  }

  platform::ConsoleMessageBox boxes(AnswerPolicy(options.answer));
  IdeSession session(driver.Exports(), settings, boxes, [](std::string_view) {});
  std::vector<const char*> packPaths;
  for (const std::string& pack : arguments.packs) packPaths.push_back(pack.c_str());
  const AgPackAlgorithms packs{static_cast<uint32_t>(packPaths.size()), packPaths.data()};
  if (!packPaths.empty()) session.DebugState().packAlgorithms = &packs;
  session.OpenProject();

  std::array<char, kOptionsBufferSize> text{};
  settings.project.options.copy(text.data(), text.size() - 1);
  AgSetupRecord record{0, driverPath.c_str(), text.data(), static_cast<uint32_t>(text.size())};
  const uint32_t code = arguments.page == "flash" ? AG_CAP_FLASH_SETUP : AG_CAP_SETUP;
  if (!arguments.screenshotFolder.empty()) {
    return DrawSheet(driver.Exports(), code, record, arguments.screenshotFolder);
  }
  if (driver.Exports().capability(code, &record) != 1) {
    return CommandFailed("the settings were not accepted; the project is unchanged");
  }
  ProjectTexts kept = settings.project;
  kept.options = text.data();
  if (!WriteProject(projectPath, kept, section)) {
    return CommandFailed(fmt::format("cannot write the project file {}", projectPath));
  }
  fmt::print("{}\n", kept.options);
  return 0;
}

}  // namespace

void AddSetupCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "setup",
      "Show the driver's settings as the IDE's project options do; keep and print the accepted "
      "options text");
  auto arguments = std::make_shared<SetupArguments>();
  command->add_option("--page", arguments->page, "page shown first: debug or flash [debug]")
      ->check(CLI::IsMember({"debug", "flash"}));
  command->add_option(
      "--pack", arguments->packs,
      "an FLM file a device pack offers to the algorithm chooser (repeatable; Cortex-M only)");
  command->add_option("--screenshot", arguments->screenshotFolder,
                      "draw each page and the driver's other windows to DIR/<name>.png and exit");
  command->callback(
      [&options, arguments] { throw CLI::RuntimeError(RunSetup(options, *arguments)); });
}

}  // namespace nvkit::host
