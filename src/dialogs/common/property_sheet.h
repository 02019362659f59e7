// A property sheet: pages on tabs above the standard OK, Cancel and Apply buttons. Pages learn
// when they become the shown one, as the pages of the settings dialogs refresh then.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>

class QDialogButtonBox;
class QTabWidget;

namespace nvkit::dialogs {

class SheetPage : public QWidget {
 public:
  using QWidget::QWidget;
  // Called each time the page becomes the shown one.
  virtual void Activate() {}
};

class PropertySheet : public QDialog {
 public:
  explicit PropertySheet(const QString& caption, QWidget* parent = nullptr);

  void AddPage(SheetPage* page, const QString& title);
  // Shows page `index` (activating it).
  void ShowPage(int index);
  int PageCount() const;
  SheetPage* Page(int index) const;
  // Apply is enabled while MarkChanged() was called since the last apply; `apply` keeps what
  // the pages hold so far.
  void SetApplyAction(std::function<void()> apply) { apply_ = std::move(apply); }
  void MarkChanged();
  QDialogButtonBox* Buttons() const { return buttons_; }
  // exec(), unless the host runs unattended: with NVKIT_DIALOG_ANSWER set ("ok" or "cancel") on a
  // platform that draws off screen, where nobody could answer, the sheet is answered at once.
  int RunModal();

 private:
  void ActivateCurrent();

  QTabWidget* tabs_;
  QDialogButtonBox* buttons_;
  std::function<void()> apply_;
};

}  // namespace nvkit::dialogs
