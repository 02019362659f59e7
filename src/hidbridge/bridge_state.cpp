/*
 * Holds the single process-wide bridge state, made on first use, and maps reader indexes to its
 * two reader records.
 */
#include "hidbridge/bridge_state.h"

namespace nvkit::hidbridge {

ReaderRecord* BridgeState::Reader(uint32_t index) {
  if (index == 0) return &reader1;
  if (index == 1) return &reader2;
  return nullptr;
}

void BridgeState::CloseAll() {
  reader1.Clear();
  reader2.Clear();
  std::lock_guard lock(mutex);
  table.Clear();
  readHandle.reset();
  writeHandle.reset();
}

BridgeState& State() {
  static BridgeState state;
  return state;
}

}  // namespace nvkit::hidbridge
