/*
 * Holds the menu table the IDE reads: two command entries and an end marker. The second entry is
 * tied to gModelessRecord, whose window field is non-null while its window is open. Handlers find
 * the running session through Driver51::WindowOwner and do nothing without one. UpdateAllWindows
 * and CloseOpenWindows walk the whole table, skip entries without a record, and call each record's
 * update or close hook.
 */
#include "menu/extension_menu51.h"

#include "frame/driver51.h"
#include "menu/modeless_window51.h"
#include "settings/setup_sheet51.h"

namespace nvkit::nvprobe51 {
namespace {

// The entries reach the driver of the running session.
void OpenTargetSettings() {
  if (Driver51* driver = Driver51::WindowOwner()) TargetSettingsFromSession(*driver);
}
// The window's events reach the record and the IDE's handle of the running session.
class ModelessEvents final : public ModelessWindowEvents {
 public:
  void Activated(bool active) override {
    Driver51* driver = Driver51::WindowOwner();
    // With no session, a null handle pointer is passed and activation changes nothing.
    ModelessWindowActivated(
        ModelessRecord(), driver != nullptr ? driver->Handovers().activeModeless : nullptr, active);
  }
  void ClosedByUser() override { CloseModelessWindow(ModelessRecord()); }
};
ModelessEvents gModelessEvents;

void ToggleModeless() {
  ToggleModelessWindow(ModelessRecord(), gModelessEvents);
}
void CloseModeless() {
  CloseModelessWindow(ModelessRecord());
}
void UpdateModeless() {}  // the dummy window shows nothing that changes

// The window starts null (closed). The update hook does nothing, and the close hook closes through
// CloseModelessWindow.
AgWindowState gModelessRecord{0, nullptr, 0, -1, -1, -1, -1, &UpdateModeless, &CloseModeless};
AgMenuEntry gMenu[] = {
    {AG_MENU_COMMAND, "Target Settings", &OpenTargetSettings, 0, 0, nullptr},
    {AG_MENU_COMMAND, "Modeless Dialog", &ToggleModeless, 0, 0, &gModelessRecord},
    {AG_MENU_END, nullptr, nullptr, 0, 0, nullptr},
};

}  // namespace

AgMenuEntry* ExtensionMenu() {
  return gMenu;
}

AgWindowState& ModelessRecord() {
  return gModelessRecord;
}

void UpdateAllWindows() {
  for (const AgMenuEntry& entry : gMenu) {
    if (entry.state != nullptr && entry.state->update != nullptr) entry.state->update();
  }
}

void CloseOpenWindows() {
  for (const AgMenuEntry& entry : gMenu) {
    // Close runs only for an open window, and CloseModelessWindow nulls the window, so a second
    // pass skips it.
    if (entry.state != nullptr && entry.state->window != nullptr && entry.state->close != nullptr) {
      entry.state->close();
    }
  }
}

}  // namespace nvkit::nvprobe51
