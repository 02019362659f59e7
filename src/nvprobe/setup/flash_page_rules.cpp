/*
 * Keeps the Flash Download page's rules apart from its window, editing the shared DriverOptions
 * record in place. The algorithm table is a fixed array whose first algoCount entries are in use,
 * and rows_ holds one display row per entry in the same order. Init, AddChosen and Remove change
 * both together. Erase mode and download functions are bits of flashOptions, and the RAM checks
 * show the alignment box before refusing.
 */
#include "setup/flash_page_rules.h"

#include <algorithm>
#include <functional>

#include "dialogs/common/number_entry.h"
#include "flash/device_description.h"
#include "setup/algorithm_texts.h"
#include "setup/option_bits.h"

namespace nvkit::nvprobe {

AlgorithmRow FlashPageRules::RowOf(const FlashAlgoEntry& entry, uint32_t deviceSize) const {
  return {entry.description, DeviceTypeText(entry.deviceType), FormatSize(deviceSize),
          AddressRangeText(entry.start, entry.size)};
}

void FlashPageRules::RemoveEntry(std::size_t index) {
  auto& table = options_.algorithms;
  // Later entries move down one slot through the end of the array, and the vacated last slot is
  // cleared.
  std::move(table.begin() + static_cast<std::ptrdiff_t>(index) + 1, table.end(),
            table.begin() + static_cast<std::ptrdiff_t>(index));
  table.back() = FlashAlgoEntry{};
}

void FlashPageRules::Init() {
  rows_.clear();
  options_.algoCount = 0;
  const bool packList = !host_.PackAlgorithms().empty();
  std::size_t index = 0;
  while (index < kMaxAlgorithms && !options_.algorithms[index].fileName.empty()) {
    FlashAlgoEntry& entry = options_.algorithms[index];
    // Without an IDE pack list, the stored path is cleared before AlgorithmPath builds the file's
    // path.
    if (!packList) entry.path.clear();
    std::string error;
    const std::optional<FlashDevice> device =
        LoadDeviceDescription(AlgorithmPath(options_, entry), error);
    if (!device) {
      RemoveEntry(index);  // the same index holds the next entry now
      continue;
    }
    entry.description = device->deviceName;
    // Description and type are taken afresh from the file, not kept from the stored entry.
    entry.deviceType = device->deviceType;
    rows_.push_back(RowOf(entry, device->deviceSize));
    ++options_.algoCount;
    ++index;
  }
}

EraseMode FlashPageRules::Erase() const {
  const uint32_t bits = options_.flashOptions & (kFlashErase | kFlashEraseFullChip);
  // Full chip needs both bits; kFlashErase alone means sectors, and the full-chip bit alone counts
  // as none.
  if (bits == (kFlashErase | kFlashEraseFullChip)) return EraseMode::kFullChip;
  if (bits == kFlashErase) return EraseMode::kSectors;
  return EraseMode::kNone;
}

void FlashPageRules::SetErase(EraseMode mode) {
  options_.flashOptions &= ~(kFlashErase | kFlashEraseFullChip);
  if (mode == EraseMode::kFullChip) options_.flashOptions |= kFlashErase | kFlashEraseFullChip;
  if (mode == EraseMode::kSectors) options_.flashOptions |= kFlashErase;
}

void FlashPageRules::SetFunction(uint32_t bit, bool on) {
  SetBits(options_.flashOptions, bit, on);
}

bool FlashPageRules::Aligned(uint32_t value) {
  if (value % 4 == 0) return true;
  boxes_.Show(kNotAlignedText, dialogs::kInvalidNumberCaption,
              platform::MB_OK | platform::MB_ICONERROR);
  return false;
}

bool FlashPageRules::CheckRamStart(uint32_t value) {
  return Aligned(value);
}

bool FlashPageRules::CheckRamSize(uint32_t value) {
  // Aligned(1) always fails, so a zero size shows the alignment box. 0x1000 passes and 0x1002 is
  // refused.
  if (value == 0) return Aligned(1);  // the same box as for a misaligned size
  return Aligned(value);
}

void FlashPageRules::SetEntryStart(int row, uint32_t start) {
  FlashAlgoEntry& entry = options_.algorithms[static_cast<std::size_t>(row)];
  entry.start = start;
  rows_[static_cast<std::size_t>(row)].rangeText = AddressRangeText(entry.start, entry.size);
}

void FlashPageRules::SetEntrySize(int row, uint32_t size) {
  FlashAlgoEntry& entry = options_.algorithms[static_cast<std::size_t>(row)];
  entry.size = size;
  rows_[static_cast<std::size_t>(row)].rangeText = AddressRangeText(entry.start, entry.size);
}

bool FlashPageRules::AddChosen(AlgorithmChooserRules& chooser) {
  if (!AddEnabled()) return false;
  const std::optional<FlashDevice> device = chooser.Accept(options_);
  if (!device) return false;
  // The chooser filled entry algoCount, so its row is built before the count grows to cover it.
  rows_.push_back(RowOf(options_.algorithms[options_.algoCount], device->deviceSize));
  ++options_.algoCount;
  return true;
}

void FlashPageRules::Remove(std::vector<int> rows) {
  // Sorting high to low and dropping duplicates keeps lower indices valid after each removal: rows
  // {1, 3, 1} become {3, 1}, and removing 3 first leaves row 1 on its entry.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (int row : rows) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) continue;
    RemoveEntry(static_cast<std::size_t>(row));
    rows_.erase(rows_.begin() + row);
    --options_.algoCount;
  }
}

}  // namespace nvkit::nvprobe
