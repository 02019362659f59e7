/*
 * Builds the read-only Debug page of the 8051 sheet: three adapter fields and a two-column device
 * list, filled by Activate from QueryDebugPage each time the page becomes active. Nothing on the
 * page writes back to the pages object.
 */
#include "dialogs/nvprobe51/debug_page51.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <optional>

#include "dialogs/nvprobe51/report_list.h"

namespace nvkit::dialogs {
namespace {

// Control identifiers given to the widgets through SetControlId.
enum DebugControl : int {
  kSerialNumber = 5008,
  kHardwareVersion = 5009,
  kFirmwareVersion = 5010,
  kDeviceList = 5020,
};

QLineEdit* ReadOnlyEdit(QWidget* parent, int id) {
  auto* edit = new QLineEdit(parent);
  SetControlId(edit, id);
  edit->setReadOnly(true);
  return edit;
}

// An edit without a value keeps the text it had.
void ShowIfKnown(QLineEdit& edit, const std::optional<std::string>& text) {
  // For example, when the query reports no firmware version, the field keeps the text from an
  // earlier activation.
  if (text) edit.setText(QString::fromStdString(*text));
}

}  // namespace

DebugPage51::DebugPage51(nvprobe51::SetupPages51& pages, QWidget* parent)
    : SheetPage(parent), pages_(pages) {
  setObjectName("debugPage51");
  auto* adapter = new QGroupBox("NV-Probe Adapter", this);
  auto* form = new QFormLayout(adapter);
  serialNumber_ = ReadOnlyEdit(adapter, kSerialNumber);
  // The field keeps its caption; what it holds is the chip table's version, not the adapter's.
  serialNumber_->setToolTip("The chip table's version: [General] Version of NVPROBE_C51.INI");
  form->addRow("Serial Number", serialNumber_);
  hardwareVersion_ = ReadOnlyEdit(adapter, kHardwareVersion);
  form->addRow("HW Version", hardwareVersion_);
  firmwareVersion_ = ReadOnlyEdit(adapter, kFirmwareVersion);
  form->addRow("Firmware Version", firmwareVersion_);

  auto* device = new QGroupBox("Device", this);
  devices_ = new ReportList(kDeviceList, {{"IDCODE", 5}, {"Device Name", 0}}, device);
  (new QVBoxLayout(device))->addWidget(devices_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(adapter);
  layout->addWidget(device, 1);
}

void DebugPage51::Activate() {
  devices_->ShowRows({});
  const nvprobe51::DebugPageContent content = pages_.QueryDebugPage();
  std::vector<std::vector<std::string>> rows;
  for (const nvprobe51::DebugPageRow& row : content.rows)
    rows.push_back({row.idCode, row.deviceName});
  devices_->ShowRows(rows);
  ShowIfKnown(*serialNumber_, content.serialNumber);
  ShowIfKnown(*hardwareVersion_, content.hardwareVersion);
  ShowIfKnown(*firmwareVersion_, content.firmwareVersion);
}

}  // namespace nvkit::dialogs
