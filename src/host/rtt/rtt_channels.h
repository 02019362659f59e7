// The RTT channels of a running target, through its memory: new bytes of the up channels (the
// read offsets then moved on, so a blocking target goes on), and bytes put into a down channel.
// Each memory access is an adapter exchange of its own, so a look at the up channels makes as
// few as it can: one read for every channel's offsets, one per channel for its bytes, and one
// write per channel that had any.
#pragma once

#include <cstdint>
#include <optional>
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
  bool ReadOffsets(BufferDescriptor& descriptor);
  bool ReadUpOffsets();
  bool ReadRing(const BufferDescriptor& d, std::string& out);
  bool TakeUp(BufferDescriptor& d, std::string& out);

  MemoryPort& memory_;
  ControlBlock block_;
};

}  // namespace nvkit::host::rtt
