// Session-wide state: flags, the pending error, the feature word and the IDE's hand-overs.
#pragma once

#include <nvkit/agdi.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace nvkit::nvprobe {

// Feature word bits and the AG_Init feature items they answer.
inline constexpr uint32_t kFeatureMemoryWhileRunning = 1u << 0;
inline constexpr uint32_t kFeatureRegistersWhileRunning = 1u << 1;
// After a connect: bits 1-5 cleared, bits 0, 6, 8 and 9 set.
inline constexpr uint32_t kFeaturesCleared = 0x3Eu;
inline constexpr uint32_t kFeaturesConnected = (1u << 0) | (1u << 6) | (1u << 8) | (1u << 9);

struct SessionState {
  std::atomic<bool> fatal{false};
  std::atomic<bool> running{false};      // the target executes (run control)
  std::atomic<bool> stopRequest{false};  // run control
  // Set once message 5 was posted for the current connection; cleared by connect.
  std::atomic<bool> closedPosted{false};
  std::atomic<bool> errorPending{false};
  std::atomic<uint32_t> pendingError{0};
  std::atomic<uint32_t> features{0};

  // Hand-overs from the IDE.
  HWND mainWindow = nullptr;
  uint32_t messageNumber = 0;
  AgNotifyFn notify = nullptr;
  AgBreakpoint** breakpointHead = nullptr;
  uint32_t* pcVariable = nullptr;
  void* item9 = nullptr;   // kept, not used
  void* item11 = nullptr;  // kept, not used
  std::array<uint8_t, AG_EXTRA_RECORD_SIZE> extraRecord{};

  AgProjectRecord* project = nullptr;
  AgDebugState* debugState = nullptr;

  bool DownloadOnly() const {
    return debugState != nullptr && (debugState->flags & AG_STATE_DOWNLOAD_ONLY) != 0;
  }
};

}  // namespace nvkit::nvprobe
