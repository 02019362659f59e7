/*
 * Reads the FlashDevice record of an FLM file and checks its sector list. ReadFlashDevice finds
 * the symbol and the load segment at its address with a matching size, then passes a zero-padded
 * copy to Decode. Decode reads fields at fixed offsets through the file's Half and Word readers.
 * CheckSectorList walks entries up to the end marker, checking each against the one before it with
 * SectorFault.
 */
#include "flash/flash_device.h"

#include <fmt/format.h>

namespace nvkit::nvprobe {
namespace {

constexpr std::size_t kNameAt = 2;
constexpr std::size_t kNameSize = 128;
// 512 entries of 8 bytes starting at 160 end at 4256, the record size.
constexpr std::size_t kSectorsAt = 160;

FlashDevice Decode(const FlmFile& file, std::string_view record) {
  FlashDevice device;
  device.version = file.Half(record, 0);
  const std::string_view name = record.substr(kNameAt, kNameSize);
  // The name stops at the first NUL, or takes all 128 bytes when there is none.
  device.deviceName = std::string(name.substr(0, name.find('\0')));
  device.deviceType = file.Half(record, 130);
  device.deviceStart = file.Word(record, 132);
  device.deviceSize = file.Word(record, 136);
  device.pageSize = file.Word(record, 140);
  device.erasedValue = static_cast<uint8_t>(record[148]);
  device.programTimeout = std::max(file.Word(record, 152), 1u);
  device.eraseTimeout = std::max(file.Word(record, 156), 1u);
  for (std::size_t i = 0; i < kMaxSectorRegions; ++i) {
    device.sectors[i].size = file.Word(record, kSectorsAt + i * 8);
    device.sectors[i].offset = file.Word(record, kSectorsAt + i * 8 + 4);
  }
  return device;
}

// The check of one sector-list entry against the one before it; nullptr when it passes.
const char* SectorFault(const FlashDevice& device, std::size_t i) {
  const FlashSector& entry = device.sectors[i];
  if (entry.size == 0) return "Zero Size";
  if (i == 0 && entry.offset != 0) return "Address not Zero";
  if (uint64_t{entry.offset} + entry.size > device.deviceSize) return "Out of Range";
  if (i > 0) {
    const FlashSector& previous = device.sectors[i - 1];
    // previous.size is never 0 here, because the previous entry passed. After an entry of 0x4000
    // at 0, offset 0x10000 passes, 0x2000 overlaps and 0x6000 is misaligned.
    if (uint64_t{entry.offset} < uint64_t{previous.offset} + previous.size ||
        (entry.offset - previous.offset) % previous.size != 0) {
      return "Not Consistent";
    }
  }
  return nullptr;
}

}  // namespace

std::optional<FlashDevice> ReadFlashDevice(const FlmFile& file, std::string& error) {
  const FlmSymbol* symbol = file.FindSymbol("FlashDevice");
  if (symbol == nullptr) {
    error = "no FlashDevice symbol";
    return std::nullopt;
  }
  for (const FlmSegment& segment : file.Segments()) {
    // The symbol's size must match the segment's file size.
    if (segment.type != kSegmentLoad || segment.virtualAddress != symbol->value ||
        segment.fileSize != symbol->size) {
      continue;
    }
    const std::string_view bytes = file.BytesAt(segment.offset, kFlashDeviceRecordSize);
    if (bytes.size() != symbol->size) continue;
    std::string record(bytes);
    // Padding with zeros keeps Decode's fixed offsets inside the record.
    record.resize(kFlashDeviceRecordSize, '\0');
    return Decode(file, record);
  }
  error = fmt::format("no loadable segment holds the {}-byte FlashDevice record", symbol->size);
  return std::nullopt;
}

SectorListCheck CheckSectorList(const FlashDevice& device) {
  SectorListCheck check;
  std::size_t i = 0;
  for (; i < kMaxSectorRegions && !device.sectors[i].IsEnd(); ++i) {
    if (const char* fault = SectorFault(device, i)) {
      check.failure = fmt::format("Sector ({}): {}", i, fault);
      return check;
    }
  }
  // A list with no entries, or with 512 entries and no end marker, is reported as missing.
  if (i == 0 || i == kMaxSectorRegions) {
    check.failure = "Missing Flash Sectors Description.";
    return check;
  }
  check.regions = static_cast<uint32_t>(i);
  return check;
}

}  // namespace nvkit::nvprobe
