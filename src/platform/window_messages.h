// Window-message stand-in: a host object with a procedure behind an HWND (see nvkit/window.h).
#pragma once

#include <nvkit/window.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace nvkit::platform {

struct WindowMessage {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Calls the window's procedure synchronously; 0 for a null handle.
intptr_t SendMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues the message to the window's owner; false for a null handle or a refused post.
bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// A window owned by a host. Sends run the procedure on the sender's thread (the procedure must be
// thread-safe if others send); posts queue until the owner pumps. The handle stays valid for the
// object's lifetime; destroy it only after every sender is done.
class HostWindow {
 public:
  using Procedure = std::function<intptr_t(const WindowMessage&)>;

  explicit HostWindow(Procedure procedure);
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND Handle() { return &window_; }

  // Delivers every queued message; returns how many.
  std::size_t Pump();
  // Waits up to `timeout` for a posted message, then delivers all queued; returns how many.
  std::size_t PumpFor(std::chrono::milliseconds timeout);
  // Pumps until `done()` is true or `timeout` passes; returns done().
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  std::size_t PendingCount() const;

 private:
  static intptr_t SendThunk(NvWindow* self, uint32_t message, uintptr_t wParam, intptr_t lParam);
  static int PostThunk(NvWindow* self, uint32_t message, uintptr_t wParam, intptr_t lParam);
  std::deque<WindowMessage> TakeQueued();

  Procedure procedure_;
  NvWindow window_{};
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<WindowMessage> queue_;
};

}  // namespace nvkit::platform
