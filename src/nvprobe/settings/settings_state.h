// What the settings exchange keeps during a session: the settings sheet, the pending
// reconfiguration, the IDE's CLOCK register and the options text last handed to the IDE.
#pragma once

#include <nvkit/agdi.h>

#include <atomic>
#include <functional>
#include <string>

#include "dialogs/common/dialog_library.h"
#include "options/driver_options.h"
#include "setup/sheet_request.h"

namespace nvkit::nvprobe {

enum class SheetPage { kDebug, kFlashDownload };

// Shows the settings sheet on `page`, editing `options` in place; true when the user accepted it.
// `throughCapability` is set when the IDE opened it with DllUv3Cap.
using SettingsSheet =
    std::function<bool(DriverOptions& options, SheetPage page, bool throughCapability)>;

struct SettingsExchangeState {
  // The driver shows its dialog library's sheet; tests put their own in.
  SettingsSheet sheet;
  // The dialog library, loaded at the first sheet and kept for the driver's life.
  dialogs::DialogLibrary dialogs{kDialogLibraryStem};
  // Settings changed while the target ran; run control reconfigures after the halt.
  std::atomic<bool> reconfigurePending{false};
  AgVirtualRegister* clockRegister = nullptr;  // the IDE's "CLOCK", or none
  std::string changedOptions;                  // handed to the IDE with service 2097
};

}  // namespace nvkit::nvprobe
