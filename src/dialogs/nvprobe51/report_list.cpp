/*
 * A table widget that shows read-only rows under fixed, titled columns. On each resize, every
 * column but the last gets its tenths of the viewport width, and the stretching last column takes
 * whatever remains.
 */
#include "dialogs/nvprobe51/report_list.h"

#include <QHeaderView>

namespace nvkit::dialogs {
namespace {

// Wide enough for a device name, "On-chip Flash", a size and a 16-bit address range.
constexpr int kMinimumWidth = 460;

}  // namespace

ReportList::ReportList(int controlId, std::vector<ReportColumn> columns, QWidget* parent)
    : QTableWidget(0, static_cast<int>(columns.size()), parent), columns_(std::move(columns)) {
  SetControlId(this, controlId);
  QStringList titles;
  for (const ReportColumn& column : columns_) titles << column.title;
  setHorizontalHeaderLabels(titles);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWordWrap(false);
  setMinimumWidth(kMinimumWidth);
}

void ReportList::ShowRows(const std::vector<std::vector<std::string>>& rows) {
  // Clearing first makes each call replace the rows rather than add to them.
  setRowCount(0);
  for (const std::vector<std::string>& cells : rows) {
    const int row = rowCount();
    insertRow(row);
    // Cells beyond the column count are dropped; a short row leaves its remaining cells empty.
    for (std::size_t i = 0; i < cells.size() && i < columns_.size(); ++i) {
      setItem(row, static_cast<int>(i), new QTableWidgetItem(QString::fromStdString(cells[i])));
    }
  }
}

void ReportList::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  SizeColumns();
}

void ReportList::SizeColumns() {
  const int width = viewport()->width();
  // The condition i + 1 < size skips the last column and cannot underflow when there are no
  // columns.
  for (std::size_t i = 0; i + 1 < columns_.size(); ++i) {
    // For example, a 600-pixel viewport and a column of 3 tenths give 180 pixels; the integer
    // division rounds down.
    setColumnWidth(static_cast<int>(i), width * columns_[i].tenths / 10);
  }
}

}  // namespace nvkit::dialogs
