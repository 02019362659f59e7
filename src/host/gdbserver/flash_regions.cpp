/*
 * Builds the flash map GDB sees from the driver's options. For each algorithm-table entry it reads
 * the flash algorithm file, turns its sector list into block runs clipped to the entry's range,
 * then sorts all runs by start and drops any that overlap an earlier one. An entry whose algorithm
 * cannot be read adds a line to `problems`, and so does each dropped overlap.
 */
#include "gdbserver/flash_regions.h"

#include <fmt/format.h>

#include <algorithm>

#include "flash/flash_device.h"
#include "flash/flash_loader.h"
#include "options/options_string.h"

namespace nvkit::host::gdb {
namespace {

// One block run per sector-list region, clipped to the table entry's range.
void AddSectorRegions(const nvprobe::FlashAlgoEntry& entry, const nvprobe::FlashDevice& device,
                      std::vector<FlashBlocks>& regions) {
  const uint64_t entryEnd = uint64_t{entry.start} + entry.size;
  // The sector list ends at its last element or at the first end marker, whichever comes first.
  for (std::size_t n = 0; n < device.sectors.size() && !device.sectors[n].IsEnd(); ++n) {
    const nvprobe::FlashSector& sector = device.sectors[n];
    const bool last = n + 1 == device.sectors.size() || device.sectors[n + 1].IsEnd();
    // A run ends where the next run's offset begins, and the last run ends at the device size:
    // offsets 0 and 0x10000 with device size 0x40000 give runs 0 to 0x10000 and 0x10000 to
    // 0x40000.
    const uint64_t offsetEnd = last ? device.deviceSize : device.sectors[n + 1].offset;
    const uint64_t start = uint64_t{entry.start} + sector.offset;
    const uint64_t end = std::min(uint64_t{entry.start} + offsetEnd, entryEnd);
    // Runs with no block size, or clipped away entirely by the entry's end, are skipped.
    if (sector.size == 0 || start >= end) continue;
    regions.push_back(FlashBlocks{static_cast<uint32_t>(start), static_cast<uint32_t>(end - start),
                                  sector.size, device.erasedValue});
  }
}

// Table entries that overlap an earlier one cannot both be programmed; the first one holds.
std::vector<FlashBlocks> WithoutOverlaps(std::vector<FlashBlocks> sorted,
                                         std::vector<std::string>& problems) {
  std::vector<FlashBlocks> kept;
  // The end of the last kept region; since the input is sorted by start, a region starting before
  // it overlaps a kept one.
  uint64_t end = 0;
  for (const FlashBlocks& region : sorted) {
    if (!kept.empty() && region.start < end) {
      problems.push_back(
          fmt::format("the flash range at 0x{:08X} overlaps another; left out", region.start));
      continue;
    }
    kept.push_back(region);
    end = uint64_t{region.start} + region.length;
  }
  return kept;
}

}  // namespace

std::vector<FlashBlocks> FlashRegionsOf(const std::string& driverPath,
                                        const std::string& optionsText,
                                        std::vector<std::string>& problems) {
  const nvprobe::DriverOptions options = nvprobe::ParseOptions(driverPath, optionsText, nullptr);
  std::vector<FlashBlocks> regions;
  // Bounded both by the declared count and by the number of entries actually parsed.
  for (uint16_t n = 0; n < options.algoCount && n < options.algorithms.size(); ++n) {
    const nvprobe::FlashAlgoEntry& entry = options.algorithms[n];
    const std::string path = nvprobe::AlgorithmPath(options, entry);
    std::string error;
    const auto file = nvprobe::ReadFlmFile(path, error);
    const auto device = file ? nvprobe::ReadFlashDevice(*file, error) : std::nullopt;
    if (!device) {
      problems.push_back(fmt::format("the flash algorithm {} cannot be read: {}", path, error));
      continue;
    }
    AddSectorRegions(entry, *device, regions);
  }
  std::sort(regions.begin(), regions.end(),
            [](const FlashBlocks& a, const FlashBlocks& b) { return a.start < b.start; });
  return WithoutOverlaps(std::move(regions), problems);
}

}  // namespace nvkit::host::gdb
