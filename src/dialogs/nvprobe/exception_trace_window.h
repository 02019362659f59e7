// "Exception Trace": one row per exception number with its statistics; a header click sorts,
// a double click resets the statistics.
#pragma once

#include <QTreeWidget>

#include "dialogs/nvprobe/trace_window.h"
#include "trace/exception_rows.h"

namespace nvkit::dialogs {

class ExceptionTraceWindow final : public TraceWindow {
 public:
  ExceptionTraceWindow(nvprobe::TraceWindowHost& host, AgWindowState* state);
  void Refresh(bool force) override;

 private:
  QTreeWidget* list_;
  nvprobe::ExceptionColumn sortColumn_ = nvprobe::ExceptionColumn::kNum;
};

}  // namespace nvkit::dialogs
