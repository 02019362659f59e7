/*
 * Builds and fills the trace windows' list views on top of the list_columns helpers. MakeTraceList
 * turns each trace column into a width rule and fixes the header, SetRowCount adds or drops rows
 * at the end, and SetRowTexts writes one row's cells. Alignment comes from each column's
 * leftAligned flag, for the header and the rows alike.
 */
#include "dialogs/nvprobe/trace_list.h"

#include <QHeaderView>
#include <vector>

#include "dialogs/nvprobe/list_columns.h"

namespace nvkit::dialogs {
namespace {

Qt::Alignment AlignmentOf(const nvprobe::TraceColumn& column) {
  return column.leftAligned ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
}

}  // namespace

QTreeWidget* MakeTraceList(QWidget* parent, const QString& name,
                           std::span<const nvprobe::TraceColumn> columns) {
  QTreeWidget* list = MakeListView(parent, name);
  std::vector<nvprobe::ListColumn> widths;
  for (const nvprobe::TraceColumn& column : columns) {
    widths.push_back({column.title, nvprobe::kTraceColumnMargin, column.sample});
  }
  SetColumns(*list, widths, false);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    list->headerItem()->setTextAlignment(static_cast<int>(i), AlignmentOf(columns[i]));
  }
  // byCells is false, so each width comes only from the title and the sample text plus
  // kTraceColumnMargin; row texts never widen a column.
  FitColumns(*list, widths, false);
  list->header()->setStretchLastSection(false);
  list->header()->setSectionsMovable(false);
  return list;
}

void SetRowCount(QTreeWidget& list, std::size_t count,
                 std::span<const nvprobe::TraceColumn> columns) {
  // Rows are removed and added only at the end, so rows that stay keep their item and its
  // alignment.
  while (static_cast<std::size_t>(list.topLevelItemCount()) > count) {
    delete list.takeTopLevelItem(list.topLevelItemCount() - 1);
  }
  while (static_cast<std::size_t>(list.topLevelItemCount()) < count) {
    auto* item = new QTreeWidgetItem(&list);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      item->setTextAlignment(static_cast<int>(i), AlignmentOf(columns[i]));
    }
  }
}

void SetRowTexts(QTreeWidget& list, std::size_t row, std::span<const std::string> texts) {
  QTreeWidgetItem* item = list.topLevelItem(static_cast<int>(row));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const QString text = QString::fromStdString(texts[i]);
    // Only cells whose text differs are written, so a refresh of an unchanged page leaves its
    // cells alone; row must be below the count set by SetRowCount.
    if (item->text(static_cast<int>(i)) != text) item->setText(static_cast<int>(i), text);
  }
}

}  // namespace nvkit::dialogs
