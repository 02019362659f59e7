// The Flash Download page: download functions, RAM for algorithms and the algorithm table.
#pragma once

#include <functional>

#include "dialogs/common/number_entry_field.h"
#include "dialogs/common/property_sheet.h"
#include "setup/flash_page_rules.h"

class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace nvkit::dialogs {

class FlashPage final : public SheetPage {
 public:
  // Runs the chooser for "Add": true when it ended with OK (`chooser` holds the choice).
  using RunChooser = std::function<bool(nvprobe::AlgorithmChooserRules& chooser)>;

  FlashPage(nvprobe::FlashPageRules& rules, nvprobe::SetupHost& host,
            const nvprobe::DriverOptions& options, platform::MessageBoxSink& boxes,
            RunChooser runChooser, std::function<void()> changed, QWidget* parent = nullptr);

 private:
  QWidget* BuildFunctionGroup();
  QWidget* BuildRamGroup(platform::MessageBoxSink& boxes);
  QWidget* BuildAlgorithmGroup(platform::MessageBoxSink& boxes);
  // A member rather than the field's lambda body: GCC's vptr check misreads `this` used twice in
  // a lambda with an init-capture and reports a false error.
  void TakeRamValue(void (nvprobe::FlashPageRules::*set)(uint32_t), uint32_t value);
  void ShowTable();
  void SelectionChanged();
  void AddAlgorithm();
  void RemoveAlgorithms();
  // The row the fields under the list edit: the current one when selected, else the first
  // selected; -1 for none.
  int SelectedRow() const;
  // The row's address range after an edit of the fields under the list.
  void ShowRange(int row);
  void Changed();

  nvprobe::FlashPageRules& rules_;
  nvprobe::SetupHost& host_;
  const nvprobe::DriverOptions& options_;
  RunChooser runChooser_;
  std::function<void()> changed_;
  QTreeWidget* algorithms_ = nullptr;
  NumberEntryField* entryStart_ = nullptr;
  NumberEntryField* entrySize_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
};

}  // namespace nvkit::dialogs
