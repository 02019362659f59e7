// The dialog library's entry: the 8051 driver takes its views here. No exception leaves it.
#include "dialogs/nvprobe51/modeless_window51.h"
#include "dialogs/nvprobe51/setup_sheet51.h"
#include "frame/library_dialogs51.h"

extern "C" __attribute__((visibility("default"))) int32_t Nvprobe51Ui_Views(
    nvkit::nvprobe51::DialogViews51* views) {
  if (views == nullptr) return 0;
  try {
    // Kept for the library's life, which is the process's: their windows must not be torn down
    // after the Qt application is gone.
    static auto* sheet = new nvkit::dialogs::QtSetupSheetView;
    static auto* modeless = new nvkit::dialogs::QtModelessWindowView;
    views->sheet = sheet;
    views->modeless = modeless;
    return 1;
  } catch (...) {
    return 0;
  }
}
