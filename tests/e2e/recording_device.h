// A device model that records every output report before handing it to the real one, so a test
// that got its reply knows the report is in the record. The record is decoded into adapter
// commands: continuation reports of combined writes are folded into their command.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "sim/vhid/device_model.h"

namespace nvkit::e2e {

// One adapter command as sent: code, phase of memory transfers (else 0), and for block
// transfers the address and word count fields.
struct SentCommand {
  uint16_t code = 0;
  uint8_t phase = 0;
  uint32_t address = 0;  // phase 0 and 3
  uint32_t words = 0;    // phase 1 (byte 3) and 3 (byte 7; 0 stands for 256 in writes)

  bool operator==(const SentCommand&) const = default;
};

void PrintTo(const SentCommand& command, std::ostream* out);

// Command builders for expectations.
SentCommand CombinedRead(uint32_t address, uint32_t words);
SentCommand CombinedWrite(uint32_t address, uint32_t words);
SentCommand StartAddress(uint16_t code, uint32_t address);
SentCommand StepData(uint16_t code, uint32_t words);
SentCommand EndTransfer(uint16_t code);

inline constexpr uint16_t kMemoryRead = 0x0006;
inline constexpr uint16_t kMemoryWrite = 0x8006;

class RecordingDevice final : public sim::DeviceModel {
 public:
  explicit RecordingDevice(std::unique_ptr<sim::DeviceModel> device) : device_(std::move(device)) {}

  sim::DeviceDescriptor Descriptor() const override { return device_->Descriptor(); }
  void Attach(sim::InputReportSink& inputs) override { device_->Attach(inputs); }
  void OnOutputReport(std::span<const uint8_t> report) override;
  bool OnSetFeature(std::span<const uint8_t> report) override {
    return device_->OnSetFeature(report);
  }
  std::optional<std::vector<uint8_t>> OnGetFeature(uint8_t reportId) override {
    return device_->OnGetFeature(reportId);
  }
  void Reset() override { device_->Reset(); }

  // The commands since the last Clear.
  std::vector<SentCommand> Commands() const;
  void Clear();

 private:
  std::unique_ptr<sim::DeviceModel> device_;
  mutable std::mutex mutex_;
  std::vector<std::array<uint8_t, 64>> reports_;
};

}  // namespace nvkit::e2e
