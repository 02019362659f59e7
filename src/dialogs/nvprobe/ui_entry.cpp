// The dialog library's entry: the driver asks for its setup sheet here. No exception leaves it.
#include <cstdio>
#include <exception>
#include <string>

#include "dialogs/common/application_guard.h"
#include "dialogs/nvprobe/routed_message_box.h"
#include "dialogs/nvprobe/setup_sheet.h"
#include "setup/sheet_request.h"

namespace {

using nvkit::nvprobe::SheetRequest;
using nvkit::nvprobe::SheetResult;

// snprintf cuts the text to errorSize bytes including its terminator; the result is always
// kFailed.
int32_t Fail(SheetRequest& request, const std::string& text) {
  if (request.error != nullptr && request.errorSize > 0) {
    std::snprintf(request.error, request.errorSize, "%s", text.c_str());
  }
  return static_cast<int32_t>(SheetResult::kFailed);
}

int32_t ShowSheet(SheetRequest& request) {
  // The guard lives only for this call; the sheet runs modally and is destroyed before the
  // function returns.
  nvkit::dialogs::ApplicationGuard application;
  if (!application.Ready()) return Fail(request, application.Error());
  nvkit::dialogs::RoutedMessageBox boxes(*request.host);
  nvkit::dialogs::SetupSheet sheet(*request.options, *request.host, boxes,
                                   request.throughCapability);
  // The boxes must exist before the sheet that keeps them, so their Qt windows get the sheet as
  // parent only afterwards.
  boxes.SetParent(&sheet.Window());
  if (request.screenshotFolder != nullptr) {
    std::string error;
    if (!sheet.Screenshots(request.screenshotFolder, error)) return Fail(request, error);
    // Pictures alone leave the options untouched and report kCancelled.
    return static_cast<int32_t>(SheetResult::kCancelled);
  }
  // A firstPage past the last page shows the Debug page.
  sheet.ShowPage(request.firstPage);
  return static_cast<int32_t>(sheet.Run() ? SheetResult::kAccepted : SheetResult::kCancelled);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t NvprobeUi_ShowSetupSheet(
    SheetRequest* request) {
  // These pointers are checked before anything is dereferenced; failing here writes no error text.
  if (request == nullptr || request->options == nullptr || request->host == nullptr) {
    return static_cast<int32_t>(SheetResult::kFailed);
  }
  try {
    return ShowSheet(*request);
  } catch (const std::exception& error) {
    return Fail(*request, error.what());
  } catch (...) {
    return Fail(*request, "unexpected failure in the dialog library");
  }
}
