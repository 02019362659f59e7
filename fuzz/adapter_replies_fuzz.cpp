// The Cortex-M driver's command layer reading adapter replies: any reply to any command, in any
// order, ends in a result; nothing reads or writes past a buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_port.h"
#include "link/adapter_link.h"
#include "link/commands.h"

namespace {

using namespace nvkit::nvprobe;

// Reads count bytes, dropping the first skip. skip is at most count − 1 (and at most 3), so out
// always holds at least one byte. The combined form is a single call. The split form sends the end
// command only when the start address was accepted.
void ReadMemory(AdapterLink& link, FuzzedDataProvider& input, bool combined) {
  const uint32_t count = input.ConsumeIntegralInRange<uint32_t>(1, 2048);
  const uint32_t skip = input.ConsumeIntegralInRange<uint32_t>(0, std::min<uint32_t>(3, count - 1));
  std::vector<uint8_t> out(count - skip);
  // The port claim is held for the whole transfer, split form included.
  BusyClaim claim(link.Port());
  if (combined) {
    NewMemOptReadMemData(link, 0x20000000, out.data(), count, skip);
    return;
  }
  if (MemOptTransStartAddr(link, TransferDirection::kRead, 0x20000000)) {
    MemOptReadMemData(link, out.data(), count, skip);
    MemOptTransEndCmd(link, TransferDirection::kRead);
  }
}

void WriteMemory(AdapterLink& link, FuzzedDataProvider& input, bool combined) {
  // Always a multiple of 4, from 4 to 1024 bytes of 0x5A.
  const std::vector<uint8_t> data(4 * input.ConsumeIntegralInRange<std::size_t>(1, 256), 0x5A);
  const auto count = static_cast<uint32_t>(data.size());
  BusyClaim claim(link.Port());
  if (combined) {
    NewMemOptWriteMemData(link, 0x20000000, data.data(), count);
    return;
  }
  if (MemOptTransStartAddr(link, TransferDirection::kWrite, 0x20000000)) {
    MemOptWriteMemData(link, data.data(), count);
    MemOptTransEndCmd(link, TransferDirection::kWrite);
  }
}

// Runs one of 15 commands chosen by one input byte, with replies drawn from the same input by the
// port.
void RunOne(AdapterLink& link, FuzzedDataProvider& input) {
  std::array<uint32_t, 16> registers{};
  switch (input.ConsumeIntegralInRange<int>(0, 14)) {
    case 0: Identify(link); break;
    case 1: SetSwdClock(link, input.ConsumeIntegral<uint8_t>()); break;
    case 2: ConnectTarget(link); break;
    case 3: HaltReset(link); break;
    case 4: Go(link); break;
    case 5: Stop(link); break;
    case 6: SingleStep(link); break;
    case 7: QueryStatus(link); break;
    // Reads 16 registers and writes 15 from the same zeroed array, so neither call reaches past
    // its 16 entries.
    case 8: ReadRegValue(link, 0, 16, registers.data()); break;
    case 9: WriteRegValue(link, 0, 15, registers.data()); break;
    case 10: RunCommand(link, RoutineRegisters{}); break;
    case 11: ReadMemory(link, input, true); break;
    case 12: ReadMemory(link, input, false); break;
    case 13: WriteMemory(link, input, true); break;
    default: WriteMemory(link, input, false); break;
  }
  // A reply that left the target "running" would make the next register read wait for a halt.
  link.SetRunningWord(0);
}

}  // namespace

// The firmware major version, 1 or 2, is taken from the input and set before any command runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  nvkit::fuzz::FuzzPort port(input);
  AdapterLink link(port);
  link.OpenAdapter();
  AdapterIdentity identity;
  identity.firmwareMajor = input.ConsumeIntegralInRange<uint16_t>(1, 2);
  link.SetIdentity(identity);
  while (input.remaining_bytes() > 0) RunOne(link, input);
  link.CloseAdapter();
  return 0;
}
