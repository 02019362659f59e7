// The interface a simulated HID device implements to sit on the virtual HID bus.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nvkit::sim {

// What enumeration shows of a device. Report lengths include the report-ID byte, as Windows
// and hidapi count them (a 64-byte payload behind report ID 0 is 65).
struct DeviceDescriptor {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t release = 0x0100;
  std::string path;  // unique on the bus
  std::string serial;
  std::string manufacturer;
  std::string product;
  std::string instance;  // the interface's instance text
  uint16_t inputReportLength = 65;
  uint16_t outputReportLength = 65;
  uint16_t featureReportLength = 0;
  bool usesReportIds = false;
  // The top-level collection's usage (vendor-defined unless a model says otherwise).
  uint16_t usagePage = 0xFF00;
  uint16_t usage = 0x0001;
};

// Where a device puts its input reports (report-ID byte first). Thread-safe; never blocks.
class InputReportSink {
 public:
  virtual ~InputReportSink() = default;
  virtual void Send(std::span<const uint8_t> report) = 0;
};

// Contract: the bus calls every method of one device on that device's own worker thread, one at a
// time, in arrival order. A method may block for a bounded time (a firmware model running a
// routine on its target); reports from other clients wait meanwhile. Input reports may also be
// sent from the device's own threads at any time through the sink given to Attach.
class DeviceModel {
 public:
  virtual ~DeviceModel() = default;
  virtual DeviceDescriptor Descriptor() const = 0;
  // Called once before any report, with the sink for this device's input reports.
  virtual void Attach(InputReportSink& inputs) = 0;
  // One output report, report-ID byte first.
  virtual void OnOutputReport(std::span<const uint8_t> report) = 0;
  // SetFeature: report-ID byte first; false refuses it (the host sees a failed transfer).
  virtual bool OnSetFeature(std::span<const uint8_t> report) = 0;
  // GetFeature for `reportId`: the report, report-ID byte first, or nothing to refuse.
  virtual std::optional<std::vector<uint8_t>> OnGetFeature(uint8_t reportId) = 0;
  // Power-on state again (the bus resets a device when asked to, and on disconnect faults).
  virtual void Reset() = 0;
};

}  // namespace nvkit::sim
