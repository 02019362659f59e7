#include "trace/driver_trace_host.h"

#include "frame/driver.h"
#include "run/debug_units.h"

namespace nvkit::nvprobe {

uint32_t DriverTraceHost::TraceFlags() {
  return driver_.Options().traceFlags;
}

// The units are looked up at connect when trace is enabled; the windows never start the
// look-up themselves, so a window refresh cannot raise the ROM-table box again and again.
uint32_t DriverTraceHost::DwtBase() {
  SessionLock lock(driver_.EntryMutex());
  return driver_.Run().unitsFound ? driver_.Run().units.dwtBase : 0;
}

int DriverTraceHost::ReadWord(uint32_t address, uint32_t& value) {
  SessionLock lock(driver_.EntryMutex());
  return ReadTargetWord(driver_, address, value);
}

int DriverTraceHost::WriteWord(uint32_t address, uint32_t value) {
  SessionLock lock(driver_.EntryMutex());
  return WriteTargetWord(driver_, address, value);
}

// The connect sequence sizes the statistics for the target's interrupts.
std::size_t DriverTraceHost::ExternalInterrupts() {
  const std::size_t numbers = driver_.Trace().Exceptions().size();
  return numbers > kSystemExceptionCount ? numbers - kSystemExceptionCount : 0;
}

std::size_t DriverTraceHost::RecordCount() {
  return driver_.Trace().RecordCount();
}

TraceRecord DriverTraceHost::Record(std::size_t index) {
  return driver_.Trace().Record(index);
}

double DriverTraceHost::Seconds(uint64_t cycles) {
  return driver_.Trace().Seconds(cycles);
}

void DriverTraceHost::RestartRecords() {
  driver_.Trace().Restart();
}

std::vector<ExceptionStatistic> DriverTraceHost::Exceptions() {
  return driver_.Trace().Exceptions();
}

void DriverTraceHost::ResetExceptionStatistics() {
  driver_.Trace().ResetExceptionStatistics();
}

uint32_t DriverTraceHost::CounterOverflows(std::size_t counter) {
  return driver_.Trace().CounterOverflows(counter);
}

void DriverTraceHost::ClearCounterOverflows(std::size_t counter) {
  driver_.Trace().ClearCounterOverflows(counter);
}

HWND DriverTraceHost::MainWindow() {
  return driver_.Session().mainWindow;
}

void DriverTraceHost::MarkActive(HWND window, bool active) {
  AgDebugState* state = driver_.Session().debugState;
  if (state == nullptr) return;
  if (active) {
    state->activeWindow = window;
  } else if (state->activeWindow == window) {
    state->activeWindow = nullptr;
  }
}

}  // namespace nvkit::nvprobe
