// Turning download ranges into algorithms, sectors and pages: pure rules the flash engine
// carries out against the target.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "flash/flash_device.h"
#include "options/driver_options.h"

namespace nvkit::nvprobe {

// A download range as the engine consumes it.
struct DownloadRange {
  uint32_t start = 0;
  uint32_t length = 0;
  const uint8_t* data = nullptr;

  uint64_t End() const { return uint64_t{start} + length; }
  void Advance(uint32_t bytes) {
    start += bytes;
    length -= bytes;
    data += bytes;
  }
};

// FindAlgorithm results besides a table index.
inline constexpr int kNoAlgorithm = -1;
inline constexpr int kNoAlgorithmBelowNext = -2;  // none here, but one starts at nextStart
inline constexpr int kOverlappingAlgorithms = -3;

struct AlgorithmLookup {
  int result = kNoAlgorithm;
  uint32_t nextStart = 0xFFFFFFFF;
};

// The table entry responsible for `address`; the current one when it covers the address.
AlgorithmLookup FindAlgorithmFor(const DriverOptions& options, int current, uint32_t address);
bool EntryCovers(const FlashAlgoEntry& entry, uint32_t address);

struct SectorSpan {
  uint32_t address = 0;
  uint32_t size = 0;

  uint64_t End() const { return uint64_t{address} + size; }
  bool Contains(uint32_t a) const { return size != 0 && a >= address && a - address < size; }
};

// The sector holding `address` of a device whose algorithm starts at `algoStart` (address at or
// above it); `regions` valid entries of the sector list.
SectorSpan SectorAt(const FlashDevice& device, uint32_t regions, uint32_t algoStart,
                    uint32_t address);

// Pages assembled on the host: data is put into the page buffer and a page is handed to
// `program` (page address, byte count up to the last byte put) when full, when data leaves it,
// or on Flush. Bytes not put hold the erased value.
class PageAssembler {
 public:
  using Program = std::function<bool(uint32_t pageAddress, uint32_t fillEnd)>;

  void Reset(uint32_t algoStart, uint32_t pageSize, uint8_t erasedValue);
  // False when a page program failed.
  bool Put(uint32_t address, const uint8_t* data, uint32_t count, const Program& program);
  bool Flush(const Program& program);
  bool Pending() const { return fillEnd_ != 0; }
  const std::vector<uint8_t>& Buffer() const { return buffer_; }

 private:
  uint32_t algoStart_ = 0;
  uint32_t pageSize_ = 1;
  uint8_t erasedValue_ = 0xFF;
  uint32_t pageAddress_ = 0;
  uint32_t fillEnd_ = 0;  // 0: no page pending
  std::vector<uint8_t> buffer_;
};

// MSB-first CRC-32 (no reflection, no final XOR) continued from `crc`.
inline constexpr uint32_t kCrcInitial = 0xFFFFFFFF;
inline constexpr uint32_t kCrcPolynomial = 0x04C11DB7;
uint32_t Crc32MsbFirst(uint32_t crc, std::span<const uint8_t> data);

// What a sector holds after erasing it and programming the ranges into it.
std::vector<uint8_t> ExpectedContent(std::span<const DownloadRange> ranges,
                                     const SectorSpan& sector, uint8_t erasedValue);
// The ranges with every byte inside one of `spans` left out.
std::vector<DownloadRange> WithoutSpans(std::span<const DownloadRange> ranges,
                                        std::span<const SectorSpan> spans);

}  // namespace nvkit::nvprobe
