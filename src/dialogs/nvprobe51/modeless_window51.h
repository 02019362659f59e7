// The 8051 driver's "Modeless Dialog": a dummy window without owner that tells the driver when it
// becomes active or inactive and when the user closes it. Its handle is a host window of our
// window-message stand-in, so the IDE can keep it as it keeps any window handle.
#pragma once

#include <QDialog>
#include <map>
#include <memory>

#include "dialogs/common/application_guard.h"
#include "menu/modeless_window51.h"
#include "platform/window_messages.h"

namespace nvkit::dialogs {

class ModelessWindow51 final : public QDialog {
 public:
  explicit ModelessWindow51(nvprobe51::ModelessWindowEvents& events);

  HWND Handle() { return handle_.Handle(); }
  // At the record's rectangle, or centred on the screen when its left edge is -1 (once shown).
  void Place(const AgWindowState& record);
  // The window's rectangle into the record.
  void KeepPlace(AgWindowState& record) const;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape closes it as the window's own close does

 private:
  void ClosedByUser();

  nvprobe51::ModelessWindowEvents& events_;
  platform::HostWindow handle_;
};

// The window as the driver's view: a Qt application is made while a window is open when the
// host runs none.
class QtModelessWindowView final : public nvprobe51::ModelessWindowView {
 public:
  HWND Open(const AgWindowState& record, nvprobe51::ModelessWindowEvents& events) override;
  void Close(HWND window, AgWindowState& record) override;
  bool Draw(const std::string& path, std::string& error) override;

 private:
  std::unique_ptr<ApplicationGuard> application_;  // while a window is open
  std::map<HWND, std::unique_ptr<ModelessWindow51>> windows_;
};

}  // namespace nvkit::dialogs
