// Run, Halt, Step and Query status.
#include <fmt/format.h>

#include "sim/probe51/commands51.h"
#include "sim/probe51/register_image51.h"

namespace nvkit::sim::probe51 {

std::string Run(Command51Context& context, const Request51& request) {
  context.target.Run();
  return ReplyStatus(context, request, kStatusOk);
}

std::string Halt(Command51Context& context, const Request51& request) {
  context.target.Halt();
  return ReplyStatus(context, request, kStatusOk);
}

// A Step while running halts the core first; it stays halted after the instruction.
std::string Step(Command51Context& context, const Request51& request) {
  context.target.Step();
  // The PC is read after the step, so the log shows where the core stopped rather than the
  // instruction it just ran.
  const uint16_t pc = context.target.WithCore([](mcs51::Mcs51Core& core) { return core.pc; });
  return ReplyStatus(context, request, kStatusOk, fmt::format("PC=0x{:04X}", pc));
}

std::string QueryStatus(Command51Context& context, const Request51& request) {
  const bool running = context.target.Running();
  // The status byte doubles as the run state: OK while running, halted otherwise. The reply layout
  // is the chip ID big-endian at bytes 4-7, the register image at 8-39 and the firmware version at
  // 40-42.
  Reply51 reply(request.Code(), running ? kStatusOk : kStatusHalted);
  reply.PutBigEndian32(4, context.config.chipId);
  uint16_t pc = 0;
  // The PC is captured in the same core access as the image, so the log line and the reply show
  // the same value.
  context.target.WithCore([&](mcs51::Mcs51Core& core) {
    ReadRegisterImage(core, reply.Bytes(8, kRegisterImageSize));
    pc = core.pc;
  });
  reply.PutBigEndian16(40, context.config.firmwareMajor);
  reply[42] = context.config.firmwareMinor;
  context.Send(reply);
  return fmt::format("{} PC=0x{:04X}", running ? "running" : "halted", pc);
}

}  // namespace nvkit::sim::probe51
