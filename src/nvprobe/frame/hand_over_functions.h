// The functions the driver hands to the IDE (menu commands, update-all, register-window display
// and change, the CLOCK register's change callback). The IDE calls them without any context, so
// each driver is made with functions that lead back to it.
#pragma once

#include <nvkit/agdi.h>

#include <array>

namespace nvkit::nvprobe {

// A trace window's menu command and its window-state record's update and close functions.
struct TraceWindowFunctions {
  void (*toggle)() = nullptr;
  void (*update)() = nullptr;
  void (*close)() = nullptr;
};

struct HandOverFunctions {
  void (*updateAll)() = nullptr;      // AG_Init 0x0300 item 8
  void (*debugSettings)() = nullptr;  // menu "Debug Settings..."
  AgRegisterDisplayFn registerDisplay = nullptr;
  AgRegisterChangeFn registerChange = nullptr;
  AgVirtualRegisterChangedFn clockChanged = nullptr;
  // "&Records", "&Exceptions", "&Counters" of the "_Trace" menu.
  std::array<TraceWindowFunctions, 3> traceWindows{};
};

}  // namespace nvkit::nvprobe
