#include "sim/probe/cortexm_probe.h"

#include <fmt/format.h>

#include <algorithm>

#include "sim/probe/command_codes.h"
#include "sim/probe/command_table.h"
#include "sim/probe/commands.h"
#include "sim/probe/probe_descriptor.h"

namespace nvkit::sim {

using probe::CommandContext;

namespace {
constexpr uint16_t kReportLength = 65;  // report ID 0 and 64 bytes
constexpr uint8_t kCombinedPhase = 3;

// The reports of one reply, kept until they may go.
class HeldReports final : public InputReportSink {
 public:
  void Send(std::span<const uint8_t> report) override {
    reports.emplace_back(report.begin(), report.end());
  }
  std::vector<std::vector<uint8_t>> reports;
};

}  // namespace

CortexMProbe::CortexMProbe(ProbeConfig config, std::shared_ptr<CortexMTarget> target,
                           probe::CommandLog* log)
    : config_(std::move(config)), target_(std::move(target)), log_(log) {}

CortexMProbe::~CortexMProbe() {
  EndRoutineWatch();
}

// A report while a routine runs, other than a block write taken beside it, means the host gave
// up on the routine: the core is halted (the watch then sends nothing more) before anything else
// happens.
void CortexMProbe::EndRoutineWatch() {
  if (!state_.routineWatch.joinable()) return;
  target_->Halt();
  state_.routineWatch.join();
}

DeviceDescriptor CortexMProbe::Descriptor() const {
  return probe::ProbeDescriptor(config_.vendorId, config_.productId, config_.path, config_.serial,
                                config_.firmwareMajor, config_.firmwareMinor);
}

void CortexMProbe::Attach(InputReportSink& inputs) {
  inputs_ = &inputs;
  reply_.emplace(inputs, kReportLength);
}

void CortexMProbe::OnOutputReport(std::span<const uint8_t> report) {
  if (!reply_) return;
  const std::span<const uint8_t> payload = report.empty() ? report : report.subspan(1);
  const bool continuation = TakesContinuation();
  if (!state_.routineWatch.joinable() || !WritesBesideRoutine(continuation, payload)) {
    EndRoutineWatch();
    Handle(continuation, payload, *reply_);
    return;
  }
  // The write's reply goes only after the routine's, in the order the host asked.
  HeldReports held;
  probe::ReplyChannel heldReply(held, kReportLength);
  Handle(continuation, payload, heldReply);
  if (held.reports.empty()) return;
  if (state_.routineWatch.joinable()) state_.routineWatch.join();
  for (const std::vector<uint8_t>& reply : held.reports) inputs_->Send(reply);
}

// Combined block writes, header or continuation, when the firmware takes them beside a routine.
bool CortexMProbe::WritesBesideRoutine(bool continuation, std::span<const uint8_t> payload) const {
  if (!config_.writesBesideRoutine) return false;
  if (continuation) return true;
  const probe::Request request(payload);
  return request.Code() == probe::kMemoryWrite && request.U8(2) == kCombinedPhase;
}

void CortexMProbe::Handle(bool continuation, std::span<const uint8_t> payload,
                          probe::ReplyChannel& reply) {
  if (continuation) {
    HandleContinuation(payload, reply);
  } else {
    HandleCommand(payload, reply);
  }
}

CommandContext CortexMProbe::Context(probe::ReplyChannel& reply) {
  return {config_, state_, *target_, reply};
}

void CortexMProbe::HandleContinuation(std::span<const uint8_t> payload,
                                      probe::ReplyChannel& reply) {
  std::array<uint8_t, probe::kPayloadSize> data{};
  std::copy_n(payload.begin(), std::min(payload.size(), data.size()), data.begin());
  CommandContext context = Context(reply);
  const std::string line = probe::ContinueCombinedWrite(context, data);
  if (!line.empty()) Log(fmt::format("0x{:04X} memory write {}", probe::kMemoryWrite, line));
}

// A pending combined write takes the next report as data unless it has waited too long.
bool CortexMProbe::TakesContinuation() {
  if (!state_.pendingWrite) return false;
  const auto waited = std::chrono::steady_clock::now() - state_.pendingWrite->lastReport;
  if (waited <= config_.continuationLimit) return true;
  Log(fmt::format(
      "0x{:04X} memory write New_MemOpt_WriteMemData address=0x{:08X} abandoned "
      "after {} of {} bytes: no continuation report within {} ms",
      probe::kMemoryWrite, state_.pendingWrite->address, state_.pendingWrite->data.size(),
      state_.pendingWrite->totalBytes, config_.continuationLimit.count()));
  state_.pendingWrite.reset();
  return false;
}

void CortexMProbe::HandleCommand(std::span<const uint8_t> payload, probe::ReplyChannel& reply) {
  const probe::Request request(payload);
  CommandContext context = Context(reply);
  const probe::CommandEntry* command = probe::FindCommand(request.Code());
  if (command == nullptr) {
    Log(fmt::format("0x{:04X} unknown command {}", request.Code(),
                    probe::ReplyStatus(context, false)));
    return;
  }
  const std::string line = command->handler(context, request);
  if (!line.empty()) Log(fmt::format("0x{:04X} {} {}", command->code, command->name, line));
}

bool CortexMProbe::OnSetFeature(std::span<const uint8_t>) {
  return false;
}

std::optional<std::vector<uint8_t>> CortexMProbe::OnGetFeature(uint8_t) {
  return std::nullopt;
}

void CortexMProbe::Reset() {
  EndRoutineWatch();
  state_ = {};
}

void CortexMProbe::Log(std::string_view line) {
  if (log_ != nullptr) log_->Write(line);
}

}  // namespace nvkit::sim
