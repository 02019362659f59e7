// The Debug page: adapter identity, the detected device, port and clock, connect and reset,
// caches and download options, and the JTAG chain editor. The rules decide; this only shows.
#pragma once

#include "dialogs/common/property_sheet.h"
#include "setup/debug_page_rules.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace nvkit::dialogs {

class DebugPage final : public SheetPage {
 public:
  DebugPage(nvprobe::DebugPageRules& rules, std::function<void()> changed,
            QWidget* parent = nullptr);
  // OnSetActive: detection and everything it shows.
  void Activate() override { Refresh(); }

 private:
  QWidget* BuildAdapterGroup();
  QWidget* BuildChainGroup();
  QWidget* BuildDebugGroup();
  QWidget* BuildOptionGroups();
  QCheckBox* OptionBox(const QString& text, const QString& name, uint32_t bit, bool refresh);
  void LoadChoices();
  void Refresh();
  void ShowDeviceList(const nvprobe::DebugPageView& view);
  void RowSelected();
  void EditChain(bool done);
  nvprobe::ChainFields Fields() const;
  void Changed();

  nvprobe::DebugPageRules& rules_;
  std::function<void()> changed_;
  QLineEdit* serial_ = nullptr;
  QLineEdit* hardware_ = nullptr;
  QLineEdit* firmware_ = nullptr;
  QComboBox* port_ = nullptr;
  QComboBox* clock_ = nullptr;
  QComboBox* connect_ = nullptr;
  QComboBox* reset_ = nullptr;
  QGroupBox* chainGroup_ = nullptr;
  QLabel* dataLine_ = nullptr;
  QLabel* tdi_ = nullptr;
  QTreeWidget* devices_ = nullptr;
  QRadioButton* automatic_ = nullptr;
  QRadioButton* manual_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* update_ = nullptr;
  QPushButton* up_ = nullptr;
  QPushButton* down_ = nullptr;
  QLabel* move_ = nullptr;
  QLineEdit* idCode_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* irLength_ = nullptr;
  QList<QWidget*> fieldLabels_;
  QList<QCheckBox*> optionBoxes_;
};

}  // namespace nvkit::dialogs
