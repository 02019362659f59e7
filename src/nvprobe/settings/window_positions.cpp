/*
 * Keeps the driver's menu table and the three trace windows' state records it points at, and
 * stores their positions with the IDE as text. SaveWindowPositions closes shown windows, marks
 * them open and hands one group per window to the IDE's put-text service. RestoreWindowPositions
 * reads that text back, copies each group into the record with the same identifier, and runs the
 * menu command of each window marked open. Entries without a state record, such as the settings
 * command and the submenu markers, are skipped throughout.
 */
#include "settings/window_positions.h"

#include <fmt/format.h>

#include <charconv>

#include "frame/driver.h"

namespace nvkit::nvprobe {
namespace {

template <typename Visit>
void ForEachWindow(AgMenuEntry* table, Visit visit) {
  // The walk stops at the AG_MENU_END entry, so every table passed here must end with one; entries
  // without a state record are not visited.
  for (AgMenuEntry* entry = table; entry->kind != AG_MENU_END; ++entry) {
    if (entry->state != nullptr) visit(*entry);
  }
}

AgServiceFn Service(Driver& driver) {
  const AgDebugState* state = driver.Session().debugState;
  return state != nullptr ? state->service : nullptr;
}

void StorePosition(AgMenuEntry* table, const WindowPosition& position) {
  ForEachWindow(table, [&](AgMenuEntry& entry) {
    // A group whose identifier matches no entry is dropped.
    if (static_cast<int32_t>(entry.windowId) != position.id) return;
    AgWindowState& state = *entry.state;
    state.left = position.left;
    state.top = position.top;
    state.right = position.right;
    state.bottom = position.bottom;
    state.open = static_cast<uint32_t>(position.open);
  });
}

// Reads "<blanks><number><separator>" at `at`; false when it is not there.
bool ReadNumber(std::string_view text, std::size_t& at, int32_t& value, char separator) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const char* begin = text.data() + at;
  const char* end = text.data() + text.size();
  if (begin < end && *begin == '+') ++begin;  // as scanf's %d takes it
  const auto [stop, error] = std::from_chars(begin, end, value);
  // A value outside the 32-bit range fails here with result_out_of_range, which ends the whole
  // parse.
  if (error != std::errc{}) return false;
  at = static_cast<std::size_t>(stop - text.data());
  // The group's last number has no separator, and the closing ')' is not read.
  if (separator == '\0') return true;
  if (at >= text.size() || text[at] != separator) return false;
  ++at;
  return true;
}

// One group "(%d=%d,%d,%d,%d,%d)" starting at the '(' at `at`.
bool ReadGroup(std::string_view text, std::size_t at, WindowPosition& p) {
  // Steps past the '('.
  ++at;
  return ReadNumber(text, at, p.id, '=') && ReadNumber(text, at, p.left, ',') &&
         ReadNumber(text, at, p.top, ',') && ReadNumber(text, at, p.right, ',') &&
         ReadNumber(text, at, p.bottom, ',') && ReadNumber(text, at, p.open, '\0');
}

}  // namespace

// Commands open their windows once the trace windows and the settings sheet exist.
DriverWindows::DriverWindows()
    : menu_{{
          {AG_MENU_COMMAND, "Debug Settings...", nullptr, 0, 0, nullptr},
          {AG_MENU_SUBMENU, "_Trace", nullptr, 0, 0, nullptr},
          {AG_MENU_COMMAND, "&Records", nullptr, 0, kTraceRecordsWindow, &records_},
          {AG_MENU_COMMAND, "&Exceptions", nullptr, 0, kTraceExceptionsWindow, &exceptions_},
          {AG_MENU_COMMAND, "&Counters", nullptr, 0, kTraceCountersWindow, &counters_},
          {AG_MENU_SUBMENU_END, nullptr, nullptr, 0, 0, nullptr},
          {AG_MENU_END, nullptr, nullptr, 0, 0, nullptr},
      }} {}

void DriverWindows::UpdateAll() {
  ForEachWindow(Menu(), [](AgMenuEntry& entry) {
    if (entry.state->update != nullptr) entry.state->update();
  });
}

void DriverWindows::SetTraceWindowFunctions(const std::array<TraceWindowFunctions, 3>& functions) {
  // The order must match menu entries 2 to 4 (records, exceptions, counters), so functions[i]
  // belongs to the i-th trace window.
  std::array<AgWindowState*, 3> states{&records_, &exceptions_, &counters_};
  for (std::size_t i = 0; i < functions.size(); ++i) {
    // The trace entries start without a command, so their menu items do nothing until this is
    // called.
    menu_[2 + i].command = functions[i].toggle;
    states[i]->update = functions[i].update;
    states[i]->close = functions[i].close;
  }
}

AgWindowState* DriverWindows::State(uint32_t windowId) {
  AgWindowState* found = nullptr;
  ForEachWindow(Menu(), [&](AgMenuEntry& entry) {
    // The last matching entry wins; an identifier not in the table leaves the result null.
    if (entry.windowId == windowId) found = entry.state;
  });
  return found;
}

std::string FormatWindowPositions(const AgMenuEntry* table) {
  std::string text;
  for (const AgMenuEntry* entry = table; entry->kind != AG_MENU_END; ++entry) {
    if (entry->state == nullptr) continue;
    const AgWindowState& s = *entry->state;
    // Example: the records window at 10,20,400,300 that is open gives "(105=10,20,400,300,1)".
    text += fmt::format("({}={},{},{},{},{})", entry->windowId, s.left, s.top, s.right, s.bottom,
                        s.open);
  }
  return text;
}

std::vector<WindowPosition> ParseWindowPositions(std::string_view text) {
  std::vector<WindowPosition> positions;
  // Each search resumes after the previous '(', so text between groups is ignored.
  for (std::size_t at = text.find('('); at != std::string_view::npos; at = text.find('(', at + 1)) {
    WindowPosition p{};
    // The first group that fails stops the parse, and every later group is discarded.
    if (!ReadGroup(text, at, p)) break;
    positions.push_back(p);
  }
  return positions;
}

void SaveWindowPositions(Driver& driver) {
  AgMenuEntry* menu = driver.Windows().Menu();
  ForEachWindow(menu, [](AgMenuEntry& entry) {
    AgWindowState& state = *entry.state;
    // A window that is not shown keeps its stored open flag.
    if (state.window == nullptr) return;
    if (state.close != nullptr) state.close();
    // open is set after close runs, so whatever close does to the record, the saved text marks the
    // window to be reopened.
    state.open = 1;
  });
  AgServiceFn service = Service(driver);
  if (service == nullptr) return;
  const std::string text = FormatWindowPositions(menu);
  AgNamedText record{AG_WINDOW_TEXT_NAME, text.c_str()};
  // The record only points into text, which lives until the service returns.
  service(AG_SERVICE_PUT_TEXT, &record);
}

void RestoreWindowPositions(Driver& driver) {
  AgServiceFn service = Service(driver);
  if (service == nullptr) return;
  // The service's result is read as a C string; null means the IDE holds no text under that name.
  const auto* text = reinterpret_cast<const char*>(
      service(AG_SERVICE_GET_TEXT, const_cast<char*>(AG_WINDOW_TEXT_NAME)));
  if (text == nullptr) return;
  AgMenuEntry* menu = driver.Windows().Menu();
  for (const WindowPosition& position : ParseWindowPositions(text)) {
    StorePosition(menu, position);
  }
  // Windows reopen only after every position is stored, so each one opens at its stored place. A
  // window whose command is not set stays closed.
  for (AgMenuEntry* entry = menu; entry->kind != AG_MENU_END; ++entry) {
    if (entry->state != nullptr && entry->state->open == 1 && entry->command != nullptr) {
      entry->command();
    }
  }
}

}  // namespace nvkit::nvprobe
