/*
 * AG_Init's code is split into a group and an item. DispatchInit sends the connect group to
 * Driver::Connect and answers feature queries from the session's feature bits. It stores or
 * returns the pointers the IDE hands over and carries out session items such as end, reset,
 * invalidate and trace watches. Capability and EnumerateProject record the IDE's project record
 * and, from it, the debug state that later notifications use.
 */
#include "frame/init_dispatch.h"

#include <cstring>

#include "flash/driver_flash_ports.h"
#include "frame/driver.h"
#include "run/trace_watch.h"
#include "settings/settings_exchange.h"
#include "settings/window_positions.h"

namespace nvkit::nvprobe {
namespace {

// Items 1-7 map to bits 0-6, 12 to bit 8 and 14 to bit 9; for example item 12 reads bit 8. Any
// other item answers 0.
int32_t Feature(Driver& driver, uint32_t item) {
  uint32_t bit = 0;
  if (item >= 1 && item <= 7) {
    bit = item - 1;
  } else if (item == 12) {
    bit = 8;
  } else if (item == 14) {
    bit = 9;
  } else {
    return 0;
  }
  return static_cast<int32_t>((driver.Session().features >> bit) & 1u);
}

int32_t HandOver(Driver& driver, uint32_t item, void* argument) {
  SessionState& session = driver.Session();
  switch (item) {
    case AG_HANDOVER_MENU:
      *static_cast<AgMenuEntry**>(argument) = driver.Windows().Menu();
      return 0;
    case AG_HANDOVER_UPDATE_ALL:
      *static_cast<void (**)(void)>(argument) = driver.UpdateAllHandOver();
      return 0;
    case AG_HANDOVER_MODELESS:
      session.item9 = argument;
      return 0;
    case AG_HANDOVER_MAIN_WINDOW:
      session.mainWindow = static_cast<HWND>(argument);
      return 0;
    case AG_HANDOVER_PROBE_ADAPTER:
      session.item11 = argument;
      // The adapter is opened when this item arrives; a failed open answers 1.
      return driver.Link().OpenAdapter() ? 0 : 1;
    case AG_HANDOVER_BREAKPOINTS:
      session.breakpointHead = static_cast<AgBreakpoint**>(argument);
      return 0;
    case AG_HANDOVER_PC:
      session.pcVariable = static_cast<uint32_t*>(argument);
      return 0;
    case AG_HANDOVER_MESSAGE_NUMBER:
      // The message number travels in the pointer's value itself, not behind it.
      session.messageNumber = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
      return 0;
    case AG_HANDOVER_NOTIFY:
      session.notify = reinterpret_cast<AgNotifyFn>(argument);
      // The debug state is asked of the notify function only when none is set yet, for example by
      // the project capability, and only when a notify function was given.
      if (session.debugState == nullptr && session.notify != nullptr) {
        session.debugState =
            reinterpret_cast<AgDebugState*>(session.notify(AG_NOTIFY_DEBUG_STATE, nullptr));
      }
      return 0;
    case AG_HANDOVER_FLASH_DOWNLOAD:
      return FlashDownload(driver);
    case AG_HANDOVER_EXTRA_RECORD:
      if (argument != nullptr) {
        // Exactly extraRecord.size() bytes are copied, so the IDE's record must be at least that
        // long; a null argument leaves the stored record unchanged.
        std::memcpy(session.extraRecord.data(), argument, session.extraRecord.size());
      }
      return 0;
    default:
      return 0;
  }
}

int32_t SessionItem(Driver& driver, uint32_t item, void* argument) {
  switch (item) {
    case AG_SESSION_END:
      driver.EndSession();
      return 0;
    case AG_SESSION_RESET:
      // The reset's own result: a failed reset is not reported as done.
      if (driver.Fatal() || driver.Session().mainWindow == nullptr) return 0;
      return driver.ResetTarget();
    case AG_SESSION_INVALIDATE:
      driver.InvalidateCaches();
      return 0;
    case AG_SESSION_DEFINE_WATCH:
      return DefineTraceWatch(driver, static_cast<AgTraceWatch*>(argument));
    case AG_SESSION_REMOVE_WATCH:
      return RemoveTraceWatch(driver, static_cast<AgTraceWatch*>(argument));
    default:
      return 0;
  }
}

}  // namespace

int32_t DispatchInit(Driver& driver, uint32_t code, void* argument) {
  // The item comes from the low bits under AG_ITEM_MASK and the group from AG_GROUP_MASK. Unknown
  // groups and unknown items answer 0.
  const uint32_t item = code & AG_ITEM_MASK;
  switch (code & AG_GROUP_MASK) {
    case AG_GROUP_CONNECT:
      return driver.Connect();
    case AG_GROUP_FEATURE:
      return Feature(driver, item);
    case AG_GROUP_HANDOVER:
      return HandOver(driver, item, argument);
    case AG_GROUP_SESSION:
      return SessionItem(driver, item, argument);
    default:
      return 0;
  }
}

uint32_t Capability(Driver& driver, uint32_t code, void* record) {
  switch (code) {
    case AG_CAP_SETUP:
    case AG_CAP_FLASH_SETUP:
      // Both setup codes open the same dialog; the code is passed on so the dialog can tell them
      // apart.
      return RunSetupDialog(driver, static_cast<AgSetupRecord*>(record), code);
    case AG_CAP_FAMILY:
      return AG_FAMILY_CORTEX_M;
    case AG_CAP_PRESENT:
      return 1;
    case AG_CAP_PROJECT: {
      SessionState& session = driver.Session();
      auto* project = static_cast<AgProjectRecord*>(record);
      session.project = project;
      // The debug state is taken from the project's target, and cleared when either the project or
      // its target is null.
      session.debugState = (project != nullptr && project->target != nullptr)
                               ? project->target->debugState
                               : nullptr;
      return 0;
    }
    default:
      return 0;
  }
}

uint32_t EnumerateProject(Driver& driver, AgProjectRecord* record, uint32_t code) {
  // Only AG_ENUM_PROJECT records the project and takes its options; any other code answers 0
  // without changing anything.
  if (code != AG_ENUM_PROJECT) return 0;
  driver.Session().project = record;
  TakeProjectOptions(driver, record);
  return AG_FAMILY_CORTEX_M;
}

}  // namespace nvkit::nvprobe
