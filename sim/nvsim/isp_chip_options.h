// The ISP chips nvsim puts on the bus: "--device isp:MODEL" (repeatable, up to eight), each
// followed by its own options (--isp-serial, --isp-version, --isp-variant, --isp-password,
// --isp-options, --isp-security, --isp-image-out), which apply to the chip named before them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/isp/isp_chip_config.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace nvkit::sim::nvsim {

inline constexpr std::string_view kIspDevicePrefix = "isp:";
inline constexpr std::size_t kMaxIspChips = 8;

struct IspChipOptions {
  IspChipConfig config;
  std::string imageOut;  // written with the chip's memory and option bytes on exit
};

bool IsIspDevice(std::string_view device);
// Accepts "isp:MODEL" for a name of the chip-name table.
CLI::Validator IspDeviceValidator();
// Declares the per-chip options on `app` and, once parsing is complete, fills `chips` from
// every "--device isp:MODEL" in order with the options that follow it.
void AddIspChipOptions(CLI::App& app, std::vector<IspChipOptions>& chips);

}  // namespace nvkit::sim::nvsim
