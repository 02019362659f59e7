// The driver's side of the trace windows: traceFlags from the settings record, the DWT found at
// connect, word access through the port's memory operations under the entry-point mutex, the
// driver's trace record buffer, and the IDE's main window and debug-state record.
#pragma once

#include "trace/trace_window_host.h"

namespace nvkit::nvprobe {

class Driver;

class DriverTraceHost final : public TraceWindowHost {
 public:
  explicit DriverTraceHost(Driver& driver) : driver_(driver) {}

  uint32_t TraceFlags() override;
  uint32_t DwtBase() override;
  int ReadWord(uint32_t address, uint32_t& value) override;
  int WriteWord(uint32_t address, uint32_t value) override;
  std::size_t ExternalInterrupts() override;
  std::size_t RecordCount() override;
  TraceRecord Record(std::size_t index) override;
  double Seconds(uint64_t cycles) override;
  void RestartRecords() override;
  std::vector<ExceptionStatistic> Exceptions() override;
  void ResetExceptionStatistics() override;
  uint32_t CounterOverflows(std::size_t counter) override;
  void ClearCounterOverflows(std::size_t counter) override;
  HWND MainWindow() override;
  void MarkActive(HWND window, bool active) override;

 private:
  Driver& driver_;
};

}  // namespace nvkit::nvprobe
