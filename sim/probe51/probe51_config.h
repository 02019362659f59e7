// What the simulated NV-Probe with an NVE500 8051 target presents: USB identity, firmware and
// hardware versions, and the chip's identity codes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "nvkit/build_config.h"

namespace nvkit::sim {

struct Probe51Config {
  uint16_t vendorId = NVKIT_ADAPTER_VID;
  uint16_t productId = 0x5700;  // the 8051 driver looks for 0x5700, then 0x5701
  std::string path = "nvprobe51-0";
  std::string serial = "NVP510001";
  uint16_t firmwareMajor = 1;
  uint8_t firmwareMinor = 0;
  uint8_t hardwareVersion = 1;
  // A standard part (customer code all zero) whose chip ID the chip tables list under 0x5120.
  uint32_t chipId = 0x5120;
  std::array<uint8_t, 16> customerCode{};
  // Answer Reset with the reset-failure status, as a chip that lost its connection does.
  bool failReset = false;
  // Refuse both erase commands with the failure status, as a chip whose erase fails does.
  bool failErase = false;
};

}  // namespace nvkit::sim
