/*
 * Forwards the setup sheet's and the modeless window's calls to the views of the dialog library,
 * whose entry is looked up on the first call that needs it. Views caches the result under a mutex;
 * a failed lookup or empty views are not cached, so the next call tries again. Each forwarding
 * method turns a load failure into an error text, a message box or nothing, and otherwise hands
 * the call on.
 */
#include "frame/library_dialogs51.h"

#include <fmt/format.h>

#include "platform/message_box.h"

namespace nvkit::nvprobe51 {

LibraryDialogs51::LibraryDialogs51(std::string folder) : folder_(std::move(folder)) {}

const DialogViews51* LibraryDialogs51::Views(std::string& error) {
  std::lock_guard lock(mutex_);
  if (!loaded_) {
    const auto entry = library_.Lookup<DialogViewsFn51>(folder_, kDialogViewsEntry51);
    if (entry == nullptr) {
      error = library_.Error();
      return nullptr;
    }
    // The entry must answer 1 and fill both views; otherwise loaded_ stays false and the error
    // text is set.
    if (entry(&views_) != 1 || views_.sheet == nullptr || views_.modeless == nullptr) {
      error = "the dialog library offers no dialogs";
      return nullptr;
    }
    loaded_ = true;
  }
  return &views_;
}

bool LibraryDialogs51::Run(SetupPages51& pages, SheetPage start) {
  std::string error;
  const DialogViews51* views = Views(error);
  if (views == nullptr) {
    // The sheet's failure box goes through the pages' own message function.
    pages.ShowMessage(fmt::format("The settings cannot be shown: {}.", error),
                      platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  return views->sheet->Run(pages, start);
}

bool LibraryDialogs51::DrawPages(SetupPages51& pages, const std::string& folder,
                                 std::string& error) {
  const DialogViews51* views = Views(error);
  return views != nullptr && views->sheet->DrawPages(pages, folder, error);
}

HWND LibraryDialogs51::Open(const AgWindowState& record, ModelessWindowEvents& events) {
  std::string error;
  const DialogViews51* views = Views(error);
  if (views == nullptr) {
    // The window's failure boxes use the platform message box directly with the modeless caption.
    platform::MessageBox(fmt::format("The window cannot be shown: {}.", error), kModelessCaption,
                         platform::MB_OK | platform::MB_ICONERROR);
    return nullptr;
  }
  const HWND window = views->modeless->Open(record, events);
  // A null window is reported with the display's reason, or with a general text when that reason
  // is empty.
  if (window == nullptr) {
    const std::string reason = dialogs::DisplayUnavailableReason();
    platform::MessageBox(
        fmt::format("The window cannot be shown: {}.",
                    reason.empty() ? std::string("it could not be created") : reason),
        kModelessCaption, platform::MB_OK | platform::MB_ICONERROR);
  }
  return window;
}

void LibraryDialogs51::Close(HWND window, AgWindowState& record) {
  std::string error;
  // Without a loaded library, Close does nothing and its error text is dropped.
  if (const DialogViews51* views = Views(error)) views->modeless->Close(window, record);
}

bool LibraryDialogs51::Draw(const std::string& path, std::string& error) {
  const DialogViews51* views = Views(error);
  return views != nullptr && views->modeless->Draw(path, error);
}

}  // namespace nvkit::nvprobe51
