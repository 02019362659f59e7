// The report lists of the 8051 pages: full-row selection, grid lines, read-only rows, and
// columns that keep their share of the list's width (the last one takes the rest).
#pragma once

#include <QTableWidget>
#include <string>
#include <vector>

namespace nvkit::dialogs {

// The page's controls are found by their control number (the object name).
inline void SetControlId(QWidget* widget, int id) {
  widget->setObjectName(QString::number(id));
}

struct ReportColumn {
  const char* title;
  int tenths;  // share of the width in tenths; 0 for the last column (the rest)
};

class ReportList final : public QTableWidget {
 public:
  ReportList(int controlId, std::vector<ReportColumn> columns, QWidget* parent = nullptr);
  // Replaces every row by `rows` (cells in column order).
  void ShowRows(const std::vector<std::vector<std::string>>& rows);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SizeColumns();

  std::vector<ReportColumn> columns_;
};

}  // namespace nvkit::dialogs
