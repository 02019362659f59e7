/*
 * Connects the IDE's setup calls to the driver's single options record. Project and setup records
 * are parsed into that record, the sheet edits it, and accepted values are written back as options
 * text into the IDE's buffer. The render path draws the sheet and the trace windows into a folder
 * instead of waiting for the user.
 */
#include "settings/settings_exchange.h"

#include <fmt/format.h>

#include <cstring>

#include "frame/driver.h"
#include "options/options_string.h"
#include "platform/message_box.h"
#include "settings/setup_sheet.h"
#include "trace/trace_windows.h"

namespace nvkit::nvprobe {
namespace {

constexpr uint32_t kFlashDownloadFunctions =
    kFlashErase | kFlashProgram | kFlashVerify | kFlashResetAndRun;

// Rewrites the record's options text in place; false (text untouched) when it does not fit.
bool RewriteOptions(AgSetupRecord& record, const DriverOptions& options) {
  const std::string text = WriteOptions(options);
  // The buffer needs room for the terminating NUL: a 10-character text needs an optionsSize of at
  // least 11.
  if (record.options == nullptr || text.size() >= record.optionsSize) return false;
  std::memcpy(record.options, text.c_str(), text.size() + 1);
  return true;
}

// The settings record as the record's options text describes it.
DriverOptions& TakeRecordOptions(Driver& driver, const AgSetupRecord& record) {
  DriverOptions& options = driver.Options();
  // Replaces the whole options record. A null path or a null options text parses as empty.
  options = ParseOptions(record.path != nullptr ? record.path : "",
                         record.options != nullptr ? record.options : "", driver.Session().project);
  return options;
}

SheetPage PageOf(uint32_t code) {
  return code == AG_CAP_FLASH_SETUP ? SheetPage::kFlashDownload : SheetPage::kDebug;
}

}  // namespace

void TakeProjectOptions(Driver& driver, const AgProjectRecord* project) {
  if (project == nullptr) return;
  // strnlen is bounded by each array's size, so a field that fills its array without a terminator
  // is still read safely within the array.
  const std::string_view path(project->path, strnlen(project->path, sizeof(project->path)));
  const std::string_view text(project->options,
                              strnlen(project->options, sizeof(project->options)));
  driver.Options() = ParseOptions(path, text, driver.Session().project);
}

uint32_t RunSetupDialog(Driver& driver, AgSetupRecord* record, uint32_t code) {
  if (record == nullptr) return 0;
  DriverOptions& options = TakeRecordOptions(driver, *record);
  const bool flashPage = code == AG_CAP_FLASH_SETUP;
  // A sheet that is not accepted returns 0 and leaves the IDE's text untouched.
  if (!driver.Exchange().sheet(options, PageOf(code), true)) {
    return 0;
  }
  // When the new text does not fit, 0 is returned as if the sheet had been declined, although the
  // driver's options keep the accepted values.
  if (!RewriteOptions(*record, options)) return 0;
  // The warning comes only on the flash page and only after the text has been stored, so the
  // chosen settings stand.
  if (flashPage && (options.flashOptions & kFlashDownloadFunctions) == 0) {
    driver.ShowMessage("Nothing to do. All Download Functions are now disabled.",
                       "Flash Download Warning", platform::MB_OK | platform::MB_ICONWARNING);
  }
  return 1;
}

uint32_t RenderSetupDialog(Driver& driver, const AgSetupRecord* record, uint32_t code,
                           const char* folder) {
  if (record == nullptr || folder == nullptr) return 0;
  DriverOptions& options = TakeRecordOptions(driver, *record);
  std::string error;
  // The trace windows are drawn only after the sheet succeeded; the first failure stops with its
  // box.
  if (!RenderSetupSheet(driver, options, PageOf(code), folder, error)) {
    driver.ShowMessage(fmt::format("The settings cannot be drawn: {}.", error), kSheetCaption,
                       platform::MB_OK | platform::MB_ICONERROR);
    return 0;
  }
  if (!DrawTraceWindows(driver, folder, error)) {
    driver.ShowMessage(fmt::format("The trace windows cannot be drawn: {}.", error), kSheetCaption,
                       platform::MB_OK | platform::MB_ICONERROR);
    return 0;
  }
  return 1;
}

}  // namespace nvkit::nvprobe
