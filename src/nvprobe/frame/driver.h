// The driver: one instance per loaded module holding the adapter link, the settings record, the
// session state, the port-operation table, the register cache, the memory image and the
// entry-point mutex.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "frame/session_state.h"
#include "link/adapter_link.h"
#include "options/driver_options.h"
#include "target/memory_image.h"
#include "target/port_operations.h"
#include "target/register_cache.h"

namespace nvkit::nvprobe {

inline constexpr const char* kErrorCaption = "Debugger - Cortex-M Error";

class Driver {
 public:
  explicit Driver(AdapterPort& port);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  AdapterLink& Link() { return link_; }
  SessionState& Session() { return session_; }
  DriverOptions& Options() { return options_; }
  RegisterCache& Registers() { return registers_; }
  MemoryImage& Memory() { return memory_; }
  // Invalidate (AG_Init 0x0400 item 17, reset, connect): register valid mask and memory valid
  // bits.
  void InvalidateCaches() {
    registers_.Invalidate();
    memory_.InvalidateAll();
  }
  const PortOperations& Ports() const { return *ports_; }
  void SelectPorts(const PortOperations& ports) { ports_ = &ports; }
  std::mutex& EntryMutex() { return entryMutex_; }
  const std::string& MutexName() const { return mutexName_; }

  // Reporting (reporting.cpp).
  // A message box through the notification function, else the platform's box; the answer.
  int ShowMessage(std::string_view text, std::string_view caption, uint32_t style);
  void ShowMessageOk(std::string_view text) { ShowMessage(text, "", 0); }
  // A status code's text in an error box, unless the fatal flag is set.
  void ShowStatus(uint32_t code);
  // One output line to the IDE's main window (wParam 6 in download-only sessions, else 12).
  void OutputLine(std::string_view text);
  // Records a pending error unless the fatal flag is set.
  void RecordError(uint32_t code);
  void SetFatal() { session_.fatal = true; }
  bool Fatal() const { return session_.fatal; }
  // Posts message 5 (the connection is closed) to the main window, once per connection.
  void PostSessionClosed();

  // Session sequences (connect.cpp, reset.cpp, disconnect.cpp).
  int Connect();
  int ResetTarget();
  void Disconnect();
  void EndSession();
  // Exit rule of every entry point that may end the session: with the fatal flag set,
  // disconnect and post message 5.
  void CloseIfFatal();
  // Exit rule of the guarded entry points: print the pending error, then CloseIfFatal.
  void FinishGuardedCall();

 private:
  AdapterLink link_;
  SessionState session_;
  DriverOptions options_;
  RegisterCache registers_;
  MemoryImage memory_;
  const PortOperations* ports_;
  std::mutex entryMutex_;
  std::string mutexName_;
};

// The module's driver (over NvxHidCtrlLib).
Driver& TheDriver();

// Guarded entry points hold the entry-point mutex; leaving applies the exit rule.
class EntryGuard {
 public:
  explicit EntryGuard(Driver& driver) : driver_(driver) {
    driver_.EntryMutex().lock();
    driver_.Session().errorPending = false;
  }
  ~EntryGuard() {
    driver_.EntryMutex().unlock();
    driver_.FinishGuardedCall();
  }
  EntryGuard(const EntryGuard&) = delete;
  EntryGuard& operator=(const EntryGuard&) = delete;

 private:
  Driver& driver_;
};

}  // namespace nvkit::nvprobe
