// The NV-Probe's firmware for NVE500 8051 targets as a device on the virtual HID bus: it decodes
// each 64-byte command report (0x1F 0x73 commands and the 0xDE 0xCE information exchange),
// carries it out on the chip and answers as the adapter does. Unknown codes get the failure
// status; reports with neither prefix get no answer.
#pragma once

#include <memory>
#include <optional>
#include <thread>

#include "sim/mcs51/mcs51_target.h"
#include "sim/probe/command_log.h"
#include "sim/probe/reply_channel.h"
#include "sim/probe51/command_context51.h"
#include "sim/probe51/probe51_config.h"
#include "sim/vhid/device_model.h"

namespace nvkit::sim {

class Mcs51Probe : public DeviceModel {
 public:
  // `log` (may be null) gets one line per command; it must outlive the probe.
  Mcs51Probe(Probe51Config config, std::shared_ptr<mcs51::Mcs51Target> target,
             probe::CommandLog* log = nullptr);

  DeviceDescriptor Descriptor() const override;
  void Attach(InputReportSink& inputs) override;
  void OnOutputReport(std::span<const uint8_t> report) override;
  // The adapter has no feature reports.
  bool OnSetFeature(std::span<const uint8_t> report) override;
  std::optional<std::vector<uint8_t>> OnGetFeature(uint8_t reportId) override;
  // The probe's power-on state: not connected. The chip is untouched.
  void Reset() override;

 private:
  void Log(std::string_view line);

  Probe51Config config_;
  std::shared_ptr<mcs51::Mcs51Target> target_;
  probe::CommandLog* log_;
  probe51::Probe51State state_;
  std::optional<probe::ReplyChannel> reply_;
  // Last: joined before the chip and the reply channel it uses go.
  std::jthread worker_;
};

}  // namespace nvkit::sim
