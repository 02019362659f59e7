#include "dialogs/nvprobe/trace_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMetaObject>

#include "options/driver_options.h"
#include "trace/trace_window_request.h"

namespace nvkit::dialogs {

TraceWindow::TraceWindow(nvprobe::TraceWindowHost& host, AgWindowState* state, const QString& title,
                         const QString& name)
    : host_(host), state_(state) {
  setObjectName(name);
  setWindowTitle(title);
  setModal(false);
  handle_.send = &TraceWindow::Send;
  handle_.post = &TraceWindow::Post;
  handle_.context = this;
}

TraceWindow::~TraceWindow() {
  Forget();
}

bool TraceWindow::TraceEnabled() {
  return (host_.TraceFlags() & nvprobe::kTraceEnable) != 0;
}

void TraceWindow::SetContent(QLayout* layout, QSize preferred) {
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  setLayout(layout);
  preferred_ = preferred;
  resize(sizeHint());
}

void TraceWindow::Open() {
  if (state_ != nullptr) {
    if (state_->left != -1) {
      setGeometry(state_->left, state_->top, state_->right - state_->left,
                  state_->bottom - state_->top);
    }
    state_->window = Handle();
    state_->open = 1;
  }
  show();
  Refresh(true);
}

void TraceWindow::Forget() {
  host_.MarkActive(Handle(), false);
  if (state_ == nullptr || state_->window != Handle()) return;
  const QRect at = geometry();
  state_->left = at.left();
  state_->top = at.top();
  state_->right = at.left() + at.width();
  state_->bottom = at.top() + at.height();
  state_->open = 0;
  state_->window = nullptr;
}

void TraceWindow::closeEvent(QCloseEvent* event) {
  Forget();
  event->accept();
  deleteLater();
}

void TraceWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) host_.MarkActive(Handle(), isActiveWindow());
  QDialog::changeEvent(event);
}

intptr_t TraceWindow::Deliver(TraceWindow* window, uint32_t message) {
  if (message == nvprobe::kTraceWindowClose) {
    window->close();
    delete window;
    return 0;
  }
  if (message == nvprobe::kTraceWindowRefresh) {
    window->Refresh(false);
    return 0;
  }
  return 0;
}

intptr_t TraceWindow::Send(NvWindow* self, uint32_t message, uintptr_t, intptr_t) {
  return Deliver(static_cast<TraceWindow*>(self->context), message);
}

int TraceWindow::Post(NvWindow* self, uint32_t message, uintptr_t, intptr_t) {
  auto* window = static_cast<TraceWindow*>(self->context);
  // Queued to the window's own thread; a posted close leaves the deletion to the event loop.
  const bool queued = QMetaObject::invokeMethod(
      window,
      [window, message] {
        if (message == nvprobe::kTraceWindowClose) {
          window->close();
        } else {
          Deliver(window, message);
        }
      },
      Qt::QueuedConnection);
  return queued ? 1 : 0;
}

}  // namespace nvkit::dialogs
