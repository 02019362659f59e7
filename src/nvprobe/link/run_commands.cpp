// Go, stop, single step, status query, breakpoint comparator.
#include <fmt/format.h>

#include "link/commands.h"

namespace nvkit::nvprobe {
namespace {

constexpr CommandInfo kStatusQuery{0x000A, "status query", ReplyCheck::kData};
constexpr CommandInfo kComparator{0x8008, "breakpoint comparator", ReplyCheck::kStatusByte};
constexpr CommandInfo kGo{0x800A, "go", ReplyCheck::kStatusByte};
constexpr CommandInfo kStop{0x800B, "stop", ReplyCheck::kStatusByte};
constexpr CommandInfo kSingleStep{0x800C, "single step", ReplyCheck::kStatusByte};

}  // namespace

bool Go(AdapterLink& link) {
  if (!link.Simple(kGo)) return false;
  link.SetRunningWord(1);
  return true;
}

bool Stop(AdapterLink& link) {
  return link.Simple(kStop);
}
bool SingleStep(AdapterLink& link) {
  return link.Simple(kSingleStep);
}

bool QueryStatus(AdapterLink& link) {
  Report reply{};
  if (!link.ExchangeClaimed(kStatusQuery, CommandReport(kStatusQuery.code), reply.data(),
                            kReportSize)) {
    return false;
  }
  // Anything but 0 (halted) or 1 (running) is no state: taking it as halted would end a run
  // while the core still runs.
  if (reply[0] > 1) {
    link.Fail(kStatusQuery, LinkStep::kReplyContent,
              fmt::format("core state {} is neither 0 (halted) nor 1 (running)", reply[0]));
    return false;
  }
  link.SetRunningWord(reply[0]);
  return true;
}

bool SetComparator(AdapterLink& link, uint8_t number, uint32_t value) {
  Report request = CommandReport(kComparator.code);
  request[2] = number;
  PutU32(&request[3], value);
  Report reply{};
  return link.ExchangeClaimed(kComparator, request, reply.data(), kReportSize);
}

}  // namespace nvkit::nvprobe
