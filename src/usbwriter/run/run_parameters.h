// Everything a programming run reads: filled before the run starts and not changed during it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nvkit::usbwriter::rolling {
class RollingCodeLedger;
}

namespace nvkit::usbwriter::run {

struct RunParameters {
  int deviceMask = 1;  // bit i: program device i
  int chipType = 0;
  uint32_t blockWaitA = 0;  // milliseconds, from the chip type's timing class
  uint32_t eraseStepWait = 0;
  uint32_t blockWaitB = 0;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::array<uint8_t, 4> password{};  // packed decimal digits
  int codeSecurityLevel = 0;          // CS0..CS3, 32-bit types
  // The run buffer (8-bit types: the NVF image) or the 64-kilobyte image (32-bit types).
  std::vector<uint8_t> image;
  // One worker per device instead of one device after the other.
  bool parallel = false;
  // Gives each device its own rolling-code value when set; the ledger outlives the run.
  rolling::RollingCodeLedger* rollingCode = nullptr;
  // The tool's wait (Delay); replaceable where the chips take no time.
  std::function<void(uint32_t ms)> delay;
  // Once it holds true, no further device is started (the one in work is finished); may be null.
  const std::atomic<bool>* stop = nullptr;
};

// NVKIT_ISP_WAIT_PERCENT (0 to 100) shortens every wait of a programming run (the chip's erase
// and block waits, the pause between devices) to that share of its length. For simulated chips,
// which take no time unless nvsim models it (--usb-timing): the test suites set it. Real chips
// need every wait in full.
inline constexpr const char* kIspWaitPercentVariable = "NVKIT_ISP_WAIT_PERCENT";

// Parameters for `chipType` with the waits of its timing class, the maker's vendor identifier,
// the type's product identifier and the tool's Delay (shortened by NVKIT_ISP_WAIT_PERCENT).
RunParameters ParametersFor(int chipType);
// The run's wait: its delay function, or the tool's Delay.
void WaitFor(const RunParameters& parameters, uint32_t ms);
// Eight decimal digits as four bytes, two digits per byte, first digit in the high half; the
// message the tool shows otherwise ("Password should be entered!!", ...) in `problem`.
bool PackPassword(const std::string& text, std::array<uint8_t, 4>& packed, std::string& problem);

}  // namespace nvkit::usbwriter::run
