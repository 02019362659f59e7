// What the trace windows need of the driver and the IDE: the trace settings, the DWT event
// counters through the driver's 32-bit word access, the trace record buffer and its exception
// statistics, and the IDE's main window and debug-state record. The driver implements it; the
// dialog library and the window rules only call it, on the thread that shows the windows (the
// IDE's window thread). The buffer calls take the trace lock themselves.
#pragma once

#include <nvkit/window.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trace/trace_buffer.h"

namespace nvkit::nvprobe {

class TraceWindowHost {
 public:
  virtual ~TraceWindowHost() = default;

  // The settings record's traceFlags (bit 0: trace enabled; 0x020..0x200: event counters).
  virtual uint32_t TraceFlags() = 0;
  // The DWT's base address as found at connect; 0 when the target has none or is not connected.
  virtual uint32_t DwtBase() = 0;
  // One 32-bit word of the target; 0 or the port's status.
  virtual int ReadWord(uint32_t address, uint32_t& value) = 0;
  virtual int WriteWord(uint32_t address, uint32_t value) = 0;
  // External interrupts of the target (exception numbers 16 upwards).
  virtual std::size_t ExternalInterrupts() = 0;

  // The trace record buffer (empty while it does not exist).
  virtual std::size_t RecordCount() = 0;
  virtual TraceRecord Record(std::size_t index) = 0;
  virtual double Seconds(uint64_t cycles) = 0;
  // Empties the record list; the positions restart at the current time base.
  virtual void RestartRecords() = 0;
  virtual std::vector<ExceptionStatistic> Exceptions() = 0;
  virtual void ResetExceptionStatistics() = 0;
  virtual uint32_t CounterOverflows(std::size_t counter) = 0;
  virtual void ClearCounterOverflows(std::size_t counter) = 0;

  // The IDE's main window; null before the IDE handed it over.
  virtual HWND MainWindow() = 0;
  // Enters a driver window into the debug-state record while it is active, so the IDE routes
  // keyboard input to it; on losing activation the entry is cleared if it is still that window.
  virtual void MarkActive(HWND window, bool active) = 0;
};

}  // namespace nvkit::nvprobe
