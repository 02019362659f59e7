// Rolling Code: edits the rolling-code settings file beside the image (start address, word
// length, the next value and the step, the values shown as four groups of four digits).
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace nvkit::usbwriter::gui {

enum class RollingCodeMode : int {
  kFourDigitWords = 0,   // chip types 0-8 and 12
  kEightDigitWords = 1,  // chip types 9-11
};

class CRollingCodeDlg final : public QDialog {
  Q_OBJECT

 public:
  CRollingCodeDlg(const QString& settingsPath, RollingCodeMode mode, QWidget* parent = nullptr);

 private:
  void Save();
  // What keeps the fields from being saved (empty: nothing); `words` gets the word length.
  QString Problem(int& words) const;

  QString settingsPath_;
  RollingCodeMode mode_;
  QLineEdit* address_;
  QLineEdit* wordLength_;
  QLineEdit* count_;
  QLineEdit* step_;
  QLabel* problem_ = nullptr;
};

}  // namespace nvkit::usbwriter::gui
