/*
 * Sends feature reports either to the first matching device that opens or to a device-table entry.
 * Each send uses a handle opened for that call alone.
 */
#include "hidbridge/feature_reports.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace nvkit::hidbridge {

bool SetFeatureById(uint16_t vendorId, uint16_t productId, const uint8_t* report) {
  if (!report) return false;
  for (const auto& device : platform::hid::Enumerate()) {
    if (device.vendorId != vendorId || device.productId != productId) continue;
    const auto handle = platform::hid::Open(device.path);
    if (!handle) continue;
    // The first device that opens decides the result; later matches are not tried.
    if (device.featureReportLength == 0) return false;
    return handle->SetFeature(std::span(report, device.featureReportLength));
  }
  return false;
}

uint32_t ReportOutAsFeature(BridgeState& state, uint32_t index, const uint8_t* data,
                            uint32_t length) {
  if (length == 0 || !data) return 0;
  std::string path;
  uint32_t featureLength = 0;
  {
    std::lock_guard lock(state.mutex);
    const DeviceEntry* entry = state.table.Filled(index);
    if (!entry) return 0;
    path = entry->path;
    featureLength = entry->capabilities.featureReportByteLength;
  }
  // The report ID takes one byte; for example, a feature length of 9 allows up to 8 data bytes,
  // and a length below 2 leaves no room at all.
  if (featureLength < 2 || length > featureLength - 1) return 0;
  const auto handle = platform::hid::Open(path);
  if (!handle) return 0;
  // Byte 0 stays 0 as the report ID, and any unused tail is zero-filled.
  std::vector<uint8_t> report(featureLength, 0);
  std::memcpy(report.data() + 1, data, length);
  return handle->SetFeature(report) ? length : 0;
}

}  // namespace nvkit::hidbridge
