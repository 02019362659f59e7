// The driver's menu for the IDE, the window-state records of its windows, and their positions
// kept by the IDE under "DLGUARM" from one session to the next.
#pragma once

#include <nvkit/agdi.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/hand_over_functions.h"
#include "settings/screen_area.h"
#include "trace/trace_window_host.h"

namespace nvkit::nvprobe {

class Driver;

// Window identifiers of the trace windows.
inline constexpr uint32_t kTraceRecordsWindow = 105;
inline constexpr uint32_t kTraceExceptionsWindow = 106;
inline constexpr uint32_t kTraceCountersWindow = 107;

// The driver's windows: their window-state records and the menu table handed to the IDE (ends
// with an AG_MENU_END entry), which points at them. One set per driver; not copyable, as the
// IDE keeps the menu's address.
class DriverWindows {
 public:
  DriverWindows();
  DriverWindows(const DriverWindows&) = delete;
  DriverWindows& operator=(const DriverWindows&) = delete;

  AgMenuEntry* Menu() { return menu_.data(); }
  // The command of "Debug Settings..." (none: the entry has no command).
  void SetSettingsCommand(void (*command)()) { menu_[0].command = command; }
  // Calls the update function of every window that has one.
  void UpdateAll();
  // The trace windows' menu commands and their records' update and close functions.
  void SetTraceWindowFunctions(const std::array<TraceWindowFunctions, 3>& functions);
  // The window-state record of a window of the menu; null for an unknown identifier.
  AgWindowState* State(uint32_t windowId);
  // What the trace windows see of the driver; kept as long as the driver, as open windows use it.
  void SetTraceHost(std::unique_ptr<TraceWindowHost> host) { traceHost_ = std::move(host); }
  TraceWindowHost& TraceHost() { return *traceHost_; }

 private:
  AgWindowState records_{0, nullptr, 0, -1, -1, -1, -1, nullptr, nullptr};
  AgWindowState exceptions_{0, nullptr, 0, -1, -1, -1, -1, nullptr, nullptr};
  AgWindowState counters_{0, nullptr, 0, -1, -1, -1, -1, nullptr, nullptr};
  std::array<AgMenuEntry, 7> menu_;
  std::unique_ptr<TraceWindowHost> traceHost_;
};

// "(%d=%d,%d,%d,%d,%d)" for each window of the menu.
std::string FormatWindowPositions(const AgMenuEntry* table);
// The groups of a "DLGUARM" text up to the first one that does not parse (six integers that fit
// 32 bits in the format above; blanks before a number are allowed).
std::vector<WindowPosition> ParseWindowPositions(std::string_view text);

// End of session: closes open windows, marks them open and stores the text with the IDE.
void SaveWindowPositions(Driver& driver);
// End of connect: takes the positions from the IDE's text and reopens the windows marked open.
// The positions are kept as stored: only a shown window knows its screen, and it keeps itself
// inside it.
void RestoreWindowPositions(Driver& driver);

}  // namespace nvkit::nvprobe
