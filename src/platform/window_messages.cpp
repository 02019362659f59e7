/*
 * Delivers window messages to a host-side procedure through a plain NvWindow handle. SendMessage
 * and PostMessage call the handle's function pointers; HostWindow fills those with thunks that
 * find the object through the context field. Sends run at once, while posts are queued under a
 * mutex and signal a condition variable that Pump, PumpFor and PumpUntil drain and wait on.
 */
#include "platform/window_messages.h"

#include <utility>

namespace nvkit::platform {

namespace {
// Pumping until a condition that no post signals: look again at this interval.
constexpr std::chrono::milliseconds kConditionPollInterval{5};
}  // namespace

intptr_t SendMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window == nullptr || window->send == nullptr) return 0;
  return window->send(window, message, wParam, lParam);
}

bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window == nullptr || window->post == nullptr) return false;
  return window->post(window, message, wParam, lParam) != 0;
}

HostWindow::HostWindow(Procedure procedure) : procedure_(std::move(procedure)) {
  window_.send = &HostWindow::SendThunk;
  window_.post = &HostWindow::PostThunk;
  // The handle keeps this pointer, so the object must not move while the handle is in use.
  window_.context = this;
}

intptr_t HostWindow::SendThunk(NvWindow* self, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
  auto* host = static_cast<HostWindow*>(self->context);
  return host->procedure_(WindowMessage{message, wParam, lParam});
}

int HostWindow::PostThunk(NvWindow* self, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto* host = static_cast<HostWindow*>(self->context);
  {
    std::lock_guard lock(host->mutex_);
    host->queue_.push_back(WindowMessage{message, wParam, lParam});
  }
  // The notify happens after the lock is released. The post always counts as accepted, so
  // PostMessage returns true.
  host->posted_.notify_all();
  return 1;
}

std::deque<WindowMessage> HostWindow::TakeQueued() {
  std::lock_guard lock(mutex_);
  // The whole queue is swapped out, so messages posted while a batch is being delivered wait for
  // the next pump.
  return std::exchange(queue_, {});
}

std::size_t HostWindow::Pump() {
  // Deliver outside the lock: a procedure may post to its own window.
  const std::deque<WindowMessage> batch = TakeQueued();
  for (const WindowMessage& message : batch) procedure_(message);
  return batch.size();
}

std::size_t HostWindow::PumpFor(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    posted_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
  }
  return Pump();
}

bool HostWindow::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Pump();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    std::unique_lock lock(mutex_);
    // Waking at least every 5 ms lets the loop notice a done() that changes without a post. A 12
    // ms timeout with no posts waits about 5, 5 and 2 ms.
    posted_.wait_for(lock, std::min(remaining, kConditionPollInterval),
                     [this] { return !queue_.empty(); });
  }
}

std::size_t HostWindow::PendingCount() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace nvkit::platform
