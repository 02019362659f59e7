/*
 * Builds the Debug settings page as four groups in a grid and keeps each widget a thin mirror of
 * DebugPageRules. Each user edit goes to the rules, then the owner's change callback runs. Edits
 * that can alter what the adapter or chain area shows also call Refresh, which redraws from the
 * view the rules return. Refresh and LoadChoices block the signals of the controls they set, so
 * writing a value back never re-enters the rules as if the user had chosen it. After every refresh
 * the Update, Delete, Up and Down buttons are off; RowSelected turns them on only for a row the
 * rules offer for editing.
 */
#include "dialogs/nvprobe/debug_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/nvprobe/device_icons.h"
#include "dialogs/nvprobe/list_columns.h"

namespace nvkit::dialogs {
namespace {

using nvprobe::ChainFields;
using nvprobe::DebugPageView;

// Creates a named, read-only line edit owned by parent; the adapter identity fields are written
// only by Refresh.
QLineEdit* ReadOnlyField(QWidget* parent, const QString& name) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setReadOnly(true);
  return field;
}

// Creates a named combo box filled with the items in order, so an item's position is the index the
// page's handlers pass to the rules.
QComboBox* DropList(QWidget* parent, const QString& name, const QStringList& items) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->addItems(items);
  return list;
}

QPushButton* Button(QWidget* parent, const QString& text, const QString& name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

DebugPage::DebugPage(nvprobe::DebugPageRules& rules, std::function<void()> changed, QWidget* parent)
    : SheetPage(parent), rules_(rules), changed_(std::move(changed)) {
  setObjectName("debugPage");
  // Adapter and chain groups form the top row, the debug and option groups the bottom row.
  auto* layout = new QGridLayout(this);
  layout->addWidget(BuildAdapterGroup(), 0, 0);
  layout->addWidget(BuildChainGroup(), 0, 1);
  layout->addWidget(BuildDebugGroup(), 1, 0);
  layout->addWidget(BuildOptionGroups(), 1, 1);
  // Only the right column stretches, so extra width goes to the chain list and the option groups.
  layout->setColumnStretch(1, 1);
  // Only the connect and reset lists are set here; adapter data, port, clock and the chain are
  // filled by Refresh, which runs when the page is activated.
  LoadChoices();
}

QWidget* DebugPage::BuildAdapterGroup() {
  auto* group = new QGroupBox("NV-Probe Adapter", this);
  auto* form = new QFormLayout(group);
  // The unit list holds one fixed entry, is disabled and is never wired to the rules.
  auto* unit = DropList(group, "unit", {"NV-Probe"});
  unit->setEnabled(false);
  unit->setToolTip("Adapter selection is not offered: the first adapter found is used.");
  form->addRow("Unit:", unit);
  serial_ = ReadOnlyField(group, "serialNumber");
  form->addRow("Serial Number:", serial_);
  hardware_ = ReadOnlyField(group, "hwVersion");
  form->addRow("HW Version:", hardware_);
  firmware_ = ReadOnlyField(group, "firmwareVersion");
  form->addRow("Firmware Version:", firmware_);
  // Built through OptionBox, so although hidden it still reads and writes the kSwjSwitching bit
  // and refreshes the page when toggled.
  auto* swj = OptionBox("SWJ", "swj", nvprobe::kSwjSwitching, true);
  swj->setToolTip("Use SWJ Switching");
  swj->setVisible(false);
  form->addRow(swj);
  // The only entry is SW; Refresh selects it when the view reports an SW port and otherwise leaves
  // no selection (index -1).
  port_ = DropList(group, "port", {"SW"});
  port_->setEnabled(false);
  form->addRow("Port:", port_);
  // Starts empty; Refresh rebuilds its entries from the view every time.
  clock_ = DropList(group, "maxClock", {});
  clock_->setToolTip("Highest clock of the debug port");
  form->addRow("Max Clock:", clock_);
  // The rules get the new index before the owner is told and the page redrawn; Refresh blocks this
  // signal, so restoring the index there cannot loop back here.
  connect(port_, &QComboBox::currentIndexChanged, this, [this](int index) {
    rules_.SetPortIndex(index);
    Changed();
    Refresh();
  });
  connect(clock_, &QComboBox::currentIndexChanged, this, [this](int index) {
    rules_.SetClockIndex(index);
    Changed();
    Refresh();
  });
  return group;
}

QWidget* DebugPage::BuildChainGroup() {
  chainGroup_ = new QGroupBox(this);
  chainGroup_->setObjectName("chainGroup");
  auto* layout = new QGridLayout(chainGroup_);
  dataLine_ = new QLabel(chainGroup_);
  dataLine_->setObjectName("dataLine");
  tdi_ = new QLabel("TDI", chainGroup_);
  tdi_->setObjectName("tdi");
  // Rows carry a device icon in column 0, drawn at 16 by 16 pixels.
  devices_ = MakeListView(chainGroup_, "devices");
  devices_->setIconSize(QSize(16, 16));
  auto* lines = new QVBoxLayout;
  lines->addWidget(dataLine_);
  lines->addStretch();
  lines->addWidget(tdi_);
  layout->addLayout(lines, 0, 0);
  // The list spans four columns to the right of the data-line and TDI labels.
  layout->addWidget(devices_, 0, 1, 1, 4);

  automatic_ = new QRadioButton("Automatic Detection", chainGroup_);
  automatic_->setObjectName("automatic");
  manual_ = new QRadioButton("Manual Configuration", chainGroup_);
  manual_->setObjectName("manual");
  manual_->setToolTip("Describe the JTAG chain by hand instead of detecting it");
  layout->addWidget(automatic_, 1, 1);
  layout->addWidget(manual_, 2, 1);
  add_ = Button(chainGroup_, "Add", "add");
  remove_ = Button(chainGroup_, "Delete", "delete");
  update_ = Button(chainGroup_, "Update", "update");
  move_ = new QLabel("Move", chainGroup_);
  up_ = Button(chainGroup_, "Up", "up");
  down_ = Button(chainGroup_, "Down", "down");
  layout->addWidget(add_, 1, 2);
  layout->addWidget(remove_, 1, 3);
  layout->addWidget(update_, 1, 4);
  layout->addWidget(move_, 2, 2);
  layout->addWidget(up_, 2, 3);
  layout->addWidget(down_, 2, 4);

  auto* fields = new QFormLayout;
  idCode_ = new QLineEdit(chainGroup_);
  idCode_->setObjectName("idCode");
  idCode_->setMaxLength(static_cast<int>(nvprobe::kIdCodeFieldLength));
  idCode_->setToolTip("32-bit hexadecimal number, for example 0x0BA00477");
  name_ = new QLineEdit(chainGroup_);
  name_->setObjectName("deviceName");
  name_->setMaxLength(static_cast<int>(nvprobe::kDeviceNameLength));
  irLength_ = new QLineEdit(chainGroup_);
  irLength_->setObjectName("irLength");
  irLength_->setToolTip("Instruction register length, 1 to 20");
  fields->addRow("ID CODE:", idCode_);
  fields->addRow("Device Name:", name_);
  fields->addRow("IR len:", irLength_);
  // Keeps the form's label widgets so Refresh can enable or disable them together with their
  // fields.
  for (QLineEdit* field : {idCode_, name_, irLength_}) fieldLabels_ << fields->labelForField(field);
  layout->addLayout(fields, 3, 1, 1, 4);

  // Only manual_ is connected: switching between the two radio buttons toggles manual_ either way,
  // so one handler covers both directions.
  connect(manual_, &QRadioButton::toggled, this, [this](bool manual) {
    rules_.SetManualConfiguration(manual);
    Changed();
    Refresh();
  });
  connect(devices_, &QTreeWidget::itemSelectionChanged, this, [this] { RowSelected(); });
  // Add and Update pass the three fields as typed; the rules say whether the edit took effect, and
  // only then does EditChain refresh (which clears the fields), so rejected input stays on screen.
  connect(add_, &QPushButton::clicked, this, [this] { EditChain(rules_.Add(Fields())); });
  connect(update_, &QPushButton::clicked, this, [this] { EditChain(rules_.Update(Fields())); });
  // Delete and the two moves report nothing and are always followed by a refresh.
  connect(remove_, &QPushButton::clicked, this, [this] {
    rules_.Delete();
    EditChain(true);
  });
  connect(up_, &QPushButton::clicked, this, [this] {
    rules_.MoveUp();
    EditChain(true);
  });
  connect(down_, &QPushButton::clicked, this, [this] {
    rules_.MoveDown();
    EditChain(true);
  });
  return chainGroup_;
}

QWidget* DebugPage::BuildDebugGroup() {
  auto* group = new QGroupBox("Debug", this);
  auto* form = new QFormLayout(group);
  connect_ = DropList(group, "connect", {"Normal", "with Pre-reset", "under Reset"});
  connect_->setToolTip("How the debugger attaches to the target");
  reset_ = DropList(group, "reset", {"Autodetect", "HW RESET", "SYSRESETREQ", "VECTRESET"});
  reset_->setToolTip("How the debugger resets the target");
  form->addRow("Connect:", connect_);
  form->addRow("Reset:", reset_);
  // Toggling this option tells the rules and the owner but does not redraw the page.
  form->addRow(
      OptionBox("&Reset after Connect", "resetAfterConnect", nvprobe::kResetAfterConnect, false));
  // Hidden, yet bound to its option bit like the visible boxes.
  auto* bootloader = OptionBox("Stop after Bootloader", "stopAfterBootloader",
                               nvprobe::kStopAfterBootloader, false);
  bootloader->setVisible(false);
  form->addRow(bootloader);
  // Connect and reset choices only reach the rules and the change callback; they do not refresh
  // the page.
  connect(connect_, &QComboBox::currentIndexChanged, this, [this](int index) {
    rules_.SetConnectMode(index);
    Changed();
  });
  connect(reset_, &QComboBox::currentIndexChanged, this, [this](int index) {
    rules_.SetResetMethod(index);
    Changed();
  });
  return group;
}

QWidget* DebugPage::BuildOptionGroups() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  // Zero margins keep this plain container from adding an inset around its two groups.
  layout->setContentsMargins(0, 0, 0, 0);
  auto* cache = new QGroupBox("Cache Options", column);
  auto* cacheLayout = new QVBoxLayout(cache);
  cacheLayout->addWidget(OptionBox("Cache &Code", "cacheCode", nvprobe::kCacheCode, false));
  cacheLayout->addWidget(OptionBox("Cache &Memory", "cacheMemory", nvprobe::kCacheMemory, false));
  auto* download = new QGroupBox("Download Options", column);
  auto* downloadLayout = new QVBoxLayout(download);
  downloadLayout->addWidget(
      OptionBox("&Verify Code Download", "verifyDownload", nvprobe::kVerifyDownload, false));
  downloadLayout->addWidget(
      OptionBox("Download to &Flash", "downloadToFlash", nvprobe::kDownloadToFlash, false));
  layout->addWidget(cache);
  layout->addWidget(download);
  return column;
}

// Creates a check box bound to one option bit. Its state is read from the rules once, here, and
// Refresh never updates it. Each toggle writes the bit back and tells the owner, and redraws the
// page only when refresh is set, which in this file only the SWJ box does.
QCheckBox* DebugPage::OptionBox(const QString& text, const QString& name, uint32_t bit,
                                bool refresh) {
  auto* box = new QCheckBox(text, this);
  box->setObjectName(name);
  box->setChecked(rules_.Option(bit));
  connect(box, &QCheckBox::toggled, this, [this, bit, refresh](bool on) {
    rules_.SetOption(bit, on);
    Changed();
    if (refresh) Refresh();
  });
  return box;
}

void DebugPage::LoadChoices() {
  // Blocked signals keep the initial selections from calling SetConnectMode, SetResetMethod or the
  // change callback.
  const QSignalBlocker quietConnect(connect_);
  const QSignalBlocker quietReset(reset_);
  // A stored connect mode past the list leaves no selection; for example mode 3 with three entries
  // gives index -1.
  connect_->setCurrentIndex(rules_.ConnectMode() < connect_->count() ? rules_.ConnectMode() : -1);
  reset_->setCurrentIndex(rules_.ResetMethod());
}

void DebugPage::Refresh() {
  // A fresh view is taken from the rules first. The port, clock and manual signals are then
  // blocked so that rewriting those controls does not feed back into the rules.
  const DebugPageView view = rules_.Refresh();
  const QSignalBlocker quietPort(port_);
  const QSignalBlocker quietClock(clock_);
  const QSignalBlocker quietManual(manual_);
  serial_->setText(QString::fromStdString(view.serialNumber));
  hardware_->setText(QString::fromStdString(view.hardwareVersion));
  firmware_->setText(QString::fromStdString(view.firmwareVersion));
  port_->setCurrentIndex(view.swPort ? 0 : -1);
  // The clock list is rebuilt from scratch with each choice's value kept as item data, and
  // view.clockIndex then selects within the new list.
  clock_->clear();
  for (const nvprobe::ClockChoice& choice : view.clocks) {
    clock_->addItem(QString::fromStdString(choice.text), choice.value);
  }
  clock_->setCurrentIndex(view.clockIndex);
  chainGroup_->setTitle(QString::fromStdString(view.chainTitle));
  dataLine_->setText(QString::fromStdString(view.dataLineLabel));
  tdi_->setVisible(view.tdiShown);
  (view.manual ? manual_ : automatic_)->setChecked(true);
  // The chain editing state enables the radio buttons, Add, the three fields, their labels and the
  // Move label together.
  for (QWidget* widget : std::initializer_list<QWidget*>{automatic_, manual_, add_, idCode_, name_,
                                                         irLength_, move_}) {
    widget->setEnabled(view.chainEditing);
  }
  for (QWidget* label : fieldLabels_) label->setEnabled(view.chainEditing);
  // The list is rebuilt below and any selection is lost, so the row buttons start off and the
  // fields empty until a row is picked again.
  for (QPushButton* button : {update_, remove_, up_, down_}) button->setEnabled(false);
  for (QLineEdit* field : {idCode_, name_, irLength_}) field->clear();
  ShowDeviceList(view);
}

void DebugPage::ShowDeviceList(const DebugPageView& view) {
  // SetColumns clears the list and the rows are re-added from the view; blocking signals keeps
  // this from running RowSelected for the cleared selection.
  const QSignalBlocker quiet(devices_);
  SetColumns(*devices_, view.columns, false);
  for (const nvprobe::DeviceRow& row : view.rows) {
    AddRow(*devices_, row.cells, false)->setIcon(0, DeviceIconOf(row.icon));
  }
  // This list's widths also account for the cell texts just added.
  FitColumns(*devices_, view.columns, true);
  devices_->setEnabled(view.listEnabled);
}

void DebugPage::RowSelected() {
  const QList<QTreeWidgetItem*> selected = devices_->selectedItems();
  // All four row buttons go off first, so they stay off unless the rules offer the selected row
  // for editing.
  for (QPushButton* button : {update_, remove_, up_, down_}) button->setEnabled(false);
  if (selected.isEmpty()) {
    rules_.ClearRowSelection();
    return;
  }
  // Only the first selected item is passed to the rules, by its position in the list.
  const nvprobe::RowSelection selection =
      rules_.SelectRow(devices_->indexOfTopLevelItem(selected.front()));
  // When the rules change which device carries which icon, the icons are redrawn in place from the
  // rules' view rather than by rebuilding the list, which would drop the selection. Both counts
  // bound the loop so a size mismatch between list and view cannot index past either one.
  if (selection.iconsChanged) {
    const auto& rows = rules_.View().rows;
    for (int i = 0; i < devices_->topLevelItemCount() && i < static_cast<int>(rows.size()); ++i) {
      devices_->topLevelItem(i)->setIcon(0, DeviceIconOf(rows[static_cast<std::size_t>(i)].icon));
    }
    Changed();
  }
  // A row not offered for editing leaves the fields untouched and the row buttons off.
  if (!selection.forEditing) return;
  idCode_->setText(QString::fromStdString(selection.fields.idCode));
  name_->setText(QString::fromStdString(selection.fields.name));
  irLength_->setText(QString::fromStdString(selection.fields.irLength));
  up_->setEnabled(selection.upEnabled);
  down_->setEnabled(selection.downEnabled);
  update_->setEnabled(true);
  remove_->setEnabled(true);
}

// Returns the raw field texts; checking them is left to the rules.
ChainFields DebugPage::Fields() const {
  return {idCode_->text().toStdString(), name_->text().toStdString(),
          irLength_->text().toStdString()};
}

// Does nothing for an edit the rules did not take; otherwise the owner is told and the page
// redrawn.
void DebugPage::EditChain(bool done) {
  if (!done) return;
  Changed();
  Refresh();
}

// An empty callback is allowed and simply skipped.
void DebugPage::Changed() {
  if (changed_) changed_();
}

}  // namespace nvkit::dialogs
