// The ISP tool's own HID transport: finds up to eight chips by vendor and product identifier,
// keeps them in a device table, and moves one feature report at a time to or from the selected
// one. Every report opens and closes the device, so a chip that re-enumerates between reports is
// still reached by its path.
//
// Contract: one object per tool; the search runs on the user-interface thread, the transfers on
// the programming worker, never at the same time (the workflow guarantees it, there are no
// locks). Every transfer is bounded by the platform's transfer time-out. Nothing here shows a
// message.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "usbwriter/transport/feature_channel.h"

namespace nvkit::platform::hid {
class Device;
}

namespace nvkit::usbwriter::transport {

inline constexpr int kMaxDevices = 8;
inline constexpr int kMaxReportLength = 65;
inline constexpr int32_t kSearchFailed = static_cast<int32_t>(0x80004005);  // E_FAIL

// One accepted device, in discovery order.
struct DeviceRecord {
  int index = 0;
  std::string devicePath;
  std::string instance;  // the name the device is listed under
  std::string serial;
  uint16_t featureReportByteLength = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t versionNumber = 0;
};

class HidTransport final : public FeatureChannel {
 public:
  // The feature report length: `dataBytes` plus the report-ID byte (initially 9).
  void Set_Feature_Size(int dataBytes);
  int FeatureReportLength() const override { return featureReportLength_; }

  // Remembers the identifiers and searches; 0 when a device was accepted, kSearchFailed else.
  int Open_HID(uint16_t vendorId, uint16_t productId);
  // One search: empties the table and fills it with the matching devices whose feature report
  // has the set length behind report ID 0, at most eight.
  int NVX_Find_HID(uint16_t vendorId, uint16_t productId);
  int HID_Count() const { return count_; }
  // The instance string of device `index`; false when the index is not below the count.
  bool HID_Name(int index, std::string& name) const;
  // An index that is not below the count selects device 0.
  void Select_HID(int index);
  int Selected() const { return current_; }
  const DeviceRecord* Device(int index) const;
  // Holds the selected device for this process until Release_HID: another program's open fails
  // at once, this process's own reports share the hold. Empty when held, else why not
  // ("device in use by another program (pid N)").
  std::string Claim_HID();
  void Release_HID() { held_.reset(); }

  // Sends one feature report: report ID 0 and up to length-1 bytes of `data`; the rest of the
  // report is what the transfer buffer last held.
  bool Set_Feature(std::span<const uint8_t> data) override;
  // Reads one feature report and hands its first `output.size()` data bytes (at most length-1).
  bool Get_Feature(std::span<uint8_t> output) override;

 private:
  std::array<DeviceRecord, kMaxDevices> devices_{};
  int count_ = 0;
  int current_ = 0;
  int featureReportLength_ = 9;
  uint16_t vendorId_ = 0;
  uint16_t productId_ = 0;
  std::array<uint8_t, kMaxReportLength> buffer_{};
  std::shared_ptr<platform::hid::Device> held_;
};

}  // namespace nvkit::usbwriter::transport
