/*
 * Turns each output report from the bus into one command on the chip. It drops the report ID byte,
 * sorts the report by its two prefix bytes, looks the code up in the command table and lets the
 * handler reply through the channel that Attach created. The context passed to handlers bundles
 * the config, session state, target, reply channel and a launcher for jobs on the probe's worker
 * thread. Each decoded report leaves at most one log line.
 */
#include "sim/probe51/mcs51_probe.h"

#include <fmt/format.h>

#include "sim/probe/probe_descriptor.h"
#include "sim/probe51/command_codes51.h"
#include "sim/probe51/command_table51.h"
#include "sim/probe51/commands51.h"

namespace nvkit::sim {

namespace {
// The reply channel's input report length.
constexpr uint16_t kReportLength = 65;  // report ID 0 and 64 bytes
}

Mcs51Probe::Mcs51Probe(Probe51Config config, std::shared_ptr<mcs51::Mcs51Target> target,
                       probe::CommandLog* log)
    : config_(std::move(config)), target_(std::move(target)), log_(log) {}

DeviceDescriptor Mcs51Probe::Descriptor() const {
  return probe::ProbeDescriptor(config_.vendorId, config_.productId, config_.path, config_.serial,
                                config_.firmwareMajor, config_.firmwareMinor);
}

void Mcs51Probe::Attach(InputReportSink& inputs) {
  reply_.emplace(inputs, kReportLength);
}

void Mcs51Probe::OnOutputReport(std::span<const uint8_t> report) {
  // Nothing is decoded before Attach, since without the channel there is nowhere to reply.
  if (!reply_) return;
  // Request51 copies at most 64 bytes and zero-fills the rest, so a short report reads as zeros
  // past its end.
  const probe51::Request51 request(report.empty() ? report : report.subspan(1));
  probe51::Command51Context context{config_, state_, *target_, *reply_,
                                    [this](std::function<void()> work) {
                                      // Only one job runs at a time: a new job first waits for the
                                      // previous one by joining it, then replaces the thread.
                                      if (worker_.joinable()) worker_.join();
                                      worker_ = std::jthread(std::move(work));
                                    }};
  if (request.HasPrefix(probe51::kInfoPrefix0, probe51::kInfoPrefix1)) {
    // An information-prefixed report with any other code gets no reply at all, unlike an unknown
    // 8051 command.
    if (request.Code() != probe51::kAdapterInfo) {
      Log(fmt::format("0xDECE 0x{:04X} unknown information request, no reply", request.Code()));
      return;
    }
    Log(fmt::format("0xDECE adapter information {}", probe51::AdapterInfo(context, request)));
    return;
  }
  if (!request.HasPrefix(probe51::kPrefix0, probe51::kPrefix1)) {
    Log(fmt::format("0x{:02X}{:02X} report without the 8051 prefix, no reply", request.U8(0),
                    request.U8(1)));
    return;
  }
  const probe51::Command51Entry* command = probe51::FindCommand(request.Code());
  // An unknown code still gets a reply with the failure status, which is one of the statuses the
  // client's Command treats as ending.
  if (command == nullptr) {
    Log(fmt::format("0x{:04X} unknown command {}", request.Code(),
                    probe51::ReplyStatus(context, request, probe51::kStatusFailed)));
    return;
  }
  Log(fmt::format("0x{:04X} {} {}", command->code, command->name,
                  command->handler(context, request)));
}

bool Mcs51Probe::OnSetFeature(std::span<const uint8_t>) {
  return false;
}

std::optional<std::vector<uint8_t>> Mcs51Probe::OnGetFeature(uint8_t) {
  return std::nullopt;
}

void Mcs51Probe::Reset() {
  state_ = {};
}

void Mcs51Probe::Log(std::string_view line) {
  if (log_ != nullptr) log_->Write(line);
}

}  // namespace nvkit::sim
