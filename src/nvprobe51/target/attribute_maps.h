// Attribute words per memory slot: 65,536 16-bit words each, created zeroed on first use. The
// IDE keeps pointers into them, so a map stays where it is until all are freed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace nvkit::nvprobe51 {

inline constexpr uint16_t kAttrKept = 0x8000 | 0x2000 | 0x0007;
inline constexpr uint16_t kAttrBreakEnabled = 0x0008;
inline constexpr uint16_t kAttrBreakDisabled = 0x0040;
inline constexpr uint16_t kAttrBreakReported = 0x0010;
inline constexpr uint16_t kAttrBreakBits = kAttrBreakEnabled | kAttrBreakDisabled;
inline constexpr uint16_t kAttrCode = 3;
inline constexpr uint16_t kAttrDataOrXdata = 6;

class AttributeMaps {
 public:
  using Map = std::array<uint16_t, 0x10000>;

  // The word of `address` (slot by space and bank, index by its low 16 bits); null without a map.
  uint16_t* Find(uint32_t address);
  // The same, creating the slot's map.
  uint16_t* Create(uint32_t address);
  // Sets value v on `count` words from `address`: keeps the kept bits and ORs in v.
  void SetAttribute(uint32_t address, uint32_t count, uint16_t value);
  // The maps made at connect: code bank 0, xdata bank 0 and data/idata.
  void PrepareForConnect();
  void FreeAll();

 private:
  std::mutex mutex_;
  std::map<uint32_t, std::unique_ptr<Map>> maps_;
};

}  // namespace nvkit::nvprobe51
