#include "hidbridge/device_table.h"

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

}  // namespace

bool DeviceTable::Scan(uint16_t vendorId, uint16_t productId) {
  Clear();
  for (const auto& device : platform::hid::Enumerate()) {
    if (count_ == kCapacity) break;
    if (device.vendorId != vendorId || device.productId != productId) continue;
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
  return index < kCapacity ? &entries_[index] : nullptr;
}

const DeviceEntry* DeviceTable::Filled(uint32_t index) const {
  return index < count_ ? &entries_[index] : nullptr;
}

}  // namespace nvkit::hidbridge
