// The library's C exports: thin wrappers that keep every exception on this side of the ABI.
#include <nvkit/build_config.h>
#include <nvkit/nvx_hid.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "hidbridge/bridge_state.h"
#include "hidbridge/feature_reports.h"
#include "hidbridge/report_transfer.h"

namespace {

using nvkit::hidbridge::BridgeState;
using nvkit::hidbridge::DeviceEntry;
using nvkit::hidbridge::ReaderRecord;
using nvkit::hidbridge::ReportIn;
using nvkit::hidbridge::ReportOut;
using nvkit::hidbridge::ReportOutAsFeature;
using nvkit::hidbridge::SetFeatureById;
using nvkit::hidbridge::State;

// The product identifier NVX_OpenHID scans for.
constexpr uint16_t kOpenHidProductId = 0xFFFF;

// Runs the body and turns any exception into the failed value, so no exception crosses the C
// boundary.
template <typename Result, typename Body>
Result Guarded(Result failed, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return failed;
  }
}

uint8_t OpenMonitor(ReaderRecord& reader, uint32_t index) {
  BridgeState& state = State();
  // The reader's old monitor stops first, even when the new open then fails, so a failed open
  // leaves the reader idle.
  reader.StopMonitor();
  DeviceEntry entry;
  {
    std::lock_guard lock(state.mutex);
    const DeviceEntry* filled = state.table.Filled(index);
    // An index past the count, or an entry whose monitor the host has not enabled with
    // NVX_SetHIDMonitorEnable, gives 0.
    if (!filled || filled->monitorEnable == 0) return 0;
    // A copy is taken so the device can be bound and the thread started without holding the table
    // lock.
    entry = *filled;
  }
  if (!reader.Bind(entry.path, entry.inputReportLength)) return 0;
  return reader.StartMonitor() ? 1 : 0;
}

// Scans for the identifiers; on a match, reader record 1 takes the first device and the read
// handle is opened on it. A device that matched but cannot be opened is no adapter the caller
// can use: false, with the system's reason kept for NVX_GetLastOpenError.
bool OpenWithId(BridgeState& state, uint16_t vendorId, uint16_t productId) {
  std::string path;
  uint32_t inputLength = 0;
  {
    std::lock_guard lock(state.mutex);
    // This is cleared on every attempt, so NVX_GetLastOpenError reports only the latest open.
    state.lastOpenFailure.clear();
    if (!state.table.Scan(vendorId, productId)) return false;
    const DeviceEntry* first = state.table.Filled(0);
    // Opening claims the adapter for this process; a refusal names the holder.
    nvkit::platform::hid::OpenFailure failure;
    state.readHandle = nvkit::platform::hid::Open(first->path, &failure);
    if (!state.readHandle) {
      // A refusal that names a holder or carries a reason is described by the platform; otherwise
      // only the path is reported.
      state.lastOpenFailure = failure.InUse() || !failure.reason.empty()
                                  ? nvkit::platform::hid::DescribeOpenFailure(failure, "adapter")
                                  : "cannot open " + first->path;
      return false;
    }
    path = first->path;
    inputLength = first->inputReportLength;
  }
  // Reader record 1 is bound outside the lock, and its result is not used; success rests on the
  // read handle alone.
  state.reader1.Bind(path, inputLength);
  return true;
}

}  // namespace

extern "C" {

uint32_t NVX_GetHIDCount(void) {
  BridgeState& state = State();
  std::lock_guard lock(state.mutex);
  // Counts the matches from the last scan; this is 0 before any scan and after a close.
  return state.table.Count();
}

uint8_t NVX_OpenHID(void) {
  return Guarded<uint8_t>(0, [] {
    BridgeState& state = State();
    // Everything from a previous open, monitors included, is closed before the rescan.
    state.CloseAll();
    std::lock_guard lock(state.mutex);
    return state.table.Scan(NVKIT_ADAPTER_VID, kOpenHidProductId) ? 1 : 0;
  });
}

uint8_t NVX_CloseHID(void) {
  // Closing reports 1 even if an exception interrupts it.
  return Guarded<uint8_t>(1, [] {
    State().CloseAll();
    return 1;
  });
}

NvxHidInfo* NVX_GetHIDInfo(NvxHidInfo* info, uint32_t index) {
  BridgeState& state = State();
  std::lock_guard lock(state.mutex);
  const auto* entry = state.table.At(index);
  // Uses At rather than Filled, so any of the eight slots can be read; an unfilled slot gives
  // zeros.
  if (!info || !entry) return nullptr;
  *info = NvxHidInfo{entry->index,
                     entry->reserved2,
                     entry->monitorEnable,
                     entry->attributes.vendorId,
                     entry->attributes.productId,
                     entry->inputReportLength,
                     entry->outputReportLength,
                     entry->capabilities.featureReportByteLength};
  return info;
}

uint8_t NVX_OpenHIDMonitor1(uint32_t index) {
  return Guarded<uint8_t>(0, [index] { return OpenMonitor(State().reader1, index); });
}

uint8_t NVX_OpenHIDMonitor2(uint32_t index) {
  return Guarded<uint8_t>(0, [index] { return OpenMonitor(State().reader2, index); });
}

uint32_t NVX_HIDReportOut(uint32_t index, const uint8_t* data, uint32_t length,
                          uint32_t /*timeoutMs: the write is synchronous*/) {
  return Guarded<uint32_t>(0, [&] { return ReportOut(State(), index, data, length); });
}

uint8_t NVX_CloseHIDMonitor1(void) {
  return Guarded<uint8_t>(1, [] {
    State().reader1.StopMonitor();
    return 1;
  });
}

uint8_t NVX_CloseHIDMonitor2(void) {
  return Guarded<uint8_t>(1, [] {
    State().reader2.StopMonitor();
    return 1;
  });
}

uint8_t NVX_OpenHIDWithID(uint16_t vendorId, uint16_t productId) {
  return Guarded<uint8_t>(0, [&] {
    BridgeState& state = State();
    state.CloseAll();
    return OpenWithId(state, vendorId, productId) ? 1 : 0;
  });
}

uint8_t NVX_ToRegisterHwnd(HWND window) {
  // Both reader records load this window as they forward each report, so a null window makes them
  // drop reports, and the call then returns 0.
  State().window.store(window);
  return window ? 1 : 0;
}

uint32_t NVX_HIDReportIn(uint32_t index, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
  return Guarded<uint32_t>(0, [&] { return ReportIn(State(), index, buffer, length, timeoutMs); });
}

uint8_t NVX_HIDSetFeature(uint16_t vendorId, uint16_t productId, const uint8_t* report) {
  return Guarded<uint8_t>(0, [&] { return SetFeatureById(vendorId, productId, report) ? 1 : 0; });
}

uint32_t NVX_HIDReportOutSetFeature(uint32_t index, const uint8_t* data, uint32_t length) {
  return Guarded<uint32_t>(0, [&] { return ReportOutAsFeature(State(), index, data, length); });
}

uint8_t NVX_SetCommtex_Status(uint32_t value) {
  // Only the low byte is kept, so a value of 0x100 clears the flag and returns 0.
  return State().busy.Set(value);
}

uint8_t NVX_Commtex_Status(void) {
  // Any nonzero value reads as 1.
  return State().busy.IsSet() ? 1 : 0;
}

uint8_t NVX_ClaimCommtex(uint32_t timeoutMs) {
  // A timeout returns 0 and leaves the flag untouched.
  return Guarded<uint8_t>(0, [timeoutMs] { return State().busy.Claim(timeoutMs) ? 1 : 0; });
}

uint8_t NVX_SetHIDMonitorEnable(uint32_t index, uint32_t enable) {
  BridgeState& state = State();
  std::lock_guard lock(state.mutex);
  auto* entry = state.table.At(index);
  if (!entry) return 0;
  // Any nonzero value enables the monitor; the setting takes effect at the next
  // NVX_OpenHIDMonitor1 or NVX_OpenHIDMonitor2 call for that index.
  entry->monitorEnable = enable;
  return 1;
}

uint32_t NVX_GetLastOpenError(char* text, uint32_t size) {
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    if (!text || size == 0) return 0;
    BridgeState& state = State();
    std::lock_guard lock(state.mutex);
    // The copy is cut to size - 1 bytes to leave room for the terminator; for example, size 8 and
    // a 20-character reason copy 7 bytes and return 7.
    const std::size_t length = std::min<std::size_t>(state.lastOpenFailure.size(), size - 1);
    std::memcpy(text, state.lastOpenFailure.data(), length);
    text[length] = '\0';
    return static_cast<uint32_t>(length);
  });
}

}  // extern "C"
