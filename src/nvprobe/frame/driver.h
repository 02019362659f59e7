// The driver: one instance per loaded module holding the adapter link, the settings record, the
// session state, the port-operation table, the register cache, the memory image, the driver
// windows and the entry-point mutex.
#pragma once

#include <atomic>
#include <mutex>
#include <string_view>

#include "frame/hand_over_functions.h"
#include "frame/session_state.h"
#include "link/adapter_link.h"
#include "options/driver_options.h"
#include "regwin/register_window.h"
#include "run/run_bookkeeping.h"
#include "settings/settings_state.h"
#include "settings/window_positions.h"
#include "target/memory_image.h"
#include "target/port_host.h"
#include "target/port_operations.h"
#include "target/register_cache.h"
#include "target/target_host.h"
#include "trace/trace_buffer.h"

namespace nvkit::nvprobe {

// The function handed to the IDE that updates every driver window (AG_Init 0x0300 item 8).
using UpdateAllFunction = void (*)();

class Driver final : public TargetHost {
 public:
  // `handOvers` are what the IDE gets to call back; the module's driver passes ones that reach
  // itself (a driver made without them hands over an update-all that does nothing, no menu
  // command, no register window and does not watch "CLOCK").
  explicit Driver(AdapterPort& port, const HandOverFunctions& handOvers = {});
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  AdapterLink& Link() override { return link_; }
  SessionState& Session() { return session_; }
  DriverOptions& Options() override { return options_; }
  RegisterCache& Registers() override { return registers_; }
  MemoryImage& Memory() override { return memory_; }
  bool RunControlRunning() const override { return session_.running; }
  AgDebugState* DebugState() override { return session_.debugState; }
  uint32_t* PcVariable() override { return session_.pcVariable; }
  DriverWindows& Windows() { return windows_; }
  UpdateAllFunction UpdateAllHandOver() const { return handOvers_.updateAll; }
  const HandOverFunctions& HandOvers() const { return handOvers_; }
  RegisterWindow& RegisterView() { return registerWindow_; }
  SettingsExchangeState& Exchange() { return exchange_; }
  RunBookkeeping& Run() { return run_; }
  // The trace record buffer (exists from a connect with trace enabled until disconnect).
  TraceBuffer& Trace() { return trace_; }
  // traceFlags as of the last trace set-up that found the trace units (0 without one).
  uint32_t TraceFlagsInForce() const { return traceFlagsInForce_; }
  void SetTraceFlagsInForce(uint32_t flags) { traceFlagsInForce_ = flags; }
  // Invalidate (AG_Init 0x0400 item 17, reset, connect): register valid mask and memory valid
  // bits.
  void InvalidateCaches() {
    registers_.Invalidate();
    memory_.InvalidateAll();
  }
  const PortOperations& Ports() const override { return *ports_; }
  void SelectPorts(const PortOperations& ports) { ports_ = &ports; }
  // Recursive, like the named mutex it stands for: the IDE may call back into the driver from a
  // notification or window message the driver sends while it holds the mutex.
  std::recursive_mutex& EntryMutex() { return entryMutex_; }

  // Reporting (reporting.cpp).
  // A message box through the notification function, else the platform's box; the answer.
  int ShowMessage(std::string_view text, std::string_view caption, uint32_t style) override;
  void ShowMessageOk(std::string_view text) override { ShowMessage(text, "", 0); }
  // A status code's text in an error box, unless the fatal flag is set.
  void ShowStatus(uint32_t code);
  // The same with `detail` on a line of its own below the text (when not empty).
  void ShowStatus(uint32_t code, std::string_view detail);
  // The same with the adapter link's last failure as the detail.
  void ShowStatusWithLinkFailure(uint32_t code) { ShowStatus(code, link_.LastFailure().Text()); }
  // One output line to the IDE's main window (wParam 6 in download-only sessions, else 12).
  void OutputLine(std::string_view text);
  // The text in the IDE's status line ("" clears it), when the IDE has one.
  void ShowStatusLine(const char* text);
  // Records a pending error unless the fatal flag is set.
  void RecordError(uint32_t code) override;
  // The debug units of the connected target, looked up through the ROM table at first need; false
  // (with status 12 shown) when the table cannot be read.
  bool FindDebugUnits();
  // The same without a message.
  bool LocateDebugUnits();
  // Prints the pending error's text as an output line and clears it.
  void PrintPendingError();
  void SetFatal() override { session_.fatal = true; }
  bool Fatal() const { return session_.fatal; }

  // Session sequences (connect.cpp, session_sequences.cpp).
  int Connect();
  int ResetTarget();
  void Disconnect();
  void EndSession();
  // Exit rule of every entry point that may end the session: with the fatal flag set,
  // disconnect and post message 5, once per connection. Takes the entry-point mutex, so the
  // check and the close are one step whichever thread comes first.
  void CloseIfFatal();

 private:
  friend class EntryGuard;
  // Exit rule of the guarded entry points: print the pending error, then CloseIfFatal.
  void FinishGuardedCall();

  AdapterLink link_;
  SessionState session_;
  DriverOptions options_;
  RegisterCache registers_;
  MemoryImage memory_;
  DriverWindows windows_;
  RegisterWindow registerWindow_;
  SettingsExchangeState exchange_;
  RunBookkeeping run_;
  TraceBuffer trace_;
  std::atomic<uint32_t> traceFlagsInForce_ = 0;
  const PortOperations* ports_;
  HandOverFunctions handOvers_;
  std::recursive_mutex entryMutex_;
  int guardDepth_ = 0;  // guarded calls on the stack of the thread holding the mutex
};

// The module's driver (over NvxHidCtrlLib).
Driver& TheDriver();

// Guarded entry points hold the entry-point mutex for the whole call, its exit rule included;
// the outermost guard of a thread clears the pending error on entry and applies the exit rule.
class EntryGuard {
 public:
  explicit EntryGuard(Driver& driver);
  ~EntryGuard();
  EntryGuard(const EntryGuard&) = delete;
  EntryGuard& operator=(const EntryGuard&) = delete;

 private:
  Driver& driver_;
};

// Entry points outside the guarded four that touch session state hold the mutex too, without
// the guarded exit rule (they apply CloseIfFatal themselves where they end the session).
using SessionLock = std::lock_guard<std::recursive_mutex>;

}  // namespace nvkit::nvprobe
