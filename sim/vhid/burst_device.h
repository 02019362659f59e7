// A device for long replies: an output report whose first payload byte is n is answered with n
// input reports. Payload byte j of the k-th report sent since power-on is StreamByte(64 * k + j),
// so a reader can tell which reports, and which bytes, it got.
#pragma once

#include "sim/vhid/device_model.h"

namespace nvkit::sim {

class BurstDevice : public DeviceModel {
 public:
  explicit BurstDevice(DeviceDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

  static uint8_t StreamByte(std::size_t position) { return static_cast<uint8_t>(position % 251); }

  DeviceDescriptor Descriptor() const override { return descriptor_; }
  void Attach(InputReportSink& inputs) override { inputs_ = &inputs; }
  void OnOutputReport(std::span<const uint8_t> report) override {
    const std::size_t count = report.size() > 1 ? report[1] : 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::vector<uint8_t> input(descriptor_.inputReportLength, 0);
      for (std::size_t j = 1; j < input.size(); ++j) input[j] = StreamByte(64 * sent_ + j - 1);
      ++sent_;
      inputs_->Send(input);
    }
  }
  bool OnSetFeature(std::span<const uint8_t>) override { return false; }
  std::optional<std::vector<uint8_t>> OnGetFeature(uint8_t) override { return std::nullopt; }
  void Reset() override { sent_ = 0; }

 private:
  DeviceDescriptor descriptor_;
  InputReportSink* inputs_ = nullptr;
  std::size_t sent_ = 0;
};

}  // namespace nvkit::sim
