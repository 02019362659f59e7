// The connect sequence does not locate the target's DWT, so no comparator is available: every
// watchpoint that passes the checks is refused for want of one.
#include "run/trace_watch.h"

#include <cstdio>

#include "frame/driver.h"

namespace nvkit::nvprobe {
namespace {

int32_t Refuse(AgTraceWatch* watch, const char* text) {
  std::snprintf(watch->message, sizeof(watch->message), "%s", text);
  return AG_WATCH_REFUSED;
}

bool UsesVirtualRegisters(Driver& driver, const AgTraceWatch* watch) {
  const AgDebugState* state = driver.Session().debugState;
  return state != nullptr && state->usesVirtualRegisters != nullptr &&
         state->usesVirtualRegisters(watch->operand) != 0;
}

}  // namespace

int32_t DefineTraceWatch(Driver& driver, AgTraceWatch* watch) {
  if (watch == nullptr) return AG_WATCH_REFUSED;
  if ((driver.Options().traceFlags & kTraceEnable) == 0) return Refuse(watch, "Trace is disabled!");
  if (UsesVirtualRegisters(driver, watch)) return Refuse(watch, "VTREGs not supported!");
  if (watch->size != 1 && watch->size != 2 && watch->size != 4) {
    return Refuse(watch, "Requested size not supported!");
  }
  if (watch->address % watch->size != 0) return Refuse(watch, "Invalid alignment!");
  return Refuse(watch, "Too many watchpoints defined!");
}

int32_t RemoveTraceWatch(Driver&, AgTraceWatch* watch) {
  if (watch == nullptr) return AG_WATCH_REFUSED;
  return Refuse(watch, "Watchpoint not found!");
}

}  // namespace nvkit::nvprobe
