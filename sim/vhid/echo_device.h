// A trivial device for tests and benches: every output report comes straight back as one input
// report, and a feature report set is what the next get of that report ID returns.
#pragma once

#include "sim/vhid/device_model.h"

#include <map>

namespace nvkit::sim {

class EchoDevice : public DeviceModel {
 public:
  explicit EchoDevice(DeviceDescriptor descriptor);

  DeviceDescriptor Descriptor() const override;
  void Attach(InputReportSink& inputs) override;
  // Echoed as an input report of the input report length (cut or zero-filled).
  void OnOutputReport(std::span<const uint8_t> report) override;
  bool OnSetFeature(std::span<const uint8_t> report) override;
  // The last report set with that ID, or zeros of the feature report length.
  std::optional<std::vector<uint8_t>> OnGetFeature(uint8_t reportId) override;
  void Reset() override;

 private:
  DeviceDescriptor descriptor_;
  InputReportSink* inputs_ = nullptr;
  std::map<uint8_t, std::vector<uint8_t>> features_;
};

// A descriptor with the adapter's shape: 65-byte reports behind report ID 0, no feature report.
DeviceDescriptor EchoDescriptor(uint16_t vendorId, uint16_t productId, std::string path);

}  // namespace nvkit::sim
