/*
 * Plays a test script: the Expect calls queue steps in order, and each report from the host is
 * checked against the front step. A match pops that step and yields its replies or result, while a
 * mismatch is recorded as a surprise text and the step stays queued. mutex_ guards the steps, the
 * surprise list and the step number, so tests may read Surprises and Remaining from another
 * thread.
 */
#include "sim/vhid/scripted_device.h"

#include <algorithm>
#include <array>

namespace nvkit::sim {
namespace {

// Uppercase hex pairs separated by spaces, e.g. {0x01, 0xAB} gives "01 AB"; an empty span gives
// "(nothing)".
std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr std::array<char, 16> kDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  std::string text;
  for (const uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text.empty() ? "(nothing)" : text;
}

}  // namespace

ScriptedDevice::ScriptedDevice(DeviceDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

ScriptedDevice& ScriptedDevice::ExpectOutput(std::vector<uint8_t> report,
                                             std::vector<std::vector<uint8_t>> replies) {
  std::lock_guard lock(mutex_);
  steps_.push_back({Kind::Output, std::move(report), std::move(replies), true});
  return *this;
}

ScriptedDevice& ScriptedDevice::ExpectSetFeature(std::vector<uint8_t> report, bool accept) {
  std::lock_guard lock(mutex_);
  steps_.push_back({Kind::SetFeature, std::move(report), {}, accept});
  return *this;
}

ScriptedDevice& ScriptedDevice::ExpectGetFeature(uint8_t reportId, std::vector<uint8_t> answer) {
  std::lock_guard lock(mutex_);
  // The expected bytes are just the report ID, matching what OnGetFeature passes to Take, and the
  // answer is its single reply.
  steps_.push_back({Kind::GetFeature, {reportId}, {std::move(answer)}, true});
  return *this;
}

std::vector<std::string> ScriptedDevice::Surprises() const {
  std::lock_guard lock(mutex_);
  return surprises_;
}

std::size_t ScriptedDevice::Remaining() const {
  std::lock_guard lock(mutex_);
  return steps_.size();
}

void ScriptedDevice::OnOutputReport(std::span<const uint8_t> report) {
  const auto step = Take(Kind::Output, report);
  if (!step || !inputs_) return;
  // Replies go out through the sink in script order, during the call that handled the report.
  for (const auto& answer : step->answers) inputs_->Send(answer);
}

bool ScriptedDevice::OnSetFeature(std::span<const uint8_t> report) {
  const auto step = Take(Kind::SetFeature, report);
  // A report that does not match the front step is refused.
  return step && step->accept;
}

std::optional<std::vector<uint8_t>> ScriptedDevice::OnGetFeature(uint8_t reportId) {
  const std::array<uint8_t, 1> id{reportId};
  const auto step = Take(Kind::GetFeature, id);
  if (!step) return std::nullopt;
  return step->answers.front();
}

std::optional<ScriptedDevice::Step> ScriptedDevice::Take(Kind kind, std::span<const uint8_t> report) {
  static constexpr std::array<const char*, 3> kNames{"output", "set-feature", "get-feature"};
  std::lock_guard lock(mutex_);
  // Counts every report seen, matched or not, so surprise texts number the host's reports in
  // arrival order.
  ++stepNumber_;
  // kNames is indexed by Kind's underlying value.
  const auto name = [](Kind k) { return std::string(kNames[static_cast<std::size_t>(k)]); };
  const std::string got = name(kind) + " " + Hex(report);
  if (steps_.empty()) {
    surprises_.push_back("step " + std::to_string(stepNumber_) + ": nothing expected, got " + got);
    return std::nullopt;
  }
  Step step = steps_.front();
  const bool matches = step.kind == kind && std::ranges::equal(step.expected, report);
  // A mismatch leaves the step at the front, so the next report is still checked against it.
  if (!matches) {
    surprises_.push_back("step " + std::to_string(stepNumber_) + ": expected " + name(step.kind) +
                         " " + Hex(step.expected) + ", got " + got);
    return std::nullopt;
  }
  steps_.pop_front();
  return step;
}

std::vector<uint8_t> PaddedReport(std::size_t length, std::initializer_list<uint8_t> bytes) {
  // Never shorter than the given bytes: PaddedReport(65, {0, 1}) gives 65 bytes, and bytes beyond
  // length are all kept.
  std::vector<uint8_t> report(std::max(length, bytes.size()), 0);
  std::copy(bytes.begin(), bytes.end(), report.begin());
  return report;
}

}  // namespace nvkit::sim
