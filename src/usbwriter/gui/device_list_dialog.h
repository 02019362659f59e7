// DEVICE LIST: the devices found (by bus path and serial), all ticked at first; the ticked ones
// form the device mask of the run. The toggle button says what it will do; OK needs a tick.
#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;
class QTreeWidget;

namespace nvkit::usbwriter::gui {

class CDevice_List final : public QDialog {
  Q_OBJECT

 public:
  // `names`: how the devices are named, by index.
  explicit CDevice_List(const QStringList& names, QWidget* parent = nullptr);
  // Bit i: device i ticked when OK was pressed (devices past the eighth never count); 0 else.
  int DeviceMask() const { return mask_; }

 private:
  void ToggleAll();
  void OnTicksChanged();
  int TickedMask() const;
  bool AllTicked() const;
  void Accept();

  QTreeWidget* list_;
  QPushButton* ok_ = nullptr;
  QPushButton* toggle_ = nullptr;
  int mask_ = 0;
};

}  // namespace nvkit::usbwriter::gui
