// Requests sent ahead of their replies, for adapters that take a combined block write while a
// routine runs and answer in the order of the requests (they say so in the identify reply): the
// flash engine sends the next page into a second buffer while the algorithm programs the current
// one, so the page's frames and the flash's busy time overlap. The busy flag is held from the
// first request until every reply has been read; after a failure nothing is outstanding any
// more (the link drains what may still come before its next request).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "link/commands.h"

namespace nvkit::nvprobe {

class OverlappedExchanges {
 public:
  explicit OverlappedExchanges(AdapterLink& link) : link_(link) {}

  // RunCommand with the routine's registers; its reply is read by FinishRoutine.
  bool StartRoutine(const RoutineRegisters& registers, uint32_t timeoutMs);
  // A combined write of `count` bytes (a multiple of 4, at most 1,024, within one transfer
  // boundary); its status is read by FinishWrite.
  bool SendWrite(uint32_t address, const uint8_t* data, uint32_t count);
  // The reply next in line, which must be the routine's: its R0.
  bool FinishRoutine(uint32_t& r0);
  // The reply next in line, which must be a write's status.
  bool FinishWrite();

 private:
  struct Outstanding {
    bool routine = false;
    uint32_t timeoutMs = 0;
    uint64_t sentTick = 0;
  };

  bool Claim(const CommandInfo& command);
  // The next reply must be of this kind; false (recorded) when it is not.
  bool NextIs(const CommandInfo& command, bool routine);
  bool Failed();
  void ReleaseWhenIdle();

  AdapterLink& link_;
  std::unique_ptr<BusyClaim> claim_;
  std::deque<Outstanding> outstanding_;
};

}  // namespace nvkit::nvprobe
