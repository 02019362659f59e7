// The connect sequence (AG_Init group 0x0100).
#include <fmt/format.h>

#include <array>
#include <string>

#include "frame/driver.h"
#include "frame/status_codes.h"
#include "link/commands.h"
#include "link/debug_port_id.h"
#include "platform/message_box.h"
#include "regwin/register_window.h"
#include "run/debug_units.h"
#include "settings/core_clock_register.h"
#include "settings/window_positions.h"
#include "trace/trace_session.h"

namespace nvkit::nvprobe {
namespace {

constexpr const char* kNoJtagDeviceText =
    "Could not find an Cortex-M device in the JTAG chain!\nPlease check the JTAG cable and the "
    "connected devices.";

// Why no device was found: what the link saw, or the code the adapter reported.
std::string NoDeviceDetail(AdapterLink& link, uint32_t idCode) {
  const LinkFailure failure = link.LastFailure();
  if (failure.Failed()) return failure.Text();
  return fmt::format("identify (0x0001): identification code 0x{:08X} is not a Cortex-M debug port",
                     idCode);
}

// The SW port: identify the target and describe the one-device chain.
bool IdentifySwTarget(Driver& driver) {
  const uint32_t idCode = Identify(driver.Link());
  if (!AcceptedIdCode(idCode)) {
    driver.ShowStatus(kStatusNoCortexMSwDevice, NoDeviceDetail(driver.Link(), idCode));
    return false;
  }
  DriverOptions& options = driver.Options();
  options.deviceCount = 1;
  options.devices[0] = ChainDevice{idCode, 0, kSwDpName, false};
  options.selectedDevice = 0;
  return true;
}

// JTAG is not supported by this adapter: with no device selected the chain message, otherwise
// the connect is refused with the JTAG communication status.
bool RefuseJtag(Driver& driver) {
  if (driver.Options().selectedDevice == -1) {
    driver.ShowMessage(kNoJtagDeviceText, kErrorCaption, platform::MB_OK | platform::MB_ICONERROR);
  } else {
    driver.ShowStatus(kStatusJtagCommunication);
  }
  return false;
}

// Connect mode 3 (not offered by the debug page): attach to a running program, leaving it
// running: no halt-reset, no reset after connect.
constexpr uint32_t kConnectModeAttach = 0x0C00;

bool Attaching(Driver& driver) {
  return (driver.Options().debugOptions & kConnectModeMask) == kConnectModeAttach;
}

// Clock, connect and halt-reset (attaching: the run state instead). A refusal fails the connect;
// the user is told which command failed and how, below the communication failure's text.
bool BringUpTarget(Driver& driver) {
  AdapterLink& link = driver.Link();
  if (SetSwdClock(link, driver.Options().maxClock) && ConnectTarget(link) &&
      (Attaching(driver) ? QueryStatus(link) : HaltReset(link))) {
    return true;
  }
  driver.ShowStatusWithLinkFailure(kStatusSwdCommunication);
  return false;
}

// With trace enabled: the trace record buffer and the trace units' set-up. A failure is shown
// with what the link saw, if anything.
bool SetUpTraceIfEnabled(Driver& driver) {
  const uint32_t status = SetUpTrace(driver);
  if (status == 0) return true;
  driver.ShowStatusWithLinkFailure(status);
  return false;
}

bool RunSteps(Driver& driver) {
  SessionState& session = driver.Session();
  const bool sw = driver.Options().SwPort();
  if (sw ? !IdentifySwTarget(driver) : !RefuseJtag(driver)) return false;
  if (!BringUpTarget(driver)) return false;
  driver.SelectPorts(sw ? SwdPortOperations() : JtagPortOperations());
  // Attached to a running core, the status query's running word stands: memory is then read
  // uncached and registers wait for a halt.
  if (!Attaching(driver)) driver.Link().SetRunningWord(0);
  driver.InvalidateCaches();
  driver.Run().Reset();
  if (session.DownloadOnly()) return true;
  if (driver.Link().RunningWord() != 1 && FillRegisters(driver, kMaskPcXpsr) != 0) return false;
  return SetUpTraceIfEnabled(driver);
}

void FinishConnect(Driver& driver) {
  const bool downloadOnly = driver.Session().DownloadOnly();
  if ((driver.Options().Has(kResetAfterConnect) && !Attaching(driver)) || downloadOnly) {
    if (driver.ResetTarget() != 0) {
      driver.ShowStatusWithLinkFailure(kStatusSwdCommunication);
      driver.SetFatal();
    }
  }
  if (!downloadOnly) {
    AnnounceRegisterWindow(driver);
    DefineClockRegister(driver);
  }
  RestoreWindowPositions(driver);
}

}  // namespace

bool Driver::LocateDebugUnits() {
  std::lock_guard lock(run_.placement);
  if (run_.unitsFound) return true;
  run_.unitsFound = DiscoverDebugUnits(*this, debugregs::kDefaultRomTable, run_.units);
  return run_.unitsFound;
}

bool Driver::FindDebugUnits() {
  if (LocateDebugUnits()) return true;
  ShowStatusWithLinkFailure(kStatusInvalidRomTable);
  return false;
}

int Driver::Connect() {
  link_.ClearFailure();
  session_.fatal = false;
  session_.closedPosted = false;
  // A stop request left over from a run a lost adapter ended must not swallow the first run of
  // the new connection.
  session_.stopRequest = false;
  session_.features = (session_.features & ~kFeaturesCleared) | kFeaturesConnected;
  if (!RunSteps(*this)) {
    // A fatal failure is closed (once) by the entry point's exit rule.
    if (!Fatal()) Disconnect();
    return 1;
  }
  FinishConnect(*this);
  return 0;
}

}  // namespace nvkit::nvprobe
