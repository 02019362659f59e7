// GDB's flash programming as it arrives (vFlashErase, vFlashWrite, vFlashDone) turned into the
// download the driver carries out: every erased range becomes one range of the erased value with
// the written bytes laid over it, so blocks GDB erased and did not write end up erased too.
// Pure: requests in, ranges out.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "gdbserver/flash_blocks.h"

namespace nvkit::host::gdb {

struct StagedRange {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

class FlashStaging {
 public:
  explicit FlashStaging(std::vector<FlashBlocks> regions) : regions_(std::move(regions)) {}

  // False (nothing recorded) unless the range lies in one flash region on its block bounds.
  bool Erase(uint32_t address, uint32_t length);
  // False (nothing recorded) unless the bytes lie in erased ranges.
  bool Write(uint32_t address, const std::string& bytes);
  bool Empty() const { return erased_.empty(); }
  // The erased ranges (merged where they touch) with the written bytes in them.
  std::vector<StagedRange> Ranges() const;
  void Clear();

 private:
  const FlashBlocks* RegionOf(uint32_t address, uint32_t length) const;
  bool IsErased(uint32_t address, uint32_t length) const;

  std::vector<FlashBlocks> regions_;
  std::map<uint32_t, uint64_t> erased_;  // start -> end (exclusive), merged
  std::vector<StagedRange> written_;     // in the order written; later writes win
};

}  // namespace nvkit::host::gdb
