// Pieces the programming sequences share: the erase wait and the loop that sends the image in
// data blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "usbwriter/run/device_session.h"

namespace nvkit::usbwriter::run {

// After EnableErase: progress 1..100, each step `repeat` erase step waits.
void EraseWait(DeviceSession& session, uint32_t repeat = 1);
// The chip's own erase time, as EraseWait counts it: how much longer a late erase may take
// before the chip counts as stuck busy.
uint32_t EraseTimeMs(const DeviceSession& session, uint32_t repeat = 1);

struct ProgramPlan {
  std::size_t imageOffset = 0;  // first image byte sent
  uint32_t blocks = 0;
  std::size_t blockBytes = 8;
  int progressScale = 100;         // 95 where an option page follows
  bool blockWaitBTwice = false;    // 64-byte blocks of the 8-bit type
  bool readsBlockReplies = false;  // second generation: each block is acknowledged
};

// Sends the blocks with the timing class's waits; a block that cannot be sent (or, in the second
// generation, is not acknowledged) logs and shows "Program Failed!!": false.
bool ProgramLoop(DeviceSession& session, const ProgramPlan& plan);

// Low 16 bits of the byte sum of `length` image bytes from `offset`.
uint16_t ImageChecksum(const DeviceSession& session, std::size_t offset, std::size_t length);

}  // namespace nvkit::usbwriter::run
