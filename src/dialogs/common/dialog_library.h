// The shared library that holds a driver's dialogs, loaded beside the driver at the first dialog
// so that the driver itself never needs a window system. No Qt here: drivers link this.
#pragma once

#include <string>
#include <string_view>

#include "platform/dynamic_library.h"

namespace nvkit::dialogs {

// Why no window can be shown in this process, or "" when one can: the Qt platform named by
// QT_QPA_PLATFORM (a list separated by ';' takes its first usable entry) or, without it, a
// display named by WAYLAND_DISPLAY or DISPLAY. Platforms that draw off screen need none.
std::string DisplayUnavailableReason();

class DialogLibrary {
 public:
  // `stem` names the library without the platform's suffix ("nvprobe_ui").
  explicit DialogLibrary(std::string_view stem);

  // The entry `name` of the library in `folder` (loaded on first use, kept loaded afterwards:
  // the window system it starts must not be unloaded under its own feet). nullptr with Error()
  // saying what failed.
  void* Entry(const std::string& folder, const char* name);
  template <typename FunctionPointer>
  FunctionPointer Lookup(const std::string& folder, const char* name) {
    return reinterpret_cast<FunctionPointer>(Entry(folder, name));
  }
  const std::string& Error() const { return error_; }

 private:
  std::string fileName_;
  platform::DynamicLibrary library_;
  std::string error_;
};

}  // namespace nvkit::dialogs
