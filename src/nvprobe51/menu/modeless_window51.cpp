/*
 * Keeps the installed window view in one atomic pointer and forwards open, close and draw to it;
 * record.window holds the open or closed state. Without a view, toggling opens nothing, closing
 * still clears the record, and drawing fails with a message.
 */
#include "menu/modeless_window51.h"

#include <atomic>

namespace nvkit::nvprobe51 {
namespace {

std::atomic<ModelessWindowView*> gView{nullptr};

}  // namespace

ModelessWindowView* SetModelessWindowView(ModelessWindowView* view) {
  // Returns the view it replaces.
  return gView.exchange(view);
}

void ToggleModelessWindow(AgWindowState& record, ModelessWindowEvents& events) {
  if (record.window != nullptr) {
    CloseModelessWindow(record);
    return;
  }
  if (ModelessWindowView* view = gView.load()) record.window = view->Open(record, events);
}

void CloseModelessWindow(AgWindowState& record) {
  if (record.window == nullptr) return;
  if (ModelessWindowView* view = gView.load()) view->Close(record.window, record);
  // Cleared even with no view installed, so the record always reads as closed afterwards.
  record.window = nullptr;
}

void ModelessWindowActivated(const AgWindowState& record, HWND* activeModeless, bool active) {
  if (activeModeless != nullptr) *activeModeless = active ? record.window : nullptr;
}

bool DrawModelessWindow(const std::string& path, std::string& error) {
  ModelessWindowView* view = gView.load();
  if (view == nullptr) {
    error = "no modeless window is installed";
    return false;
  }
  return view->Draw(path, error);
}

}  // namespace nvkit::nvprobe51
