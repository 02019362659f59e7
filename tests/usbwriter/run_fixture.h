// Programming runs against simulated chips on a private bus, with the host's waits skipped
// (the simulated chips take no time unless their timing model is on).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "usbwriter/isp_on_bus.h"
#include "usbwriter/recording_reporter.h"
#include "usbwriter/run/programming_worker.h"
#include "usbwriter/test_images.h"

namespace nvkit::test {

class RunFixture {
 public:
  RunFixture() : folder_(MakeTempFolder("usbwriter-run")) {}
  ~RunFixture() { std::filesystem::remove_all(folder_); }

  IspOnBus& Bench() { return bench_; }
  RecordingReporter& Reporter() { return reporter_; }
  const std::string& Folder() const { return folder_; }

  // Parameters of `chipType` with no waits and the shipped password.
  static usbwriter::run::RunParameters Parameters(int chipType, std::vector<uint8_t> image);
  // Searches the bus for `chipType` and runs; the search must find a device.
  usbwriter::run::RunResult Run(const usbwriter::run::RunParameters& parameters);

 private:
  std::string folder_;
  IspOnBus bench_;
  RecordingReporter reporter_;
};

}  // namespace nvkit::test
