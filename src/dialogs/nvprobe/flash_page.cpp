/*
 * Builds the Flash Download page from three groups and keeps FlashPageRules as the store of its
 * settings: each control writes through to the rules and then calls the owner's change callback.
 * ShowTable redraws the algorithm table from the rules' rows, and the Start and Size fields below
 * it edit the row SelectedRow picks. Add runs the chooser through the injected RunChooser with a
 * fresh AlgorithmChooserRules. The table is redrawn only when the chooser ends with OK and the
 * rules take the choice.
 */
#include "dialogs/nvprobe/flash_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/nvprobe/list_columns.h"

namespace nvkit::dialogs {
namespace {

using nvprobe::EraseMode;

// FitColumns is called without measuring cells for this table, so each width comes only from these
// fixed figures and the title.
const std::vector<nvprobe::ListColumn> kAlgorithmColumns{{"Description", 100, ""},
                                                         {"Device Type", 36, ""},
                                                         {"Device Size", 24, ""},
                                                         {"Address Range", 96, ""}};

}  // namespace

FlashPage::FlashPage(nvprobe::FlashPageRules& rules, nvprobe::SetupHost& host,
                     const nvprobe::DriverOptions& options, platform::MessageBoxSink& boxes,
                     RunChooser runChooser, std::function<void()> changed, QWidget* parent)
    : SheetPage(parent),
      rules_(rules),
      host_(host),
      options_(options),
      runChooser_(std::move(runChooser)),
      changed_(std::move(changed)) {
  setObjectName("flashPage");
  // Init runs before any group is built, because the builders read the initial erase mode and
  // function bits from the rules.
  rules_.Init();
  auto* layout = new QGridLayout(this);
  layout->addWidget(BuildFunctionGroup(), 0, 0);
  layout->addWidget(BuildRamGroup(boxes), 0, 1);
  layout->addWidget(BuildAlgorithmGroup(boxes), 1, 0, 1, 2);
  // Runs last because ShowTable touches the Add and Remove buttons and the entry fields, which
  // must already exist.
  ShowTable();
}

QWidget* FlashPage::BuildFunctionGroup() {
  auto* group = new QGroupBox("Download Function", this);
  auto* layout = new QGridLayout(group);
  // The button group keeps exactly one erase mode checked.
  auto* erase = new QButtonGroup(group);
  const std::array<std::pair<const char*, EraseMode>, 3> modes{
      {{"Erase Full Chip", EraseMode::kFullChip},
       {"Erase Sectors", EraseMode::kSectors},
       {"Do not Erase", EraseMode::kNone}}};
  int row = 0;
  for (const auto& [text, mode] : modes) {
    auto* radio = new QRadioButton(text, group);
    radio->setObjectName(text);
    radio->setChecked(rules_.Erase() == mode);
    erase->addButton(radio);
    layout->addWidget(radio, row++, 0);
    connect(radio, &QRadioButton::toggled, this, [this, mode](bool on) {
      // The radio being switched off also emits toggled; returning early for it gives one SetErase
      // per change.
      if (!on) return;
      rules_.SetErase(mode);
      Changed();
    });
  }
  const std::array<std::pair<const char*, uint32_t>, 3> functions{
      {{"Program", nvprobe::kFlashProgram},
       {"Verify", nvprobe::kFlashVerify},
       {"Reset and Run", nvprobe::kFlashResetAndRun}}};
  row = 0;
  // Each check box maps to one function bit, read from the rules once and written back on each
  // toggle.
  for (const auto& [text, bit] : functions) {
    auto* box = new QCheckBox(text, group);
    box->setObjectName(text);
    box->setChecked(rules_.Function(bit));
    layout->addWidget(box, row++, 1);
    connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
      rules_.SetFunction(bit, on);
      Changed();
    });
  }
  return group;
}

QWidget* FlashPage::BuildRamGroup(platform::MessageBoxSink& boxes) {
  auto* group = new QGroupBox("RAM for Algorithm", this);
  auto* form = new QFormLayout(group);
  using Rules = nvprobe::FlashPageRules;
  // Lets both RAM fields share one setup loop; each entry carries member pointers to its own check
  // and setter in the rules.
  struct RamField {
    const char* label;
    const char* name;
    const char* tip;
    NumberFieldKind kind;
    uint32_t value;
    bool (Rules::*check)(uint32_t);
    void (Rules::*set)(uint32_t);
  };
  const RamField fields[] = {
      {"Start:", "ramStart", "Start of the target RAM the algorithm runs in; a multiple of 4",
       NumberFieldKind::kHex32, options_.algoRamStart, &Rules::CheckRamStart, &Rules::SetRamStart},
      {"Size:", "ramSize", "Size of that RAM; a non-zero multiple of 4", NumberFieldKind::kHex16,
       options_.algoRamSize, &Rules::CheckRamSize, &Rules::SetRamSize}};
  for (const RamField& ram : fields) {
    auto* field = new NumberEntryField(ram.kind, boxes, group);
    field->setObjectName(ram.name);
    field->setToolTip(ram.tip);
    // The starting value comes from the driver options, not from the rules.
    field->SetValue(ram.value);
    // Validation and storage both go through the rules by member pointer; the field only holds the
    // callbacks.
    field->SetCheck([this, check = ram.check](uint32_t value) { return (rules_.*check)(value); });
    field->OnValueTaken([this, set = ram.set](uint32_t value) { TakeRamValue(set, value); });
    form->addRow(ram.label, field);
  }
  return group;
}

void FlashPage::TakeRamValue(void (nvprobe::FlashPageRules::*set)(uint32_t), uint32_t value) {
  (rules_.*set)(value);
  Changed();
}

QWidget* FlashPage::BuildAlgorithmGroup(platform::MessageBoxSink& boxes) {
  auto* group = new QGroupBox("Programming Algorithm", this);
  auto* layout = new QGridLayout(group);
  algorithms_ = MakeListView(group, "algorithms");
  // Extended selection lets Remove take several rows at once, while Start and Size edit only the
  // row SelectedRow returns.
  algorithms_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(algorithms_, 0, 0, 1, 6);
  entryStart_ = new NumberEntryField(NumberFieldKind::kHex32, boxes, group);
  entryStart_->setObjectName("entryStart");
  entrySize_ = new NumberEntryField(NumberFieldKind::kHex32, boxes, group);
  entrySize_->setObjectName("entrySize");
  add_ = new QPushButton("Add", group);
  add_->setObjectName("addAlgorithm");
  remove_ = new QPushButton("Remove", group);
  remove_->setObjectName("removeAlgorithm");
  auto* form = new QFormLayout;
  form->addRow("Start:", entryStart_);
  form->addRow("Size:", entrySize_);
  layout->addLayout(form, 1, 0, 2, 2);
  layout->addWidget(add_, 1, 4);
  layout->addWidget(remove_, 1, 5);
  // An edited Start or Size goes to the row SelectedRow picks, and only that row's range cell is
  // redrawn; SelectionChanged enables these fields only while such a row exists.
  entryStart_->OnValueTaken([this](uint32_t value) {
    rules_.SetEntryStart(SelectedRow(), value);
    ShowRange(SelectedRow());
  });
  entrySize_->OnValueTaken([this](uint32_t value) {
    rules_.SetEntrySize(SelectedRow(), value);
    ShowRange(SelectedRow());
  });
  connect(algorithms_, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(add_, &QPushButton::clicked, this, [this] { AddAlgorithm(); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveAlgorithms(); });
  return group;
}

void FlashPage::ShowTable() {
  // Signals are blocked while the list is cleared and refilled, so SelectionChanged is called
  // explicitly at the end to match the fields and buttons to the now-empty selection.
  const QSignalBlocker quiet(algorithms_);
  SetColumns(*algorithms_, kAlgorithmColumns, true);
  for (const nvprobe::AlgorithmRow& row : rules_.Rows()) {
    AddRow(*algorithms_, {row.description, row.typeText, row.sizeText, row.rangeText}, true);
  }
  FitColumns(*algorithms_, kAlgorithmColumns, false);
  add_->setEnabled(rules_.AddEnabled());
  SelectionChanged();
}

void FlashPage::ShowRange(int row) {
  const std::string& range = rules_.Rows()[static_cast<std::size_t>(row)].rangeText;
  // Column 3 is the Address Range column.
  algorithms_->topLevelItem(row)->setText(3, QString::fromStdString(range));
  Changed();
}

int FlashPage::SelectedRow() const {
  QTreeWidgetItem* current = algorithms_->currentItem();
  // For example, with rows 1 and 3 selected and row 3 current this returns 3; if the current row 2
  // is not selected it returns the first item selectedItems lists.
  if (current != nullptr && current->isSelected()) return algorithms_->indexOfTopLevelItem(current);
  const QList<QTreeWidgetItem*> selected = algorithms_->selectedItems();
  return selected.isEmpty() ? -1 : algorithms_->indexOfTopLevelItem(selected.front());
}

void FlashPage::SelectionChanged() {
  const int row = SelectedRow();
  const bool selected = row >= 0;
  // With no row selected, Remove and both fields go off and the fields are cleared.
  remove_->setEnabled(selected);
  entryStart_->setEnabled(selected);
  entrySize_->setEnabled(selected);
  if (!selected) {
    entryStart_->ClearValue();
    entrySize_->ClearValue();
    return;
  }
  entryStart_->SetValue(rules_.Entry(row).start);
  entrySize_->SetValue(rules_.Entry(row).size);
}

void FlashPage::AddAlgorithm() {
  // The chooser rules live only for this call: runChooser fills them and AddChosen takes the
  // choice from them.
  nvprobe::AlgorithmChooserRules chooser(host_, options_);
  if (!runChooser_(chooser) || !rules_.AddChosen(chooser)) return;
  ShowTable();
  // The new algorithm is taken to be the last row; making it current selects it, which loads its
  // Start and Size through SelectionChanged.
  QTreeWidgetItem* added = algorithms_->topLevelItem(algorithms_->topLevelItemCount() - 1);
  algorithms_->setCurrentItem(added);
  algorithms_->setFocus();
  Changed();
}

void FlashPage::RemoveAlgorithms() {
  // Rows are collected in selection order, which need not be sorted, and handed to the rules as
  // positions.
  std::vector<int> rows;
  for (QTreeWidgetItem* item : algorithms_->selectedItems()) {
    rows.push_back(algorithms_->indexOfTopLevelItem(item));
  }
  rules_.Remove(rows);
  // The table is rebuilt from the rules after removal, which also clears the selection.
  ShowTable();
  Changed();
}

void FlashPage::Changed() {
  if (changed_) changed_();
}

}  // namespace nvkit::dialogs
