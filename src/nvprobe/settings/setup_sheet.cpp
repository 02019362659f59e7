/*
 * Builds a sheet request for the dialog library, attaches a DriverSetupHost and an error buffer,
 * and calls the library's show entry. That entry is found through the loader kept in the exchange
 * state. ShowSetupSheet reports failures in a box and returns whether the user accepted.
 * RenderSetupSheet passes a screenshot folder and counts any result other than a failure as
 * success.
 */
#include "settings/setup_sheet.h"

#include <fmt/format.h>

#include <array>

#include "dialogs/common/dialog_library.h"
#include "frame/driver.h"
#include "platform/message_box.h"
#include "settings/driver_setup_host.h"
#include "setup/sheet_request.h"

namespace nvkit::nvprobe {
namespace {

constexpr std::size_t kErrorTextSize = 512;

// Runs the dialog library's sheet; the result, with `error` set when it failed.
SheetResult RunSheet(Driver& driver, SheetRequest& request, std::string& error) {
  // request.host points at this host only during the call. The host's destructor closes an adapter
  // opened for target detection once the sheet returns.
  DriverSetupHost host(driver);
  request.host = &host;
  // The library writes its failure text here; the buffer is read only when the result is kFailed.
  std::array<char, kErrorTextSize> errorText{};
  request.error = errorText.data();
  request.errorSize = errorText.size();
  // Lookup loads the library from the driver's folder on first use. It gives null when the library
  // or its entry is missing, and the loader's Error text then says why.
  const auto show = driver.Exchange().dialogs.Lookup<ShowSheetFn>(DriverFolder(), kShowSheetEntry);
  if (show == nullptr) {
    error = driver.Exchange().dialogs.Error();
    return SheetResult::kFailed;
  }
  const auto result = static_cast<SheetResult>(show(&request));
  if (result == SheetResult::kFailed) error = errorText.data();
  return result;
}

SheetRequest RequestFor(DriverOptions& options, SheetPage page, bool throughCapability) {
  SheetRequest request;
  request.options = &options;
  // The flash download page is index 1 and every other page is index 0.
  request.firstPage = page == SheetPage::kFlashDownload ? 1 : 0;
  request.throughCapability = throughCapability;
  return request;
}

}  // namespace

bool ShowSetupSheet(Driver& driver, DriverOptions& options, SheetPage page,
                    bool throughCapability) {
  SheetRequest request = RequestFor(options, page, throughCapability);
  std::string error;
  const SheetResult result = RunSheet(driver, request, error);
  if (result == SheetResult::kFailed) {
    driver.ShowMessage(fmt::format("The settings cannot be shown: {}.", error), kSheetCaption,
                       platform::MB_OK | platform::MB_ICONERROR);
  }
  return result == SheetResult::kAccepted;
}

bool RenderSetupSheet(Driver& driver, DriverOptions& options, SheetPage page,
                      const std::string& folder, std::string& error) {
  // Rendering always runs as if the IDE had opened the sheet through DllUv3Cap.
  SheetRequest request = RequestFor(options, page, true);
  request.screenshotFolder = folder.c_str();
  // Accepted and declined both count as written; only kFailed does not.
  return RunSheet(driver, request, error) != SheetResult::kFailed;
}

}  // namespace nvkit::nvprobe
