/*
 * Answers every output report with one input report of the descriptor's input length and keeps the
 * last set feature report per report ID for later gets, which Reset forgets.
 */
#include "sim/vhid/echo_device.h"

#include <algorithm>

namespace nvkit::sim {

EchoDevice::EchoDevice(DeviceDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

DeviceDescriptor EchoDevice::Descriptor() const { return descriptor_; }

void EchoDevice::Attach(InputReportSink& inputs) { inputs_ = &inputs; }

void EchoDevice::OnOutputReport(std::span<const uint8_t> report) {
  if (!inputs_ || descriptor_.inputReportLength == 0) return;
  std::vector<uint8_t> echo(descriptor_.inputReportLength, 0);
  // Example with input length 65: a 10-byte report comes back as those bytes plus 55 zeros, and a
  // 70-byte one is cut to 65.
  std::copy_n(report.begin(), std::min(report.size(), echo.size()), echo.begin());
  inputs_->Send(echo);
}

bool EchoDevice::OnSetFeature(std::span<const uint8_t> report) {
  if (report.empty() || descriptor_.featureReportLength == 0) return false;
  // Stored whole under its first byte, neither cut nor padded to the feature report length.
  features_[report[0]].assign(report.begin(), report.end());
  return true;
}

std::optional<std::vector<uint8_t>> EchoDevice::OnGetFeature(uint8_t reportId) {
  if (descriptor_.featureReportLength == 0) return std::nullopt;
  const auto stored = features_.find(reportId);
  if (stored != features_.end()) return stored->second;
  // An ID never set reads as zeros of the feature length with the ID in byte 0.
  std::vector<uint8_t> report(descriptor_.featureReportLength, 0);
  report[0] = reportId;
  return report;
}

void EchoDevice::Reset() { features_.clear(); }

DeviceDescriptor EchoDescriptor(uint16_t vendorId, uint16_t productId, std::string path) {
  DeviceDescriptor descriptor;
  descriptor.vendorId = vendorId;
  descriptor.productId = productId;
  descriptor.path = std::move(path);
  descriptor.serial = "ECHO0001";
  descriptor.manufacturer = "NV Kit";
  descriptor.product = "Echo device";
  // instance reuses the path; the report lengths stay at DeviceDescriptor's defaults.
  descriptor.instance = descriptor.path;
  return descriptor;
}

}  // namespace nvkit::sim
