/*
 * Implements AdapterPort by forwarding each call to the NvxHidCtrlLib functions. Open uses the
 * build's vendor id with the given product id, reports travel on entry 0, and the busy flag is the
 * library's commtex, which is claimed with a time-out and released by setting its status to 0.
 */
#include "link/nvx_adapter_port.h"

#include <nvkit/build_config.h>
#include <nvkit/nvx_hid.h>

namespace nvkit::nvprobe {
namespace {

constexpr uint32_t kEntryIndex = 0;
constexpr uint32_t kOutputTimeoutMs = 0;

}  // namespace

bool NvxAdapterPort::Open(uint16_t productId) {
  return NVX_OpenHIDWithID(NVKIT_ADAPTER_VID, productId) != 0;
}

std::string NvxAdapterPort::OpenError() const {
  // The first call, with no buffer, gives the text length. The second fills the string, and the
  // size passed counts the terminating zero that std::string keeps behind its data.
  std::string text(NVX_GetOpenError(nullptr, 0), '\0');
  NVX_GetOpenError(text.data(), static_cast<uint32_t>(text.size() + 1));
  return text;
}

void NvxAdapterPort::Close() {
  NVX_CloseHID();
}

uint32_t NvxAdapterPort::ReportOut(const uint8_t* report, uint32_t length) {
  return NVX_HIDReportOut(kEntryIndex, report, length, kOutputTimeoutMs);
}

uint32_t NvxAdapterPort::ReportIn(uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
  return NVX_HIDReportIn(kEntryIndex, buffer, length, timeoutMs);
}

bool NvxAdapterPort::ClaimBusy(uint32_t timeoutMs) {
  return NVX_ClaimCommtex(timeoutMs) != 0;
}

void NvxAdapterPort::ReleaseBusy() {
  NVX_SetCommtex_Status(0);
}

}  // namespace nvkit::nvprobe
