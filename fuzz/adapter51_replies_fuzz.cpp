// The 8051 driver's command layer reading adapter replies: any reply to any command ends in a
// result within the reply limit; nothing reads or writes past a buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_port.h"
#include "link/adapter_link51.h"

namespace {

using namespace nvkit::nvprobe51;
using namespace nvkit::nvprobe51::command51;

// Runs one block transfer of the chosen kind. The buffer of 1 to 600 bytes is pre-filled with 0xA5
// and its size is passed as the length. Results are ignored: the point is that each call ends
// without stepping outside the buffer.
void Transfer(CAdapterLink& link, FuzzedDataProvider& input, int kind) {
  const auto address = input.ConsumeIntegral<uint16_t>();
  std::vector<uint8_t> buffer(input.ConsumeIntegralInRange<std::size_t>(1, 600), 0xA5);
  const auto length = static_cast<uint32_t>(buffer.size());
  uint32_t failingAddress = 0;
  switch (kind) {
    case 0: link.ReadBlock(address, buffer.data(), length, kReadXdata); break;
    case 1: link.ReadBlock(address, buffer.data(), length, kReadCode); break;
    case 2: link.WriteBlock(address, buffer.data(), length, kWriteData); break;
    case 3: link.ProgramBlock(address, buffer.data(), length, failingAddress); break;
    default: link.ReadBackBlock(address, buffer.data(), length, failingAddress); break;
  }
}

// Picks one command from the input. The port feeds its replies from the same input, so command
// choices and reply bytes are interleaved in one stream.
void RunOne(CAdapterLink& link, FuzzedDataProvider& input) {
  RegisterImage51 image;
  bool running = false;
  uint16_t pc = 0;
  const int choice = input.ConsumeIntegralInRange<int>(0, 14);
  switch (choice) {
    case 0: link.SendConnect("A55A"); break;
    case 1: link.SendCommand(kRun); break;
    case 2: link.SendCommand(kHalt); break;
    case 3: link.SendCommand(kStep); break;
    case 4: link.SendCommand(kReset); break;
    case 5: link.SendCommand(kEraseChip); break;
    case 6: link.SendParamCommand(kSetBreakpoint, input.ConsumeIntegral<uint16_t>()); break;
    case 7: link.QueryStatus(running, pc, image); break;
    case 8: link.WritePcOnly(input.ConsumeIntegral<uint16_t>()); break;
    case 9: link.WriteRegisterBlock(image); break;
    case 10: link.QueryAdapterInfo(); break;
    // Choices 11 to 14 become transfer kinds 1 to 4.
    default: Transfer(link, input, choice - 10); break;
  }
}

}  // namespace

// The loop ends because each RunOne consumes the choice byte, and possibly more, from the shared
// input. Close runs whatever state the replies left behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  nvkit::fuzz::FuzzPort port(input);
  CAdapterLink link(port);
  link.Open();
  while (input.remaining_bytes() > 0) RunOne(link, input);
  link.Close();
  return 0;
}
