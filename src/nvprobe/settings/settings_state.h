// What the settings exchange keeps during a session: the settings sheet, the pending
// reconfiguration, the IDE's CLOCK register and the options text last handed to the IDE.
#pragma once

#include <nvkit/agdi.h>

#include <atomic>
#include <functional>
#include <string>

#include "options/driver_options.h"

namespace nvkit::nvprobe {

enum class SheetPage { kDebug, kFlashDownload };

// Shows the settings sheet on `page`, editing `options` in place; true when the user accepted it.
// `throughCapability` is set when the IDE opened it with DllUv3Cap.
using SettingsSheet =
    std::function<bool(DriverOptions& options, SheetPage page, bool throughCapability)>;

struct SettingsExchangeState {
  // The sheet is not part of this build yet: until it is, every sheet ends as not accepted.
  SettingsSheet sheet = [](DriverOptions&, SheetPage, bool) { return false; };
  // Settings changed while the target ran; run control reconfigures after the halt.
  std::atomic<bool> reconfigurePending{false};
  AgVirtualRegister* clockRegister = nullptr;  // the IDE's "CLOCK", or none
  std::string changedOptions;                  // handed to the IDE with service 2097
};

}  // namespace nvkit::nvprobe
