// The device table: the adapters found by the last scan, at most eight.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/hid/hid_device.h"

namespace nvkit::hidbridge {

// What the HID parser tells of a device's top-level collection.
struct HidCapabilities {
  uint16_t usage = 0;
  uint16_t usagePage = 0;
  uint16_t inputReportByteLength = 0;  // report-ID byte included
  uint16_t outputReportByteLength = 0;
  uint16_t featureReportByteLength = 0;
};

struct HidAttributes {
  uint32_t size = sizeof(HidAttributes);
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t versionNumber = 0;
};

struct DeviceEntry {
  uint32_t index = 0;
  uint32_t reserved1 = 0;
  uint32_t monitorEnable = 0;
  uint32_t reserved2 = 0;
  uint32_t inputReportLength = 0;
  uint32_t outputReportLength = 0;
  std::string path;
  HidCapabilities capabilities;
  HidAttributes attributes;
};

class DeviceTable {
 public:
  static constexpr uint32_t kCapacity = 8;

  // Empties the table and fills it with the present devices that carry both identifiers, in
  // enumeration order; matches beyond the eighth are ignored. True when at least one matched.
  bool Scan(uint16_t vendorId, uint16_t productId);
  void Clear();
  uint32_t Count() const { return count_; }
  // The entry at `index` (filled or not); null outside the table.
  DeviceEntry* At(uint32_t index);
  // A filled entry; null when `index` is not below the count.
  const DeviceEntry* Filled(uint32_t index) const;

 private:
  std::array<DeviceEntry, kCapacity> entries_{};
  uint32_t count_ = 0;
};

}  // namespace nvkit::hidbridge
