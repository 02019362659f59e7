/*
 * A modal dialog listing the flash algorithms the chooser rules offer, with a note for files that
 * could not be read. Selecting a row hands its index to the rules, shows the path they return and
 * enables Add only while they report a choice; the rules hold the state and the dialog only shows
 * it.
 */
#include "dialogs/nvprobe/algorithm_chooser.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/nvprobe/list_columns.h"
#include "platform/paths.h"

namespace nvkit::dialogs {
namespace {

const std::vector<nvprobe::ListColumn> kCandidateColumns{{"Description", 100, ""},
                                                         {"Device Type", 36, ""},
                                                         {"Device Size", 24, ""},
                                                         {"Origin", 140, ""}};

// The files that could not be read, each with its reason, for the note under the list.
QString SkippedNote(const std::vector<nvprobe::SkippedAlgorithm>& skipped) {
  QStringList lines;
  for (const nvprobe::SkippedAlgorithm& file : skipped) {
    lines << QString("%1: not usable (%2)")
                 .arg(QString::fromStdString(platform::FileName(file.path)),
                      QString::fromStdString(file.reason));
  }
  return lines.join('\n');
}

}  // namespace

AlgorithmChooser::AlgorithmChooser(nvprobe::AlgorithmChooserRules& rules, QWidget* parent)
    : QDialog(parent),
      rules_(rules),
      candidates_(MakeListView(this, "candidates")),
      path_(new QLineEdit(this)) {
  setWindowTitle("Add Flash Programming Algorithm");
  setModal(true);
  auto* buttons = new QDialogButtonBox(this);
  // Add has the accept role, so pressing it closes the dialog through accepted(); it stays
  // disabled until a selection gives the rules a choice.
  add_ = buttons->addButton("Add", QDialogButtonBox::AcceptRole);
  add_->setObjectName("add");
  buttons->addButton(QDialogButtonBox::Cancel);
  add_->setEnabled(false);
  path_->setObjectName("path");
  // The path is for reading only; it changes only through the selection.
  path_->setReadOnly(true);

  rules_.Init();
  SetColumns(*candidates_, kCandidateColumns, true);
  // Rows are added in the order Rows() gives them, so a list row index is also an index into the
  // rules' rows.
  for (const nvprobe::ChooserRow& row : rules_.Rows()) {
    AddRow(*candidates_, {row.description, row.typeText, row.sizeText, row.origin}, true);
  }
  FitColumns(*candidates_, kCandidateColumns, false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(candidates_);
  layout->addWidget(path_);
  // The note appears only when some file was skipped.
  if (!rules_.Skipped().empty()) {
    auto* note = new QLabel(SkippedNote(rules_.Skipped()), this);
    note->setObjectName("skipped");
    note->setWordWrap(true);
    layout->addWidget(note);
  }
  layout->addWidget(buttons);
  connect(candidates_, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Every column in view, and room for a few rows.
  candidates_->setMinimumSize(candidates_->header()->length() + 2 * candidates_->frameWidth(),
                              8 * candidates_->fontMetrics().height());
}

void AlgorithmChooser::SelectionChanged() {
  const QList<QTreeWidgetItem*> selected = candidates_->selectedItems();
  // No selection passes -1 to Choose, and Add follows whatever HasChoice then reports.
  const int row = selected.isEmpty() ? -1 : candidates_->indexOfTopLevelItem(selected.front());
  path_->setText(QString::fromStdString(rules_.Choose(row)));
  add_->setEnabled(rules_.HasChoice());
}

}  // namespace nvkit::dialogs
