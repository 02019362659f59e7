// What the three trace windows share: a modeless dialog with a window handle the driver sends
// close and refresh messages to, kept in its window-state record while it is open; it opens at
// the record's stored position (moved onto its screen), stores its rectangle there on closing,
// and enters itself into the IDE's debug-state record while it is active.
#pragma once

#include <nvkit/agdi.h>
#include <nvkit/window.h>

#include <QDialog>
#include <QString>

#include "trace/trace_window_host.h"

class QLayout;

namespace nvkit::dialogs {

class TraceWindow : public QDialog {
 public:
  // `state` may be null (a picture of the window): nothing is then stored.
  TraceWindow(nvprobe::TraceWindowHost& host, AgWindowState* state, const QString& title,
              const QString& name);
  ~TraceWindow() override;
  TraceWindow(const TraceWindow&) = delete;
  TraceWindow& operator=(const TraceWindow&) = delete;

  HWND Handle() { return &handle_; }
  // Enters the window into its record, moves it to the stored position kept inside its screen
  // (stored back into the record), shows and fills it.
  void Open();
  // Rewrites what changed (everything with `force`, as when the window opens).
  virtual void Refresh(bool force) = 0;
  // The size the window opens with when it has no stored position.
  QSize sizeHint() const override {
    return preferred_.isValid() ? preferred_ : QDialog::sizeHint();
  }

 protected:
  nvprobe::TraceWindowHost& Host() { return host_; }
  bool TraceEnabled();
  // Lays the content out; the window accepts any size its stored rectangle gives it, and opens
  // with `preferred` (when valid) otherwise.
  void SetContent(QLayout* layout, QSize preferred = {});
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  static intptr_t Send(NvWindow* self, uint32_t message, uintptr_t wParam, intptr_t lParam);
  static int Post(NvWindow* self, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // The driver's message; a close deletes the window before it returns.
  static intptr_t Deliver(TraceWindow* window, uint32_t message);
  // Stores the rectangle and clears the record's open flag and handle.
  void Forget();

  nvprobe::TraceWindowHost& host_;
  AgWindowState* state_;
  QSize preferred_;
  NvWindow handle_{};
};

}  // namespace nvkit::dialogs
