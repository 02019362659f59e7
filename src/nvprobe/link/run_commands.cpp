// Go, stop, single step, status query, breakpoint comparator.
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
  link.SetRunningWord(reply[0] == 1 ? 1 : 0);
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
