/*
 * Builds a chip's flash as a byte vector from its variant record, seeds the protected reset words
 * so that an erased chip still checksums to the variant's blank sum, and offers erase, program and
 * sum operations over it. Every erase and program clips to the memory's end and skips the
 * protected prefix, so the reset words survive any ISP operation.
 */
#include "sim/isp/chip_memory.h"

#include <algorithm>

#include "sim/isp/chip_catalog.h"

namespace nvkit::sim::isp {

namespace {

constexpr uint8_t kErased = 0xFF;
constexpr uint32_t kOptionBytes = 8;

// The boot firmware keeps its reset words at the start of program memory: 8 words, 4 on the
// type whose host programs from word 4.
uint32_t ResetWordBytes(int chipType) {
  // The 32-bit types have no protected prefix, so every byte of their memory can be erased and
  // programmed.
  if (IsWideFamily(chipType)) return 0;
  return chipType == 6 ? 8 : 16;
}

// Reset words whose bytes make an erased chip report the variant's blank sum.
void PlaceResetWords(std::span<uint8_t> words, const FirmwareVariant& variant) {
  const uint32_t erasedBytes = variant.checksumLength - static_cast<uint32_t>(words.size());
  // The reset bytes must supply whatever blankSum still lacks after erasedBytes bytes of 0xFF,
  // taken modulo 65536.
  const uint32_t needed = (variant.blankSum - kErased * erasedBytes) & 0xFFFF;
  const uint32_t count = static_cast<uint32_t>(words.size());
  // Spreads the amount evenly. For example, with 16 reset bytes and needed = 291, each byte gets
  // 291 / 16 = 18 and the first 291 % 16 = 3 bytes get one more, so the bytes sum to 3 * 19 + 13 *
  // 18 = 291.
  for (uint32_t i = 0; i < count; ++i)
    words[i] = static_cast<uint8_t>(needed / count + (i < needed % count ? 1 : 0));
}

}  // namespace

bool HasOptionPage(int chipType) {
  return chipType == 8 || chipType == 12;
}

ChipMemory::ChipMemory(int chipType, int variant) {
  const FirmwareVariant& record = VariantRecord(variant);
  if (IsWideFamily(chipType)) {
    bytes_.assign(record.fileSize, kErased);
    mainEnd_ = record.fileSize;
    return;
  }
  // Program memory ends with the code-option bytes.
  bytes_.assign(2 * record.optionAddress + kOptionBytes, kErased);
  mainEnd_ = record.checksumLength;
  protectedBytes_ = ResetWordBytes(chipType);
  PlaceResetWords(std::span(bytes_).first(protectedBytes_), record);
  optionWindowSize_ = HasOptionPage(chipType) ? 2 * kOptionBytes : kOptionBytes;
  // The window always ends at the memory's end. With optionAddress 0x1FFC the memory is 0x4000
  // bytes, an 8-byte window starts at 0x3FF8 and a 16-byte one at 0x3FF0.
  optionWindowStart_ = 2 * record.optionAddress + kOptionBytes - optionWindowSize_;
}

std::span<uint8_t> ChipMemory::OptionWindow() {
  return std::span(bytes_).subspan(optionWindowStart_, optionWindowSize_);
}

std::span<const uint8_t> ChipMemory::OptionWindow() const {
  return std::span(bytes_).subspan(optionWindowStart_, optionWindowSize_);
}

uint8_t ChipMemory::SecurityByte() const {
  return bytes_[optionWindowStart_ + optionWindowSize_ - 2];
}

void ChipMemory::Fill(uint32_t from, uint32_t to, uint8_t value) {
  // This clamp keeps the reset words, and with them the blank sum, through every erase.
  from = std::max(from, protectedBytes_);
  to = std::min<uint32_t>(to, static_cast<uint32_t>(bytes_.size()));
  if (from < to) std::fill(bytes_.begin() + from, bytes_.begin() + to, value);
}

void ChipMemory::EraseMain() {
  Fill(0, mainEnd_, kErased);
}

bool ChipMemory::ErasePages(uint32_t wordAddress, uint32_t count) {
  const uint64_t from = 2ull * wordAddress;
  const uint64_t to = from + uint64_t{count} * kOptionPageBytes;
  if (count == 0 || to > bytes_.size()) return false;
  Fill(static_cast<uint32_t>(from), static_cast<uint32_t>(to), kErased);
  return true;
}

bool ChipMemory::EraseSectors(uint32_t byteAddress, uint32_t count) {
  // Rounds down to a sector boundary: byte address 0x1234 with count 2 erases 0x1000 up to 0x1800.
  const uint64_t from = byteAddress - byteAddress % kSectorBytes;
  const uint64_t to = from + uint64_t{count} * kSectorBytes;
  if (count == 0 || to > bytes_.size()) return false;
  Fill(static_cast<uint32_t>(from), static_cast<uint32_t>(to), kErased);
  return true;
}

void ChipMemory::Program(uint32_t byteAddress, std::span<const uint8_t> data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const uint64_t at = uint64_t{byteAddress} + i;
    if (at < protectedBytes_ || at >= bytes_.size()) continue;
    // AND only clears bits, so writing over unerased data leaves the combination of old and new
    // bits.
    bytes_[at] &= data[i];
  }
}

uint16_t ChipMemory::ByteSum(uint32_t from, uint32_t to) const {
  to = std::min<uint32_t>(to, static_cast<uint32_t>(bytes_.size()));
  uint32_t sum = 0;
  for (uint32_t at = from; at < to; ++at) sum += bytes_[at];
  return static_cast<uint16_t>(sum);
}

uint16_t ChipMemory::WordSum() const {
  uint32_t sum = 0;
  for (std::size_t at = 0; at + 1 < bytes_.size(); at += 2)
    sum += bytes_[at] | (bytes_[at + 1] << 8);
  return static_cast<uint16_t>(sum);
}

}  // namespace nvkit::sim::isp
