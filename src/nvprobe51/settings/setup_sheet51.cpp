/*
 * Opens the installed sheet view for the IDE's project options, for drawing its pages, and for
 * "Target Settings" in a session. The view is held in one atomic pointer for the module, so a view
 * installed from another thread is seen by the next opening. Each opening builds fresh pages over
 * the driver, and the project openings first replace the settings block with what the IDE's texts
 * give.
 */
#include "settings/setup_sheet51.h"

#include <atomic>
#include <cstring>
#include <string_view>

#include "platform/message_box.h"

namespace nvkit::nvprobe51 {
namespace {

std::atomic<SetupSheetView*> gSheet{nullptr};

bool RunSheet(Driver51& driver, SheetPage start) {
  SetupSheetView* sheet = gSheet.load();
  DriverSetupPages51 pages(driver);
  // A missing view counts as cancelled, as does a false from the view.
  return sheet != nullptr && sheet->Run(pages, start);
}

// The IDE's text read up to its end or `limit`, whichever comes first.
std::string_view BoundedText(const char* text, std::size_t limit) {
  // strnlen keeps the read inside the IDE's buffer when its text has no terminator within `limit`.
  return text == nullptr ? std::string_view() : std::string_view(text, strnlen(text, limit));
}

// False, with nothing written, when the text and its end do not fit the IDE's buffer.
bool WriteOptionsText(const Settings51& settings, AgSetupRecord& record) {
  const std::string text = SettingsText(settings);
  // `>=` leaves room for the terminator: a 20-character text needs a buffer of at least 21.
  if (record.options == nullptr || text.size() >= record.optionsSize) return false;
  std::memcpy(record.options, text.c_str(), text.size() + 1);
  return true;
}

void ReadProjectTexts(Driver51& driver, const AgSetupRecord& record) {
  // The settings block is replaced outright, so values set earlier are dropped in favour of what
  // the texts give.
  driver.Settings() = ParseSettings(BoundedText(record.path, kProjectPathLimit),
                                    BoundedText(record.options, record.optionsSize));
}

}  // namespace

SetupSheetView* SetSetupSheetView(SetupSheetView* view) {
  return gSheet.exchange(view);
}

uint32_t SetupFromProject(Driver51& driver, AgSetupRecord* record, SheetPage start) {
  if (record == nullptr) return 0;
  ReadProjectTexts(driver, *record);
  if (!RunSheet(driver, start)) return 0;
  // A text that does not fit counts as cancelled, though the settings block keeps the sheet's
  // changes.
  if (!WriteOptionsText(driver.Settings(), *record)) return 0;
  // Only the Flash Download opening warns, and only after the text was written; the result stays
  // 1.
  if (start == SheetPage::kFlashDownload &&
      (driver.Settings().options & options51::kDownloadFunctions) == 0) {
    platform::MessageBox(kNothingToDoText, kNothingToDoCaption,
                         platform::MB_OK | platform::MB_ICONWARNING);
  }
  return 1;
}

bool DrawSetupSheet(Driver51& driver, const AgSetupRecord* record, const std::string& folder,
                    std::string& error) {
  SetupSheetView* sheet = gSheet.load();
  if (sheet == nullptr) {
    error = "no settings sheet is installed";
    return false;
  }
  if (record != nullptr) ReadProjectTexts(driver, *record);
  DriverSetupPages51 pages(driver);
  return sheet->DrawPages(pages, folder, error);
}

void TargetSettingsFromSession(Driver51& driver) {
  // A copy, because the sheet's clicks change the settings block at once. A cancel or a declined
  // change restores it.
  const Settings51 saved = driver.Settings();
  if (!RunSheet(driver, SheetPage::kDebug)) {
    driver.Settings() = saved;
    return;
  }
  // No question is asked when OK left every field equal, the project path included.
  if (driver.Settings() == saved) return;
  const int answer = platform::MessageBox(kConfigurationChangedText, kConfigurationChangedCaption,
                                          platform::MB_OKCANCEL | platform::MB_ICONWARNING);
  if (answer != platform::IDOK) driver.Settings() = saved;
}

}  // namespace nvkit::nvprobe51
