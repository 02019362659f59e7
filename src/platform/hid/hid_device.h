// HID device access: what enumeration shows of a device, and one opened device.
//
// Report buffers always start with the report-ID byte (0 for a device without report IDs), and
// report lengths count that byte, as Windows does: a 64-byte payload behind ID 0 is 65 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/device_claim.h"

namespace nvkit::platform::hid {

struct DeviceInfo {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t release = 0;
  std::string path;  // opens the device with Open()
  std::string serial;
  std::string manufacturer;
  std::string product;
  std::string instance;  // names the interface among equal devices (USB port and interface)
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  uint16_t inputReportLength = 0;  // 0: the device has no such report
  uint16_t outputReportLength = 0;
  uint16_t featureReportLength = 0;
  bool usesReportIds = false;
};

enum class ReadStatus : uint8_t {
  Ok,
  TimedOut,  // nothing arrived within the time-out
  Failed,    // the device is gone or the read failed
};

struct ReadResult {
  ReadStatus status = ReadStatus::Failed;
  std::size_t length = 0;  // bytes placed in the buffer, report-ID byte included
};

// One opened device. Contract: Read may run on one thread while Write or the feature calls run on
// another; calls of the same kind from several threads are serialised. Every call is bounded: Read
// by its time-out, the others by the backend's transfer time-out.
class Device {
 public:
  virtual ~Device() = default;
  // Sends one output report; returns the bytes written, 0 on failure.
  virtual std::size_t Write(std::span<const uint8_t> report) = 0;
  // Reads one input report into `buffer` (cut to its size). A time-out of 0 only takes a report
  // that is already waiting.
  virtual ReadResult Read(std::span<uint8_t> buffer, uint32_t timeoutMs) = 0;
  // Sends one feature report; true when the device accepted it.
  virtual bool SetFeature(std::span<const uint8_t> report) = 0;
  // Reads the feature report whose ID is `report[0]` into `report`; returns its length, 0 on
  // failure.
  virtual std::size_t GetFeature(std::span<uint8_t> report) = 0;
};

// The HID devices present, in the backend's enumeration order.
std::vector<DeviceInfo> Enumerate();
// Opens a device by the path enumeration gave, for exchange: the process holds the device until
// its last handle on it is closed (device_claim.h). Null when it cannot be opened, with the reason
// in `failure` when one is given (the system's reason and what to do about it, or the holder).
std::unique_ptr<Device> Open(const std::string& path, OpenFailure* failure = nullptr);

// The backend both functions use, chosen at each call: the virtual HID bus when the environment
// variable NV_VHID_SOCKET names its socket, else the system's hidraw devices.
inline constexpr const char* kVirtualBusVariable = "NV_VHID_SOCKET";

}  // namespace nvkit::platform::hid
