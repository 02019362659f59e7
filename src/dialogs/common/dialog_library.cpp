#include "dialogs/common/dialog_library.h"

#include <fmt/format.h>

#include <cstdlib>

#include "platform/library_lifetime.h"
#include "platform/paths.h"

namespace nvkit::dialogs {
namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// Whether the Qt platform plug-in `platform` ("xcb:option" keeps its options) can start here.
bool PlatformUsable(std::string_view platform) {
  platform = platform.substr(0, platform.find(':'));
  if (platform == "xcb") return Named("DISPLAY");
  if (platform.starts_with("wayland")) return Named("WAYLAND_DISPLAY");
  return !platform.empty();
}

}  // namespace

std::string DisplayUnavailableReason() {
  const char* requested = std::getenv("QT_QPA_PLATFORM");
  if (requested == nullptr || requested[0] == '\0') {
    if (Named("WAYLAND_DISPLAY") || Named("DISPLAY")) return {};
    return "no display is available (DISPLAY and WAYLAND_DISPLAY are not set; "
           "QT_QPA_PLATFORM=offscreen draws without one)";
  }
  std::string_view list(requested);
  while (!list.empty()) {
    const std::size_t end = list.find(';');
    if (PlatformUsable(list.substr(0, end))) return {};
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
  }
  return fmt::format("the window system QT_QPA_PLATFORM={} names has no display here", requested);
}

DialogLibrary::DialogLibrary(std::string_view stem)
    : fileName_(platform::SharedLibraryFileName(stem)) {}

void* DialogLibrary::Entry(const std::string& folder, const char* name) {
  if (!library_.IsLoaded()) {
    const std::string path = platform::JoinPath(folder, fileName_);
    if (!library_.Load(path)) {
      error_ = fmt::format("cannot load the dialog library {}: {}", path, library_.Error());
      return nullptr;
    }
    // Qt keeps pointers into the library (the types its widgets registered) after the driver
    // that loaded it has gone, so its code stays for the process.
    platform::KeepLoadedForProcess(path);
  }
  void* entry = library_.Symbol(name);
  if (entry == nullptr) {
    error_ =
        fmt::format("the dialog library {} has no entry {}: {}", fileName_, name, library_.Error());
  }
  return entry;
}

}  // namespace nvkit::dialogs
