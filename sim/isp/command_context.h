// What an ISP command handler works with, the request it handles, and the shape of a handler.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/isp/chip_catalog.h"
#include "sim/isp/chip_memory.h"
#include "sim/isp/chip_state.h"
#include "sim/isp/isp_chip_config.h"

namespace nvkit::sim::isp {

// The chip's facts, fixed when it is built.
struct ChipIdentity {
  int type = 0;
  const ChipFamily* record = nullptr;
  const FirmwareVariant* variant = nullptr;
  const BusyClass* timing = nullptr;
  std::array<uint8_t, 4> version{};
  std::array<uint8_t, 4> optionWord{};  // 32-bit types: option bytes B0-B3 at power-on
};

// The data bytes of one request report; fields are little-endian.
class Request {
 public:
  explicit Request(std::span<const uint8_t> data) : data_(data) {}
  uint8_t Code() const { return data_[0]; }
  uint8_t Sub() const { return data_[3]; }
  uint8_t Byte(std::size_t at) const { return at < data_.size() ? data_[at] : 0; }
  uint16_t U16(std::size_t at) const { return static_cast<uint16_t>(Byte(at) | Byte(at + 1) << 8); }
  uint32_t U32(std::size_t at) const { return U16(at) | uint32_t{U16(at + 2)} << 16; }
  std::span<const uint8_t> Data() const { return data_; }

 private:
  std::span<const uint8_t> data_;
};

struct CommandContext {
  const IspChipConfig& config;
  const ChipIdentity& identity;
  ChipState& state;
  ChipMemory& memory;
  std::array<uint8_t, 4>& optionWord;  // 32-bit types
  Clock::time_point now;

  // Reply: the request's echo, then `status` in bytes 4-7; the rest zero.
  void Answer(const Request& request, const Status& status);
  // Busy for `ms` when the timing model is on; the reply shows the busy pattern meanwhile.
  void StartBusy(uint32_t ms);
  // Acknowledges `request` and takes the next `blocks` reports as program data from `address`.
  void StartTransfer(const Request& request, uint32_t address, uint32_t blocks);
  bool Is32Bit() const { return IsWideFamily(identity.type); }
};

// Carries out one command and sets the reply; returns the log text (what was asked, outcome).
using CommandHandler = std::string (*)(CommandContext& context, const Request& request);

}  // namespace nvkit::sim::isp
