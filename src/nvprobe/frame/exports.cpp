// The driver's exports: thin calls into the module's driver.
#include <cstdio>

#include "frame/exported_agdi.h"
//
#include "frame/driver.h"
#include "frame/init_dispatch.h"
#include "frame/memory_access.h"
#include "frame/memory_steps.h"
#include "frame/register_access.h"
#include "run/run_entry.h"
#include "settings/settings_exchange.h"
#include "trace/event_counters.h"

using nvkit::nvprobe::Driver;
using nvkit::nvprobe::EntryGuard;
using nvkit::nvprobe::SessionLock;
using nvkit::nvprobe::TheDriver;

extern "C" {

int32_t AG_Init(uint32_t code, void* argument) {
  Driver& driver = TheDriver();
  // The guard spans the whole dispatch, connect included, so its exit rule prints the pending
  // error and closes a fatal session after any group.
  EntryGuard guard(driver);
  return nvkit::nvprobe::DispatchInit(driver, code, argument);
}

uint32_t AG_MemAcc(uint32_t type, uint8_t* data, AgMemRange* range, uint32_t count) {
  // MemoryAccess takes its own EntryGuard, so the guarded exit rule applies here as well.
  return nvkit::nvprobe::MemoryAccess(TheDriver(), type, data, range, count);
}

uint32_t AG_MemAtt(uint32_t type, uint32_t value, AgMemRange* range) {
  // MemoryAttributes holds the mutex without the guarded exit rule and calls CloseIfFatal itself.
  return nvkit::nvprobe::MemoryAttributes(TheDriver(), type, value, range);
}

uint32_t AG_RegAcc(uint32_t type, uint32_t index, AgValue* value) {
  return nvkit::nvprobe::RegisterAccess(TheDriver(), type, index, value);
}

uint32_t AG_AllReg(uint32_t type, void* buffer) {
  return nvkit::nvprobe::AllRegisterAccess(TheDriver(), type, buffer);
}

uint32_t AG_BpInfo(uint32_t type, uint32_t* address) {
  return nvkit::nvprobe::BreakpointInfo(TheDriver(), type, address);
}

// The second argument is not used.
AgBreakpoint* AG_BreakFunc(uint32_t type, uint32_t, uint32_t* address, AgBreakpoint* bp) {
  return nvkit::nvprobe::BreakFunction(TheDriver(), type, address, bp);
}

uint32_t AG_GoStep(uint32_t type, uint32_t count, uint32_t* address) {
  return nvkit::nvprobe::GoStep(TheDriver(), type, count, address);
}

uint32_t AG_Serial(uint32_t type, uint32_t channel, const void* data, uint32_t value) {
  return nvkit::nvprobe::Serial(TheDriver(), type, channel, data, value);
}

// No instruction history; touches nothing, so it needs no mutex.
uint32_t AG_HistFunc(uint32_t, int32_t, int32_t) {
  return 0;
}

uint32_t DllUv3Cap(uint32_t code, void* record) {
  Driver& driver = TheDriver();
  SessionLock lock(driver.EntryMutex());
  return nvkit::nvprobe::Capability(driver, code, record);
}

uint32_t EnumUvARM7(AgProjectRecord* record, uint32_t code) {
  Driver& driver = TheDriver();
  SessionLock lock(driver.EntryMutex());
  return nvkit::nvprobe::EnumerateProject(driver, record, code);
}

uint32_t NVPROBE_AdapterInfo(NvprobeAdapterInfo* info) {
  // A null record answers 0 before the driver is touched.
  if (info == nullptr) return 0;
  Driver& driver = TheDriver();
  SessionLock lock(driver.EntryMutex());
  const nvkit::nvprobe::AdapterIdentity& identity = driver.Link().Identity();
  *info = NvprobeAdapterInfo{identity.idCode, identity.firmwareMajor, identity.firmwareMinor,
                             identity.hardwareVersion};
  // The record is filled even when the adapter never answered; the result tells whether its values
  // came from the adapter.
  return identity.answered ? 1 : 0;
}

uint32_t NVPROBE_MemorySteps(NvprobeMemoryStep* steps, uint32_t count) {
  // MemorySteps takes its own EntryGuard, so the guarded exit rule applies here as well.
  return nvkit::nvprobe::MemorySteps(TheDriver(), steps, count);
}

uint32_t NVPROBE_SetupScreenshots(uint32_t code, const AgSetupRecord* record, const char* folder) {
  Driver& driver = TheDriver();
  SessionLock lock(driver.EntryMutex());
  return nvkit::nvprobe::RenderSetupDialog(driver, record, code, folder);
}

uint32_t NVPROBE_DebugUnits(NvprobeDebugUnits* units) {
  if (units == nullptr) return 0;
  Driver& driver = TheDriver();
  SessionLock lock(driver.EntryMutex());
  // After a fatal error no ROM table lookup is tried. Once the units have been found they are
  // kept, so later calls do not read the target again.
  if (driver.Fatal() || !driver.FindDebugUnits()) return 0;
  const nvkit::nvprobe::DebugUnits& found = driver.Run().units;
  *units = NvprobeDebugUnits{};
  // The core name is cut to the field's size and always ends with a terminator.
  std::snprintf(units->core, sizeof(units->core), "%s", found.CoreName().c_str());
  units->cpuid = found.cpuid;
  units->breakpointComparators = found.fpbComparators;
  units->watchpointComparators = found.dwtComparators;
  // The record is filled either way; 1 only when a nonzero CPUID was read.
  return found.cpuid != 0 ? 1 : 0;
}

uint32_t NVPROBE_EventCounters(NvprobeEventCounter* counters) {
  if (counters == nullptr) return 0;
  Driver& driver = TheDriver();
  nvkit::nvprobe::EventCounterView view;
  view.Refresh(driver.Windows().TraceHost(), true);
  // The loop writes kEventCounters.size() records, so the caller's array must hold at least that
  // many.
  for (std::size_t i = 0; i < nvkit::nvprobe::kEventCounters.size(); ++i) {
    NvprobeEventCounter& out = counters[i];
    out = NvprobeEventCounter{};
    std::snprintf(out.label, sizeof(out.label), "%s", nvkit::nvprobe::kEventCounters[i].label);
    std::snprintf(out.value, sizeof(out.value), "%s", view.Field(i).text.c_str());
    out.enabled = view.Field(i).enabled ? 1 : 0;
  }
  // The result reports only whether trace is enabled in the options; the counter records are
  // filled either way.
  return (driver.Options().traceFlags & nvkit::nvprobe::kTraceEnable) != 0 ? 1 : 0;
}

}  // extern "C"
