// The flash of one simulated ISP chip, laid out from its variant record: program memory with the
// boot firmware's reset words at the start (never erased or written over ISP), the main area
// that chip erase clears, and for the 8-bit types the code-option bytes at their word address.
// Programming only clears bits, as flash does, so a write without an erase shows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nvkit::sim::isp {

inline constexpr uint32_t kOptionPageBytes = 512;  // erase unit of the option page
inline constexpr uint32_t kSectorBytes = 1024;     // erase unit of the 32-bit types

class ChipMemory {
 public:
  ChipMemory(int chipType, int variant);

  std::span<const uint8_t> Bytes() const { return bytes_; }
  // The code-option bytes the option commands read and write (8-bit types): the 8 option
  // bytes, or for the types with an option page the last 16 bytes of that page.
  std::span<uint8_t> OptionWindow();
  std::span<const uint8_t> OptionWindow() const;
  // Option byte 6, whose security bits lock the code options.
  uint8_t SecurityByte() const;

  // Chip erase of the main area (8-bit types).
  void EraseMain();
  // Erases `count` option-page-sized pages from a word address; false outside the memory.
  bool ErasePages(uint32_t wordAddress, uint32_t count);
  // Erases `count` sectors from a byte address (32-bit types); false outside the memory.
  bool EraseSectors(uint32_t byteAddress, uint32_t count);
  // Programs from a byte address; the reset words and bytes past the end are left alone.
  void Program(uint32_t byteAddress, std::span<const uint8_t> data);
  // Low 16 bits of the byte sum over [from, to) (clipped to the memory).
  uint16_t ByteSum(uint32_t from, uint32_t to) const;
  // Low 16 bits of the sum of all little-endian 16-bit words (the 32-bit types' checksum).
  uint16_t WordSum() const;
  // The main area's end: the checksum length of the 8-bit types, the whole memory otherwise.
  uint32_t MainEnd() const { return mainEnd_; }

 private:
  void Fill(uint32_t from, uint32_t to, uint8_t value);

  std::vector<uint8_t> bytes_;
  uint32_t protectedBytes_ = 0;
  uint32_t mainEnd_ = 0;
  uint32_t optionWindowStart_ = 0;
  uint32_t optionWindowSize_ = 0;
};

// Types whose code options live in a 512-byte option page the host erases and programs itself.
bool HasOptionPage(int chipType);

}  // namespace nvkit::sim::isp
