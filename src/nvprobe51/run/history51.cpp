// AG_HistFunc and AG_Serial. The adapter keeps no instruction history; a halted target gets
// the fixed table.
#include <array>

#include "platform/window_messages.h"
#include "run/run_entry51.h"

namespace nvkit::nvprobe51 {
namespace {

// Entries 0 to 10 are answered from this table; index 0 holds 0.
constexpr std::array<uint32_t, 11> kFixedHistory = {0,    0x47, 0x49, 0x4B, 0x4C, 0x50,
                                                    0x50, 0x50, 0x50, 0x50, 0x50};
constexpr uint32_t kFilledCount = 10;
constexpr int32_t kMaxIndex = 255;

}  // namespace

uint32_t History(Driver51& driver, uint32_t type, int32_t index, int32_t direction) {
  if (driver.Fatal()) return 0;
  std::atomic<uint32_t>& count = driver.HistoryCount();
  switch (type) {
    case AG_HIST_NEXT:
      if (count == 0) return 0;
      // Moving forward, index 9 with count 10 gives 10 and index 10 gives 0. Moving back from 0
      // also gives 0.
      if (direction != 0) return index < static_cast<int32_t>(count.load()) ? index + 1 : 0;
      return index > 0 ? index - 1 : 0;
    case AG_HIST_ENTRY:
      // Indexes past the table, up to 255, answer the code space tag alone; negative indexes and
      // those past 255 answer 0.
      if (index < 0 || index > kMaxIndex) return 0;
      return kCodeSpaceTag | (static_cast<std::size_t>(index) < kFixedHistory.size() && count != 0
                                  ? kFixedHistory[index]
                                  : 0);
    case AG_HIST_FILL: {
      bool running = false;
      uint16_t pc = 0;
      if (!driver.QueryStatus(running, pc)) {
        driver.CommonTail();
        return 0;
      }
      // While the target runs, 0 is returned and the count is left unchanged. The count is filled
      // only when it is 0, and a go or step resets it.
      if (running) return 0;
      if (count == 0) count = kFilledCount;
      return count.load();
    }
    default:
      return 0;
  }
}

uint32_t Serial(Driver51& driver, uint32_t type, uint32_t channel, const void* data,
                uint32_t value) {
  if (driver.Fatal() || type != AG_SERIAL_WINDOW1) return 0;
  // The record lives on this stack frame and is passed to the main window by its address.
  AgSerialRecord record{channel, data, 0, 0, value};
  const Handovers51& handovers = driver.Handovers();
  platform::SendMessage(handovers.mainWindow, handovers.messageNumber, AG_WPARAM_SERIAL1,
                        reinterpret_cast<intptr_t>(&record));
  return 0;
}

}  // namespace nvkit::nvprobe51
