/*
 * Helpers for the flat, list-style QTreeWidget the setup pages share. SetColumns clears the list
 * and sets its titles, AddRow appends one row of texts, and FitColumns sets each column's width.
 * SetColumns must come before AddRow, since it also deletes every existing row.
 */
#include "dialogs/nvprobe/list_columns.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>

namespace nvkit::dialogs {

QTreeWidget* MakeListView(QWidget* parent, const QString& objectName) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(objectName);
  // No root decoration, so rows sit flush left like a flat list.
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  return list;
}

void SetColumns(QTreeWidget& list, const std::vector<nvprobe::ListColumn>& columns, bool centred) {
  // Clearing removes all rows as well as the old header.
  list.clear();
  QStringList titles;
  for (const nvprobe::ListColumn& column : columns) titles << QString::fromStdString(column.title);
  list.setColumnCount(static_cast<int>(columns.size()));
  list.setHeaderLabels(titles);
  if (centred) {
    for (int i = 0; i < list.columnCount(); ++i) {
      list.headerItem()->setTextAlignment(i, Qt::AlignCenter);
    }
  }
}

QTreeWidgetItem* AddRow(QTreeWidget& list, const std::vector<std::string>& cells, bool centred) {
  auto* item = new QTreeWidgetItem(&list);
  // A row may carry fewer cells than there are columns; the remaining cells stay empty.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    item->setText(static_cast<int>(i), QString::fromStdString(cells[i]));
    if (centred) item->setTextAlignment(static_cast<int>(i), Qt::AlignCenter);
  }
  return item;
}

void FitColumns(QTreeWidget& list, const std::vector<nvprobe::ListColumn>& columns, bool byCells) {
  const QFontMetrics metrics(list.font());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const int column = static_cast<int>(i);
    // Each width is the widest of the title, the column's minimum text and, when byCells, every
    // row's text in that column, plus extraPixels; for example title 40, minimum 30, longest cell
    // 70 and extra 8 give 78 pixels.
    int widest =
        std::max(metrics.horizontalAdvance(QString::fromStdString(columns[i].title)),
                 metrics.horizontalAdvance(QString::fromStdString(columns[i].minimumText)));
    for (int row = 0; byCells && row < list.topLevelItemCount(); ++row) {
      widest = std::max(widest, metrics.horizontalAdvance(list.topLevelItem(row)->text(column)));
    }
    list.setColumnWidth(column, widest + columns[i].extraPixels);
  }
}

}  // namespace nvkit::dialogs
