// A scripted exchange for exact-sequence tests: the reports the host must send, in order, and
// what the device answers to each. Anything else is a surprise: recorded, and not answered (the
// host sees a time-out or a refused transfer). A test checks Surprises() and Remaining() at the
// end, so both an unexpected report and a missing one fail it.
//
// The bus owns the device; a test keeps a plain pointer and uses it while the bus lives. Steps
// may be added while the bus runs; all methods are thread-safe.
#pragma once

#include "sim/vhid/device_model.h"

#include <deque>
#include <mutex>
#include <string>

namespace nvkit::sim {

class ScriptedDevice : public DeviceModel {
 public:
  explicit ScriptedDevice(DeviceDescriptor descriptor);

  // The next output report must equal `report`; the device answers with `replies`.
  ScriptedDevice& ExpectOutput(std::vector<uint8_t> report,
                               std::vector<std::vector<uint8_t>> replies = {});
  // The next transfer must set this feature report; `accept` decides the host's result.
  ScriptedDevice& ExpectSetFeature(std::vector<uint8_t> report, bool accept = true);
  // The next transfer must get feature report `reportId`; the device answers `answer`.
  ScriptedDevice& ExpectGetFeature(uint8_t reportId, std::vector<uint8_t> answer);

  // One line per report that differed from the script, naming the step and both reports in hex.
  std::vector<std::string> Surprises() const;
  // Steps not reached yet.
  std::size_t Remaining() const;

  DeviceDescriptor Descriptor() const override { return descriptor_; }
  void Attach(InputReportSink& inputs) override { inputs_ = &inputs; }
  void OnOutputReport(std::span<const uint8_t> report) override;
  bool OnSetFeature(std::span<const uint8_t> report) override;
  std::optional<std::vector<uint8_t>> OnGetFeature(uint8_t reportId) override;
  void Reset() override {}

 private:
  enum class Kind : uint8_t { Output, SetFeature, GetFeature };
  struct Step {
    Kind kind;
    std::vector<uint8_t> expected;  // for GetFeature: the report ID alone
    std::vector<std::vector<uint8_t>> answers;
    bool accept = true;
  };

  // The next step if it is `kind` with `report`; otherwise records the surprise.
  std::optional<Step> Take(Kind kind, std::span<const uint8_t> report);

  DeviceDescriptor descriptor_;
  InputReportSink* inputs_ = nullptr;
  mutable std::mutex mutex_;
  std::deque<Step> steps_;
  std::size_t stepNumber_ = 0;
  std::vector<std::string> surprises_;
};

// A report of `length` bytes that starts with `bytes` and is zero after them.
std::vector<uint8_t> PaddedReport(std::size_t length, std::initializer_list<uint8_t> bytes);

}  // namespace nvkit::sim
