// DEVICE LIST: the devices found, all ticked at first; the ticked ones form the device mask of
// the run.
#pragma once

#include <QDialog>
#include <QStringList>

class QTreeWidget;

namespace nvkit::usbwriter::gui {

class CDevice_List final : public QDialog {
  Q_OBJECT

 public:
  // `names`: the instance strings of the devices, by index.
  explicit CDevice_List(const QStringList& names, QWidget* parent = nullptr);
  // Bit i: device i ticked when OK was pressed (devices past the eighth never count); 0 else.
  int DeviceMask() const { return mask_; }

 private:
  void SelectAll();
  void Accept();

  QTreeWidget* list_;
  int mask_ = 0;
  bool selectAll_ = true;
};

}  // namespace nvkit::usbwriter::gui
