// Running one of the driver's menu entries as the user's choice: the entry named by its text as
// `nvdebug menu` lists it, with or without its accelerator marks, a submenu entry by its path.
#include <fmt/format.h>
#include <strings.h>

#include <cstdlib>

#include <vector>

#include "commands/driver_menu_view.h"
#include "commands/host_command.h"
#include "dialogs/common/dialog_library.h"

namespace nvkit::host {
namespace {

// The text without the marks that underline a letter ('&' and a submenu's leading '_').
std::string Unmarked(std::string_view text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '&' || (at == 0 && text[at] == '_')) continue;
    plain += text[at];
  }
  return plain;
}

bool SameEntryText(std::string_view entry, std::string_view typed) {
  const std::string a = Unmarked(entry);
  const std::string b = Unmarked(typed);
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos;
       start = slash + 1) {
    parts.push_back(path.substr(start, slash - start));
  }
  parts.push_back(path.substr(start));
  return parts;
}

// Walks the menu table keeping the submenus the entry lies in.
const AgMenuEntry* FindByPath(const AgMenuEntry* menu, const std::vector<std::string>& parts) {
  std::vector<const AgMenuEntry*> open;  // submenus entered
  for (const AgMenuEntry* entry = menu; entry != nullptr && entry->kind != AG_MENU_END; ++entry) {
    if (entry->kind == AG_MENU_SUBMENU_END) {
      if (!open.empty()) open.pop_back();
      continue;
    }
    const char* text = entry->text != nullptr ? entry->text : "";
    if (entry->kind == AG_MENU_SUBMENU) {
      open.push_back(entry);
      continue;
    }
    if (open.size() + 1 != parts.size() || !SameEntryText(text, parts.back())) continue;
    bool inPlace = true;
    for (std::size_t level = 0; level < open.size() && inPlace; ++level) {
      inPlace = SameEntryText(open[level]->text != nullptr ? open[level]->text : "", parts[level]);
    }
    if (inPlace) return entry;
  }
  return nullptr;
}

}  // namespace

const AgMenuEntry* FindMenuEntry(const AgMenuEntry* menu, const std::string& path) {
  return FindByPath(menu, PathParts(path));
}

int RunMenuEntry(IdeSession& session, const std::string& path) {
  const AgMenuEntry* entry = session.Menu() != nullptr ? FindMenuEntry(session.Menu(), path)
                                                       : nullptr;
  if (entry == nullptr) {
    fmt::print(stderr, "nvdebug: the driver's menu has no entry \"{}\"; it offers:\n{}", path,
               session.Menu() != nullptr ? DriverMenuLines(session.Menu()) : "(no menu)\n");
    return 1;
  }
  if (entry->command == nullptr) {
    return CommandFailed(fmt::format("the menu entry \"{}\" is disabled", entry->text));
  }
  // Every entry of both drivers opens a window: without a window system the dialog library
  // could not start.
  if (const std::string reason = dialogs::DisplayUnavailableReason(); !reason.empty()) {
    return CommandFailed(
        fmt::format("the menu entry \"{}\" opens a window: {}", entry->text, reason));
  }
  // Off screen nobody can answer a modal window the entry opens: it is cancelled at once.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && std::string_view(platform).starts_with("offscreen")) {
    ::setenv("NVKIT_DIALOG_ANSWER", "cancel", 0);
  }
  session.RunMenuCommand(*entry);
  fmt::print("{}", DriverMenuLines(session.Menu()));
  return 0;
}

}  // namespace nvkit::host
