/*
 * Routes the IDE's AG_Init codes, capability queries and project enumeration to the driver. An
 * AG_Init code splits into a group, which chooses connect, feature query, hand-over or session
 * item, and an item number within that group. Hand-over items store the IDE's pointers in the
 * driver's hand-overs for later reporting, breakpoints and PC, while the two flash items run their
 * step and then the common tail. Unknown groups and items answer 0.
 */
#include "frame/init_dispatch51.h"

#include <cstring>

#include "flash/flash_download51.h"
#include "menu/extension_menu51.h"
#include "settings/setup_sheet51.h"

namespace nvkit::nvprobe51 {
namespace {

constexpr uint32_t kFeatureItems = 7;

// Running the common tail after a flash step lets a fatal flag set there close the adapter and end
// the session.
int32_t WithCommonTail(Driver51& driver, int32_t result) {
  driver.CommonTail();
  return result;
}

int32_t HandOver(Driver51& driver, uint32_t item, void* argument) {
  Handovers51& handovers = driver.Handovers();
  switch (item) {
    case AG_HANDOVER_MENU:
      if (argument != nullptr) *static_cast<AgMenuEntry**>(argument) = ExtensionMenu();
      return 0;
    case AG_HANDOVER_UPDATE_ALL:
      if (argument != nullptr) *static_cast<void (**)(void)>(argument) = &UpdateAllWindows;
      return 0;
    case AG_HANDOVER_MODELESS:
      handovers.activeModeless = static_cast<HWND*>(argument);
      return 0;
    case AG_HANDOVER_MAIN_WINDOW:
      handovers.mainWindow = static_cast<HWND>(argument);
      return 0;
    case AG_HANDOVER_PROBE_ADAPTER:
      handovers.item11 = argument;
      // Answers 0 when the adapter opened and 1 otherwise; the argument is only kept.
      return driver.OpenAdapter() ? 0 : 1;
    case AG_HANDOVER_BREAKPOINTS:
      handovers.breakpointHead = static_cast<AgBreakpoint**>(argument);
      return 0;
    case AG_HANDOVER_PC:
      handovers.pcWord = static_cast<uint32_t*>(argument);
      return 0;
    case AG_HANDOVER_MESSAGE_NUMBER:
      // The message number arrives as the pointer's value itself, not as something it points to.
      handovers.messageNumber = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
      return 0;
    case AG_HANDOVER_NOTIFY:
      handovers.notify = reinterpret_cast<AgNotifyFn>(argument);
      return 0;
    case AG_HANDOVER_PREPARE_DOWNLOAD:
      return WithCommonTail(driver, PrepareDownload(driver));
    case AG_HANDOVER_FLASH_DOWNLOAD:
      return WithCommonTail(driver, DownloadRanges(driver));
    default:
      return 0;
  }
}

int32_t SessionItem(Driver51& driver, uint32_t item) {
  switch (item) {
    case AG_SESSION_END:
      // Open windows are closed before EndSession writes the settings back and ends the session.
      CloseOpenWindows();
      driver.EndSession();
      return 0;
    case AG_SESSION_RESET:
      driver.Reset();
      return 0;
    default:
      return 0;
  }
}

}  // namespace

int32_t DispatchInit(Driver51& driver, uint32_t code, void* argument) {
  const uint32_t item = code & AG_ITEM_MASK;
  switch (code & AG_GROUP_MASK) {
    case AG_GROUP_CONNECT:
      return driver.Connect();
    case AG_GROUP_FEATURE:
      // Items 1 to 7 map to bits 0 to 6: after connect, item 7 gives (0x40 >> 6) & 1 = 1 and item
      // 1 gives 0; items outside that range answer 0.
      if (item < 1 || item > kFeatureItems) return 0;
      return static_cast<int32_t>((driver.Features() >> (item - 1)) & 1u);
    case AG_GROUP_HANDOVER:
      return HandOver(driver, item, argument);
    case AG_GROUP_SESSION:
      return SessionItem(driver, item);
    default:
      return 0;
  }
}

uint32_t Capability(Driver51& driver, uint32_t code, void* record) {
  switch (code) {
    case AG_CAP_SETUP:
      return SetupFromProject(driver, static_cast<AgSetupRecord*>(record), SheetPage::kDebug);
    case AG_CAP_FLASH_SETUP:
      return SetupFromProject(driver, static_cast<AgSetupRecord*>(record),
                              SheetPage::kFlashDownload);
    case AG_CAP_FAMILY:
      return AG_FAMILY_8051;
    case AG_CAP_PRESENT:
      return 1;
    default:
      return 0;
  }
}

uint32_t EnumerateProject(Driver51& driver, AgProjectRecord* record, uint32_t code) {
  if (code != AG_ENUM_PROJECT || record == nullptr) return 0;
  // The project record is kept so that EndSession can write the settings text back into its
  // options.
  driver.Project() = record;
  // strnlen bounds both fields by their array sizes, so a field without a terminator stops at the
  // end of its array.
  driver.Settings() = ParseSettings(
      std::string_view(record->path, strnlen(record->path, sizeof(record->path))),
      std::string_view(record->options, strnlen(record->options, sizeof(record->options))));
  return AG_FAMILY_8051;
}

}  // namespace nvkit::nvprobe51
