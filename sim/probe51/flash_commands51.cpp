// Erase chip (with or without calibration) and Program flash.
#include <fmt/format.h>

#include "sim/probe51/command_codes51.h"
#include "sim/probe51/commands51.h"

namespace nvkit::sim::probe51 {

// The calibration erase erases as the plain one does; the chip's calibration data is not
// modelled.
std::string EraseChip(Command51Context& context, const Request51& request) {
  // The configured failure is answered at once, without touching the chip or queueing work.
  if (context.config.failErase)
    return ReplyStatus(context, request, kStatusFailed, "erase refused");
  // The code is captured by value because the lambda runs later on the worker. Target and reply
  // are captured by reference and must outlive the job.
  const uint16_t code = request.Code();
  context.later([&target = context.target, &reply = context.reply, code] {
    target.EraseChip();
    reply.Send(Reply51(code, kStatusOk).All());
  });
  // The log text is returned before the erase finishes. The host's OK report comes from the worker
  // once EraseChip returns.
  return fmt::format("{} bytes erased{} -> 0x{:02X} when done", context.target.Config().flashSize,
                     code == kEraseWithCalibration ? " (calibration)" : "", kStatusOk);
}

std::string ProgramFlash(Command51Context& context, const Request51& request) {
  const uint8_t length = request.U8(4);
  const uint16_t address = request.BigEndian16(5);
  const std::string what = fmt::format("0x{:04X} length {}", address, length);
  // A length of zero or above kChunkLimit fails before the chip is touched.
  if (length == 0 || length > kChunkLimit)
    return ReplyStatus(context, request, kStatusFailed, what);
  switch (context.target.ProgramFlash(address, request.Bytes(kDataOffset, length))) {
    case mcs51::FlashResult::kDone:
      return ReplyStatus(context, request, kStatusOk, what);
    case mcs51::FlashResult::kOutsideFlash:
      return ReplyStatus(context, request, kStatusFailed, what + " outside flash");
    // kNotErased breaks out of the switch into the failure reply after it.
    case mcs51::FlashResult::kNotErased:
      break;
  }
  return ReplyStatus(context, request, kStatusFailed, what + " over bytes not erased");
}

}  // namespace nvkit::sim::probe51
