/*
 * Lists the exception statistics as a sortable table. Each Refresh builds the rows again from the
 * host's exceptions and external interrupts and sorts them by the last clicked column. It then
 * sets the list to that many rows and writes every row's texts. The force flag is unused because
 * everything is rebuilt each time.
 */
#include "dialogs/nvprobe/exception_trace_window.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "dialogs/nvprobe/trace_list.h"

namespace nvkit::dialogs {

using nvprobe::kExceptionColumns;

ExceptionTraceWindow::ExceptionTraceWindow(nvprobe::TraceWindowHost& host, AgWindowState* state)
    : TraceWindow(host, state, "Exception Trace", "ExceptionTrace"),
      list_(MakeTraceList(this, "ExceptionList", kExceptionColumns)) {
  list_->header()->setSectionsClickable(true);
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    // The clicked section index is cast straight to ExceptionColumn, so header order and the
    // enum's order must match.
    sortColumn_ = static_cast<nvprobe::ExceptionColumn>(column);
    Refresh(false);
  });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
    // The double click resets the statistics only while trace is enabled, then redraws.
    if (!TraceEnabled()) return;
    Host().ResetExceptionStatistics();
    Refresh(false);
  });
  auto* layout = new QVBoxLayout;
  layout->addWidget(list_);
  // All columns, and rows for the system exceptions and a few interrupts.
  SetContent(layout, QSize(list_->header()->length() + 40, 360));
}

void ExceptionTraceWindow::Refresh(bool) {
  std::vector<nvprobe::ExceptionRow> rows =
      nvprobe::ExceptionRows(Host().Exceptions(), Host().ExternalInterrupts());
  nvprobe::SortExceptionRows(rows, sortColumn_);
  SetRowCount(*list_, rows.size(), kExceptionColumns);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SetRowTexts(*list_, i, nvprobe::ExceptionRowTexts(rows[i]));
  }
}

}  // namespace nvkit::dialogs
