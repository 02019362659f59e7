// "Event Counters": the five DWT event counters with a "0" button each.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <array>

#include "dialogs/nvprobe/trace_window.h"
#include "trace/event_counters.h"

namespace nvkit::dialogs {

class EventCountersWindow final : public TraceWindow {
 public:
  EventCountersWindow(nvprobe::TraceWindowHost& host, AgWindowState* state);
  void Refresh(bool force) override;

 private:
  void ShowFields(const std::vector<std::size_t>& changed);

  nvprobe::EventCounterView view_;
  std::array<QLineEdit*, nvprobe::kDwtEventCounterCount> fields_{};
  std::array<QPushButton*, nvprobe::kDwtEventCounterCount> zeroButtons_{};
};

}  // namespace nvkit::dialogs
