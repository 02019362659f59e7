/*
 * Shows one read-only value field and one zero button per entry of kEventCounters, one row per
 * counter. EventCounterView holds the values. Refresh and a zero click each give back the indices
 * that changed, and ShowFields rewrites only those fields and the enabled state of their buttons.
 */
#include "dialogs/nvprobe/event_counters_window.h"

#include <QGridLayout>
#include <QLabel>

namespace nvkit::dialogs {

EventCountersWindow::EventCountersWindow(nvprobe::TraceWindowHost& host, AgWindowState* state)
    : TraceWindow(host, state, "Event Counters", "EventCounters") {
  auto* grid = new QGridLayout;
  for (std::size_t i = 0; i < nvprobe::kEventCounters.size(); ++i) {
    const nvprobe::EventCounter& counter = nvprobe::kEventCounters[i];
    const QString label = QString::fromLatin1(counter.label);
    const QString name = label.chopped(1);  // the caption without its colon
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignRight);
    auto* zero = new QPushButton("0", this);
    zero->setObjectName(name + "_0");
    // Starts disabled; ShowFields enables it once the view marks the counter's field enabled.
    zero->setEnabled(false);
    zero->setAutoDefault(false);
    // The index is captured by value, so each button zeroes its own counter and redraws whatever
    // the view reports as changed.
    connect(zero, &QPushButton::clicked, this, [this, i] {
      std::vector<std::size_t> changed;
      view_.Zero(Host(), i, changed);
      ShowFields(changed);
    });
    const int row = static_cast<int>(i);
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(field, row, 1);
    grid->addWidget(zero, row, 2);
    fields_[i] = field;
    zeroButtons_[i] = zero;
  }
  SetContent(grid);
}

void EventCountersWindow::Refresh(bool force) {
  ShowFields(view_.Refresh(Host(), force));
}

void EventCountersWindow::ShowFields(const std::vector<std::size_t>& changed) {
  for (std::size_t i : changed) {
    const nvprobe::CounterField& field = view_.Field(i);
    fields_[i]->setText(QString::fromStdString(field.text));
    zeroButtons_[i]->setEnabled(field.enabled);
  }
}

}  // namespace nvkit::dialogs
