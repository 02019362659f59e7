#include "frame/memory_access.h"

#include "flash/driver_flash_ports.h"
#include "frame/driver.h"
#include "target/cached_memory.h"
#include "target/code_download.h"

namespace nvkit::nvprobe {
namespace {

// While the target runs memory access needs feature bit 0; after a fatal error it is refused.
bool Refused(Driver& driver) {
  const bool withoutRunAccess =
      (driver.Session().features & kFeatureMemoryWhileRunning) == 0 && TargetRunning(driver);
  return driver.Fatal() || withoutRunAccess;
}

// A range past 0xFFFFFFFF would wrap onto address 0: the bytes there are not the ones asked for.
bool Wraps(uint32_t address, uint32_t count) {
  return uint64_t{address} + count > uint64_t{1} << 32;
}

bool IsRead(uint32_t type) {
  return type == AG_MEM_READ || type == AG_MEM_READ_CODE;
}

bool Transfer(Driver& driver, MemoryCall& call, uint32_t type, uint8_t* data, uint32_t address,
              uint32_t count) {
  switch (type) {
    case AG_MEM_READ_CODE:
      call.codeAccess = true;
      return ReadWithCache(driver, call, address, data, count);
    case AG_MEM_READ:
      return ReadWithCache(driver, call, address, data, count);
    case AG_MEM_WRITE:
      return WriteWithCache(driver, call, address, data, count);
    default:
      return Download(driver, call, address, data, count);
  }
}

// Types 1-4: the result, the failing address, and the end of the session for a failure while
// the target runs.
uint32_t TransferEntry(Driver& driver, uint32_t type, uint8_t* data, AgMemRange* range,
                       uint32_t count) {
  const uint32_t failed = IsRead(type) ? AG_MEM_READ_FAILED : AG_MEM_WRITE_FAILED;
  if (range == nullptr || (data == nullptr && count != 0)) return failed;
  if (Wraps(range->address, count)) {
    range->result = range->address;
    return failed;
  }
  MemoryCall call;
  if (Transfer(driver, call, type, data, range->address, count)) {
    range->result = 0;
    return AG_MEM_OK;
  }
  range->address = call.errorAddress;
  range->result = call.errorAddress;
  if (driver.Link().RunningWord() == 1) driver.SetFatal();
  return failed;
}

}  // namespace

uint32_t MemoryAccess(Driver& driver, uint32_t type, uint8_t* data, AgMemRange* range,
                      uint32_t count) {
  EntryGuard guard(driver);
  if (Refused(driver)) return AG_MEM_REFUSED;
  if (driver.Session().mainWindow == nullptr) return AG_MEM_OK;
  switch (type) {
    case AG_MEM_READ:
    case AG_MEM_READ_CODE:
    case AG_MEM_WRITE:
    case AG_MEM_DOWNLOAD:
      return TransferEntry(driver, type, data, range, count);
    case AG_MEM_ERASE_CHIP:
      // Its result line tells how it went; the entry answers 0 either way.
      if (range == nullptr) FullChipErase(driver);
      return range == nullptr ? AG_MEM_OK : AG_MEM_UNKNOWN_TYPE;
    default:
      return AG_MEM_UNKNOWN_TYPE;
  }
}

uint32_t MemoryAttributes(Driver& driver, uint32_t type, uint32_t value, AgMemRange* range) {
  SessionLock lock(driver.EntryMutex());
  if (Refused(driver)) return 1;
  if (range != nullptr && type == AG_ATT_SET) {
    driver.Memory().SetAttributeWords(range->address, range->length, value);
    range->result = 0;
  } else if (range != nullptr && type == AG_ATT_LOCATE) {
    range->attributes = driver.Memory().AttributeBytes(range->address & ~3u);
  }
  driver.CloseIfFatal();
  return 0;
}

}  // namespace nvkit::nvprobe
