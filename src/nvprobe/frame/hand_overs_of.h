// Hand-over functions that reach the driver `Get` returns (the module's driver, or a test's).
#pragma once

#include "frame/driver.h"
#include "frame/hand_over_functions.h"
#include "regwin/register_window.h"
#include "settings/core_clock_register.h"
#include "settings/settings_change.h"
#include "settings/window_positions.h"
#include "trace/trace_windows.h"

namespace nvkit::nvprobe {

// The lambdas capture nothing, since Get and Window are template arguments. Each converts to a
// plain function pointer that the IDE can call without any context and still reach the right
// driver and window.
template <Driver& (*Get)(), uint32_t Window>
TraceWindowFunctions TraceWindowFunctionsOf() {
  return {[] { ToggleTraceWindow(Get(), Window); }, [] { UpdateTraceWindow(Get(), Window); },
          [] { CloseTraceWindow(Get(), Window); }};
}

// One instantiation per Get gives a separate set of function pointers, so a test's driver and the
// module's driver never share hand-overs.
template <Driver& (*Get)()>
HandOverFunctions HandOversOf() {
  HandOverFunctions functions;
  functions.updateAll = [] { Get().Windows().UpdateAll(); };
  functions.debugSettings = [] { ChangeSettingsDuringSession(Get()); };
  functions.registerDisplay = [](AgRegisterItem* item, uint32_t request) {
    return RegisterWindowDisplay(Get(), item, request);
  };
  functions.registerChange = [](AgRegisterItem* item, const AgValue* value) {
    return RegisterWindowChange(Get(), item, value);
  };
  functions.clockChanged = [](AgVirtualRegister* reg, const AgValue* value) {
    ClockRegisterChanged(Get(), reg, value);
  };
  // The order matches the "_Trace" menu's Records, Exceptions, Counters entries in traceWindows.
  functions.traceWindows = {TraceWindowFunctionsOf<Get, kTraceRecordsWindow>(),
                            TraceWindowFunctionsOf<Get, kTraceExceptionsWindow>(),
                            TraceWindowFunctionsOf<Get, kTraceCountersWindow>()};
  return functions;
}

}  // namespace nvkit::nvprobe
