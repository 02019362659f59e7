#include "run/run_entry.h"

#include <cstdio>

#include "frame/driver.h"
#include "frame/status_codes.h"
#include "platform/window_messages.h"

namespace nvkit::nvprobe {
namespace {

constexpr uint32_t kSerialNoBeepChannel = 3;

}  // namespace

// Takes no entry-point mutex: a run holds this call for its whole length while memory accesses
// go on. It touches only atomic flags; CloseIfFatal takes the mutex for the close.
uint32_t GoStep(Driver& driver, uint32_t type, uint32_t, uint32_t*) {
  if (driver.Fatal()) return 0;
  if (type == AG_GO_STOP) driver.Session().stopRequest = true;
  driver.CloseIfFatal();
  return 0;
}

uint32_t BreakpointInfo(Driver& driver, uint32_t type, uint32_t*) {
  SessionLock lock(driver.EntryMutex());
  if (driver.Fatal()) return 0;
  uint32_t result = 0;
  switch (type) {
    case AG_BPINFO_QUERY:
    case AG_BPINFO_QUERY2:
    case AG_BPINFO_ENABLE:
    case AG_BPINFO_DISABLE:
    case AG_BPINFO_KILL:
    case AG_BPINFO_SET:
      result = AG_ATTR_NO_PAGE;
      break;
    default:
      break;
  }
  driver.CloseIfFatal();
  return result;
}

AgBreakpoint* BreakFunction(Driver& driver, uint32_t type, uint32_t*, AgBreakpoint* bp) {
  SessionLock lock(driver.EntryMutex());
  if (driver.Fatal()) return nullptr;
  AgBreakpoint* result = bp;
  if (type == AG_BREAK_ACCEPT && driver.Session().running) {
    driver.RecordError(kStatusTargetExecuting);
    result = AG_BREAK_REFUSED;
  }
  driver.CloseIfFatal();
  return result;
}

uint32_t Serial(Driver& driver, uint32_t type, uint32_t channel, const void* data, uint32_t value) {
  SessionLock lock(driver.EntryMutex());
  if (driver.Fatal()) return 0;
  SessionState& session = driver.Session();
  AgSerialRecord record{channel, data, 0, 0, value};
  switch (type) {
    case AG_SERIAL_WINDOW1:
    case AG_SERIAL_WINDOW2:
      platform::SendMessage(session.mainWindow, session.messageNumber,
                            type == AG_SERIAL_WINDOW1 ? AG_WPARAM_SERIAL1 : AG_WPARAM_SERIAL2,
                            reinterpret_cast<intptr_t>(&record));
      return 0;
    case AG_SERIAL_BEEP:
      if (channel != kSerialNoBeepChannel) std::fputc('\a', stderr);
      return 0;
    case AG_SERIAL_NOTIFY:
      record.kind = 1;
      return session.notify != nullptr
                 ? static_cast<uint32_t>(session.notify(AG_NOTIFY_SERIAL, &record))
                 : 0;
    default:
      return 0;
  }
}

}  // namespace nvkit::nvprobe
