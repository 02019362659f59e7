/*
 * Builds the owner-less modeless window and the view the driver uses to open, close and picture
 * it. Open makes the Qt application for the first window, then shows, places and activates the
 * window and files it by its handle. Close copies the window's rectangle back into the record
 * before dropping the window, and drops the application with the last one. Activation changes and
 * user closes reach the driver through the events object; closes are deferred to the event loop.
 */
#include "dialogs/nvprobe51/modeless_window51.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "dialogs/common/screenshot.h"

namespace nvkit::dialogs {
namespace {

// A record whose left edge equals this asks Place to centre the window.
constexpr int32_t kCentred = -1;

class NoEvents final : public nvprobe51::ModelessWindowEvents {
 public:
  void Activated(bool) override {}
  void ClosedByUser() override {}
};

}  // namespace

// The host window's handler answers every message with 0.
ModelessWindow51::ModelessWindow51(nvprobe51::ModelessWindowEvents& events)
    : QDialog(nullptr),
      events_(events),
      handle_([](const platform::WindowMessage&) { return intptr_t{0}; }) {
  setObjectName("modelessWindow51");
  setWindowTitle(nvprobe51::kModelessCaption);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(nvprobe51::kModelessText, this));
  layout->setContentsMargins(24, 24, 24, 24);
}

void ModelessWindow51::Place(const AgWindowState& record) {
  const int width = record.right - record.left;
  const int height = record.bottom - record.top;
  // An empty or inverted rectangle is centred too; for example, left 100 and right 100 give a
  // width of 0.
  if (record.left == kCentred || width <= 0 || height <= 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    return;
  }
  move(record.left, record.top);
  resize(width, height);
}

void ModelessWindow51::KeepPlace(AgWindowState& record) const {
  record.left = pos().x();
  record.top = pos().y();
  record.right = record.left + width();
  record.bottom = record.top + height();
}

void ModelessWindow51::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) events_.Activated(isActiveWindow());
}

void ModelessWindow51::closeEvent(QCloseEvent* event) {
  event->ignore();  // the driver closes it, keeping its place in the record
  ClosedByUser();
}

void ModelessWindow51::reject() {
  ClosedByUser();
}

void ModelessWindow51::ClosedByUser() {
  // Told from the event loop: closing destroys this window, which must not happen while one of
  // its own handlers runs.
  QTimer::singleShot(0, qApp, [window = QPointer<ModelessWindow51>(this), events = &events_] {
    if (window) events->ClosedByUser();
  });
}

HWND QtModelessWindowView::Open(const AgWindowState& record,
                                nvprobe51::ModelessWindowEvents& events) {
  if (application_ == nullptr) application_ = std::make_unique<ApplicationGuard>();
  // A failed application leaves no half-made guard behind, so the next Open tries again; the
  // caller gets a null handle.
  if (!application_->Ready()) {
    application_.reset();
    return nullptr;
  }
  auto window = std::make_unique<ModelessWindow51>(events);
  window->show();  // laid out and sized first, so that centring knows its frame
  window->Place(record);
  window->raise();
  window->activateWindow();
  const HWND handle = window->Handle();
  windows_[handle] = std::move(window);
  return handle;
}

void QtModelessWindowView::Close(HWND window, AgWindowState& record) {
  const auto found = windows_.find(window);
  if (found == windows_.end()) return;
  found->second->KeepPlace(record);
  found->second->hide();
  windows_.erase(found);
  // With no window left open, the Qt application made for them is released.
  if (windows_.empty()) application_.reset();
}

bool QtModelessWindowView::Draw(const std::string& path, std::string& error) {
  ApplicationGuard application;
  if (!application.Ready()) {
    error = application.Error();
    return false;
  }
  // The picture comes from a fresh window whose events go nowhere, so the driver sees no
  // activation from it.
  NoEvents events;
  ModelessWindow51 window(events);
  const bool written = SaveScreenshot(window, path, error);
  window.hide();
  return written;
}

}  // namespace nvkit::dialogs
