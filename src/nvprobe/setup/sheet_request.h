// What the driver hands to its dialog library to show (or picture) the setup sheet. Both sides
// are built from this tree with the same compiler; the entry itself is a plain C function and no
// exception crosses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "options/driver_options.h"
#include "setup/setup_host.h"

namespace nvkit::nvprobe {

inline constexpr const char* kDialogLibraryStem = "nvprobe_ui";
inline constexpr const char* kShowSheetEntry = "NvprobeUi_ShowSetupSheet";
inline constexpr const char* kSheetCaption = "NV-Probe Setup";

enum class SheetResult : int32_t { kFailed = -1, kCancelled = 0, kAccepted = 1 };

struct SheetRequest {
  DriverOptions* options = nullptr;  // edited only when the sheet is accepted
  SetupHost* host = nullptr;
  int32_t firstPage = 0;  // 0 Debug, 1 Flash Download
  bool throughCapability = false;
  // When set, each page and the algorithm chooser are drawn to <folder>/<name>.png and the
  // sheet ends as cancelled without waiting for the user.
  const char* screenshotFolder = nullptr;
  char* error = nullptr;  // why the sheet failed (kFailed), cut to errorSize - 1 characters
  std::size_t errorSize = 0;
};

extern "C" {
using ShowSheetFn = int32_t (*)(SheetRequest* request);
}

}  // namespace nvkit::nvprobe
