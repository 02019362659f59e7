/*
 * Loads the adapter's HID library from a path and binds seven functions by name. It marks itself
 * bound only when every one is found. Until then, every port call returns 0 or false, or does
 * nothing.
 */
#include "link/bound_hid_library.h"

#include <nvkit/build_config.h>

namespace nvkit::nvprobe51 {
namespace {

// Every report uses entry index 0, and output reports are given a time-out of 0.
constexpr uint32_t kEntryIndex = 0;
constexpr uint32_t kOutputTimeoutMs = 0;

}  // namespace

bool BoundHidLibrary::Load(const std::string& path) {
  // A reload starts unbound, so a failed second Load keeps no functions from the first.
  bound_ = false;
  functions_ = Functions{};
  if (!library_.Load(path)) {
    error_ = library_.Error();
    return false;
  }
  Functions bound;
  bool complete = true;
  // A missing name marks the set incomplete, but only the first missing name is kept in error_.
  // The lookups still run for every slot.
  auto bind = [&](auto& slot, const char* name) {
    slot = library_.Lookup<std::remove_reference_t<decltype(slot)>>(name);
    if (slot == nullptr) {
      if (complete) error_ = std::string("no function ") + name + " in " + path;
      complete = false;
    }
  };
  bind(bound.reportOut, "NVX_HIDReportOut");
  bind(bound.reportIn, "NVX_HIDReportIn");
  bind(bound.closeHid, "NVX_CloseHID");
  bind(bound.openWithId, "NVX_OpenHIDWithID");
  bind(bound.setCommtex, "NVX_SetCommtex_Status");
  bind(bound.commtexStatus, "NVX_Commtex_Status");
  bind(bound.claimCommtex, "NVX_ClaimCommtex");
  if (!complete) return false;
  functions_ = bound;
  bound_ = true;
  error_.clear();
  return true;
}

bool BoundHidLibrary::Open(uint16_t productId) {
  return bound_ && functions_.openWithId(NVKIT_ADAPTER_VID, productId) != 0;
}

void BoundHidLibrary::Close() {
  if (bound_) functions_.closeHid();
}

uint32_t BoundHidLibrary::ReportOut(const uint8_t* report, uint32_t length) {
  return bound_ ? functions_.reportOut(kEntryIndex, report, length, kOutputTimeoutMs) : 0;
}

uint32_t BoundHidLibrary::ReportIn(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
  return bound_ ? functions_.reportIn(kEntryIndex, buffer, length, timeoutMs) : 0;
}

bool BoundHidLibrary::ClaimBusy(uint32_t timeoutMs) {
  return bound_ && functions_.claimCommtex(timeoutMs) != 0;
}

void BoundHidLibrary::ReleaseBusy() {
  // Release writes status 0 through the library's set function.
  if (bound_) functions_.setCommtex(0);
}

}  // namespace nvkit::nvprobe51
