#include "usbwriter/gui/device_list_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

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
    item->setData(0, Qt::UserRole, i);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  }
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));

  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  auto* selectAll = new QPushButton("Select All", this);
  ok->setObjectName("okButton");
  selectAll->setObjectName("selectAllButton");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDevice_List::Accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(selectAll, &QPushButton::clicked, this, &CDevice_List::SelectAll);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(selectAll);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  resize(360, 260);
  SelectAll();
}

void CDevice_List::SelectAll() {
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    list_->topLevelItem(i)->setCheckState(0, selectAll_ ? Qt::Checked : Qt::Unchecked);
  selectAll_ = !selectAll_;
}

void CDevice_List::Accept() {
  mask_ = 0;
  for (int i = 0; i < list_->topLevelItemCount() && i < transport::kMaxDevices; ++i)
    if (list_->topLevelItem(i)->checkState(0) == Qt::Checked) mask_ |= 1 << i;
  accept();
}

}  // namespace nvkit::usbwriter::gui
