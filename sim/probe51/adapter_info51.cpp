// The adapter-information exchange: 0xDE 0xCE 0xF0 0x00 in, 0xDE 0xCE 0xF0 0x10 back with the
// firmware version, chip ID, customer code and hardware version.
#include <fmt/format.h>

#include <algorithm>

#include "sim/probe51/command_codes51.h"
#include "sim/probe51/commands51.h"

namespace nvkit::sim::probe51 {

std::string AdapterInfo(Command51Context& context, const Request51& request) {
  (void)request;
  Reply51 reply(kAdapterInfoReply, 0);
  reply[0] = kInfoPrefix0;
  reply[1] = kInfoPrefix1;
  reply.PutBigEndian16(2, kAdapterInfoReply);
  reply.PutBigEndian16(4, context.config.firmwareMajor);
  reply[6] = context.config.firmwareMinor;
  reply.PutBigEndian32(8, context.config.chipId);
  std::copy(context.config.customerCode.begin(), context.config.customerCode.end(),
            reply.Bytes(16, 16).begin());
  reply[32] = context.config.hardwareVersion;
  context.Send(reply);
  return fmt::format("chip ID 0x{:04X}, firmware {}.{}", context.config.chipId,
                     context.config.firmwareMajor, context.config.firmwareMinor);
}

}  // namespace nvkit::sim::probe51
