/*
 * Fills a chip type's run parameters from its type record and timing class and gives the run its
 * wait function. The wait can be shortened by an environment percentage. Also packs the
 * eight-digit password into four bytes.
 */
#include "usbwriter/run/run_parameters.h"

#include <string>

#include "platform/environment_number.h"
#include "platform/timing.h"
#include "usbwriter/chips/chip_tables.h"

namespace nvkit::usbwriter::run {

namespace {

// With no value, or a value of 100, waits stay full length. Otherwise each wait becomes
// ms*share/100, rounded down: at 40 percent, 500 ms becomes 200 ms, and 0 makes every wait zero.
std::function<void(uint32_t ms)> ToolDelay() {
  const auto percent = platform::EnvironmentNumber(kIspWaitPercentVariable, 0, 100);
  if (!percent || *percent == 100) return platform::Delay;
  return [share = *percent](uint32_t ms) { platform::Delay(ms * share / 100); };
}

}  // namespace

RunParameters ParametersFor(int chipType) {
  const chips::ChipTypeRecord& record = chips::ChipTypeRecordOf(chipType);
  const chips::TimingClass& timing = chips::TimingClassOf(record.timingClass);
  RunParameters parameters;
  parameters.chipType = chipType;
  parameters.blockWaitA = timing.blockWaitA;
  parameters.eraseStepWait = timing.eraseStepWait;
  parameters.blockWaitB = timing.blockWaitB;
  parameters.vendorId = chips::kMakerVendorId;
  parameters.productId = record.productId;
  parameters.delay = ToolDelay();
  return parameters;
}

// The fallback covers parameters built without ParametersFor, whose delay is empty.
void WaitFor(const RunParameters& parameters, uint32_t ms) {
  if (parameters.delay) {
    parameters.delay(ms);
  } else {
    platform::Delay(ms);
  }
}

bool PackPassword(const std::string& text, std::array<uint8_t, 4>& packed, std::string& problem) {
  constexpr std::size_t kDigits = 8;
  if (text.empty()) {
    problem = "Password should be entered!!";
    return false;
  }
  // Only the first eight characters are checked and packed; anything after them is ignored.
  if (text.size() < kDigits) {
    problem = "Password should be 8 characters!!";
    return false;
  }
  for (std::size_t i = 0; i < kDigits; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      problem = "Only 0 ~ 9 can be filled!!";
      return false;
    }
  }
  // "12345678" packs to 0x12 0x34 0x56 0x78.
  for (std::size_t k = 0; k < packed.size(); ++k)
    packed[k] = static_cast<uint8_t>((text[2 * k] - '0') * 16 + (text[2 * k + 1] - '0'));
  return true;
}

}  // namespace nvkit::usbwriter::run
