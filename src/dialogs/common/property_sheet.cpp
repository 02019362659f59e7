/*
 * A tabbed dialog whose current page is told to refresh whenever it becomes the shown one, with
 * Apply enabled by MarkChanged and disabled again after each apply.
 */
#include "dialogs/common/property_sheet.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace nvkit::dialogs {

PropertySheet::PropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent),
      tabs_(new QTabWidget(this)),
      buttons_(new QDialogButtonBox(
          QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this)) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons_);
  buttons_->button(QDialogButtonBox::Apply)->setEnabled(false);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Apply runs the stored action first and only then greys out, so a change marked during the
  // action still leaves Apply disabled.
  connect(buttons_->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] {
    if (apply_) apply_();
    buttons_->button(QDialogButtonBox::Apply)->setEnabled(false);
  });
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { ActivateCurrent(); });
}

int PropertySheet::RunModal() {
  const char* answer = std::getenv("NVKIT_DIALOG_ANSWER");
  // The zero-delay timer fires inside exec()'s own event loop, so the answer arrives once the
  // sheet is running; any value but "ok" cancels.
  if (answer != nullptr && QGuiApplication::platformName() == "offscreen") {
    const bool ok = std::strcmp(answer, "ok") == 0;
    QTimer::singleShot(0, this, [this, ok] { ok ? accept() : reject(); });
  }
  return exec();
}

void PropertySheet::AddPage(SheetPage* page, const QString& title) {
  const QSignalBlocker quiet(tabs_);  // a page activates when shown, not while being added
  tabs_->addTab(page, title);
}

void PropertySheet::ShowPage(int index) {
  // Selecting the tab that is already current emits no currentChanged, so that page is activated
  // here directly.
  if (tabs_->currentIndex() == index) {
    ActivateCurrent();
  } else {
    tabs_->setCurrentIndex(index);
  }
}

int PropertySheet::PageCount() const {
  return tabs_->count();
}

SheetPage* PropertySheet::Page(int index) const {
  // Every tab comes from AddPage as a SheetPage; with no tabs the current index is -1 and this
  // gives nullptr, which ActivateCurrent skips.
  return static_cast<SheetPage*>(tabs_->widget(index));
}

void PropertySheet::MarkChanged() {
  buttons_->button(QDialogButtonBox::Apply)->setEnabled(true);
}

void PropertySheet::ActivateCurrent() {
  if (SheetPage* page = Page(tabs_->currentIndex())) page->Activate();
}

}  // namespace nvkit::dialogs
