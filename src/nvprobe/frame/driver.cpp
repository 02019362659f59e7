/*
 * Wires one driver to its adapter link, starting on the SWD port table, and to the functions the
 * IDE will call back through. The destructor closes the trace windows before the adapter.
 * EntryGuard takes the recursive entry mutex and counts nested guarded calls. Only the outermost
 * guard clears the pending error on entry and runs FinishGuardedCall on exit.
 */
#include "frame/driver.h"

#include "settings/setup_sheet.h"
#include "trace/driver_trace_host.h"
#include "trace/trace_windows.h"

namespace nvkit::nvprobe {
namespace {

void NoWindowsToUpdate() {}

}  // namespace

Driver::Driver(AdapterPort& port, const HandOverFunctions& handOvers)
    : link_(port), ports_(&SwdPortOperations()), handOvers_(handOvers) {
  // A no-op stands in so the update-all pointer handed to the IDE is never null.
  if (handOvers_.updateAll == nullptr) handOvers_.updateAll = NoWindowsToUpdate;
  windows_.SetSettingsCommand(handOvers_.debugSettings);
  windows_.SetTraceWindowFunctions(handOvers_.traceWindows);
  windows_.SetTraceHost(std::make_unique<DriverTraceHost>(*this));
  exchange_.sheet = [this](DriverOptions& options, SheetPage page, bool throughCapability) {
    return ShowSetupSheet(*this, options, page, throughCapability);
  };
  // The adapter starts closed; the probe-adapter hand-over of AG_Init opens it.
  link_.CloseAdapter();
}

Driver::~Driver() {
  // Open windows call back into this driver; none may outlive it.
  for (uint32_t window : {kTraceRecordsWindow, kTraceExceptionsWindow, kTraceCountersWindow}) {
    CloseTraceWindow(*this, window);
  }
  link_.CloseAdapter();
}

EntryGuard::EntryGuard(Driver& driver) : driver_(driver) {
  driver_.entryMutex_.lock();
  if (driver_.guardDepth_++ == 0) driver_.Session().errorPending = false;
}

EntryGuard::~EntryGuard() {
  // The exit rule runs while the depth is still 1 and the mutex is held, so a guard nested inside
  // it only counts up to 2 and does not run the rule again.
  if (driver_.guardDepth_ == 1) driver_.FinishGuardedCall();
  --driver_.guardDepth_;
  driver_.entryMutex_.unlock();
}

}  // namespace nvkit::nvprobe
