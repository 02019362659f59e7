// nvdebug menu: connect, list the driver's menu entries as the IDE would offer them, disconnect.
#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "commands/driver_menu_view.h"
#include "commands/host_command.h"

namespace nvkit::host {
namespace {

// Where the enabled state starts, whatever the entry's depth.
constexpr std::size_t kNameColumn = 20;

}  // namespace

// Walks entries up to AG_MENU_END or a null menu. SUBMENU opens a level of indent and SUBMENU_END
// closes one, never going below zero.
std::string DriverMenuLines(const AgMenuEntry* menu) {
  std::string text;
  int depth = 0;
  for (const AgMenuEntry* entry = menu; entry != nullptr && entry->kind != AG_MENU_END; ++entry) {
    if (entry->kind == AG_MENU_SUBMENU_END) {
      depth = std::max(depth - 1, 0);
      continue;
    }
    const std::string name = entry->text != nullptr ? entry->text : "";
    // Each level indents by two spaces.
    const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
    if (entry->kind == AG_MENU_SUBMENU) {
      text += fmt::format("{}{}\n", indent, name);
      ++depth;
      continue;
    }
    // The padding shrinks as the indent grows, so the state starts at column 20. At depth 1 the
    // indent is 2 and the name is padded to 18. Past depth 10 it gets no padding.
    std::string line =
        fmt::format("{}{:<{}}{}", indent, name, kNameColumn - std::min(indent.size(), kNameColumn),
                    entry->command != nullptr ? "enabled" : "disabled");
    // Only entries with a state show their window, which counts as open when it has a window or
    // `open` is 1.
    if (entry->state != nullptr) {
      line += fmt::format("  window {} {}", entry->windowId,
                          entry->state->window != nullptr || entry->state->open == 1 ? "open"
                                                                                    : "closed");
    }
    text += line + "\n";
  }
  return text;
}

int PrintDriverMenu(IdeSession& session) {
  // A driver without a menu makes the command fail with status 1.
  if (session.Menu() == nullptr) {
    fmt::print(stderr, "nvdebug: the driver has no menu\n");
    return 1;
  }
  fmt::print("{}", DriverMenuLines(session.Menu()));
  return 0;
}

void AddMenuCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "menu", "Connect, list the driver's menu entries and whether each is enabled, disconnect");
  command->callback(
      [&options] { throw CLI::RuntimeError(RunConnected(options, PrintDriverMenu)); });
  CLI::App* run = command->add_subcommand(
      "run",
      "Connect, run the menu entry ENTRY as if chosen, list the menu, disconnect. ENTRY is the "
      "text as listed, with or without '&' and '_' (\"Debug Settings...\", \"Target Settings\"); "
      "an entry in a submenu is SUBMENU/ENTRY (\"_Trace/&Records\" or \"Trace/Records\"). "
      "Entries open windows: a display or QT_QPA_PLATFORM=offscreen is needed");
  // The shared pointer keeps ENTRY alive for the callback after this function returns.
  auto entry = std::make_shared<std::string>();
  run->add_option("ENTRY", *entry, "the entry's text or submenu path")->required();
  run->callback([&options, entry] {
    // The exit status is RunMenuEntry's result, unless the session itself fails first.
    throw CLI::RuntimeError(RunConnected(
        options, [entry](IdeSession& session) { return RunMenuEntry(session, *entry); }));
  });
}

}  // namespace nvkit::host
