// ISP_Command's reply checks and the programming run above them reading chip replies: any reply,
// or none, to any command ends the command with one of its status codes and the run with a
// result; nothing reads or writes past a buffer. Input layout: isp_reply_script.h.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "isp_reply_script.h"

namespace {

using namespace nvkit::fuzz;
namespace protocol = nvkit::usbwriter::protocol;

bool IsStatus(int status) {
  return status >= protocol::RETURN_OUT_FAILED && status <= protocol::RETURN_BUSY &&
         status != protocol::RETURN_SEQUENCE_FAILED;
}

// A command reported done must have read a reply that passes its checks.
bool ReplyBacksSuccess(const OperationResult& result, const ScriptedChannel& channel) {
  const ReplyClaim claim = ClaimOf(result.operation);
  if (result.status != protocol::RETURN_OK || !claim.echo) return true;
  const std::array<uint8_t, 8>* reply = channel.LastReply();
  if (reply == nullptr) return false;
  const std::array<uint8_t, 8>& command = channel.LastCommand();
  constexpr uint8_t kAcknowledge = 0xFA;
  return std::equal(command.begin(), command.begin() + 4, reply->begin()) &&
         std::all_of(reply->begin() + 4, reply->begin() + 4 + claim.acknowledgeBytes,
                     [](uint8_t byte) { return byte == kAcknowledge; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Script script({data, size});
  const uint8_t target = script.Byte() % kTargetCount;
  if (target < kFirstOperationsTarget) {
    const RunImage image = RunImage::Read(script);
    ScriptedChannel channel(script, chips::ChipTypeRecordOf(target).reportDataBytes + 1);
    YesReporter reporter;
    ProgramOverChannel(target, image, channel, reporter);
    return 0;
  }
  const int reportLength = target == kFirstOperationsTarget ? 9 : 65;
  ScriptedChannel channel(script, reportLength);
  protocol::ISP_Command isp(channel);
  isp.SetDelay(NoWait);
  while (!script.Empty()) {
    const OperationResult result = RunOperation(isp, script);
    if (!IsStatus(result.status) || !ReplyBacksSuccess(result, channel)) __builtin_trap();
  }
  return 0;
}
