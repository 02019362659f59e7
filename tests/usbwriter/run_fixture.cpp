/*
 * Builds parameters for runs on the simulated bench and runs them. Parameters swaps the host's
 * waits for a no-op delay and packs the shipped password. Run opens the bench for the chip type
 * before programming.
 */
#include "usbwriter/run_fixture.h"

#include <gtest/gtest.h>

#include "usbwriter/chips/shipped_defaults.h"

namespace nvkit::test {

usbwriter::run::RunParameters RunFixture::Parameters(int chipType, std::vector<uint8_t> image) {
  usbwriter::run::RunParameters parameters = usbwriter::run::ParametersFor(chipType);
  parameters.image = std::move(image);
  // A no-op delay lets each programmed wait return at once, so a full run takes no wall time.
  parameters.delay = [](uint32_t) {};
  std::string problem;
  EXPECT_TRUE(usbwriter::run::PackPassword(usbwriter::chips::kShippedIspPassword,
                                           parameters.password, problem));
  return parameters;
}

usbwriter::run::RunResult RunFixture::Run(const usbwriter::run::RunParameters& parameters) {
  EXPECT_TRUE(bench_.Open(parameters.chipType));
  return usbwriter::run::RunProgramming(parameters, bench_.Transport(), reporter_);
}

}  // namespace nvkit::test
