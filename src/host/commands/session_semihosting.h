// Semihosting on a driver session: the target memory the calls reach through the driver, and the
// step after a halt on BKPT 0xAB (read R0 and R1, carry out the call, write R0, resume past the
// BKPT).
#pragma once

#include <optional>

#include "ide/ide_session.h"
#include "semihosting/semihosting_calls.h"
#include "target/memory_port.h"

namespace nvkit::host {

class SessionMemory : public MemoryPort {
 public:
  explicit SessionMemory(IdeSession& session) : session_(session) {}
  bool Read(uint32_t address, std::span<uint8_t> out) override;
  bool Write(uint32_t address, std::span<const uint8_t> bytes) override;

 private:
  IdeSession& session_;
};

// True when the halfword at `pc` is BKPT 0xAB (the core halted on a semihosting call).
bool HaltedOnSemihostingCall(IdeSession& session, uint32_t pc);

// Carries out the call of a core halted at `pc` on BKPT 0xAB and leaves the core ready to go on
// after it; nothing when the driver refused a register access.
std::optional<semihosting::CallResult> ServeSemihostingCall(IdeSession& session,
                                                            semihosting::SemihostingCalls& calls,
                                                            uint32_t pc);

}  // namespace nvkit::host
