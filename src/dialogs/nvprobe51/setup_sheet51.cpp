/*
 * Builds the two-page property sheet over one settings block and either runs it modally or
 * pictures each page. Both driver entry points first make sure a Qt application exists. Run
 * reports a failure to the user through the pages' message box, and DrawPages reports it through
 * the error string.
 */
#include "dialogs/nvprobe51/setup_sheet51.h"

#include <fmt/format.h>

#include <array>

#include "dialogs/common/application_guard.h"
#include "dialogs/common/screenshot.h"
#include "dialogs/nvprobe51/debug_page51.h"
#include "dialogs/nvprobe51/flash_download_page51.h"
#include "platform/message_box.h"
#include "platform/paths.h"

namespace nvkit::dialogs {

SetupSheet51::SetupSheet51(nvprobe51::SetupPages51& pages)
    : window_(std::make_unique<PropertySheet>(nvprobe51::kSetupSheetCaption)) {
  window_->setObjectName("setupSheet51");
  // The order of these AddPage calls fixes the page indices that ShowPage relies on.
  window_->AddPage(new DebugPage51(pages), "Debug");
  window_->AddPage(new FlashDownloadPage51(pages), "Flash Download");
}

void SetupSheet51::ShowPage(nvprobe51::SheetPage page) {
  // The page enum's value is used as the sheet's page index, so the enum order must match the
  // AddPage order.
  window_->ShowPage(static_cast<int>(page));
}

bool SetupSheet51::Run() {
  return window_->RunModal() == QDialog::Accepted;
}

bool SetupSheet51::Screenshots(const std::string& folder, std::string& error) {
  const std::array<std::pair<nvprobe51::SheetPage, const char*>, 2> pictures{
      {{nvprobe51::SheetPage::kDebug, "debug51.png"},
       {nvprobe51::SheetPage::kFlashDownload, "flash51.png"}}};
  for (const auto& [page, name] : pictures) {
    ShowPage(page);
    // The first failed picture stops the run before the later pages, and `error` holds the reason.
    if (!SaveScreenshot(*window_, platform::JoinPath(folder, name), error)) return false;
  }
  window_->hide();
  return true;
}

bool QtSetupSheetView::Run(nvprobe51::SetupPages51& pages, nvprobe51::SheetPage start) {
  ApplicationGuard application;
  if (!application.Ready()) {
    pages.ShowMessage(fmt::format("The settings cannot be shown: {}.", application.Error()),
                      platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  SetupSheet51 sheet(pages);
  sheet.ShowPage(start);
  return sheet.Run();
}

bool QtSetupSheetView::DrawPages(nvprobe51::SetupPages51& pages, const std::string& folder,
                                 std::string& error) {
  ApplicationGuard application;
  if (!application.Ready()) {
    error = application.Error();
    return false;
  }
  SetupSheet51 sheet(pages);
  return sheet.Screenshots(folder, error);
}

}  // namespace nvkit::dialogs
