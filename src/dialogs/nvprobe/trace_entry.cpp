// The dialog library's trace-window entries: the driver opens a window here (at most one of
// each) and reaches it afterwards through its handle; or it asks for pictures of all three. No
// exception leaves them. The windows live on the host's window thread.
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/common/application_guard.h"
#include "dialogs/common/screenshot.h"
#include "dialogs/nvprobe/event_counters_window.h"
#include "dialogs/nvprobe/exception_trace_window.h"
#include "dialogs/nvprobe/trace_records_window.h"
#include "platform/paths.h"
#include "settings/window_positions.h"
#include "trace/trace_window_request.h"

namespace {

using nvkit::dialogs::TraceWindow;
using nvkit::nvprobe::TraceWindowHost;
using nvkit::nvprobe::TraceWindowRequest;

// A host without a Qt application of its own gets one for the process: windows may stay open
// from one driver call to the next, and the library is never unloaded.
nvkit::dialogs::ApplicationGuard& Application() {
  static auto* application = new nvkit::dialogs::ApplicationGuard;
  return *application;
}

int32_t Fail(TraceWindowRequest& request, const std::string& text) {
  if (request.error != nullptr && request.errorSize > 0) {
    std::snprintf(request.error, request.errorSize, "%s", text.c_str());
  }
  return -1;
}

std::unique_ptr<TraceWindow> MakeWindow(uint32_t windowId, TraceWindowHost& host,
                                        AgWindowState* state) {
  switch (windowId) {
    case nvkit::nvprobe::kTraceRecordsWindow:
      return std::make_unique<nvkit::dialogs::TraceRecordsWindow>(host, state);
    case nvkit::nvprobe::kTraceExceptionsWindow:
      return std::make_unique<nvkit::dialogs::ExceptionTraceWindow>(host, state);
    case nvkit::nvprobe::kTraceCountersWindow:
      return std::make_unique<nvkit::dialogs::EventCountersWindow>(host, state);
    default:
      return nullptr;
  }
}

bool ApplicationReady(std::string& error) {
  error = Application().Error();
  return Application().Ready();
}

int32_t Open(TraceWindowRequest& request) {
  if (request.state->window != nullptr) return 0;  // open already: at most one of each
  std::string error;
  if (!ApplicationReady(error)) return Fail(request, error);
  std::unique_ptr<TraceWindow> window = MakeWindow(request.windowId, *request.host, request.state);
  if (!window) return Fail(request, "no trace window has this identifier");
  window.release()->Open();  // it deletes itself once closed
  return 0;
}

int32_t Draw(TraceWindowRequest& request) {
  std::string error;
  if (!ApplicationReady(error)) return Fail(request, error);
  const struct {
    uint32_t id;
    const char* file;
  } pictures[] = {{nvkit::nvprobe::kTraceRecordsWindow, "trace_records.png"},
                  {nvkit::nvprobe::kTraceExceptionsWindow, "exception_trace.png"},
                  {nvkit::nvprobe::kTraceCountersWindow, "event_counters.png"}};
  for (const auto& picture : pictures) {
    std::unique_ptr<TraceWindow> window = MakeWindow(picture.id, *request.host, nullptr);
    window->Refresh(true);
    const std::string path = nvkit::platform::JoinPath(request.screenshotFolder, picture.file);
    if (!nvkit::dialogs::SaveScreenshot(*window, path, error)) return Fail(request, error);
  }
  return 0;
}

int32_t Guarded(TraceWindowRequest* request,
                const std::function<int32_t(TraceWindowRequest&)>& run) {
  if (request == nullptr || request->host == nullptr) return -1;
  try {
    return run(*request);
  } catch (const std::exception& error) {
    return Fail(*request, error.what());
  } catch (...) {
    return Fail(*request, "unexpected failure in the dialog library");
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t NvprobeUi_OpenTraceWindow(
    TraceWindowRequest* request) {
  if (request != nullptr && request->state == nullptr) return -1;
  return Guarded(request, Open);
}

extern "C" __attribute__((visibility("default"))) int32_t NvprobeUi_DrawTraceWindows(
    TraceWindowRequest* request) {
  if (request != nullptr && request->screenshotFolder == nullptr) return -1;
  return Guarded(request, Draw);
}
