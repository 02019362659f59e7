#include "commands/session_semihosting.h"

#include "semihosting/semihosting_operations.h"

namespace nvkit::host {
namespace {

constexpr uint32_t kR0 = 0;
constexpr uint32_t kR1 = 1;
constexpr uint32_t kPc = 15;
constexpr uint32_t kBkptLength = 2;

}  // namespace

bool HaltedOnSemihostingCall(IdeSession& session, uint32_t pc) {
  uint8_t bytes[2] = {};
  AgMemRange range{pc, 0, 0, nullptr};
  if (session.AccessMemory(AG_MEM_READ, bytes, sizeof bytes, range) != AG_MEM_OK) {
    return false;
  }
  return (bytes[0] | bytes[1] << 8) == semihosting::kBkptSemihosting;
}

std::optional<semihosting::CallResult> ServeSemihostingCall(IdeSession& session,
                                                            semihosting::SemihostingCalls& calls,
                                                            uint32_t pc) {
  uint32_t operation = 0;
  uint32_t parameter = 0;
  if (!session.ReadRegister(kR0, operation) || !session.ReadRegister(kR1, parameter)) {
    return std::nullopt;
  }
  const semihosting::CallResult result = calls.Call(operation, parameter);
  if (!session.WriteRegister(kR0, result.r0) || !session.WriteRegister(kPc, pc + kBkptLength)) {
    return std::nullopt;
  }
  return result;
}

}  // namespace nvkit::host
