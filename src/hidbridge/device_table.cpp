/*
 * Fills the fixed table of up to eight matching HID devices from the platform enumeration. Each
 * entry takes a device's path, report lengths and identifiers, and its index is its slot.
 */
#include "hidbridge/device_table.h"

#include <nvkit/nvx_hid.h>

#include <cstdlib>

namespace nvkit::hidbridge {
namespace {

DeviceEntry EntryOf(const platform::hid::DeviceInfo& device, uint32_t index) {
  DeviceEntry entry;
  entry.index = index;
  entry.inputReportLength = device.inputReportLength;
  entry.outputReportLength = device.outputReportLength;
  entry.path = device.path;
  entry.capabilities = {device.usage, device.usagePage, device.inputReportLength,
                        device.outputReportLength, device.featureReportLength};
  entry.attributes.vendorId = device.vendorId;
  entry.attributes.productId = device.productId;
  entry.attributes.versionNumber = device.release;
  return entry;
}

// The serial the host chose, or "" for any adapter.
std::string ChosenSerial() {
  const char* serial = std::getenv(NVX_HID_SERIAL_VARIABLE);
  // An unset variable means no filter, and so does a set but empty one, since Scan skips the
  // serial check when the serial is empty.
  return serial != nullptr ? serial : "";
}

}  // namespace

bool DeviceTable::Scan(uint16_t vendorId, uint16_t productId) {
  Clear();
  const std::string serial = ChosenSerial();
  for (const auto& device : platform::hid::Enumerate()) {
    // The check comes before matching, so the loop ends as soon as the table is full.
    if (count_ == kCapacity) break;
    if (device.vendorId != vendorId || device.productId != productId) continue;
    if (!serial.empty() && device.serial != serial) continue;
    entries_[count_] = EntryOf(device, count_);
    ++count_;
  }
  return count_ >= 1;
}

void DeviceTable::Clear() {
  entries_ = {};
  count_ = 0;
}

DeviceEntry* DeviceTable::At(uint32_t index) {
  // At also hands out slots past the count, so callers can read or write an unfilled entry.
  return index < kCapacity ? &entries_[index] : nullptr;
}

const DeviceEntry* DeviceTable::Filled(uint32_t index) const {
  return index < count_ ? &entries_[index] : nullptr;
}

}  // namespace nvkit::hidbridge
