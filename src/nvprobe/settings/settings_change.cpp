/*
 * Handles the settings menu command during a session. A snapshot of the session-relevant options
 * is taken, the sheet edits the live options, and the snapshot is put back if the sheet or the
 * confirmation is cancelled. Accepted changes are written as options text and offered to the IDE.
 * They are then applied at once through Reconfigure or, while the target runs, left pending with a
 * stop request. CarryOutPendingReconfiguration applies pending changes after the halt. Reconfigure
 * restarts the link with the new clock, then publishes the core clock and sets up trace again.
 */
#include "settings/settings_change.h"

#include "frame/driver.h"
#include "frame/status_codes.h"
#include "link/commands.h"
#include "options/options_string.h"
#include "platform/message_box.h"
#include "settings/core_clock_register.h"
#include "target/cached_memory.h"
#include "trace/trace_session.h"

namespace nvkit::nvprobe {
namespace {

constexpr const char* kCaption = "Target Monitor Notification";
constexpr const char* kAskRunning =
    "Configuration has been changed, Stop Target and take new values ?";
constexpr const char* kAskHalted = "Configuration has been changed, take new values ?";
constexpr const char* kDriverName = "NVPROBE";

// The settings a session change may touch: the general block and the trace settings.
struct SessionSettings {
  std::string serialNumber;
  uint32_t debugOptions, maxClock;
  int32_t selectedDevice;
  std::string driverDirectory;
  uint32_t uncachedStart, uncachedEnd;
  uint32_t traceFlags, coreClock;
  uint8_t traceProtocol, traceWidthCode;
  uint16_t swoPrescaler;
  uint8_t timestampPrescaler, pcSamplePrescaler;
  uint32_t itmEnable, itmPrivilege;

  // Defaulted equality compares every member, strings included, so a change in any one of them
  // counts as a change.
  bool operator==(const SessionSettings&) const = default;
};

SessionSettings Keep(const DriverOptions& o) {
  return {o.serialNumber,       o.debugOptions,      o.maxClock,       o.selectedDevice,
          o.driverDirectory,    o.uncachedStart,     o.uncachedEnd,    o.traceFlags,
          o.coreClock,          o.traceProtocol,     o.traceWidthCode, o.swoPrescaler,
          o.timestampPrescaler, o.pcSamplePrescaler, o.itmEnable,      o.itmPrivilege};
}

void Restore(DriverOptions& o, const SessionSettings& s) {
  o.serialNumber = s.serialNumber;
  o.debugOptions = s.debugOptions;
  o.maxClock = s.maxClock;
  o.selectedDevice = s.selectedDevice;
  o.driverDirectory = s.driverDirectory;
  o.uncachedStart = s.uncachedStart;
  o.uncachedEnd = s.uncachedEnd;
  o.traceFlags = s.traceFlags;
  o.coreClock = s.coreClock;
  o.traceProtocol = s.traceProtocol;
  o.traceWidthCode = s.traceWidthCode;
  o.swoPrescaler = s.swoPrescaler;
  o.timestampPrescaler = s.timestampPrescaler;
  o.pcSamplePrescaler = s.pcSamplePrescaler;
  o.itmEnable = s.itmEnable;
  o.itmPrivilege = s.itmPrivilege;
}

// Service 2097, when the IDE offers its service function.
void TellIdeOptionsChanged(Driver& driver) {
  SettingsExchangeState& exchange = driver.Exchange();
  // The text is stored even without a service function, and it must outlive the call because the
  // record only points at it.
  exchange.changedOptions = WriteOptions(driver.Options());
  const AgDebugState* state = driver.Session().debugState;
  if (state == nullptr || state->service == nullptr) return;
  AgOptionsChanged record{{0, 0, 0, 0}, kDriverName, exchange.changedOptions.c_str(), 0};
  state->service(AG_SERVICE_OPTIONS_CHANGED, &record);
}

// Takes the accepted values over; the menu command's last steps.
void TakeOver(Driver& driver, bool running) {
  TellIdeOptionsChanged(driver);
  // The flag is set before the running check. On the running path, run control finds it after the
  // requested stop and reconfigures then.
  driver.Exchange().reconfigurePending = true;
  if (running) {
    driver.Session().stopRequest = true;
    return;
  }
  // When the link or trace cannot be set up again, the failure is shown together with the link's
  // state, and the session is marked fatal.
  if (const uint32_t status = Reconfigure(driver); status != 0) {
    driver.ShowStatusWithLinkFailure(status);
    driver.SetFatal();
    driver.CloseIfFatal();
  }
  driver.Windows().UpdateAll();
}

}  // namespace

void ChangeSettingsDuringSession(Driver& driver) {
  // The driver's entry lock is held for the whole command, so other entries from the IDE wait
  // until the dialog and the takeover have finished.
  SessionLock lock(driver.EntryMutex());
  DriverOptions& options = driver.Options();
  const SessionSettings kept = Keep(options);
  // A sheet that was not accepted may still have edited options in place, so the kept fields are
  // put back.
  if (!driver.Exchange().sheet(options, SheetPage::kDebug, false)) {
    Restore(options, kept);
    return;
  }
  // Accepted but unchanged in every kept field: there is nothing to confirm or apply.
  if (Keep(options) == kept) return;
  const bool running = TargetRunning(driver);
  const int answer = driver.ShowMessage(running ? kAskRunning : kAskHalted, kCaption,
                                        platform::MB_ICONWARNING | platform::MB_OKCANCEL);
  // Cancel puts the kept values back; only OK hands the new values on.
  if (answer == platform::IDCANCEL) {
    Restore(options, kept);
    return;
  }
  if (answer == platform::IDOK) TakeOver(driver, running);
}

uint32_t Reconfigure(Driver& driver) {
  // The flag is cleared first, so a failed attempt is not retried at the next halt.
  driver.Exchange().reconfigurePending = false;
  AdapterLink& link = driver.Link();
  // A failed clock setting skips the connect. Either failure records the SWD communication status
  // and returns before caches or trace are touched.
  if (!SetSwdClock(link, driver.Options().maxClock) || !ConnectTarget(link)) {
    driver.RecordError(kStatusSwdCommunication);
    return kStatusSwdCommunication;
  }
  // The link has restarted, so cached target memory is dropped before anything reads the target
  // again.
  driver.InvalidateCaches();
  PublishCoreClock(driver);
  // With trace enabled the trace units are programmed again from the new settings.
  const uint32_t status = SetUpTrace(driver);
  if (status != 0) driver.RecordError(status);
  return status;
}

void CarryOutPendingReconfiguration(Driver& driver) {
  if (!driver.Exchange().reconfigurePending) return;
  // Only the fatal flag is set here; Reconfigure has already recorded the failing status.
  if (Reconfigure(driver) != 0) driver.SetFatal();
}

}  // namespace nvkit::nvprobe
