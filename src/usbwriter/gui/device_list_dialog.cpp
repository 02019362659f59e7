/*
 * Implements the DEVICE LIST dialog: one checkable row per device name, all ticked at first. The
 * tick state drives the toggle button's text and whether OK is enabled, both through
 * OnTicksChanged. On OK the ticks become a bit mask, bit i for row i, read later through
 * DeviceMask.
 */
#include "usbwriter/gui/device_list_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "usbwriter/transport/hid_transport.h"

namespace nvkit::usbwriter::gui {

CDevice_List::CDevice_List(const QStringList& names, QWidget* parent)
    : QDialog(parent), list_(new QTreeWidget(this)) {
  setWindowTitle("DEVICE LIST");
  list_->setObjectName("deviceList");
  list_->setColumnCount(1);
  list_->setHeaderLabels({"Device Name"});
  list_->header()->setStretchLastSection(true);
  list_->setRootIsDecorated(false);
  for (int i = 0; i < names.size(); ++i) {
    auto* item = new QTreeWidgetItem(list_, {names[i]});
    // Each row carries its device index under Qt::UserRole.
    item->setData(0, Qt::UserRole, i);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
  }
  // The first row starts as current so the keyboard works at once.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  list_->resizeColumnToContents(0);

  ok_ = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  toggle_ = new QPushButton(this);
  ok_->setObjectName("okButton");
  toggle_->setObjectName("selectAllButton");
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &CDevice_List::Accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(toggle_, &QPushButton::clicked, this, &CDevice_List::ToggleAll);
  connect(list_, &QTreeWidget::itemChanged, this, &CDevice_List::OnTicksChanged);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(toggle_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  // Wide enough for the longest name plus margin, never below 420 pixels.
  resize(std::max(420, list_->columnWidth(0) + 60), 260);
  // Sets the toggle text and OK state for the initial all-ticked list.
  OnTicksChanged();
}

bool CDevice_List::AllTicked() const {
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->checkState(0) != Qt::Checked) return false;
  return true;
}

int CDevice_List::TickedMask() const {
  int mask = 0;
  // Rows from transport::kMaxDevices on never get a bit, so their ticks are ignored.
  for (int i = 0; i < list_->topLevelItemCount() && i < transport::kMaxDevices; ++i)
    if (list_->topLevelItem(i)->checkState(0) == Qt::Checked) mask |= 1 << i;
  return mask;
}

void CDevice_List::ToggleAll() {
  // With all ticked the toggle clears every row; otherwise it ticks every row.
  const Qt::CheckState state = AllTicked() ? Qt::Unchecked : Qt::Checked;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    list_->topLevelItem(i)->setCheckState(0, state);
  OnTicksChanged();
}

void CDevice_List::OnTicksChanged() {
  toggle_->setText(AllTicked() ? "Clear All" : "Select All");
  // OK needs at least one ticked row within the counted range.
  ok_->setEnabled(TickedMask() != 0);
}

void CDevice_List::Accept() {
  // A run over no device would only report a finished run.
  if (TickedMask() == 0) return;
  // The mask is kept only on OK; a cancelled dialog leaves DeviceMask at 0.
  mask_ = TickedMask();
  accept();
}

}  // namespace nvkit::usbwriter::gui
