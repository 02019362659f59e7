/*
 * Answers the IDE's memory-access and memory-attribute calls without reaching target memory. Both
 * refuse after a fatal error, or while the target runs and feature bit 0 is clear. A memory access
 * with no main window succeeds at once. Otherwise every transfer type records the cannot-access
 * status and reports a failed read or write. An erase-chip request succeeds only without a range.
 * Attribute calls clear the range's result or attribute pointer, then close the session if it
 * became fatal.
 */
#include "target/memory_access.h"

#include "frame/driver.h"
#include "frame/status_codes.h"

namespace nvkit::nvprobe {
namespace {

// While the target runs memory access needs feature bit 0; after a fatal error it is refused.
bool Refused(Driver& driver) {
  const SessionState& session = driver.Session();
  // Either run control's flag or the adapter's running word of 1 counts as running.
  const bool running = session.running || driver.Link().RunningWord() == 1;
  return driver.Fatal() || (running && (session.features & kFeatureMemoryWhileRunning) == 0);
}

}  // namespace

uint32_t MemoryAccess(Driver& driver, uint32_t type, uint8_t*, AgMemRange* range, uint32_t) {
  if (Refused(driver)) return AG_MEM_REFUSED;
  if (driver.Session().mainWindow == nullptr) return AG_MEM_OK;
  EntryGuard guard(driver);
  switch (type) {
    case AG_MEM_READ:
    case AG_MEM_READ_CODE:
    case AG_MEM_WRITE:
    case AG_MEM_DOWNLOAD: {
      // The status is recorded before returning, so the IDE can fetch a reason for the failed
      // transfer.
      driver.RecordError(kStatusCannotAccessMemory);
      const bool read = type == AG_MEM_READ || type == AG_MEM_READ_CODE;
      return read ? AG_MEM_READ_FAILED : AG_MEM_WRITE_FAILED;
    }
    case AG_MEM_ERASE_CHIP:
      return range == nullptr ? AG_MEM_OK : AG_MEM_UNKNOWN_TYPE;
    default:
      return AG_MEM_UNKNOWN_TYPE;
  }
}

uint32_t MemoryAttributes(Driver& driver, uint32_t type, uint32_t, AgMemRange* range) {
  if (Refused(driver)) return 1;
  if (range != nullptr && type == AG_ATT_SET) range->result = 0;
  if (range != nullptr && type == AG_ATT_LOCATE) range->attributes = nullptr;
  driver.CloseIfFatal();
  return 0;
}

}  // namespace nvkit::nvprobe
