// What the driver hands to its dialog library to open a trace window (or picture all three).
// Both sides are built from this tree with the same compiler; the entries are plain C functions
// and no exception crosses them. An open window answers the messages below on its window handle,
// which the window-state record holds while it is open.
#pragma once

#include <nvkit/agdi.h>
#include <nvkit/window.h>

#include <cstddef>
#include <cstdint>

#include "trace/trace_window_host.h"

namespace nvkit::nvprobe {

inline constexpr const char* kOpenTraceWindowEntry = "NvprobeUi_OpenTraceWindow";
inline constexpr const char* kDrawTraceWindowsEntry = "NvprobeUi_DrawTraceWindows";

// Closes the window: it stores its rectangle in its window-state record, clears the record's
// open flag and handle, and goes away.
inline constexpr uint32_t kTraceWindowClose = 0x0010;
// Refreshes what the window shows.
inline constexpr uint32_t kTraceWindowRefresh = NV_WM_USER + 1;

struct TraceWindowRequest {
  TraceWindowHost* host = nullptr;  // must outlive the window
  AgWindowState* state = nullptr;   // the window's record (the driver's, for the window's life)
  uint32_t windowId = 0;            // 105, 106 or 107; unused when drawing
  // When set, the three windows are drawn to <folder>/<name>.png and none stays open.
  const char* screenshotFolder = nullptr;
  char* error = nullptr;  // why it failed, cut to errorSize - 1 characters
  std::size_t errorSize = 0;
};

extern "C" {
// 0 when the window is open (it was already, or now is), -1 when it failed.
using TraceWindowFn = int32_t (*)(TraceWindowRequest* request);
}

}  // namespace nvkit::nvprobe
