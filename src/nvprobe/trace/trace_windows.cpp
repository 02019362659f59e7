/*
 * Opens, refreshes, closes and pictures the trace windows. Opening and drawing call the dialog
 * library's C entries with a TraceWindowRequest; refreshing and closing send messages to the
 * handle in the window's state record. A window that already has a handle is closed instead of
 * reopened, so one menu command toggles it.
 */
#include "trace/trace_windows.h"

#include <fmt/format.h>

#include <array>

#include "frame/driver.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "settings/driver_setup_host.h"
#include "trace/trace_window_request.h"

namespace nvkit::nvprobe {
namespace {

constexpr std::size_t kErrorTextSize = 512;
constexpr const char* kTraceCaption = "Trace";

// Calls the dialog library's entry `name`; false with `error` set when it failed.
bool CallLibrary(Driver& driver, const char* name, TraceWindowRequest& request,
                 std::string& error) {
  // The library writes its failure text into this 512-character stack buffer; the pointer in the
  // request is valid only during this call.
  std::array<char, kErrorTextSize> errorText{};
  request.host = &driver.Windows().TraceHost();
  request.error = errorText.data();
  request.errorSize = errorText.size();
  // When the entry cannot be looked up, the loader's error text is reported instead of the
  // library's.
  const auto entry = driver.Exchange().dialogs.Lookup<TraceWindowFn>(DriverFolder(), name);
  if (entry == nullptr) {
    error = driver.Exchange().dialogs.Error();
    return false;
  }
  // Only 0 counts as success; any other return takes whatever text the library wrote into the
  // buffer.
  if (entry(&request) == 0) return true;
  error = errorText.data();
  return false;
}

}  // namespace

void ToggleTraceWindow(Driver& driver, uint32_t windowId) {
  AgWindowState* state = driver.Windows().State(windowId);
  if (state == nullptr) return;
  if (state->window != nullptr) {
    platform::SendMessage(state->window, kTraceWindowClose, 0, 0);
    return;
  }
  TraceWindowRequest request;
  request.state = state;
  request.windowId = windowId;
  std::string error;
  if (!CallLibrary(driver, kOpenTraceWindowEntry, request, error)) {
    driver.ShowMessage(fmt::format("The trace window cannot be shown: {}.", error), kTraceCaption,
                       platform::MB_OK | platform::MB_ICONERROR);
  }
}

void UpdateTraceWindow(Driver& driver, uint32_t windowId) {
  const AgWindowState* state = driver.Windows().State(windowId);
  // A refresh needs both a handle and open == 1, while a close needs only the handle.
  if (state != nullptr && state->window != nullptr && state->open == 1) {
    platform::SendMessage(state->window, kTraceWindowRefresh, 0, 0);
  }
}

void CloseTraceWindow(Driver& driver, uint32_t windowId) {
  const AgWindowState* state = driver.Windows().State(windowId);
  if (state != nullptr && state->window != nullptr) {
    platform::SendMessage(state->window, kTraceWindowClose, 0, 0);
  }
}

bool DrawTraceWindows(Driver& driver, const std::string& folder, std::string& error) {
  TraceWindowRequest request;
  // Only the c_str pointer is passed, so folder must outlive the call; state and windowId stay
  // unset for drawing.
  request.screenshotFolder = folder.c_str();
  return CallLibrary(driver, kDrawTraceWindowsEntry, request, error);
}

}  // namespace nvkit::nvprobe
