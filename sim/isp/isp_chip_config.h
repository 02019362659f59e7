// What one simulated ISP chip presents: its model (a name of the chip-name table), USB identity,
// firmware version bytes, password, initial code options and whether erase and programming take
// the time of the chip's timing class.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::sim {

struct IspChipConfig {
  std::string model = "NVU101";
  std::string path = "isp-0";
  std::string serial = "ISP000001";
  // All four firmware version bytes; nothing: the chip type's expected bytes with variant 0.
  std::optional<std::array<uint8_t, 4>> version;
  // Replaces the variant byte of the version (byte 3 on the 8-bit types, byte 2 on the 32-bit).
  std::optional<uint8_t> variant;
  std::array<uint8_t, 4> password{};  // packed: two decimal digits per byte, first in the high half
  // 8-bit types: the code-option bytes the option commands see (8, or 16 on the types with an
  // option page); 32-bit types: option bytes B0-B3. Empty: erased (all 0xFF).
  std::vector<uint8_t> optionBytes;
  // 32-bit types: the code-security level CS0..CS3 placed in option bytes 2-3.
  std::optional<int> securityLevel;
  // Busy while erasing and programming, for the waits of the chip's timing class.
  bool timing = false;
  // A worn option area acknowledges code-option writes but keeps its bytes.
  bool wornOptionWord = false;
  // In the middle of a programming transfer, a report later than this after the previous one
  // ends the transfer and is taken as a command, so a host that gave up cannot lock the chip.
  std::chrono::milliseconds dataBlockLimit{1000};
};

// Eight decimal digits packed two per byte; nothing for any other text.
std::optional<std::array<uint8_t, 4>> PackPasswordDigits(std::string_view digits);
// A config for `model` with the shipped password; nothing when the model is not in the table.
std::optional<IspChipConfig> IspChipConfigFor(std::string_view model);

}  // namespace nvkit::sim
