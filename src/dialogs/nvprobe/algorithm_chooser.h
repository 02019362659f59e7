// The modal chooser "Add Flash Programming Algorithm": the FLM files of the device packs and of
// the driver's flash folder; "Add" takes the chosen one.
#pragma once

#include <QDialog>

#include "setup/algorithm_chooser_rules.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace nvkit::dialogs {

class AlgorithmChooser final : public QDialog {
 public:
  // Lists the candidates at once (OnInitDialog).
  explicit AlgorithmChooser(nvprobe::AlgorithmChooserRules& rules, QWidget* parent = nullptr);

 private:
  void SelectionChanged();

  nvprobe::AlgorithmChooserRules& rules_;
  QTreeWidget* candidates_;
  QLineEdit* path_;
  QPushButton* add_;
};

}  // namespace nvkit::dialogs
