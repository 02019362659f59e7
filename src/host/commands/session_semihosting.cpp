/*
 * Detects and serves a semihosting call on a halted core. HaltedOnSemihostingCall compares the
 * halfword at the PC with the BKPT encoding. ServeSemihostingCall reads the register set once,
 * passes R0 and R1 to the calls object, then writes the result's R0 and an advanced PC back in one
 * write.
 */
#include "commands/session_semihosting.h"

#include "semihosting/semihosting_operations.h"

namespace nvkit::host {
namespace {

constexpr uint32_t kR0 = 0;
constexpr uint32_t kR1 = 1;
constexpr uint32_t kPc = 15;
// BKPT is a 16-bit Thumb instruction, so execution resumes two bytes on.
constexpr uint32_t kBkptLength = 2;

}  // namespace

bool HaltedOnSemihostingCall(IdeSession& session, uint32_t pc) {
  uint8_t bytes[2] = {};
  AgMemRange range{pc, 0, 0, nullptr};
  if (session.AccessMemory(AG_MEM_READ, bytes, sizeof bytes, range) != AG_MEM_OK) {
    return false;
  }
  // The halfword is assembled little-endian from the two bytes read.
  return (bytes[0] | bytes[1] << 8) == semihosting::kBkptSemihosting;
}

std::optional<semihosting::CallResult> ServeSemihostingCall(IdeSession& session,
                                                            semihosting::SemihostingCalls& calls,
                                                            uint32_t pc) {
  RgARMCM core{};
  if (!session.ReadAllRegisters(core)) return std::nullopt;
  const semihosting::CallResult result = calls.Call(core.r[kR0], core.r[kR1]);
  core.r[kR0] = result.r0;
  // Without moving the PC the core would stop on the same BKPT again when resumed.
  core.r[kPc] = pc + kBkptLength;
  if (!session.WriteAllRegisters(core)) return std::nullopt;
  return result;
}

}  // namespace nvkit::host
