// The 8051 sheet's Debug page: what the adapter and the chip report, read afresh each time the
// page becomes active. Nothing on it is edited.
#pragma once

#include "dialogs/common/property_sheet.h"
#include "settings/setup_pages51.h"

class QLineEdit;

namespace nvkit::dialogs {

class ReportList;

class DebugPage51 final : public SheetPage {
 public:
  explicit DebugPage51(nvprobe51::SetupPages51& pages, QWidget* parent = nullptr);
  void Activate() override;

 private:
  nvprobe51::SetupPages51& pages_;
  QLineEdit* serialNumber_ = nullptr;
  QLineEdit* hardwareVersion_ = nullptr;
  QLineEdit* firmwareVersion_ = nullptr;
  ReportList* devices_ = nullptr;
};

}  // namespace nvkit::dialogs
