// The list views of the trace windows: columns from the window rules (title, sample width plus
// the margin, left-aligned or centred) and rows rewritten in place.
#pragma once

#include <QTreeWidget>
#include <span>
#include <string>

#include "trace/trace_columns.h"

namespace nvkit::dialogs {

QTreeWidget* MakeTraceList(QWidget* parent, const QString& name,
                           std::span<const nvprobe::TraceColumn> columns);
// Gives the list exactly `count` rows (new ones aligned as their columns).
void SetRowCount(QTreeWidget& list, std::size_t count,
                 std::span<const nvprobe::TraceColumn> columns);
void SetRowTexts(QTreeWidget& list, std::size_t row, std::span<const std::string> texts);

}  // namespace nvkit::dialogs
