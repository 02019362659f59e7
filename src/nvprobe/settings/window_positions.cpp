#include "settings/window_positions.h"

#include <fmt/format.h>

#include <cstdio>

#include "frame/driver.h"

namespace nvkit::nvprobe {
namespace {

// There is no desktop to measure here; windows are kept inside a common full-HD screen.
constexpr ScreenArea kDefaultScreen{0, 0, 1920, 1080};

template <typename Visit>
void ForEachWindow(AgMenuEntry* table, Visit visit) {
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
    if (static_cast<int32_t>(entry.windowId) != position.id) return;
    AgWindowState& state = *entry.state;
    state.left = position.left;
    state.top = position.top;
    state.right = position.right;
    state.bottom = position.bottom;
    state.open = static_cast<uint32_t>(position.open);
  });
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

std::string FormatWindowPositions(const AgMenuEntry* table) {
  std::string text;
  for (const AgMenuEntry* entry = table; entry->kind != AG_MENU_END; ++entry) {
    if (entry->state == nullptr) continue;
    const AgWindowState& s = *entry->state;
    text += fmt::format("({}={},{},{},{},{})", entry->windowId, s.left, s.top, s.right, s.bottom,
                        s.open);
  }
  return text;
}

std::vector<WindowPosition> ParseWindowPositions(std::string_view text) {
  std::vector<WindowPosition> positions;
  const std::string copy(text);
  for (std::size_t at = copy.find('('); at != std::string::npos; at = copy.find('(', at + 1)) {
    WindowPosition p{};
    if (std::sscanf(copy.c_str() + at, "(%d=%d,%d,%d,%d,%d)", &p.id, &p.left, &p.top, &p.right,
                    &p.bottom, &p.open) != 6) {
      break;
    }
    positions.push_back(p);
  }
  return positions;
}

WindowPosition ClampToArea(WindowPosition p, const ScreenArea& area) {
  if (p.left == -1) return p;
  auto shift = [](int32_t& low, int32_t& high, int32_t by) {
    low += by;
    high += by;
  };
  if (p.left < area.left) shift(p.left, p.right, area.left - p.left);
  if (p.top < area.top) shift(p.top, p.bottom, area.top - p.top);
  if (p.right > area.right) shift(p.left, p.right, area.right - p.right);
  if (p.bottom > area.bottom) shift(p.top, p.bottom, area.bottom - p.bottom);
  return p;
}

void SaveWindowPositions(Driver& driver) {
  AgMenuEntry* menu = driver.Windows().Menu();
  ForEachWindow(menu, [](AgMenuEntry& entry) {
    AgWindowState& state = *entry.state;
    if (state.window == nullptr) return;
    if (state.close != nullptr) state.close();
    state.open = 1;
  });
  AgServiceFn service = Service(driver);
  if (service == nullptr) return;
  const std::string text = FormatWindowPositions(menu);
  AgNamedText record{AG_WINDOW_TEXT_NAME, text.c_str()};
  service(AG_SERVICE_PUT_TEXT, &record);
}

void RestoreWindowPositions(Driver& driver) {
  AgServiceFn service = Service(driver);
  if (service == nullptr) return;
  const auto* text = reinterpret_cast<const char*>(
      service(AG_SERVICE_GET_TEXT, const_cast<char*>(AG_WINDOW_TEXT_NAME)));
  if (text == nullptr) return;
  AgMenuEntry* menu = driver.Windows().Menu();
  for (const WindowPosition& position : ParseWindowPositions(text)) {
    StorePosition(menu, ClampToArea(position, kDefaultScreen));
  }
  for (AgMenuEntry* entry = menu; entry->kind != AG_MENU_END; ++entry) {
    if (entry->state != nullptr && entry->state->open == 1 && entry->command != nullptr) {
      entry->command();
    }
  }
}

}  // namespace nvkit::nvprobe
