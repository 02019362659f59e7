// nvdebug options show|set TEXT: the driver options text the project keeps. --options only
// changes one run; keeping a text for later runs is this explicit act.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/host_command.h"
#include "ide/project_file.h"

namespace nvkit::host {
namespace {

int ShowOptions(const HostOptions& options) {
  const ProjectPlace place = ProjectPlaceOf(options);
  const std::string text = ReadProject(place.path, place.section).options;
  fmt::print("{}\n", text);
  fmt::print(stderr, "(kept in {}, section [{}])\n", place.path, place.section);
  return 0;
}

int SetOptions(const HostOptions& options, const std::string& text) {
  const ProjectPlace place = ProjectPlaceOf(options);
  ProjectTexts kept = ReadProject(place.path, place.section);
  kept.options = text;
  if (!WriteProject(place.path, kept, place.section)) {
    return CommandFailed(fmt::format("cannot write the project file {}", place.path));
  }
  fmt::print("{}\n", text);
  return 0;
}

}  // namespace

void AddOptionsCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "options", "Show or set the driver options text the project keeps for later runs");
  command->require_subcommand(1);
  CLI::App* show = command->add_subcommand("show", "Print the options text the project keeps");
  show->callback([&options] { throw CLI::RuntimeError(ShowOptions(options)); });
  CLI::App* set = command->add_subcommand(
      "set",
      "Keep TEXT as the options text for later runs: the words after 'set', e.g. -TC48000000 "
      "-TO19 (\"\" clears it)");
  // The options text starts with '-' and may come in several words: everything after "set" is it.
  set->prefix_command();
  set->callback([&options, set] {
    std::string text;
    for (const std::string& word : set->remaining()) text += (text.empty() ? "" : " ") + word;
    throw CLI::RuntimeError(SetOptions(options, text));
  });
}

}  // namespace nvkit::host
