#include "link/adapter_link.h"

#include <fmt/format.h>

namespace nvkit::nvprobe {

bool AdapterLink::OpenAdapter() {
  openError_.clear();
  for (uint16_t product : kAdapterProducts) {
    if (port_.Open(product)) return true;
    if (openError_.empty()) openError_ = port_.OpenError();
  }
  return false;
}

void AdapterLink::Fail(const CommandSpec& command, const std::string& step) {
  std::lock_guard lock(failureMutex_);
  lastFailure_ = fmt::format("{} (0x{:04X}): {}", command.name, command.code, step);
}

std::string AdapterLink::LastFailure() const {
  std::lock_guard lock(failureMutex_);
  return lastFailure_;
}

bool AdapterLink::SendOnly(const CommandSpec& command, const Report& request) {
  const uint32_t written = port_.ReportOut(request.data(), kReportSize);
  if (written != kReportOutAccepted) {
    Fail(command,
         fmt::format("output report not accepted ({} of {} bytes)", written, kReportOutAccepted));
    return false;
  }
  return true;
}

bool AdapterLink::ReadReply(const CommandSpec& command, uint8_t* reply, uint32_t replyLength) {
  const uint32_t read = port_.ReportIn(reply, replyLength, kReplyTimeoutMs);
  if (read != replyLength) {
    Fail(command, fmt::format("reply of {} bytes expected, got {}", replyLength, read));
    return false;
  }
  if (command.check == ReplyCheck::kStatusByte && reply[0] != 1) {
    Fail(command, fmt::format("adapter status {}", reply[0]));
    return false;
  }
  return true;
}

bool AdapterLink::Exchange(const CommandSpec& command, const Report& request, uint8_t* reply,
                           uint32_t replyLength) {
  return SendOnly(command, request) && ReadReply(command, reply, replyLength);
}

bool AdapterLink::ExchangeClaimed(const CommandSpec& command, const Report& request, uint8_t* reply,
                                  uint32_t replyLength) {
  BusyClaim claim(port_);
  if (!claim.Claimed()) {
    Fail(command, "busy flag not released by another exchange");
    return false;
  }
  return Exchange(command, request, reply, replyLength);
}

bool AdapterLink::Simple(const CommandSpec& command) {
  Report reply{};
  return ExchangeClaimed(command, CommandReport(command.code), reply.data(), kReportSize);
}

}  // namespace nvkit::nvprobe
