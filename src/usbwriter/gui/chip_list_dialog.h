// CHIP LIST: the listed model names of the chip-name table; the user picks the chip to load an
// image for.
#pragma once

#include <QDialog>
#include <QString>

class QListWidget;
class QPushButton;

namespace nvkit::usbwriter::gui {

class Chip_List final : public QDialog {
  Q_OBJECT

 public:
  // `chosen`: the name chosen before, kept when the dialog is cancelled.
  explicit Chip_List(const QString& chosen, QWidget* parent = nullptr);
  QString ChosenName() const { return chosen_; }

 private:
  void OnSelection();

  QString chosen_;
  QListWidget* list_;
  QPushButton* ok_;
};

}  // namespace nvkit::usbwriter::gui
