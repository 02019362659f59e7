// The 8051 sheet's Flash Download page: the download functions, whose clicks change the
// settings block at once, and the identified chip's flash, read afresh each time the page
// becomes active.
#pragma once

#include "dialogs/common/property_sheet.h"
#include "settings/setup_pages51.h"

class QAbstractButton;

namespace nvkit::dialogs {

class ReportList;

class FlashDownloadPage51 final : public SheetPage {
 public:
  explicit FlashDownloadPage51(nvprobe51::SetupPages51& pages, QWidget* parent = nullptr);
  void Activate() override;

 private:
  QWidget* BuildFunctionGroup();
  QAbstractButton* AddButton(QAbstractButton* button, nvprobe51::FlashPageButton id);

  nvprobe51::SetupPages51& pages_;
  ReportList* devices_ = nullptr;
};

}  // namespace nvkit::dialogs
