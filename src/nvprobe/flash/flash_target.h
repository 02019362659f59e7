// What the flash loader and engine need of the target: memory access and running a routine.
// Every operation returns 0 for success or a status code; the caller records failures.
// Called on the IDE's thread inside AG_Init; each call blocks at most for the adapter's reply
// time-outs.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <string>

namespace nvkit::nvprobe {

class FlashTarget {
 public:
  virtual ~FlashTarget() = default;
  virtual int ReadMemory(uint32_t address, uint8_t* data, uint32_t count) = 0;
  virtual int WriteMemory(uint32_t address, const uint8_t* data, uint32_t count) = 0;
  // Count a multiple of 4 and at most 4096.
  virtual int WriteBlock(uint32_t address, const uint8_t* data, uint32_t count) = 0;
  // Runs the routine the registers describe until it halts at LR, waiting up to `timeoutMs`;
  // then its R0.
  virtual int RunRoutine(const RgARMCM& registers, uint32_t timeoutMs) = 0;
  virtual int RoutineResult(uint32_t& r0) = 0;
  // What the last failed operation saw on the link ("RunCommand (0x000D): no reply within
  // 2000 ms"), and whether it was a routine stopped at its time-out.
  struct LinkTrouble {
    std::string text;
    bool routineTimedOut = false;
  };
  virtual LinkTrouble LastTrouble() = 0;

  // Overlapped programming, for adapters that take block writes while a routine runs and
  // answer in the order of the requests: a routine is started, blocks are sent beside it, and
  // the replies are read later in the order sent. Without it the calls below are not used.
  virtual bool WritesBesideRoutine() { return false; }
  // Sends RunCommand for the registers; FinishRoutine reads its reply.
  virtual int StartRoutine(const RgARMCM& /*registers*/, uint32_t /*timeoutMs*/) { return 1; }
  // Sends one block write (count a multiple of 4, at most 1 KiB, not across a multiple of
  // 1 KiB); FinishBlock reads its status.
  virtual int SendBlock(uint32_t /*address*/, const uint8_t* /*data*/, uint32_t /*count*/) {
    return 1;
  }
  // The started routine's reply, next in line: its R0.
  virtual int FinishRoutine(uint32_t& /*r0*/) { return 1; }
  // A block write's status, next in line.
  virtual int FinishBlock() { return 1; }
};

}  // namespace nvkit::nvprobe
