/*
 * Builds the setup sheet around a working copy of the caller's options. Both page rule objects
 * edit working_, and the record takes it only through OK (in Run) or the Apply action, so Cancel
 * leaves the record as it was. The Flash Download page is added only when throughCapability is
 * set. Its chooser goes through RunChooser, and a runner set with SetChooserRunner replaces the
 * dialog.
 */
#include "dialogs/nvprobe/setup_sheet.h"

#include "dialogs/common/screenshot.h"
#include "dialogs/nvprobe/algorithm_chooser.h"
#include "dialogs/nvprobe/debug_page.h"
#include "dialogs/nvprobe/flash_page.h"
#include "platform/paths.h"
#include "setup/sheet_request.h"

namespace nvkit::dialogs {

// working_ is declared before debugRules_ and flashRules_, so it is copied from record before they
// take references to it; reordering the members would hand them an unbuilt copy.
SetupSheet::SetupSheet(nvprobe::DriverOptions& record, nvprobe::SetupHost& host,
                       platform::MessageBoxSink& boxes, bool throughCapability)
    : record_(record),
      working_(record),
      host_(host),
      boxes_(boxes),
      debugRules_(working_, host, boxes, throughCapability),
      flashRules_(working_, host, boxes),
      window_(std::make_unique<PropertySheet>(nvprobe::kSheetCaption)) {
  window_->setObjectName("setupSheet");
  auto changed = [this] { window_->MarkChanged(); };
  window_->AddPage(new DebugPage(debugRules_, changed), "Debug");
  if (throughCapability) {
    auto runChooser = [this](nvprobe::AlgorithmChooserRules& chooser) {
      return RunChooser(chooser);
    };
    window_->AddPage(new FlashPage(flashRules_, host, working_, boxes, runChooser, changed),
                     "Flash Download");
  }
  window_->SetApplyAction([this] {
    record_ = working_;
    applied_ = true;
  });
}

SetupSheet::~SetupSheet() = default;

void SetupSheet::ShowPage(int index) {
  // An index past the last page, such as 1 when only Debug exists, falls back to page 0.
  window_->ShowPage(index < window_->PageCount() ? index : 0);
}

bool SetupSheet::RunChooser(nvprobe::AlgorithmChooserRules& chooser) {
  if (chooserRunner_) return chooserRunner_(chooser);
  AlgorithmChooser dialog(chooser, window_.get());
  return dialog.exec() == QDialog::Accepted;
}

bool SetupSheet::Run() {
  // After Cancel the result still reports an earlier Apply: applied_ stays set, and the record
  // already holds the values applied then.
  if (window_->RunModal() == QDialog::Accepted) {
    record_ = working_;
    return true;
  }
  return applied_;
}

bool SetupSheet::Screenshots(const std::string& folder, std::string& error) {
  const std::array<const char*, 2> pageNames{"debug", "flash"};
  for (int page = 0; page < window_->PageCount(); ++page) {
    ShowPage(page);
    const std::string path =
        platform::JoinPath(folder, std::string(pageNames[static_cast<std::size_t>(page)]) + ".png");
    if (!SaveScreenshot(*window_, path, error)) return false;
  }
  // The sheet is hidden before the chooser is built over it, so the chooser picture is taken on
  // its own.
  window_->hide();
  nvprobe::AlgorithmChooserRules chooserRules(host_, working_);
  AlgorithmChooser chooser(chooserRules, window_.get());
  const bool written = SaveScreenshot(chooser, platform::JoinPath(folder, "chooser.png"), error);
  chooser.hide();
  return written;
}

}  // namespace nvkit::dialogs
