/*
 * Pure helpers the flash engine uses to plan a download. FindAlgorithmFor picks the table entry
 * for an address, and SectorAt maps an address to its sector. PageAssembler gathers bytes into a
 * page buffer and hands each page to a program callback. ExpectedContent, WithoutSpans and
 * Crc32MsbFirst work out sector contents and checksums. PageAssembler holds the only state, and
 * Reset must come before Put so the page size and buffer are set.
 */
#include "flash/download_plan.h"

#include <algorithm>
#include <cstring>

namespace nvkit::nvprobe {

bool EntryCovers(const FlashAlgoEntry& entry, uint32_t address) {
  // Subtracting instead of adding start and size means the end cannot wrap: with start 0x08000000
  // and size 0x10000, 0x0800FFFF is covered and 0x08010000 is not.
  return address >= entry.start && address - entry.start < entry.size;
}

AlgorithmLookup FindAlgorithmFor(const DriverOptions& options, int current, uint32_t address) {
  AlgorithmLookup lookup;
  const std::size_t count = std::min<std::size_t>(options.algoCount, kMaxAlgorithms);
  // A current entry that covers the address is returned without a scan, so overlaps with it are
  // not reported.
  if (current >= 0 && static_cast<std::size_t>(current) < count &&
      EntryCovers(options.algorithms[static_cast<std::size_t>(current)], address)) {
    lookup.result = current;
    return lookup;
  }
  int hits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const FlashAlgoEntry& entry = options.algorithms[i];
    if (EntryCovers(entry, address)) {
      ++hits;
      lookup.result = static_cast<int>(i);
    } else if (hits == 0 && entry.start > address) {
      lookup.nextStart = std::min(lookup.nextStart, entry.start);
      lookup.result = kNoAlgorithmBelowNext;
    }
  }
  // Two or more covering entries override any index found.
  if (hits > 1) lookup.result = kOverlappingAlgorithms;
  return lookup;
}

SectorSpan SectorAt(const FlashDevice& device, uint32_t regions, uint32_t algoStart,
                    uint32_t address) {
  const uint32_t offset = address - algoStart;
  std::size_t region = 0;
  while (region + 1 < regions && offset >= device.sectors[region + 1].offset) ++region;
  const FlashSector& sector = device.sectors[region];
  const uint32_t index = (offset - sector.offset) / sector.size;
  return SectorSpan{algoStart + sector.offset + index * sector.size, sector.size};
}

void PageAssembler::Reset(uint32_t algoStart, uint32_t pageSize, uint8_t erasedValue) {
  algoStart_ = algoStart;
  // A page size of 0 becomes 1, so Put never divides by zero.
  pageSize_ = std::max(pageSize, 1u);
  erasedValue_ = erasedValue;
  fillEnd_ = 0;
  // The buffer is rounded up to 4 bytes, so 0x102 becomes 0x104.
  buffer_.assign((pageSize_ + 3) & ~3u, erasedValue_);
}

bool PageAssembler::Flush(const Program& program) {
  if (fillEnd_ == 0) return true;
  const uint32_t fillEnd = fillEnd_;
  // The pending state is cleared before calling program, so a failed program leaves no page
  // pending.
  fillEnd_ = 0;
  return program(pageAddress_, fillEnd);
}

bool PageAssembler::Put(uint32_t address, const uint8_t* data, uint32_t count,
                        const Program& program) {
  // A pending page is flushed when data falls outside it, and also on a count of 0.
  const bool leavesPage = address < pageAddress_ || address - pageAddress_ >= pageSize_;
  if (Pending() && (count == 0 || leavesPage) && !Flush(program)) return false;
  while (count > 0) {
    // Pages align to algoStart, not 0: with algoStart 0x08000000 and pages of 0x100, address
    // 0x08000130 is in page 0x08000100 at offset 0x30.
    const uint32_t page = algoStart_ + (address - algoStart_) / pageSize_ * pageSize_;
    const uint32_t offset = address - page;
    // Data running past the page stops at the page end, and the next loop pass starts the
    // following page.
    const uint32_t end =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{offset} + count, pageSize_));
    if (!Pending()) {
      // A new page: what no range fills keeps the erased value.
      std::fill(buffer_.begin(), buffer_.end(), erasedValue_);
      pageAddress_ = page;
    }
    std::memcpy(buffer_.data() + offset, data, end - offset);
    // fillEnd_ only grows, so a gap between two puts in one page is programmed with the erased
    // value.
    fillEnd_ = std::max(fillEnd_, end);
    // A full page is programmed at once.
    if (end == pageSize_ && !Flush(program)) return false;
    address += end - offset;
    data += end - offset;
    count -= end - offset;
  }
  return true;
}

uint32_t Crc32MsbFirst(uint32_t crc, std::span<const uint8_t> data) {
  for (const uint8_t byte : data) {
    crc ^= uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) {
      // Starting from kCrcInitial and feeding chunks in order continues one CRC across calls.
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ kCrcPolynomial : crc << 1;
    }
  }
  return crc;
}

std::vector<uint8_t> ExpectedContent(std::span<const DownloadRange> ranges,
                                     const SectorSpan& sector, uint8_t erasedValue) {
  // Starts as an erased sector, and each overlapping range is copied in, later ranges over earlier
  // ones.
  std::vector<uint8_t> content(sector.size, erasedValue);
  for (const DownloadRange& range : ranges) {
    // Clipped in 64 bits, so ranges that miss the sector give from >= to and are skipped.
    const uint64_t from = std::max<uint64_t>(range.start, sector.address);
    const uint64_t to = std::min(range.End(), sector.End());
    if (from >= to) continue;
    std::memcpy(content.data() + (from - sector.address), range.data + (from - range.start),
                to - from);
  }
  return content;
}

std::vector<DownloadRange> WithoutSpans(std::span<const DownloadRange> ranges,
                                        std::span<const SectorSpan> spans) {
  std::vector<DownloadRange> kept;
  for (DownloadRange range : ranges) {
    while (range.length > 0) {
      const auto inside = std::find_if(spans.begin(), spans.end(), [&](const SectorSpan& span) {
        return span.Contains(range.start);
      });
      if (inside != spans.end()) {
        // Skips the bytes inside the span, up to whichever ends first, the span or the range.
        range.Advance(static_cast<uint32_t>(std::min(inside->End(), range.End()) - range.start));
        continue;
      }
      // Up to the next span that starts inside the range.
      uint64_t end = range.End();
      for (const SectorSpan& span : spans) {
        // Cuts at the nearest span start ahead, so a range crossing spans becomes several kept
        // parts.
        if (span.address > range.start && span.address < end) end = span.address;
      }
      DownloadRange part = range;
      part.length = static_cast<uint32_t>(end - range.start);
      kept.push_back(part);
      range.Advance(part.length);
    }
  }
  return kept;
}

}  // namespace nvkit::nvprobe
