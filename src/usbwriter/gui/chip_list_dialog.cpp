/*
 * Implements the CHIP LIST dialog. It lists the listed chip names and keeps the last chosen name
 * in chosen_, which a selection replaces and which OK or a double-click confirms. OK stays
 * disabled until some item is selected, including the earlier choice selected again at open.
 */
#include "usbwriter/gui/chip_list_dialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "usbwriter/chips/chip_tables.h"

namespace nvkit::usbwriter::gui {

Chip_List::Chip_List(const QString& chosen, QWidget* parent)
    : QDialog(parent), chosen_(chosen), list_(new QListWidget(this)) {
  setWindowTitle("CHIP LIST");
  list_->setObjectName("chipList");
  list_->setViewMode(QListView::ListMode);
  list_->setFlow(QListView::TopToBottom);
  list_->setWrapping(true);
  list_->setResizeMode(QListView::Adjust);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Names without the listed flag are left out, so they cannot be chosen here.
  for (const chips::ChipName& name : chips::ChipNames())
    if (name.listed)
      list_->addItem(
          QString::fromLatin1(name.name.data(), static_cast<qsizetype>(name.name.size())));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  // OK stays off until OnSelection has seen a selected item.
  ok_->setEnabled(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A click or the arrow keys choose; a click on empty space changes nothing.
  connect(list_, &QListWidget::itemSelectionChanged, this, &Chip_List::OnSelection);
  // A double-click first takes the item, then accepts only if that enabled OK.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
    OnSelection();
    if (ok_->isEnabled()) accept();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(buttons);
  resize(420, 300);
  // The chip chosen before is offered again: Enter or OK takes it.
  const QList<QListWidgetItem*> before = list_->findItems(chosen_, Qt::MatchExactly);
  if (!before.isEmpty()) {
    // The selection signal is already connected, so selecting the item here runs OnSelection and
    // enables OK.
    list_->setCurrentItem(before.front());
    list_->scrollToItem(before.front());
  }
}

void Chip_List::OnSelection() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  // An empty selection keeps the earlier name and leaves OK as it was.
  if (selected.isEmpty()) return;
  chosen_ = selected.front()->text();
  ok_->setEnabled(true);
}

}  // namespace nvkit::usbwriter::gui
