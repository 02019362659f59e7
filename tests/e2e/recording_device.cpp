/*
 * Wraps a device model so that each output report is copied into a list before the wrapped model
 * handles it, then turns that list back into adapter commands that tests can compare. Each stored
 * entry is the report without its first byte, the report ID, cut or zero-filled to 64 bytes.
 * Decoding reads a little-endian command code from bytes 0 and 1. Only memory reads and writes
 * also get a phase from byte 2 and, depending on that phase, an address from bytes 3 to 6 and a
 * word count from byte 3 or 7.
 */
#include "recording_device.h"

#include <fmt/format.h>

#include <algorithm>

namespace nvkit::e2e {
namespace {

constexpr uint8_t kPhaseStart = 0;
constexpr uint8_t kPhaseData = 1;
constexpr uint8_t kPhaseCombined = 3;
// Data bytes the first report of a combined write holds, after the eight bytes of code, phase,
// address and word count.
constexpr uint32_t kCombinedWriteFirst = 56;

uint32_t U32(const std::array<uint8_t, 64>& report, std::size_t at) {
  return static_cast<uint32_t>(report[at]) | (static_cast<uint32_t>(report[at + 1]) << 8) |
         (static_cast<uint32_t>(report[at + 2]) << 16) |
         (static_cast<uint32_t>(report[at + 3]) << 24);
}

SentCommand Decode(const std::array<uint8_t, 64>& report) {
  SentCommand command;
  command.code = static_cast<uint16_t>(report[0] | (report[1] << 8));
  if (command.code != kMemoryRead && command.code != kMemoryWrite) return command;
  command.phase = report[2];
  if (command.phase == kPhaseStart) command.address = U32(report, 3);
  if (command.phase == kPhaseData) command.words = report[3];
  if (command.phase == kPhaseCombined) {
    command.address = U32(report, 3);
    command.words = report[7];
  }
  return command;
}

// Continuation reports that follow a combined write's first report.
std::size_t Continuations(const SentCommand& command) {
  if (command.code != kMemoryWrite || command.phase != kPhaseCombined) return 0;
  const uint32_t bytes = (command.words == 0 ? 256 : command.words) * 4;
  // Example: 20 words are 80 bytes, 24 more than the first report holds, so one continuation
  // follows; a count of 0 means 256 words, 1024 bytes, and (968 + 63) / 64 gives 16.
  return bytes <= kCombinedWriteFirst ? 0 : (bytes - kCombinedWriteFirst + 63) / 64;
}

}  // namespace

void PrintTo(const SentCommand& command, std::ostream* out) {
  *out << fmt::format("{{0x{:04X} phase {} address 0x{:08X} words {}}}", command.code,
                      command.phase, command.address, command.words);
}

SentCommand CombinedRead(uint32_t address, uint32_t words) {
  return {kMemoryRead, kPhaseCombined, address, words};
}
SentCommand CombinedWrite(uint32_t address, uint32_t words) {
  return {kMemoryWrite, kPhaseCombined, address, words};
}
SentCommand StartAddress(uint16_t code, uint32_t address) {
  return {code, kPhaseStart, address, 0};
}
SentCommand StepData(uint16_t code, uint32_t words) {
  return {code, kPhaseData, 0, words};
}
SentCommand EndTransfer(uint16_t code) {
  return {code, 2, 0, 0};
}

void RecordingDevice::OnOutputReport(std::span<const uint8_t> report) {
  {
    std::lock_guard lock(mutex_);
    std::array<uint8_t, 64> payload{};
    if (!report.empty()) {
      // An empty report leaves an all-zero entry, so it still counts as one report when Commands
      // decodes the list.
      const auto body = report.subspan(1);  // behind the report ID
      std::copy_n(body.begin(), std::min(body.size(), payload.size()), payload.begin());
    }
    reports_.push_back(payload);
  }
  device_->OnOutputReport(report);
}

std::vector<SentCommand> RecordingDevice::Commands() const {
  std::lock_guard lock(mutex_);
  std::vector<SentCommand> commands;
  std::size_t skip = 0;
  // Each report decoded as a combined write sets skip, so its continuation reports are passed over
  // instead of being decoded as commands of their own.
  for (const auto& report : reports_) {
    if (skip > 0) {
      --skip;
      continue;
    }
    commands.push_back(Decode(report));
    skip = Continuations(commands.back());
  }
  return commands;
}

void RecordingDevice::Clear() {
  std::lock_guard lock(mutex_);
  reports_.clear();
}

}  // namespace nvkit::e2e
