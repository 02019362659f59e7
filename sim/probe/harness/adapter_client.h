// The host side of the adapter protocol for tests and benches: command reports out, replies in,
// and the block transfers cut into reports the way the driver cuts them. Talks to a device
// opened on the virtual HID bus, so every report really crosses the bus.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "platform/hid/hid_device.h"

namespace nvkit::sim::harness {

using Payload = std::array<uint8_t, 64>;

enum class BlockMode { kThreeStep, kCombined };

inline void PrintTo(BlockMode mode, std::ostream* out) {
  *out << (mode == BlockMode::kCombined ? "combined" : "three-step");
}

// R0-R3, R9, SP, LR, PC, xPSR as RunCommand carries them.
struct CallRegisters {
  uint32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0, r9 = 0, sp = 0, lr = 0, pc = 0, xpsr = 0x01000000;
};

class AdapterClient {
 public:
  // The driver's reply time-out; tests of lost replies shorten it.
  static constexpr uint32_t kReplyTimeoutMs = 2000;

  explicit AdapterClient(std::unique_ptr<platform::hid::Device> device)
      : device_(std::move(device)) {}

  // One command report: `code` in bytes 0-1, `fields` from byte 2. True when 65 bytes went out.
  bool Send(uint16_t code, std::span<const uint8_t> fields = {});
  bool SendRaw(const Payload& payload);
  // `count` reply bytes, 64 payload bytes per input report, as the bridge library collects
  // them; nothing on time-out or failure.
  std::optional<std::vector<uint8_t>> Receive(size_t count, uint32_t timeoutMs);
  std::optional<std::vector<uint8_t>> Receive(size_t count) {
    return Receive(count, replyTimeoutMs_);
  }
  void SetReplyTimeout(uint32_t timeoutMs) { replyTimeoutMs_ = timeoutMs; }
  // A command with a status reply: true when the reply came and byte 0 is 1.
  bool Exchange(uint16_t code, std::span<const uint8_t> fields = {});
  // The raw status byte of a status reply, nothing when no reply came.
  std::optional<uint8_t> StatusByte(uint16_t code, std::span<const uint8_t> fields = {});

  bool ReadMemory(BlockMode mode, uint32_t address, std::span<uint8_t> out);
  bool WriteMemory(BlockMode mode, uint32_t address, std::span<const uint8_t> data);
  std::optional<std::vector<uint32_t>> ReadRegisters(uint8_t first, uint8_t count);
  bool WriteRegisters(uint8_t first, std::span<const uint32_t> values);
  // R0 after the routine, nothing when no reply came within `timeoutMs`.
  std::optional<uint32_t> RunCommand(const CallRegisters& call);
  std::optional<uint32_t> ReadWord(uint32_t address);
  bool WriteWord(uint32_t address, uint32_t value);
  // Polls the status query until the core reports halted; false if it still runs after
  // `timeoutMs` or a query fails.
  bool WaitHalted(uint32_t timeoutMs = 2000);

  // Reports this client has written and read since it was made.
  uint64_t ReportsSent() const { return reportsSent_; }
  uint64_t ReportsReceived() const { return reportsReceived_; }
  // True when no input report is waiting or arrives within `waitMs`: the device answered
  // exactly as often as it was asked.
  bool NoStrayReply(uint32_t waitMs = 100);

  platform::hid::Device& Device() { return *device_; }

 private:
  bool ReadThreeStep(uint32_t address, std::span<uint8_t> out);
  bool ReadCombined(uint32_t address, std::span<uint8_t> out);
  bool WriteThreeStep(uint32_t address, std::span<const uint8_t> data);
  bool WriteCombined(uint32_t address, std::span<const uint8_t> data);

  std::unique_ptr<platform::hid::Device> device_;
  uint32_t replyTimeoutMs_ = kReplyTimeoutMs;
  uint64_t reportsSent_ = 0;
  uint64_t reportsReceived_ = 0;
};

}  // namespace nvkit::sim::harness
