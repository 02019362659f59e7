// GDB's reads of flash while the target is halted: after every stop GDB reads the instructions
// around the PC again, a few bytes per packet, to find the frame and show the instruction. Flash
// does not change while the core is halted or steps, so the server keeps what it read, a line of
// one adapter read at a time. Anything that may change flash (a run, a write, a download, a
// monitor command) empties it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "gdbserver/flash_blocks.h"

namespace nvkit::host::gdb {

class CodeReadCache {
 public:
  // What one adapter memory read carries: a line costs one exchange, like a single word.
  static constexpr uint32_t kLineSize = 64;
  // Reads `length` bytes at `address` from the target; false when the driver refused.
  using TargetRead = std::function<bool(uint32_t address, uint8_t* data, uint32_t length)>;

  CodeReadCache(std::vector<FlashBlocks> flash, TargetRead read)
      : flash_(std::move(flash)), read_(std::move(read)) {}

  // Fills `data` from the kept lines, reading the missing ones; false when the range is not
  // wholly inside one flash region or a line could not be read (the caller reads the target).
  // A read longer than a line (a dump, a verify) is only answered when all its lines are kept:
  // the adapter carries a long read in fewer exchanges than line by line.
  bool Read(uint32_t address, std::span<uint8_t> data);
  void Invalidate() { lines_.clear(); }

 private:
  const FlashBlocks* RegionOf(uint32_t address, uint32_t length) const;
  bool AllKept(uint32_t address, std::size_t length) const;
  const std::array<uint8_t, kLineSize>* Line(const FlashBlocks& region, uint32_t lineAddress);

  std::vector<FlashBlocks> flash_;
  TargetRead read_;
  std::map<uint32_t, std::array<uint8_t, kLineSize>> lines_;
};

}  // namespace nvkit::host::gdb
