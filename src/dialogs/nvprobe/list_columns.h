// List views of the setup pages: columns sized by the pages' rules, rows of texts.
#pragma once

#include <QString>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "setup/debug_page_rules.h"

namespace nvkit::dialogs {

// A list view with full-row selection and no tree decoration.
QTreeWidget* MakeListView(QWidget* parent, const QString& objectName);
// Replaces the columns; their widths follow once rows are in (FitColumns).
void SetColumns(QTreeWidget& list, const std::vector<nvprobe::ListColumn>& columns, bool centred);
// A row of `cells` (centred when `centred`).
QTreeWidgetItem* AddRow(QTreeWidget& list, const std::vector<std::string>& cells, bool centred);
// Sizes each column: its title, `minimumText` and (with `byCells`) its cells' widest text, plus
// `extraPixels`.
void FitColumns(QTreeWidget& list, const std::vector<nvprobe::ListColumn>& columns, bool byCells);

}  // namespace nvkit::dialogs
