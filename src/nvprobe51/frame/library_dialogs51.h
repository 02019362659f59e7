// The driver's dialogs from its dialog library (nvprobe51_ui beside the driver), loaded at the
// first sheet or window so that the driver itself never needs a window system. The library's one
// entry hands out its views; this stand-in is what the module installs, and it forwards to them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "dialogs/common/dialog_library.h"
#include "menu/modeless_window51.h"
#include "settings/setup_sheet51.h"

namespace nvkit::nvprobe51 {

inline constexpr const char* kDialogLibraryStem51 = "nvprobe51_ui";
inline constexpr const char* kDialogViewsEntry51 = "Nvprobe51Ui_Views";

// What the library's entry fills in; the views live as long as the library.
struct DialogViews51 {
  SetupSheetView* sheet = nullptr;
  ModelessWindowView* modeless = nullptr;
};

extern "C" {
// 1 when `views` was filled. No exception leaves it.
using DialogViewsFn51 = int32_t (*)(DialogViews51* views);
}

class LibraryDialogs51 final : public SetupSheetView, public ModelessWindowView {
 public:
  // `folder` holds the dialog library.
  explicit LibraryDialogs51(std::string folder);

  bool Run(SetupPages51& pages, SheetPage start) override;
  bool DrawPages(SetupPages51& pages, const std::string& folder, std::string& error) override;
  HWND Open(const AgWindowState& record, ModelessWindowEvents& events) override;
  void Close(HWND window, AgWindowState& record) override;
  bool Draw(const std::string& path, std::string& error) override;

 private:
  // The library's views, loaded on first use; nothing with `error` set when it does not load.
  const DialogViews51* Views(std::string& error);

  std::string folder_;
  std::mutex mutex_;
  dialogs::DialogLibrary library_{kDialogLibraryStem51};
  DialogViews51 views_;
  bool loaded_ = false;
};

}  // namespace nvkit::nvprobe51
