#include "dialogs/nvprobe/trace_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMetaObject>
#include <QScreen>
#include <QWindow>

#include "options/driver_options.h"
#include "settings/screen_area.h"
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

namespace {

// The usable area of the screen the rectangle's centre lies on, or of the primary screen when it
// lies on none (a position saved on a screen that is gone), less the window's frame where the
// window system already knows it; false without any screen.
bool ScreenAreaOf(QWidget& window, const AgWindowState& state, nvprobe::ScreenArea& area) {
  const QPoint centre(static_cast<int>((int64_t{state.left} + state.right) / 2),
                      static_cast<int>((int64_t{state.top} + state.bottom) / 2));
  QScreen* screen = QGuiApplication::screenAt(centre);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return false;
  (void)window.winId();  // the platform window, which knows the frame
  const QMargins frame =
      window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
  const QRect usable = screen->availableGeometry();
  area = {usable.left() + frame.left(), usable.top() + frame.top(),
          usable.left() + usable.width() - frame.right(),
          usable.top() + usable.height() - frame.bottom()};
  return true;
}

// The stored rectangle moved (and, when larger, cut) onto its screen, and stored back.
void KeepOnScreen(QWidget& window, AgWindowState& state) {
  nvprobe::ScreenArea area{};
  if (!ScreenAreaOf(window, state, area)) return;
  const nvprobe::WindowPosition kept =
      nvprobe::FitIntoArea({0, state.left, state.top, state.right, state.bottom, 0}, area);
  state.left = kept.left;
  state.top = kept.top;
  state.right = kept.right;
  state.bottom = kept.bottom;
}

}  // namespace

void TraceWindow::Open() {
  if (state_ != nullptr) {
    // An empty stored rectangle (a damaged text) leaves the window at its own size.
    if (state_->left != -1 && state_->right > state_->left && state_->bottom > state_->top) {
      KeepOnScreen(*this, *state_);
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
