// The RTT channels of a running target, through its memory: new bytes of the up channels (the
// read offsets then moved on, so a blocking target goes on), and bytes put into a down channel.
// Each memory access is an adapter exchange, so a look at the up channels makes as few as it
// can: one read for every channel's offsets, the reads of each channel's bytes and one write per
// channel that had any, then the offsets for the next look, these in one batch the port may
// overlap.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtt/control_block.h"
#include "target/memory_port.h"

namespace nvkit::host::rtt {

class RttChannels {
 public:
  RttChannels(MemoryPort& memory, ControlBlock block) : memory_(memory), block_(std::move(block)) {}

  // Reads the control block at `address`; nothing when it is not one (not yet set up, or not
  // readable).
  static std::optional<ControlBlock> ReadControlBlock(MemoryPort& memory, uint32_t address);

  const ControlBlock& Block() const { return block_; }

  // The bytes written to each up channel since the last call, by channel (empty: none); nothing
  // when target memory could not be read or a descriptor holds offsets out of range.
  std::optional<std::vector<std::string>> ReadUp();
  // Puts what fits of `bytes` into down channel `channel`; the bytes taken, nothing on a failure.
  std::optional<std::size_t> WriteDown(std::size_t channel, std::string_view bytes);
  // True when the channel's target waits for the host while the buffer is full.
  bool Blocking(std::size_t channel) const {
    return channel < block_.up.size() && block_.up[channel].Mode() == BufferMode::kBlock;
  }

 private:
  struct OffsetsRange {
    uint32_t from = 0;
    uint32_t length = 0;
  };

  bool ReadOffsets(BufferDescriptor& descriptor);
  OffsetsRange UpOffsetsRange() const;
  void TakeUpOffsets(const OffsetsRange& range, std::span<const uint8_t> offsets);
  bool ReadUpOffsets();
  bool AnyUpBytes() const;
  static bool AddRingReads(const BufferDescriptor& d, std::string& raw,
                           std::vector<MemoryStep>& steps);

  MemoryPort& memory_;
  ControlBlock block_;
  // The up offsets were read behind the last look's accesses (they may be old by now).
  bool offsetsAhead_ = false;
};

}  // namespace nvkit::host::rtt
