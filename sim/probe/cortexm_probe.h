// The NV-Probe's firmware for Cortex-M targets as a device on the virtual HID bus: it decodes
// each 64-byte command report, carries it out on the target and answers as the adapter does.
#pragma once

#include <memory>
#include <optional>

#include "sim/cortexm/cortexm_target.h"
#include "sim/probe/command_context.h"
#include "sim/probe/command_log.h"
#include "sim/probe/probe_config.h"
#include "sim/probe/probe_state.h"
#include "sim/probe/reply_channel.h"
#include "sim/vhid/device_model.h"

namespace nvkit::sim {

class CortexMProbe : public DeviceModel {
 public:
  // `log` (may be null) gets one line per command; it must outlive the probe.
  CortexMProbe(ProbeConfig config, std::shared_ptr<CortexMTarget> target,
               probe::CommandLog* log = nullptr);
  // Waits for a routine still running (it ends at the host's time-out at the latest).
  ~CortexMProbe() override;

  DeviceDescriptor Descriptor() const override;
  void Attach(InputReportSink& inputs) override;
  void OnOutputReport(std::span<const uint8_t> report) override;
  // The adapter has no feature reports.
  bool OnSetFeature(std::span<const uint8_t> report) override;
  std::optional<std::vector<uint8_t>> OnGetFeature(uint8_t reportId) override;
  // The probe's power-on state: not connected, no transfer under way. The target is untouched.
  void Reset() override;

 private:
  probe::CommandContext Context(probe::ReplyChannel& reply);
  void Handle(bool continuation, std::span<const uint8_t> payload, probe::ReplyChannel& reply);
  void HandleCommand(std::span<const uint8_t> payload, probe::ReplyChannel& reply);
  // A continuation report of a pending combined write: raw data, no header.
  void HandleContinuation(std::span<const uint8_t> payload, probe::ReplyChannel& reply);
  bool TakesContinuation();
  // Whether this report is carried out beside the running routine rather than ending it.
  bool WritesBesideRoutine(bool continuation, std::span<const uint8_t> payload) const;
  void EndRoutineWatch();
  void Log(std::string_view line);

  ProbeConfig config_;
  std::shared_ptr<CortexMTarget> target_;
  probe::CommandLog* log_;
  probe::ProbeState state_;
  InputReportSink* inputs_ = nullptr;
  std::optional<probe::ReplyChannel> reply_;
};

}  // namespace nvkit::sim
