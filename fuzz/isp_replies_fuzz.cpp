// ISP_Command's reply checks and the programming run above them reading chip replies: any reply,
// or none, to any command ends the command with one of its status codes and the run with a
// result; nothing reads or writes past a buffer. Input layout: isp_reply_script.h.
#include <cstddef>
#include <cstdint>

#include "isp_reply_script.h"

namespace {

using namespace nvkit::fuzz;
namespace protocol = nvkit::usbwriter::protocol;

bool IsStatus(int status) {
  return status >= protocol::RETURN_OUT_FAILED && status <= protocol::RETURN_OK &&
         status != protocol::RETURN_SEQUENCE_FAILED;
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
  while (!script.Empty())
    if (!IsStatus(RunOperation(isp, script))) __builtin_trap();
  return 0;
}
