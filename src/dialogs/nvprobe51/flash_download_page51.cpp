/*
 * Builds the 8051 Flash Download page: a group of erase radio buttons and Program and Verify check
 * boxes whose starting states come from Checks, and a device list refreshed by Activate. Each
 * button carries its FlashPageButton value as its control id and reports clicks to Click on the
 * pages object.
 */
#include "dialogs/nvprobe51/flash_download_page51.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/nvprobe51/report_list.h"

namespace nvkit::dialogs {
namespace {

using nvprobe51::FlashPageButton;

constexpr int kDeviceList = 5037;

}  // namespace

FlashDownloadPage51::FlashDownloadPage51(nvprobe51::SetupPages51& pages, QWidget* parent)
    : SheetPage(parent), pages_(pages) {
  setObjectName("flashDownloadPage51");
  auto* device = new QGroupBox("Programming Algorithm", this);
  devices_ = new ReportList(
      kDeviceList,
      {{"Device Name", 3}, {"Device Type", 2}, {"Device Size", 2}, {"Address Range", 0}}, device);
  (new QVBoxLayout(device))->addWidget(devices_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildFunctionGroup());
  layout->addWidget(device, 1);
}

QWidget* FlashDownloadPage51::BuildFunctionGroup() {
  auto* group = new QGroupBox("Download Function", this);
  auto* layout = new QGridLayout(group);
  // The three erase radios share this group, so checking one clears the others; the check boxes
  // stay outside it.
  auto* erase = new QButtonGroup(group);
  // The states are read once, when the page is built; afterwards the buttons change only through
  // the user's clicks.
  const nvprobe51::FlashPageChecks checks = pages_.Checks();
  const auto radio = [&](const char* text, FlashPageButton id, bool checked) {
    auto* button = new QRadioButton(text, group);
    button->setChecked(checked);
    erase->addButton(button);
    return AddButton(button, id);
  };
  const auto box = [&](const char* text, FlashPageButton id, bool checked) {
    auto* button = new QCheckBox(text, group);
    button->setChecked(checked);
    return AddButton(button, id);
  };
  layout->addWidget(radio("Erase Full Chip", FlashPageButton::kEraseFullChip, checks.eraseFullChip),
                    0, 0);
  layout->addWidget(radio("Do not Erase", FlashPageButton::kDoNotErase, checks.doNotErase), 1, 0);
  QAbstractButton* calibrated =
      radio("Erase with Calibration", FlashPageButton::kEraseCalibrated, checks.eraseCalibrated);
  // The calibrated erase radio is still made, grouped and wired to Click, but it is hidden and
  // disabled, so the user cannot choose it.
  calibrated->setEnabled(false);
  calibrated->setVisible(false);
  layout->addWidget(calibrated, 2, 0);
  layout->addWidget(box("Program", FlashPageButton::kProgram, checks.program), 0, 1);
  layout->addWidget(box("Verify", FlashPageButton::kVerify, checks.verify), 1, 1);
  layout->setColumnStretch(1, 1);
  return group;
}

QAbstractButton* FlashDownloadPage51::AddButton(QAbstractButton* button, FlashPageButton id) {
  SetControlId(button, static_cast<int>(id));
  // A click, not a change made by the page itself, changes the options word.
  connect(button, &QAbstractButton::clicked, this,
          [this, id](bool checked) { pages_.Click(id, checked); });
  return button;
}

void FlashDownloadPage51::Activate() {
  const nvprobe51::FlashDeviceRow row = pages_.QueryFlashDeviceRow();
  // The list always shows exactly one row, the one QueryFlashDeviceRow returns.
  devices_->ShowRows({{row.name, row.type, row.size, row.range}});
}

}  // namespace nvkit::dialogs
