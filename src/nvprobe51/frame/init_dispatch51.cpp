#include "frame/init_dispatch51.h"

#include <cstring>

#include "platform/message_box.h"

namespace nvkit::nvprobe51 {
namespace {

constexpr uint32_t kFeatureItems = 7;

// The setup sheet belongs to the settings dialogs; until they exist the entries do nothing.
void OpenTargetSettings() {}
void ToggleModelessDialog() {}
void UpdateNothing() {}
void CloseNothing() {}

AgWindowState gModelessRecord{0, nullptr, 0, -1, -1, -1, -1, &UpdateNothing, &CloseNothing};
AgMenuEntry gMenu[] = {
    {AG_MENU_COMMAND, "Target Settings", &OpenTargetSettings, 0, 0, nullptr},
    {AG_MENU_COMMAND, "Modeless Dialog", &ToggleModelessDialog, 0, 0, &gModelessRecord},
    {AG_MENU_END, nullptr, nullptr, 0, 0, nullptr},
};

// The function of item 8: updates every open driver window.
void UpdateAllWindows() {
  for (const AgMenuEntry& entry : gMenu) {
    if (entry.state != nullptr && entry.state->update != nullptr) entry.state->update();
  }
}

int32_t HandOver(Driver51& driver, uint32_t item, void* argument) {
  Handovers51& handovers = driver.Handovers();
  switch (item) {
    case AG_HANDOVER_MENU:
      if (argument != nullptr) *static_cast<AgMenuEntry**>(argument) = gMenu;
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
      return driver.OpenAdapter() ? 0 : 1;
    case AG_HANDOVER_BREAKPOINTS:
      handovers.breakpointHead = static_cast<AgBreakpoint**>(argument);
      return 0;
    case AG_HANDOVER_PC:
      handovers.pcWord = static_cast<uint32_t*>(argument);
      return 0;
    case AG_HANDOVER_MESSAGE_NUMBER:
      handovers.messageNumber = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
      return 0;
    case AG_HANDOVER_NOTIFY:
      handovers.notify = reinterpret_cast<AgNotifyFn>(argument);
      return 0;
    case AG_HANDOVER_PREPARE_DOWNLOAD:
    case AG_HANDOVER_FLASH_DOWNLOAD:
      // Flash download is not part of this driver yet: refused, nothing sent.
      return 1;
    default:
      return 0;
  }
}

int32_t SessionItem(Driver51& driver, uint32_t item) {
  switch (item) {
    case AG_SESSION_END:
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

uint32_t Capability(Driver51&, uint32_t code, void*) {
  switch (code) {
    case AG_CAP_FAMILY:
      return AG_FAMILY_8051;
    case AG_CAP_PRESENT:
      return 1;
    default:  // the setup sheet (codes 1 and 110) is not offered yet: as if cancelled
      return 0;
  }
}

uint32_t EnumerateProject(Driver51& driver, AgProjectRecord* record, uint32_t code) {
  if (code != AG_ENUM_PROJECT || record == nullptr) return 0;
  driver.Project() = record;
  Settings51 settings = ParseSettings(
      std::string_view(record->options, strnlen(record->options, sizeof(record->options))));
  settings.projectPath =
      std::string(record->path, strnlen(record->path, sizeof(record->path))).substr(0, 263);
  driver.Settings() = settings;
  return AG_FAMILY_8051;
}

}  // namespace nvkit::nvprobe51
